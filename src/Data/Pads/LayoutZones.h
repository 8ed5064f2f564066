#pragma once

// Small builders for the zones of the pads' cursor layouts.

#include "Data/MidiCursors.h"

namespace Zelo::Vemo::Data::LayoutZones
{

using Zone = MidiCursors::Zone;
using Point = MidiCursors::Point;

constexpr float unset = CursorPoint::unset;

inline Zone makeZone (int32_t kind, int32_t channel, int32_t number, int32_t note, bool newId, bool perFinger,
                      int32_t min, int32_t max, Point start, Point end)
{
    Zone zone;
    zone.key = { kind, channel, number, note };
    zone.newId = newId;
    zone.perFinger = perFinger;
    zone.min = min;
    zone.max = max;
    zone.start = start;
    zone.end = end;
    return zone;
}

// A fixed touch-strip or XY controller, any channel.
inline Zone fixedController (int32_t controller, bool newId, Point start, Point end)
{
    return makeZone (MidiCursors::controllerKind, 0, controller, 0, newId, false, 0, 127, start, end);
}

// A note that places a cursor at one point.
inline Zone noteAt (int32_t channel, int32_t note, bool perFinger, Point at)
{
    return makeZone (MidiCursors::noteOnKind, channel, note, 0, false, perFinger, 0, 1, at, at);
}

inline Zone fingerBend (int32_t channel, int32_t min, int32_t max, Point start, Point end)
{
    return makeZone (MidiCursors::pitchBendKind, channel, 0, 0, true, true, min, max, start, end);
}

} // namespace Zelo::Vemo::Data::LayoutZones
