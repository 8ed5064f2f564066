#pragma once

// Points of the cursor layouts, in picture fractions, where either coordinate
// may be unset (the largest finite float). A zone that moves only x leaves y
// unset, and the contributions of several zones are added per coordinate.

#include <limits>

#include <juce_graphics/juce_graphics.h>

namespace Zelo::Vemo::Data::CursorPoint
{

constexpr float unset = std::numeric_limits<float>::max();

inline juce::Point<float> unsetPoint() noexcept { return { unset, unset }; }

inline bool isSetCoordinate (float v) noexcept { return v != unset; }

inline bool isSet (juce::Point<float> p) noexcept { return isSetCoordinate (p.x) && isSetCoordinate (p.y); }

// Each set coordinate times f; an unset one stays unset.
inline juce::Point<float> scale (juce::Point<float> p, float f) noexcept
{
    return { isSetCoordinate (p.x) ? p.x * f : unset, isSetCoordinate (p.y) ? p.y * f : unset };
}

inline float addCoordinate (float a, float b) noexcept
{
    if (! isSetCoordinate (a))
        return b;
    if (! isSetCoordinate (b))
        return a;
    return a + b;
}

// Per coordinate: the sum, or whichever is set (unset when neither is).
inline juce::Point<float> add (juce::Point<float> p, juce::Point<float> q) noexcept
{
    return { addCoordinate (p.x, q.x), addCoordinate (p.y, q.y) };
}

} // namespace Zelo::Vemo::Data::CursorPoint
