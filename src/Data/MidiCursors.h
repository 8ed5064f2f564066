#pragma once

// Cursors on the picture of a playing-surface module, moved by the MIDI that
// a track plays. A layout is a set of zones, each mapping one kind of message
// (note, controller, pitch bend) onto a segment of the picture. Fixed cursors
// belong to groups of fixed zones (a touch strip, an XY area, a drum pad);
// finger cursors, one per sounding note, are told apart by the tag of each
// message, so the bend and controllers of one finger move only that finger.
//
// Message thread only; no locks. Copies are deep.

#include <cstdint>
#include <functional>
#include <map>
#include <unordered_map>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_graphics/juce_graphics.h>

#include "Data/CursorPoint.h"

namespace Zelo::Vemo::Data
{

class MidiCursors
{
public:
    using Point = juce::Point<float>;

    // How long a cursor takes to glide to a new target.
    static constexpr double glideSeconds = 0.05;
    // The finger table never holds more entries than this.
    static constexpr size_t maxFingers = 511;

    struct Event
    {
        int32_t kind = 0; // 0 note-on, 1 note-off, 2 controller, 3 pitch bend
        int32_t channel = 0;
        int32_t number = 0; // octave-relative note, controller number, 0 for a bend
        int32_t value = 0;
        double time = 0.0;
        uint64_t fingerKey = 0;
    };

    static constexpr int32_t noteOnKind = 0;
    static constexpr int32_t noteOffKind = 1;
    static constexpr int32_t controllerKind = 2;
    static constexpr int32_t pitchBendKind = 3;

    // (kind, channel, number, note), ordered in that order; a channel or note
    // of 0 stands for any.
    struct ZoneKey
    {
        int32_t kind = 0;
        int32_t channel = 0;
        int32_t number = 0;
        int32_t note = 0;

        bool operator< (const ZoneKey& other) const noexcept;
        bool operator== (const ZoneKey& other) const noexcept;
    };

    struct Zone
    {
        ZoneKey key;
        bool newId = false;
        bool perFinger = false;
        int32_t min = 0, max = 0;
        Point start, end;
        int32_t id = 0;
        int32_t cursorIndex = -1;
    };

    class Cursor
    {
    public:
        // Releases the cursor; its position stays, and the next move jumps.
        void reset (double time);

        // Blended from the glide's start to its target over glideSeconds.
        Point getPosition (double now) const;

        // Places the point S at that time: jumps when fresh, glides otherwise.
        void moveTo (Point target, double time);

        int32_t mode = 0; // 1 after a controller on a fixed zone
        bool noteOn = false;
        double time = -100.0;
        std::map<int32_t, Point> contributions;
        bool fresh = true;
        Point start = CursorPoint::unsetPoint();
        Point target = CursorPoint::unsetPoint();
        double glideStart = -100.0;
    };

    struct Finger
    {
        Cursor cursor;
        int32_t note = 0; // octave-relative note-on number; 0 = none yet
        // What came before the note-on: the latest event of each kind,
        // channel and number, so at most one bend and 128 each of
        // controllers and releases.
        std::vector<Event> pending;
        int64_t older = -1, newer = -1;
    };

    MidiCursors();
    MidiCursors (const MidiCursors&) = default;
    MidiCursors (MidiCursors&&) = default;
    MidiCursors& operator= (const MidiCursors&) = default;
    MidiCursors& operator= (MidiCursors&&) = default;
    ~MidiCursors() = default;

    MidiCursors withOctave (int32_t newOctave) const;

    // Adds one group of zones; a group with fixed zones drives the cursor that
    // was last in the list, and a fresh spare cursor is appended after it.
    void addZones (std::vector<Zone> zones);

    // Decodes one tagged message and moves the matching cursor; anything
    // else (untagged, program change, aftertouch...) changes nothing.
    void processMidiMessage (const juce::MidiMessage& message);

    void resetFingerCursors();

    void forEachCursor (const std::function<void (const Cursor&)>& function) const;

    double getLastNoteOnTime() const noexcept { return lastNoteOnTime; }
    int32_t relativeNote (int32_t note) const noexcept { return note - 12 * octave; }

    size_t getFingerCount() const noexcept { return fingers.size(); }
    const std::vector<Cursor>& getFixedCursors() const noexcept { return cursors; }
    // The finger of that key, or null.
    const Finger* findFinger (uint64_t fingerKey) const;

    int32_t octave = 0;

private:
    bool decode (const juce::MidiMessage& message, Event& event) const;
    static const Zone* findZone (const std::map<ZoneKey, Zone>& zones, const Event& event, int32_t note);
    bool applyEvent (Cursor& cursor, const Zone& zone, const Event& event);
    void applyOrReset (Cursor& cursor, const Zone& zone, const Event& event);
    Finger& getFinger (uint64_t fingerKey);
    static void keepLatestPending (std::vector<Event>& pending, const Event& event);

    std::map<ZoneKey, Zone> fingerZones;
    std::map<ZoneKey, Zone> fixedZones;
    int32_t nextId = 1;
    std::unordered_map<uint64_t, Finger> fingers;
    int64_t oldestFinger = -1, newestFinger = -1;
    std::vector<Cursor> cursors;
    double lastNoteOnTime = -100.0;
};

} // namespace Zelo::Vemo::Data
