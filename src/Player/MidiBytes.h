#pragma once

// Small readings and makings of raw MIDI bytes shared by the track filter's files.

#include <cstdint>

#include <juce_core/juce_core.h>

#include "Player/NoteTable.h"

namespace Zelo::Player::MidiBytes
{

inline bool isNoteMessage (const uint8_t* data, int size)
{
    return size >= 1 && (data[0] & 0xF0) >= 0x80 && (data[0] & 0xF0) <= 0x90;
}

inline bool isNoteOn (const uint8_t* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == 0x90 && data[2] > 0;
}

// A note-off, or a note-on of velocity 0.
inline bool isNoteOff (const uint8_t* data, int size)
{
    if (size < 1)
        return false;
    const auto kind = data[0] & 0xF0;
    return kind == 0x80 || (kind == 0x90 && (size < 3 || data[2] == 0));
}

inline NoteKey keyOf (const uint8_t* data, int size)
{
    return { (data[0] & 0x0F) + 1, size >= 2 ? (int32_t) data[1] : 0 };
}

inline uint8_t statusFor (uint8_t kind, int32_t channel)
{
    return (uint8_t) (kind | (uint8_t) juce::jlimit (0, 15, channel - 1));
}

struct Note
{
    uint8_t bytes[3];
};

inline Note noteOn (int32_t channel, int32_t note, int32_t velocity)
{
    return { { statusFor (0x90, channel), (uint8_t) (note & 0x7F), (uint8_t) juce::jlimit (0, 127, velocity) } };
}

inline Note noteOff (int32_t channel, int32_t note)
{
    return { { statusFor (0x80, channel), (uint8_t) (note & 0x7F), 0 } };
}

} // namespace Zelo::Player::MidiBytes
