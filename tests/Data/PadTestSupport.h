/*
 * Builds the configuration image of a pad and takes it apart for the tests. An image made from a
 * module type and its instrument data is read byte by byte or as text, or compared with another
 * image to see what a setting changed. Positions count from 1 throughout, so a position reported
 * as changed can be passed straight on to the reading helpers.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "Data/Pads/Pad.h"

namespace Zelo::Vemo::Data::PadTest
{

inline std::vector<uint8_t> configurationOf (int moduleType, const InstrumentData& data)
{
    auto pad = createPad (static_cast<Module> (moduleType));
    return pad != nullptr ? pad->buildConfiguration (data) : std::vector<uint8_t>();
}

// 1-based, as the board's documentation counts.
inline int byteAt (const std::vector<uint8_t>& image, size_t position)
{
    // -1 lies outside 0 to 255, so a position off the image never matches an expected byte.
    return position >= 1 && position <= image.size() ? image[position - 1] : -1;
}

inline std::string textAt (const std::vector<uint8_t>& image, size_t first, size_t last)
{
    std::string text;
    for (size_t p = first; p <= last && p <= image.size(); ++p)
        text += static_cast<char> (image[p - 1]);
    return text;
}

// The positions where two images of the same size differ.
inline std::map<size_t, int> differences (const std::vector<uint8_t>& from, const std::vector<uint8_t>& to)
{
    std::map<size_t, int> changed;
    // Turning { 0, 5 } into { 0, 7 } gives { 2: 7 }, the position and the new byte.
    for (size_t i = 0; i < from.size() && i < to.size(); ++i)
        if (from[i] != to[i])
            changed[i + 1] = to[i];
    return changed;
}

template <size_t N>
std::vector<uint8_t> toVector (const std::array<uint8_t, N>& image)
{
    return { image.begin(), image.end() };
}

} // namespace Zelo::Vemo::Data::PadTest
