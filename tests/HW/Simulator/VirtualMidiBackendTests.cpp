/*
 * Exercises an in-memory MIDI backend from both ends on a single thread. The device end plugs and
 * unplugs ports by identifier and sends with sendToHost, while the host end lists ports, opens
 * handles and receives through a juce callback. The backend is built with its default delivery, so
 * a callback or receiver has finished by the time the send returns, and the tests can read plain
 * vectors and counters without locks. A host input must be opened and then started before messages
 * reach it. Unplugging a port cuts its open handles off but leaves them usable as objects.
 */
#include <gtest/gtest.h>

#include <vector>

#include "HW/Midi/VirtualMidiBackend.h"

namespace
{
using Zelo::Vemo::HW::MidiBackend;
using Zelo::Vemo::HW::VirtualMidiBackend;

// Keeps a copy of each message, because the reference passed in need not outlive the call. There
// is no lock, so this recorder suits inline delivery only; with a delivery thread the vectors
// would be shared between threads.
struct RecordingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        sources.push_back (source);
        messages.push_back (message);
    }

    std::vector<juce::MidiInput*> sources;
    std::vector<juce::MidiMessage> messages;
};

// Keeps the order of the listing, so comparing the result with a vector checks the order of the
// ports as well as their names.
std::vector<juce::String> namesOf (const juce::Array<juce::MidiDeviceInfo>& infos)
{
    std::vector<juce::String> names;
    for (auto& info : infos)
        names.push_back (info.name);
    return names;
}

TEST (VirtualMidiBackend, ListsPortsUnderTheirNamesAndIdentifiersUntilRemoved)
{
    VirtualMidiBackend backend;
    auto in1 = backend.addInput ("Zelo");
    auto in2 = backend.addInput ("MIDIIN2 (Zelo)", "edit-in");
    auto out1 = backend.addOutput ("Zelo", {});
    auto out2 = backend.addOutput ("MIDIOUT2 (Zelo)", {}, "edit-out");

    EXPECT_EQ (in2, "edit-in");
    EXPECT_EQ (out2, "edit-out");
    EXPECT_FALSE (in1.isEmpty());
    // Neither port was given an identifier, so both are generated. They must differ although the
    // names are equal, since inputs and outputs share one identifier space.
    EXPECT_NE (in1, out1);

    EXPECT_EQ (namesOf (backend.getAvailableInputs()), (std::vector<juce::String> { "Zelo", "MIDIIN2 (Zelo)" }));
    EXPECT_EQ (namesOf (backend.getAvailableOutputs()), (std::vector<juce::String> { "Zelo", "MIDIOUT2 (Zelo)" }));
    EXPECT_EQ (backend.getAvailableInputs()[1].identifier, "edit-in");

    // Identifiers are unique across inputs and outputs.
    EXPECT_TRUE (backend.addInput ("again", "edit-out").isEmpty());
    // An empty string is the sign of refusal: the identifier already belongs to a live port in the
    // other direction, and no port is added.
    EXPECT_TRUE (backend.addOutput ("again", {}, "edit-in").isEmpty());

    EXPECT_TRUE (backend.removePort (in1));
    EXPECT_TRUE (backend.removePort ("edit-out"));
    // The second removal of the same identifier reports false, so the return value tells whether a
    // port was really there.
    EXPECT_FALSE (backend.removePort ("edit-out"));
    EXPECT_EQ (namesOf (backend.getAvailableInputs()), (std::vector<juce::String> { "MIDIIN2 (Zelo)" }));
    EXPECT_EQ (namesOf (backend.getAvailableOutputs()), (std::vector<juce::String> { "Zelo" }));

    // A fresh port never gets an identifier that was used before.
    auto in3 = backend.addInput ("Zelo");
    // in1 was unplugged above, so its identifier is free again, yet a generated one must not reuse
    // it. Otherwise a host that remembers in1 would take the new port for the old one.
    EXPECT_NE (in3, in1);
    EXPECT_EQ (backend.addInput ("Zelo", in1), in1) << "a caller may replug under the old identifier";
}

