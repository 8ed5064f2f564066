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

// One complete MIDI message: a status byte with the data bytes its kind takes
// (each below 0x80), or one whole System Exclusive message (F0, bytes without
// F7, F7). Clips from files may hold anything else.
inline bool isCompleteMessage (const uint8_t* data, size_t size)
{
    if (size == 0)
        return false;
    if (data[0] == 0xF0)
    {
        if (size < 2 || data[size - 1] != 0xF7)
            return false;
        for (size_t i = 1; i + 1 < size; ++i)
            if (data[i] == 0xF7)
                return false;
        return true;
    }
    size_t dataBytes = 0;
    switch (data[0] & 0xF0)
    {
        case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: dataBytes = 2; break;
        case 0xC0: case 0xD0: dataBytes = 1; break;
        case 0xF0:
            switch (data[0])
            {
                case 0xF1: case 0xF3: dataBytes = 1; break;
                case 0xF2: dataBytes = 2; break;
                case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: dataBytes = 0; break;
                default: return false; // F4, F5, F7 and F9 start no message
            }
            break;
        default: return false; // a data byte
    }
    if (size != 1 + dataBytes)
        return false;
    for (size_t i = 1; i < size; ++i)
        if (data[i] >= 0x80)
            return false;
    return true;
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
