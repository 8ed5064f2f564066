// Any thread.

#include "Player/MidiMessageUtilities.h"

#include <cstring>

namespace Zelo::Player
{

void replaceMidiMessage (juce::MidiMessage& target, juce::MidiMessage&& source) noexcept
{
    // Moving out of target leaves it holding no bytes, so the move assignment
    // below loses nothing; `spent` frees the old bytes when it goes.
    juce::MidiMessage spent (std::move (target));
    target = std::move (source);
}

bool overwriteMidiMessageBytes (juce::MidiMessage& message, const uint8_t* data, int size) noexcept
{
    if (size <= 0 || message.getRawDataSize() != size)
        return false;
    std::memcpy (const_cast<uint8_t*> (message.getRawData()), data, (size_t) size);
    return true;
}

} // namespace Zelo::Player
