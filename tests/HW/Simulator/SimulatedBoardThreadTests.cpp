// The simulated board answering on its own thread (run under ThreadSanitizer too).

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <random>
#include <thread>

#include "HostProbe.h"
#include "HW/Simulator/SimulatedBoardPlayInput.h"

namespace
{
using namespace Zelo::Test::Sim;
using Zelo::Vemo::HW::VirtualMidiBackend;
using Zelo::Vemo::HW::Simulator::AnswerTarget;
using Zelo::Vemo::HW::Simulator::BoardMode;
using Zelo::Vemo::HW::Simulator::BoardVersion;
using Zelo::Vemo::HW::Simulator::Faults;
using Zelo::Vemo::HW::Simulator::SimulatedBoard;

// Options for a board that answers on a thread of its own. The short latency leaves a gap between
// message and answer, in which the other threads can run.
SimulatedBoard::Options threaded (std::chrono::microseconds latency = std::chrono::microseconds (50))
{
    SimulatedBoard::Options options;
    options.delivery = SimulatedBoard::Delivery::ownThread;
    options.latency = latency;
    return options;
}

// The size doubles as the seed, so data of the same length is the same on every run.
Bytes pattern (size_t size)
{
    Bytes b (size);
    std::mt19937 random ((uint32_t) size);
    for (auto& x : b)
        x = (uint8_t) random();
    return b;
}

// Waits for answers the way the host does: sleeping on a condition variable
// until the expected number of messages arrived (the limit only stops a
// broken board from hanging the test).
class WaitingHost : private juce::MidiInputCallback
{
public:
    WaitingHost (VirtualMidiBackend& backend, const SimulatedBoard::Ports& ports)
    {
        input = backend.openInput (ports.editInput, this);
        output = backend.openOutput (ports.editOutput);
        // Started last, when the output is open and the members the callback uses have been
        // constructed.
        input->start();
    }

    // Members are destroyed in reverse order, so the mutex, the condition variable and the list
    // would go before the input port. Stopping first ends the callbacks that use them.
    ~WaitingHost() override { input->stop(); }

    // Returns what has arrived since the call began, which may be more than the number asked for,
    // or fewer if the ten seconds run out. With 0 answers the condition holds at once and the call
    // does not wait.
    std::vector<Bytes> sendAndWait (const Bytes& message, size_t answers)
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            // Cleared before sending: an answer can arrive before sendMessageNow returns, and
            // clearing later could lose it. The lock is released first because the callback takes
            // the same mutex.
            received.clear();
        }
        output->sendMessageNow (juce::MidiMessage (message.data(), (int) message.size()));
        std::unique_lock<std::mutex> lock (mutex);
        // The condition is checked under the lock before any sleep, so answers that came in before
        // the wait began are noticed.
        arrived.wait_for (lock, std::chrono::seconds (10), [&] { return received.size() >= answers; });
        return received;
    }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        {
            std::lock_guard<std::mutex> lock (mutex);
            // Copies the bytes, because the message is only lent to the callback.
            received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        }
        // Notifies after the lock is released, so the woken thread can take the mutex straight
        // away.
        arrived.notify_all();
    }

    std::unique_ptr<Zelo::Vemo::HW::MidiInputPort> input;
    std::unique_ptr<Zelo::Vemo::HW::MidiOutputPort> output;
    std::mutex mutex;
    std::condition_variable arrived;
    std::vector<Bytes> received;
};

TEST (SimulatedBoardThreads, AnswersFromItsOwnThreadWithEitherBackendDelivery)
{
    for (auto delivery : { VirtualMidiBackend::Delivery::inlineDelivery, VirtualMidiBackend::Delivery::deliveryThread })
    {
        VirtualMidiBackend backend (delivery);
        SimulatedBoard board (backend, threaded());
        // Plugged before the host opens its ports, so the module's report does not get counted
        // among the answers.
        board.plugModule (1, { 24, 0, 0, 0, {} });
        WaitingHost host (backend, board.getPorts());

        EXPECT_EQ (host.sendAndWait (dumpHeader ("set41"), 1), std::vector<Bytes> { ack (0) });
        const auto data = pattern (364);
        int packet = 0;
        // 364 bytes go out as twelve packets of 30 and one of 4. Each waits for its
        // acknowledgement before the next is sent.
        for (size_t offset = 0; offset < data.size(); offset += 30, ++packet)
            ASSERT_EQ (host.sendAndWait (dataPacket (packet, data.data() + offset, std::min<size_t> (30, data.size() - offset)), 1),
                       std::vector<Bytes> { ack (packet) });
        // The end of file gets no acknowledgement, so there is nothing to wait for on the host's
        // side. waitUntilIdle makes sure the board's thread has stored the configuration before it
        // is read.
        host.sendAndWait (endOfFile(), 0);
        board.waitUntilIdle();
        EXPECT_EQ (board.getConfiguration (1)->size(), 364u);

        auto reply = host.sendAndWait (dumpRequest ("get00"), 2);
        ASSERT_EQ (reply.size(), 2u);
        EXPECT_EQ (decodePacket (reply[0]), (Bytes { 111, 0, 0, 0 }));
        EXPECT_EQ (reply[1], endOfFile());
    }
}

