#pragma once

// The bounds every value read from a project file must keep. A value out of
// bounds fails the read with a line naming its key; values of another JSON
// type are left to the payload readers' own key checks.

#include <cstdint>
#include <vector>

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::Data::ProjectFileBounds
{

// The player's tempo range.
constexpr double minBpm = 10.0;
constexpr double maxBpm = 1000.0;
constexpr int minClipDefaultBars = 1;
constexpr int maxClipDefaultBars = 256;
constexpr int minQuantizationDivision = 1;
constexpr int maxQuantizationDivision = 64;
// A clip is longer than 0 beats and at most this long.
constexpr double maxClipBeats = 1024.0;

// Writes "Project file: value of \"<key>\" out of bounds" and returns false.
bool outOfBounds (const char* key);

// Every bounded value of a project payload apart from its tracks.
bool checkProjectValues (const juce::NamedValueSet& properties);

// Every bounded value of one track payload, its clip and events included.
bool checkTrackValues (const juce::var& payload);

// One complete MIDI message: a status byte with the data bytes its kind
// takes (each below 0x80), or one whole System Exclusive message (F0, bytes
// without F7, F7).
bool isCompleteMidiMessage (const std::vector<uint8_t>& bytes);

} // namespace Zelo::Vemo::Data::ProjectFileBounds
