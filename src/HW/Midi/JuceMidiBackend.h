#pragma once

#include <functional>

#include "HW/Midi/MidiBackend.h"

namespace Zelo::Vemo::HW
{

// The platform's MIDI ports, through juce::MidiInput and juce::MidiOutput.
class JuceMidiBackend : public MidiBackend
{
public:
    juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override;
    juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override;
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override;
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier) override;
};

// The framework input behind one of this backend's input ports. The port
// talks to it only through this, so that its callback handling can be driven
// without a MIDI device.
class PlatformMidiInput
{
public:
    virtual ~PlatformMidiInput() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
    virtual juce::MidiDeviceInfo getDeviceInfo() const = 0;
};

// Opens the platform input that calls `receiver` on its input thread; null
// when the input cannot be opened.
using PlatformMidiInputOpener = std::function<std::unique_ptr<PlatformMidiInput> (juce::MidiInputCallback* receiver)>;

// The input port this backend hands out, on whatever input `open` gives (null
// when it gives none): the port's callbacks keep MidiInputPort's contract.
std::unique_ptr<MidiInputPort> makeJuceInputPort (const PlatformMidiInputOpener& open, juce::MidiInputCallback* callback);

} // namespace Zelo::Vemo::HW