TEST (SimulatedBoardThreads, UploadAndRestartOnTheBoardsThread)
{
    VirtualMidiBackend backend (VirtualMidiBackend::Delivery::deliveryThread);
    SimulatedBoard board (backend, threaded (std::chrono::microseconds (0)));
    {
        // The probe lives in its own block because cmd01 makes the ports it holds disappear. A
        // second probe then opens the loader's port.
        HostProbe host (backend, board);
        host.command ("cmd01", { 1, 0, 0, 0 });
    }
    EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);

    HostProbe loader (backend, board);
    loader.command ("fwInfo", { 113, 0, 0, 0, 92, 0, 0, 0 });
    // 3000 bytes are exactly 100 packets, so the numbers run from 0 to 99 without wrapping.
    loader.command ("fwData", pattern (3000));
    EXPECT_EQ (board.getMode(), BoardMode::normal);
    EXPECT_EQ (board.getFirmwareVersion(), (BoardVersion { 1, 13, 92 }));
    EXPECT_TRUE (board.getProblems().empty());
}

// Modules come and go on one thread, faults change on another, while the
// host runs commands and requests: every answer stays well-formed.
TEST (SimulatedBoardThreads, ModulesAndFaultsChangeWhileTheHostExchanges)
{
    VirtualMidiBackend backend (VirtualMidiBackend::Delivery::deliveryThread);
    SimulatedBoard board (backend, threaded());
    HostProbe host (backend, board);

    std::atomic<bool> done { false };
    std::thread modules ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            // Walks through positions 1 to 6. A position that held a module is emptied and an
            // empty one gets a module, so each visit flips its state.
            const int position = 1 + i % 6;
            if (! board.pullModule (position))
                board.plugModule (position, { 22 + i % 4, i % 10, i % 17, 0, {} });
            if (i % 50 == 0)
            {
                Faults f;
                // Noise is switched every 50 rounds: off at 0, on at 50, off again at 100.
                f.noise = (i / 50) % 2 == 1;
                board.setFaults (f);
            }
            std::this_thread::yield();
        }
    });

    for (int round = 0; round < 50; ++round)
    {
        // Reports and noise from the other thread's changes can fall among the answers, so the
        // test looks for the acknowledgement anywhere in the list and does not compare the whole
        // list.
        auto answers = host.command ("cmd09", {});
        bool acknowledged = false;
        for (auto& a : answers)
            acknowledged = acknowledged || a == ack (0);
        EXPECT_TRUE (acknowledged);
        auto reply = host.request ("get01");
        ASSERT_TRUE (reply.has_value());
        EXPECT_EQ (*reply, (Bytes { 82, 0, 0, 0 }));
    }
    // Set before joining, as the thread loops until it sees the flag.
    done = true;
    modules.join();
}

TEST (SimulatedBoardThreads, GoingAwayInterruptsASlowAnswer)
{
    VirtualMidiBackend backend (VirtualMidiBackend::Delivery::deliveryThread);
    auto board = std::make_unique<SimulatedBoard> (backend, threaded());
    Faults f;
    f.slow = { AnswerTarget::everything() };
    // A full minute, so a destructor that sat out the delay would be plain to see in the running
    // time.
    f.slowDelay = std::chrono::milliseconds (60000);
    board->setFaults (f);

    auto ports = board->getPorts();
    auto out = backend.openOutput (ports.editOutput);
    // Three messages, so that others are still queued behind the one being answered when the board
    // goes away.
    for (int i = 0; i < 3; ++i)
    {
        const auto header = dumpHeader ("cmd09");
        out->sendMessageNow (juce::MidiMessage (header.data(), (int) header.size()));
    }
    // The board is now waiting out its slow answer; destruction must not wait for it.
    board.reset();
    EXPECT_TRUE (backend.getAvailableInputs().isEmpty());
    // The handle has outlived the port it was opened for. Sending through it must do no harm.
    out->sendMessageNow (juce::MidiMessage::noteOn (1, 1, (juce::uint8) 1));
}

