#pragma once

// Two operations on juce::MidiMessage that the framework does not offer safely.

#include <juce_audio_basics/juce_audio_basics.h>

namespace Zelo::Player
{

// Puts `source` into `target` and frees what target held. This framework's move
// assignment overwrites the pointer to a long message's heap bytes (more than
// 8 bytes: SysEx, tagged messages) without freeing them; never move-assign onto
// a message that may hold any, use this instead.
void replaceMidiMessage (juce::MidiMessage& target, juce::MidiMessage&& source) noexcept;

// Writes `size` bytes over the bytes of a message of exactly that size, so that
// a long message made once can carry other bytes without a new allocation. The
// framework has no writable access to a message's bytes; false (nothing
// written) when the sizes differ.
bool overwriteMidiMessageBytes (juce::MidiMessage& message, const uint8_t* data, int size) noexcept;

} // namespace Zelo::Player