TEST (VirtualMidiBackend, HeldListingKeepsItsAnswerWhileThePortsChange)
{
    using Listing = VirtualMidiBackend::Listing;
    // Each pass holds one direction and leaves the other live, which shows that the two holds are
    // independent.
    for (const auto held : { Listing::inputs, Listing::outputs })
    {
        SCOPED_TRACE (held == Listing::inputs ? "inputs held" : "outputs held");
        VirtualMidiBackend backend;
        const auto keptIn = backend.addInput ("Kept");
        const auto keptOut = backend.addOutput ("Kept", {});
        // The hold must come before the changes below, because it freezes the listing as it stands
        // now, with "Kept" alone.
        backend.holdListing (held);
        backend.holdListing (held); // a second hold keeps the first answer
        const auto newIn = backend.addInput ("New");
        const auto newOut = backend.addOutput ("New", {});
        backend.removePort (keptIn);
        backend.removePort (keptOut);

        const auto heldNames = std::vector<juce::String> { "Kept" };
        const auto liveNames = std::vector<juce::String> { "New" };
        EXPECT_EQ (namesOf (backend.getAvailableInputs()), held == Listing::inputs ? heldNames : liveNames);
        EXPECT_EQ (namesOf (backend.getAvailableOutputs()), held == Listing::outputs ? heldNames : liveNames);
        // The ports themselves came and went at once.
        EXPECT_EQ (backend.openOutput (keptOut), nullptr);
        // Only the listing is frozen. Opening works on the real ports, so a port missing from a
        // held output list can already be opened, and one still listed there can fail to open.
        EXPECT_NE (backend.openOutput (newOut), nullptr);

        // One release is enough after two holds, so holds do not add up.
        backend.releaseListing (held);
        EXPECT_EQ (namesOf (backend.getAvailableInputs()), liveNames);
        EXPECT_EQ (namesOf (backend.getAvailableOutputs()), liveNames);
        EXPECT_FALSE (newIn.isEmpty());
    }
}

TEST (VirtualMidiBackend, DeliversInlineOnlyBetweenStartAndStopWithNullSource)
{
    VirtualMidiBackend backend;
    auto id = backend.addInput ("Zelo");
    RecordingCallback callback;

    EXPECT_EQ (backend.openInput ("nope", &callback), nullptr);
    // A missing callback is refused like an unknown identifier: the result is null and no handle
    // is opened.
    EXPECT_EQ (backend.openInput (id, nullptr), nullptr);

    auto port = backend.openInput (id, &callback);
    ASSERT_NE (port, nullptr);
    EXPECT_EQ (port->getDeviceInfo().name, "Zelo");
    EXPECT_EQ (backend.getNumOpenInputs (id), 1);

    // True means that the port exists, not that anybody heard the message; the handle is open but
    // not started.
    EXPECT_TRUE (backend.sendToHost (id, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100)));
    EXPECT_TRUE (callback.messages.empty()) << "not started yet";

    port->start();
    backend.sendToHost (id, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100));
    // The raw overload takes a complete SysEx message. Its six bytes, with the F0 and F7 included,
    // come back as a raw size of 6 below.
    backend.sendToHost (id, std::vector<uint8_t> { 0xF0, 0x7E, 0x01, 0x7F, 0x00, 0xF7 });
    ASSERT_EQ (callback.messages.size(), 2u) << "inline delivery happens before sendToHost returns";
    EXPECT_EQ (callback.messages[0].getNoteNumber(), 61);
    EXPECT_TRUE (callback.messages[1].isSysEx());
    EXPECT_EQ (callback.messages[1].getRawDataSize(), 6);
    // The source is null because no real juce::MidiInput stands behind the port, so callbacks must
    // not dereference it.
    EXPECT_EQ (callback.sources[0], nullptr);

    port->stop();
    backend.sendToHost (id, juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    EXPECT_EQ (callback.messages.size(), 2u);

    // Destroying the handle is what closes it; stop() alone leaves it counted as open.
    port.reset();
    EXPECT_EQ (backend.getNumOpenInputs (id), 0);
    EXPECT_FALSE (backend.sendToHost ("nope", juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100)));
}

TEST (VirtualMidiBackend, EveryOpenInputOfAPortReceives)
{
    VirtualMidiBackend backend;
    auto id = backend.addInput ("Zelo");
    RecordingCallback a, b;
    auto portA = backend.openInput (id, &a);
    // A second handle on the same identifier does not replace the first; each one has its own
    // callback and must be started by itself.
    auto portB = backend.openInput (id, &b);
    portA->start();
    portB->start();
    backend.sendToHost (id, juce::MidiMessage::controllerEvent (1, 7, 64));
    EXPECT_EQ (a.messages.size(), 1u);
    EXPECT_EQ (b.messages.size(), 1u);
    EXPECT_EQ (backend.getNumOpenInputs (id), 2);
}