TEST (SimulatedBoardThreads, HostSendsWhileTheBoardIsUnpluggedAndDestroyed)
{
    for (auto delivery : { SimulatedBoard::Delivery::inlineDelivery, SimulatedBoard::Delivery::ownThread })
    {
        VirtualMidiBackend backend (VirtualMidiBackend::Delivery::deliveryThread);
        SimulatedBoard::Options options;
        options.delivery = delivery;
        auto board = std::make_unique<SimulatedBoard> (backend, options);

        // The sender keeps finding the board's current edit output by name, as a host would.
        std::atomic<bool> stop { false };
        // Looks the port up again on each round, since every replug gives it a new identifier. The
        // port can vanish between listing and opening, which is why the result of openOutput is
        // tested before use.
        std::thread sender ([&] {
            const auto request = dumpRequest ("get00");
            while (! stop.load())
                for (auto& info : backend.getAvailableOutputs())
                    if (info.name == "MIDIOUT2 (Zelo)")
                        if (auto out = backend.openOutput (info.identifier))
                            for (int i = 0; i < 10; ++i)
                                out->sendMessageNow (juce::MidiMessage (request.data(), (int) request.size()));
        });
        for (int i = 0; i < 20; ++i)
            board->replug();
        // The board goes while the sender is still running, so messages can arrive during its
        // destruction. The flag is set only afterwards.
        board.reset();
        stop = true;
        sender.join();
        EXPECT_TRUE (backend.getAvailableOutputs().isEmpty());
    }
}

TEST (SimulatedBoardPlayingThreads, PlayersOnSeveralThreadsWhileModulesComeAndGo)
{
    // Two MIDI senders play into the board's input and the keys play it
    // directly, each on its own thread, while another plugs and pulls the
    // modules; the host hears the play port on the backend's delivery thread.
    VirtualMidiBackend backend (VirtualMidiBackend::Delivery::deliveryThread);
    SimulatedBoard board (backend, threaded());
    Zelo::Vemo::HW::Simulator::SimulatedBoardPlayInput input (board);
    const auto inputId = backend.addOutput (Zelo::Vemo::HW::Simulator::SimulatedBoardPlayInput::portName,
                                            [&] (const juce::MidiMessage& m) { input.play (m); });

    struct Counter : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
        {
            if (m.isNoteOnOrOff())
                ++notes;
        }
        // Atomic because the backend's delivery thread counts while the test's own thread reads.
        std::atomic<int> notes { 0 };
    } counter;
    auto playPort = backend.openInput (board.getPorts().playInput, &counter);
    playPort->start();

    std::atomic<bool> stop { false };
    std::vector<std::thread> threads;
    for (int channel : { 1, 2 })
        threads.emplace_back ([&, channel] {
            auto sender = backend.openOutput (inputId);
            for (int i = 0; i < 300; ++i)
            {
                sender->sendMessageNow (juce::MidiMessage::noteOn (channel, 40 + i % 30, (juce::uint8) 90));
                sender->sendMessageNow (juce::MidiMessage::noteOff (channel, 40 + i % 30));
            }
        });
    threads.emplace_back ([&] {
        for (int i = 0; i < 300; ++i)
        {
            board.playModuleNote (1, 60 + i % 12, 100);
            // Pressed on even rounds and released on odd ones, each time between a key going down
            // and coming up, so the octave changes while a note is held. The last round, 299,
            // leaves the button released.
            board.pressButton (SimulatedBoard::Button::octaveUp, i % 2 == 0);
            board.playModuleNote (1, 60 + i % 12, 0);
        }
    });
    std::thread modules ([&] {
        Zelo::Vemo::HW::Simulator::ModuleInfo keys, guitar;
        keys.type = 22;
        guitar.type = 24;
        while (! stop.load())
        {
            board.plugModule (1, keys);
            board.plugModule (2, guitar);
            board.pullModule (2);
            board.pullModule (1);
        }
    });
    // The players are joined before the stop flag is set, so modules keep coming and going for as
    // long as anyone plays.
    for (auto& t : threads)
        t.join();
    stop = true;
    modules.join();
    // Messages may still be queued after all senders have ended; the count is read once they are
    // through.
    backend.waitUntilDelivered();
    // How many notes get through depends on how the threads interleave, so the test asks for at
    // least one and not for a fixed number.
    EXPECT_GT (counter.notes.load(), 0);
    playPort->stop();
}

} // namespace
