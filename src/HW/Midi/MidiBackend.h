#pragma once

// Every MIDI port of the hardware layer is listed and opened through this
// seam. The framework backend forwards to juce::MidiInput / juce::MidiOutput
// (a real board); the virtual backend holds in-process ports (the simulated
// board, tests). Code never relies on the callback's source pointer, which
// the virtual backend leaves null.

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>

namespace Zelo::Vemo::HW
{

class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    // The same contract on every backend:
    //  - Messages reach the callback (on the backend's input thread) only
    //    between start and stop.
    //  - Called on another thread, stop waits until a callback in flight has
    //    returned; once it returns no callback of the port runs any more.
    //  - The callback may call stop on its own port: stop then returns at
    //    once, and no further callback of the port starts after the running
    //    one.
    //  - The callback must not wait for a thread that is itself calling stop
    //    on, or destroying, the same port (it would wait for itself), and must
    //    not destroy its own port.
    // Destroying a port stops it first.
    virtual void start() = 0;
    virtual void stop() = 0;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
};

class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    // Sends at once, on the calling thread (not queued).
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
};

class MidiBackend
{
public:
    virtual ~MidiBackend() = default;

    virtual juce::Array<juce::MidiDeviceInfo> getAvailableInputs() = 0;
    virtual juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() = 0;

    // Null when the port is not there or cannot be opened. The callback must
    // outlive the returned port.
    virtual std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) = 0;
    virtual std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) = 0;

    // True when every port lives in this process (the simulated board, a
    // test), so no real board can be reached through this backend. The
    // built-in test firmware is only ever sent to such ports.
    virtual bool portsAreInProcess() const { return false; }
};

// The process-wide backend used by the hardware layer: the framework backend
// unless another one was set.
MidiBackend& getMidiBackend();
void setMidiBackend (std::shared_ptr<MidiBackend> backend);

} // namespace Zelo::Vemo::HW
