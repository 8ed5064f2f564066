/*
 * Rescales a clip's pitch bends in place by a per-instrument ratio looked up by exact name.
 */
#include "Data/LegacyPitchBend.h"

#include <algorithm>

namespace Zelo::Vemo::Data
{

const std::map<std::string, std::pair<int, int>>& pitchBendRangeTable()
{
    static const std::map<std::string, std::pair<int, int>> table {
        { "Smooth Bass", { 1000, 4800 } }, { "Santoor", { 1, 4800 } },         { "Pick Bass", { 1000, 4800 } },
        { "Fat Bass", { 1000, 4800 } },    { "Rock Bass", { 1000, 4800 } },    { "Monster Bass", { 1000, 4800 } },
        { "Guitar Wah", { 1000, 4800 } },  { "Xcore Lead", { 1, 4800 } },      { "Guitar Clean", { 300, 4800 } },
        { "Retro Synth", { 1, 4800 } },    { "Octava Drive", { 1000, 4800 } }, { "Sub Bass", { 1000, 4800 } },
        { "Guitar Funk", { 1000, 4800 } }, { "Synth Pads", { 300, 4800 } },    { "Harp", { 1000, 4800 } },
        { "Synth Wave", { 300, 4800 } },   { "Vintage Keys", { 1, 4800 } },    { "Vocoder", { 1000, 4800 } },
    };
    return table;
}

void rescaleLegacyPitchBends (Clip& clip, const std::string& instrument)
{
    const auto entry = pitchBendRangeTable().find (instrument);
    if (entry == pitchBendRangeTable().end())
        return;
    // The ratio applies to the distance from the centre, not to the raw value. Each call scales
    // again, so a clip must pass through only once.
    const auto [numerator, denominator] = entry->second;

    for (auto& event : clip.events)
    {
        auto& bytes = event.message;
        if (bytes.size() < 3 || (bytes[0] & 0xF0) != 0xE0)
            continue;
        // Joins the two 7-bit halves, low half first, into a signed offset from the centre 8192.
        // For Guitar Clean (300/4800), bytes 127, 127 give 8191, which scales to 511 and is stored
        // as 8703, bytes 127 and 67.
        int value = bytes[2] * 128 + bytes[1] - 8192;
        value = value * numerator / denominator; // truncates toward zero
        value = std::clamp (value + 8192, 0, 16383);
        bytes[1] = static_cast<uint8_t> (value & 0x7F);
        bytes[2] = static_cast<uint8_t> ((value >> 7) & 0x7F);
    }
}

} // namespace Zelo::Vemo::Data
