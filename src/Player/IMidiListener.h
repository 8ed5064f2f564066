#pragma once

#include <cstdint>
#include <string>

#include <juce_audio_basics/juce_audio_basics.h>

namespace Zelo::Player
{

// Hears what the tracks' MIDI filters play. The first operation comes before the
// destructor on purpose: the slot order is part of the contract with the views.
class IMidiListener
{
public:
    // A message a track's filter sent to its instrument in this block (tagged form
    // included); its timestamp is its sample position. Audio (or bounce) thread.
    virtual void midiMessageDidPlay (const juce::MidiMessage& message, const std::string& track) = 0;

    virtual ~IMidiListener() = default;

    // The track's block was a reset (all its notes were ended). Audio (or bounce) thread.
    virtual void notesDidReset (const std::string& track) = 0;

    // The track's octave shift is now `octave`. On the thread that changed it,
    // with the track's octave lock held.
    virtual void octaveDidChange (int32_t octave, const std::string& track) = 0;
};

} // namespace Zelo::Player
