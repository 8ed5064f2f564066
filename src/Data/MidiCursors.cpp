/*
 * Turns decoded MIDI messages into cursor positions. A message first tries the fixed zones, whose
 * cursors live in a vector; otherwise it goes to the finger of its tag key, made on demand in a
 * table that drops the least recently used entry. A finger holds back early messages until a
 * note-on gives it a note, then replays them. Each zone hit stores one point in its cursor's
 * contributions, and their sum becomes the target the cursor glides to. A release that matches a
 * zone resets the cursor.
 */
#include "Data/MidiCursors.h"

#include <algorithm>
#include <tuple>

#include "Player/TaggedMidiMessage.h"

namespace Zelo::Vemo::Data
{

bool MidiCursors::ZoneKey::operator< (const ZoneKey& other) const noexcept
{
    return std::tie (kind, channel, number, note) < std::tie (other.kind, other.channel, other.number, other.note);
}

bool MidiCursors::ZoneKey::operator== (const ZoneKey& other) const noexcept
{
    return std::tie (kind, channel, number, note) == std::tie (other.kind, other.channel, other.number, other.note);
}

// ---- Cursor

void MidiCursors::Cursor::reset (double resetTime)
{
    time = resetTime;
    mode = 0;
    noteOn = false;
    contributions.clear();
    fresh = true;
}

MidiCursors::Point MidiCursors::Cursor::getPosition (double now) const
{
    // At 0.025 s after glideStart the blend is 0.5; from 0.05 s on it stays 1 and the result is
    // the target. After a jump start equals target, so the blend makes no difference.
    const auto blend = static_cast<float> (std::min ((now - glideStart) / glideSeconds, 1.0));
    return CursorPoint::add (CursorPoint::scale (target, blend), CursorPoint::scale (start, 1.0f - blend));
}

void MidiCursors::Cursor::moveTo (Point s, double eventTime)
{
    if (fresh)
    {
        fresh = false;
        start = s;
    }
    else
    {
        // Must run before glideStart and target change: a move that interrupts a glide starts from
        // where the cursor is at that moment, not from the old target.
        start = getPosition (eventTime);
        if (! CursorPoint::isSet (start))
            start = s;
        glideStart = eventTime;
    }
    target = s;
}

// ---- MidiCursors

MidiCursors::MidiCursors() : cursors (1)
{
    // getFinger inserts before it evicts, so the table briefly holds one entry more than
    // maxFingers.
    fingers.reserve (maxFingers + 1);
}

MidiCursors MidiCursors::withOctave (int32_t newOctave) const
{
    MidiCursors copy (*this);
    copy.octave = newOctave;
    return copy;
}

void MidiCursors::addZones (std::vector<Zone> zones)
{
    bool hadFixedZone = false;
    for (auto& zone : zones)
    {
        // Contributions are stored by id: zones sharing an id replace each other's point in a
        // cursor, while a zone with its own id adds to the sum.
        if (zone.newId)
            zone.id = nextId++;

        if (zone.perFinger)
        {
            fingerZones[zone.key] = zone;
        }
        else
        {
            // The last cursor is a spare until a group with fixed zones claims it, and all fixed
            // zones of one call get the same index. The first such group takes cursor 0 and leaves
            // cursor 1 as the new spare.
            zone.cursorIndex = static_cast<int32_t> (cursors.size()) - 1;
            fixedZones[zone.key] = zone;
            hadFixedZone = true;
        }
    }
    if (hadFixedZone)
        cursors.emplace_back();
}

bool MidiCursors::decode (const juce::MidiMessage& message, Event& event) const
{
    Player::TaggedMidiMessage tagged;
    if (! Player::decodeTaggedMidiMessage (tagged, message))
        return false;

    const auto& wrapped = tagged.message;
    // Two-byte messages such as program change end here, so data[1] and data[2] can be read below.
    if (wrapped.getRawDataSize() < 3)
        return false;
    const auto* data = wrapped.getRawData();
    const int status = data[0] & 0xF0;

    switch (status)
    {
        case 0xE0:
            event.kind = pitchBendKind;
            event.number = 0;
            // Range 0 to 16383, low seven bits first: data bytes 0 and 64 give 8192, the centre.
            event.value = data[2] * 128 + data[1];
            break;
        case 0xB0:
            event.kind = controllerKind;
            event.number = data[1];
            event.value = data[2];
            break;
        case 0x80:
        case 0x90:
            // By MIDI convention a note-on with velocity 0 is a release.
            event.kind = (status == 0x90 && data[2] != 0) ? noteOnKind : noteOffKind;
            event.number = relativeNote (data[1]);
            event.value = data[2];
            break;
        default:
            return false;
    }

    event.channel = (data[0] & 0x0F) + 1;
    event.time = message.getTimeStamp();
    event.fingerKey = tagged.channelKey();
    return true;
}

// Looks for the most specific zone first: exact channel and note, then any note, then any channel,
// then neither. The number must match exactly in each try. A release searches with the note-on
// kind, so it finds the zone that its note-on used.
const MidiCursors::Zone* MidiCursors::findZone (const std::map<ZoneKey, Zone>& zones, const Event& event, int32_t note)
{
    const auto kind = event.kind == noteOffKind ? noteOnKind : event.kind;
    auto find = [&] (int32_t channel, int32_t n) -> const Zone* {
        const auto found = zones.find ({ kind, channel, event.number, n });
        return found != zones.end() ? &found->second : nullptr;
    };

    if (auto* zone = find (event.channel, note))
        return zone;
    if (note != 0)
        if (auto* zone = find (event.channel, 0))
            return zone;
    if (event.channel != 0)
        if (auto* zone = find (0, note))
            return zone;
    if (note != 0 && event.channel != 0)
        if (auto* zone = find (0, 0))
            return zone;
    return nullptr;
}

// Returns false only for a release, which tells applyOrReset to reset the cursor; true does not
// mean that the cursor moved.
bool MidiCursors::applyEvent (Cursor& cursor, const Zone& zone, const Event& event)
{
    if (event.kind == noteOffKind)
        return false;

    bool forced = false;
    if (event.kind == controllerKind && ! zone.perFinger)
    {
        // A controller on a fixed zone places the cursor without any note, as there is no note-on
        // to wait for on a strip or XY area.
        cursor.mode = 1;
        cursor.noteOn = false;
        cursor.time = event.time;
        forced = true;
    }
    else
    {
        cursor.mode = 0;
        if (event.kind == noteOnKind)
        {
            cursor.noteOn = true;
            lastNoteOnTime = event.time;
        }
    }

    // A zone whose range is a single value (the guitar's bend zone with no
    // bending) maps everything onto its start instead of dividing by zero.
    const int range = zone.max - zone.min;
    // With min 0 and max 127, value 127 gives c = 1 and so the zone's end, and value 0 gives its
    // start.
    const float c = range != 0 ? static_cast<float> (event.value - zone.min) / static_cast<float> (range) : 0.0f;
    const auto p = CursorPoint::add (CursorPoint::scale (zone.end, c), CursorPoint::scale (zone.start, 1.0f - c));

    auto contribution = cursor.contributions.find (zone.id);
    if (contribution == cursor.contributions.end())
        contribution = cursor.contributions.emplace (zone.id, CursorPoint::unsetPoint()).first;
    contribution->second = p;

    // Before the note-on the point is only remembered; the note-on then includes it in the sum.
    if (! cursor.noteOn && ! forced)
        return true;

    auto s = CursorPoint::unsetPoint();
    for (const auto& [id, point] : cursor.contributions)
        s = CursorPoint::add (s, point);
    if (! CursorPoint::isSet (s))
        return true;

    cursor.moveTo (s, event.time);
    return true;
}

void MidiCursors::applyOrReset (Cursor& cursor, const Zone& zone, const Event& event)
{
    if (! applyEvent (cursor, zone, event))
        cursor.reset (event.time);
}

// The fingers form a doubly linked list through their keys, from oldestFinger to newestFinger,
// with -1 as the end mark. Each lookup makes its finger the newest, so eviction takes the one
// unused for longest.
MidiCursors::Finger& MidiCursors::getFinger (uint64_t fingerKey)
{
    const auto key = static_cast<int64_t> (fingerKey);
    auto found = fingers.find (fingerKey);
    if (found != fingers.end())
    {
        auto& finger = found->second;
        if (newestFinger != key)
        {
            // Unlink, then relink as newest.
            if (finger.older >= 0)
                fingers[static_cast<uint64_t> (finger.older)].newer = finger.newer;
            else
                oldestFinger = finger.newer;
            // No test is needed here: a finger that is not the newest has a newer neighbour.
            fingers[static_cast<uint64_t> (finger.newer)].older = finger.older;

            finger.older = newestFinger;
            finger.newer = -1;
            fingers[static_cast<uint64_t> (newestFinger)].newer = key;
            newestFinger = key;
        }
        return finger;
    }

    auto& finger = fingers[fingerKey];
    finger.older = newestFinger;
    if (newestFinger >= 0)
        fingers[static_cast<uint64_t> (newestFinger)].newer = key;
    else
        oldestFinger = key;
    newestFinger = key;

    // The entry just added is the newest, so the one erased is a different finger. Its note,
    // cursor and pending events are lost, and a later message with that key starts afresh.
    if (fingers.size() > maxFingers)
    {
        const auto oldest = oldestFinger;
        const auto next = fingers[static_cast<uint64_t> (oldest)].newer;
        fingers.erase (static_cast<uint64_t> (oldest));
        oldestFinger = next;
        fingers[static_cast<uint64_t> (next)].older = -1;
    }
    // Erasing another entry leaves references to this one valid.
    return finger;
}

const MidiCursors::Finger* MidiCursors::findFinger (uint64_t fingerKey) const
{
    const auto found = fingers.find (fingerKey);
    return found != fingers.end() ? &found->second : nullptr;
}

void MidiCursors::keepLatestPending (std::vector<Event>& pending, const Event& event)
{
    // Only the last value of each controller, bend or release matters once
    // the note-on places the finger, so a finger whose note-on never comes
    // holds a bounded list however much it is sent.
    const auto same = std::find_if (pending.begin(), pending.end(), [&] (const Event& held) {
        return held.kind == event.kind && held.channel == event.channel && held.number == event.number;
    });
    if (same != pending.end())
        *same = event;
    else
        pending.push_back (event);
}

void MidiCursors::processMidiMessage (const juce::MidiMessage& message)
{
    Event event;
    if (! decode (message, event))
        return;

    // A message taken by a fixed zone returns before getFinger, so it neither creates a finger nor
    // changes their order.
    if (const auto* zone = findZone (fixedZones, event, 0))
    {
        applyOrReset (cursors[static_cast<size_t> (zone->cursorIndex)], *zone, event);
        return;
    }

    auto& finger = getFinger (event.fingerKey);
    if (finger.note == 0)
    {
        if (event.kind != noteOnKind)
        {
            keepLatestPending (finger.pending, event);
            return;
        }

        finger.note = event.number;
        // The held events go first, so that their bends and controllers are already among the
        // contributions when the note-on below places the cursor. They take the note-on's time.
        for (auto pending : finger.pending)
        {
            pending.time = event.time;
            if (const auto* zone = findZone (fingerZones, pending, finger.note))
                applyOrReset (finger.cursor, *zone, pending);
        }
        finger.pending.clear();
    }

    if (const auto* zone = findZone (fingerZones, event, finger.note))
        applyOrReset (finger.cursor, *zone, event);
}

// Resets only the cursors; the fingers keep their notes, pending events and places in the list.
void MidiCursors::resetFingerCursors()
{
    for (auto& [key, finger] : fingers)
        finger.cursor.reset (-100.0);
}

// Fingers come first, in the unspecified order of the hash map, then the fixed cursors including
// the unused spare at the end.
void MidiCursors::forEachCursor (const std::function<void (const Cursor&)>& function) const
{
    for (const auto& [key, finger] : fingers)
        function (finger.cursor);
    for (const auto& cursor : cursors)
        function (cursor);
}

} // namespace Zelo::Vemo::Data
