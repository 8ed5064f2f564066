#pragma once

#include <string>

#include <juce_audio_devices/juce_audio_devices.h>

namespace Zelo::Vemo::HW
{

// One port pair as a scan finds it: an input and its output partner (either
// may be absent, with empty name and identifier).
struct CombinedMidiDeviceInfo
{
    // The input's name, or the output's name when there is no input.
    std::string name;
    juce::MidiDeviceInfo input;
    juce::MidiDeviceInfo output;
    // The key of the board record; the devices take it as their port name.
    std::string key;
};

} // namespace Zelo::Vemo::HW
