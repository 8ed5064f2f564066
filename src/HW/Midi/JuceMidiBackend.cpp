#include "HW/Midi/JuceMidiBackend.h"

#include <atomic>
#include <mutex>

namespace Zelo::Vemo::HW
{

namespace
{
// juce::MidiInput is final, so the port wraps it. The framework may still be
// inside a callback when stop() returns, so callbacks pass through a gate
// that stop() closes under a lock.
class JuceInputPort final : public MidiInputPort, private juce::MidiInputCallback
{
public:
    JuceInputPort (const juce::String& identifier, juce::MidiInputCallback* target) : callback (target)
    {
        input = juce::MidiInput::openDevice (identifier, this);
    }

    ~JuceInputPort() override
    {
        stop();
        input.reset();
    }

    bool isOpen() const { return input != nullptr; }

    void start() override
    {
        {
            std::lock_guard<std::mutex> lock (gate);
            running = true;
        }
        input->start();
    }

    void stop() override
    {
        if (input != nullptr)
            input->stop();
        std::lock_guard<std::mutex> lock (gate);
        running = false;
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return input->getDeviceInfo(); }

private:
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock (gate);
        if (running)
            callback->handleIncomingMidiMessage (source, message);
    }

    void handlePartialSysexMessage (juce::MidiInput* source, const juce::uint8* data, int size, double time) override
    {
        std::lock_guard<std::mutex> lock (gate);
        if (running)
            callback->handlePartialSysexMessage (source, data, size, time);
    }

    juce::MidiInputCallback* callback;
    std::mutex gate;
    bool running = false;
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

std::mutex backendLock;
std::shared_ptr<MidiBackend>& currentBackend()
{
    static std::shared_ptr<MidiBackend> backend;
    return backend;
}
} // namespace

juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::getAvailableInputs() { return juce::MidiInput::getAvailableDevices(); }
juce::Array<juce::MidiDeviceInfo> JuceMidiBackend::getAvailableOutputs() { return juce::MidiOutput::getAvailableDevices(); }

std::unique_ptr<MidiInputPort> JuceMidiBackend::openInput (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    if (callback == nullptr)
        return nullptr;
    auto port = std::make_unique<JuceInputPort> (identifier, callback);
    if (! port->isOpen())
        return nullptr;
    return port;
}

std::unique_ptr<MidiOutputPort> JuceMidiBackend::openOutput (const juce::String& identifier)
{
    auto output = juce::MidiOutput::openDevice (identifier);
    if (output == nullptr)
        return nullptr;
    return std::make_unique<JuceOutputPort> (std::move (output));
}

MidiBackend& getMidiBackend()
{
    std::lock_guard<std::mutex> lock (backendLock);
    auto& backend = currentBackend();
    if (backend == nullptr)
        backend = std::make_shared<JuceMidiBackend>();
    return *backend;
}

void setMidiBackend (std::shared_ptr<MidiBackend> backend)
{
    std::lock_guard<std::mutex> lock (backendLock);
    currentBackend() = std::move (backend);
}

} // namespace Zelo::Vemo::HW
