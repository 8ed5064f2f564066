#pragma once

// In-process MIDI ports: a device living in this process (the simulated board,
// a test) creates ports that the host lists and opens exactly like the
// platform's ports.
//
//  - A virtual input is a port the host opens with MidiBackend::openInput; the
//    device sends into it with sendToHost and every open, started host input
//    of that port receives the message (source pointer null).
//  - A virtual output is a port the host opens with MidiBackend::openOutput;
//    what the host sends through it reaches the device's receiver, at once and
//    on the sending thread.
//
// Ports can appear and disappear at any time (plug, unplug, a board switching
// to its loader). A host port whose virtual port was removed stays a valid
// object: it simply gets nothing more, and what is sent through it goes
// nowhere.
//
// Delivery to the host's callbacks is either inline (sendToHost calls the
// callbacks on the calling thread before it returns: deterministic tests) or
// through one delivery thread of the backend (the callbacks run there, in the
// order the messages were sent, as with a platform MIDI input thread).
// Either way, host inputs start and stop as MidiInputPort says.

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include "HW/Midi/MidiBackend.h"

namespace Zelo::Vemo::HW
{

class VirtualMidiBackend : public MidiBackend
{
public:
    enum class Delivery
    {
        inlineDelivery,
        deliveryThread
    };

    // Receives the messages that the host sends into a virtual output. It runs
    // on the host's sending thread without any lock of the backend held, so it
    // may itself add, remove or send into ports.
    using Receiver = std::function<void (const juce::MidiMessage&)>;

    explicit VirtualMidiBackend (Delivery delivery = Delivery::inlineDelivery);
    ~VirtualMidiBackend() override;

    VirtualMidiBackend (const VirtualMidiBackend&) = delete;
    VirtualMidiBackend& operator= (const VirtualMidiBackend&) = delete;

    Delivery getDelivery() const { return delivery; }

    // ---- device side ----

    // Create a port under the given name; returns its identifier, or an empty
    // string when the given identifier is already in use. An empty identifier
    // asks for a fresh one ("virtual-in-N" / "virtual-out-N"), never reused.
    juce::String addInput (const juce::String& name, const juce::String& identifier = {});
    juce::String addOutput (const juce::String& name, Receiver receiver, const juce::String& identifier = {});

    // Unplugs an input or output. Returns false when no such port exists.
    // Once it returns, no new receiver call of that output starts; a call that
    // another thread is already making may still finish. Messages of a removed
    // input that wait for the delivery thread are dropped.
    bool removePort (const juce::String& identifier);

    // Removes every port.
    void removeAllPorts();

    // Sends a message to every open and started host input of the virtual
    // input. False when the port does not exist.
    bool sendToHost (const juce::String& inputIdentifier, const juce::MidiMessage& message);
    bool sendToHost (const juce::String& inputIdentifier, const std::vector<uint8_t>& bytes);

    bool hasPort (const juce::String& identifier) const;

    // How many host ports are open on a virtual input (started or not) or output.
    int getNumOpenInputs (const juce::String& inputIdentifier) const;
    int getNumOpenOutputs (const juce::String& outputIdentifier) const;

    // A platform may list a port's input and output in different scans. While
    // one side's listing is held, getAvailableInputs (or getAvailableOutputs)
    // keeps answering what it answered when the hold began, whatever is
    // plugged or unplugged meanwhile; the ports themselves come and go at
    // once. Releasing lists the ports as they are.
    enum class Listing
    {
        inputs,
        outputs
    };
    void holdListing (Listing side);
    void releaseListing (Listing side);

    // Returns once every message handed to the delivery thread so far has been
    // delivered or dropped (at once with inline delivery, and when called on
    // the delivery thread itself).
    void waitUntilDelivered();

    // ---- host side (MidiBackend) ----

    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
    bool portsAreInProcess() const override { return true; }

    // The host's end of an open input; shared between the open port, the
    // virtual input that feeds it and messages waiting for delivery.
    struct HostInput;

private:
    struct InputEndpoint;
    struct OutputEndpoint;

    struct Pending
    {
        std::vector<std::weak_ptr<HostInput>> targets;
        juce::MidiMessage message;
    };

    void enqueue (Pending pending);
    void deliveryThreadMain();
    juce::String makeIdentifier (const char* prefix);

    const Delivery delivery;

    mutable std::mutex portsLock;
    std::vector<std::shared_ptr<InputEndpoint>> inputs;
    std::vector<std::shared_ptr<OutputEndpoint>> outputs;
    int64_t nextIdentifier = 1;
    std::optional<juce::Array<juce::MidiDeviceInfo>> heldInputs, heldOutputs;

    std::mutex queueLock;
    std::condition_variable queueChanged;
    std::deque<Pending> queue;
    bool delivering = false;
    bool stopping = false;
    std::thread deliverer;
};

} // namespace Zelo::Vemo::HW
