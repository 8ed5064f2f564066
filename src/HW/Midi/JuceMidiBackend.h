#pragma once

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

} // namespace Zelo::Vemo::HW
