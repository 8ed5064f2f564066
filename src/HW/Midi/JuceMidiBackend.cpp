/*
 * Provides MIDI ports through JUCE and holds the backend that the process currently uses. An
 * opened input registers its wrapper as the platform's callback; messages then pass through the
 * wrapper's gate to the caller's callback, but only between start and stop. Outputs simply
 * forward. The JUCE backend is created on first use unless setMidiBackend has installed another
 * one before.
 */
#include "HW/Midi/JuceMidiBackend.h"

#include <mutex>

#include "HW/Midi/InputCallbackGate.h"

namespace Zelo::Vemo::HW
{

namespace
{
// juce::MidiInput is final, so the port wraps it. The framework's stop only
// clears a flag and may still be inside a callback when it returns, so the
// callbacks pass through a gate that stop closes.
class JuceInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    JuceInputPort (const PlatformMidiInputOpener& open, juce::MidiInputCallback* target) : callback (target)
    {
        // Opened in the body, when callback and gate are already constructed, because the opener
        // receives this object as its receiver.
        input = open (this);
    }

    ~JuceInputPort() override
    {
        // The gate closes before the input is destroyed, so no message reaches the caller's
        // callback during the teardown.
        stop();
        input.reset();
    }

    bool isOpen() const { return input != nullptr; }

    void start() override
    {
        // Opened before the input starts; the other way round, the first messages could be
        // dropped.
        gate.setOpen (true);
        input->start();
    }

    void stop() override
    {
        // The destructor also comes here for a port that failed to open, which has no input.
        if (input != nullptr)
            input->stop();
        // This is the step that waits for a callback still running on another thread.
        gate.setOpen (false);
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return input->getDeviceInfo(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        gate.pass ([&] { callback->handleIncomingMidiMessage (source, message); });
    }

    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int size, double time) override
    {
        gate.pass ([&] { callback->handlePartialSysexMessage (source, data, size, time); });
    }

    juce::MidiInputCallback* const callback;
    InputCallbackGate gate;
    std::unique_ptr<PlatformMidiInput> input;
};

// Adapts juce::MidiInput to the interface that JuceInputPort wraps, so the same port and gate also
// work with an input from a different opener.
class FrameworkMidiInput final : public PlatformMidiInput
{
public:
    explicit FrameworkMidiInput (std::unique_ptr<juce::MidiInput> port) : input (std::move (port)) {}

    void start() override { input->start(); }
    void stop() override { input->stop(); }
    juce::MidiDeviceInfo getDeviceInfo() const override { return input->getDeviceInfo(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class JuceOutputPort final : public MidiOutputPort
{
public:
    explicit JuceOutputPort (std::unique_ptr<juce::MidiOutput> port) : output (std::move (port)) {}

    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }
    juce::MidiDeviceInfo getDeviceInfo() const override { return output->getDeviceInfo(); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

// Guards the pointer to the current backend, not the calls made on the backend.
std::mutex backendLock;
std::shared_ptr<MidiBackend>& currentBackend()
{
    static std::shared_ptr<MidiBackend> backend;
    return backend;
}
} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::getAvailableInputs() { return juce::MidiInput::getAvailableDevices(); }
juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::getAvailableOutputs() { return juce::MidiOutput::getAvailableDevices(); }

// Returns null for a missing callback, an empty opener or a failed open. A port that is handed out
// therefore has both an input and a callback, and its methods use them without testing.
std::unique_ptr<MidiInputPort> makeJuceInputPort (const PlatformMidiInputOpener& open, juce::MidiInputCallback* callback)
{
    if (callback == nullptr || ! open)
        return nullptr;
    auto port = std::make_unique<JuceInputPort> (open, callback);
    if (! port->isOpen())
        return nullptr;
    return port;
}

std::unique_ptr<MidiInputPort> JuceMidiBackend::openInput (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    // Capturing the identifier by reference is enough, because the opener runs inside the port's
    // constructor, before this function returns.
    return makeJuceInputPort (
        [&identifier] (juce::MidiInputCallback* receiver) -> std::unique_ptr<PlatformMidiInput> {
            auto input = juce::MidiInput::openDevice (identifier, receiver);
            if (input == nullptr)
                return nullptr;
            return std::make_unique<FrameworkMidiInput> (std::move (input));
        },
        callback);
}

std::unique_ptr<MidiOutputPort> JuceMidiBackend::openOutput (const juce::String& identifier)
{
    auto output = juce::MidiOutput::openDevice (identifier);
    if (output == nullptr)
        return nullptr;
    return std::make_unique<JuceOutputPort> (std::move (output));
}

// The reference does not share ownership: once setMidiBackend replaces the backend, it stays valid
// only if someone else still holds the old one.
MidiBackend& getMidiBackend()
{
    std::lock_guard<std::mutex> lock (backendLock);
    auto& backend = currentBackend();
    if (backend == nullptr)
        backend = std::make_shared<JuceMidiBackend>();
    return *backend;
}

// Passing null drops the current backend, and the next getMidiBackend creates a JUCE one.
void setMidiBackend (std::shared_ptr<MidiBackend> backend)
{
    std::lock_guard<std::mutex> lock (backendLock);
    currentBackend() = std::move (backend);
}

} // namespace Zelo::Vemo::HW