TEST (VirtualMidiBackend, HostOutputReachesTheDeviceReceiverOnTheSendingThread)
{
    VirtualMidiBackend backend;
    std::vector<juce::MidiMessage> received;
    // The receiver captures the vector by reference, so the vector is declared before any send can
    // happen and outlives the handle.
    auto id = backend.addOutput ("MIDIOUT2 (Zelo)", [&] (const juce::MidiMessage& m) { received.push_back (m); });

    EXPECT_EQ (backend.openOutput ("nope"), nullptr);
    auto out = backend.openOutput (id);
    ASSERT_NE (out, nullptr);
    EXPECT_EQ (out->getDeviceInfo().name, "MIDIOUT2 (Zelo)");
    EXPECT_EQ (backend.getNumOpenOutputs (id), 1);

    out->sendMessageNow (juce::MidiMessage::noteOff (2, 40));
    ASSERT_EQ (received.size(), 1u);
    EXPECT_TRUE (received[0].isNoteOff());
    EXPECT_EQ (received[0].getChannel(), 2);

    out.reset();
    EXPECT_EQ (backend.getNumOpenOutputs (id), 0);
}

TEST (VirtualMidiBackend, UnpluggedPortsStayValidButGoSilent)
{
    VirtualMidiBackend backend;
    int received = 0;
    auto inId = backend.addInput ("Zelo");
    auto outId = backend.addOutput ("Zelo", [&] (const juce::MidiMessage&) { ++received; });
    RecordingCallback callback;
    auto in = backend.openInput (inId, &callback);
    auto out = backend.openOutput (outId);
    in->start();

    backend.removeAllPorts();
    EXPECT_TRUE (backend.getAvailableInputs().isEmpty());
    EXPECT_TRUE (backend.getAvailableOutputs().isEmpty());
    EXPECT_FALSE (backend.sendToHost (inId, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1)));
    // The handle outlives its port. Sending through it must do nothing, neither crash nor reach
    // the old receiver.
    out->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    EXPECT_EQ (received, 0);
    EXPECT_TRUE (callback.messages.empty());
    // The handle still answers with its device information after the port has left the listing.
    EXPECT_EQ (in->getDeviceInfo().identifier, inId);

    // Replugged under the same identifier, the old host port stays dead; a new one works.
    backend.addInput ("Zelo", inId);
    // The handle "in" is still started, but it belongs to the unplugged port. Sharing an
    // identifier with the new port does not reconnect it.
    backend.sendToHost (inId, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    EXPECT_TRUE (callback.messages.empty());
    auto again = backend.openInput (inId, &callback);
    again->start();
    backend.sendToHost (inId, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    // Only the last send counts: the one before removal of the ports failed, and the one after
    // replugging had no open handle on the new port.
    EXPECT_EQ (callback.messages.size(), 1u);
}

// A device that answers inside its receiver and unplugs itself from there,
// as the simulated board does when it restarts into its loader.
TEST (VirtualMidiBackend, ReceiverMayAnswerAndUnplugFromInsideTheSend)
{
    VirtualMidiBackend backend;
    auto inId = backend.addInput ("MIDIIN2 (Zelo)");
    // Declared ahead of addOutput so that the lambda can capture it by reference. It is filled in
    // before the first send, which is when the lambda reads it.
    juce::String outId;
    outId = backend.addOutput ("MIDIOUT2 (Zelo)", [&] (const juce::MidiMessage& m) {
        // Calls back into the backend while sendMessageNow is still running. A non-recursive lock
        // held around the receiver would deadlock here.
        backend.sendToHost (inId, m);
        if (m.isNoteOff())
        {
            backend.removePort (inId);
            backend.removePort (outId);
            backend.addInput ("Zelo Bootloader");
        }
    });

    RecordingCallback callback;
    auto in = backend.openInput (inId, &callback);
    auto out = backend.openOutput (outId);
    in->start();
    out->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1));
    out->sendMessageNow (juce::MidiMessage::noteOff (1, 60));
    out->sendMessageNow (juce::MidiMessage::noteOn (1, 61, (juce::uint8) 1));
    // Three sends give two answers. Note 60 on is echoed, its note off is echoed before the ports
    // are removed, and note 61 goes to an output that is already unplugged.
    ASSERT_EQ (callback.messages.size(), 2u);
    EXPECT_EQ (namesOf (backend.getAvailableInputs()), (std::vector<juce::String> { "Zelo Bootloader" }));
}

struct StoppingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        ++count;
        port->stop();
    }
    // Not owned. The callback has to exist before openInput can return the port, so the test fills
    // this in afterwards and before start().
    Zelo::Vemo::HW::MidiInputPort* port = nullptr;
    int count = 0;
};

TEST (VirtualMidiBackend, CallbackMayStopItsOwnPort)
{
    VirtualMidiBackend backend;
    auto id = backend.addInput ("Zelo");
    StoppingCallback callback;
    auto port = backend.openInput (id, &callback);
    callback.port = port.get();
    port->start();
    for (int i = 0; i < 5; ++i)
        backend.sendToHost (id, juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 1));
    // The first of the five notes stops the port from inside its own callback, and the other four
    // find it stopped.
    EXPECT_EQ (callback.count, 1);
}

} // namespace
