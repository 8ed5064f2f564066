#pragma once

// A time-ordered list of MIDI events (a time in beats and the message's bytes)
// that never allocates once reserved: the track filter records into it on the
// audio thread. Adding to a full list fails and changes nothing. Events of
// equal time keep the order in which they were added.
//
// Threads: a list is used by one thread at a time; the filter builds new lists
// on the message thread and swaps them in under its lock.

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <vector>

namespace Zelo::Player
{

class ClipEvents
{
public:
    // Events of a recorded clip, and the bytes of messages longer than fit in place.
    static constexpr int clipCapacity = 65536;
    static constexpr size_t clipLongBytes = 256 * 1024;
    static constexpr int inlineBytes = 20;

    ClipEvents() = default;
    ClipEvents (int eventCapacity, size_t longByteCapacity) { reserve (eventCapacity, longByteCapacity); }

    // Message thread (or before use): room for this many events and long bytes.
    void reserve (int eventCapacity, size_t longByteCapacity);
    // The same, with the memory written once, so that filling it later (under
    // a lock) meets no page faults.
    void reserveTouched (int eventCapacity, size_t longByteCapacity);
    // Few enough events that a plain copy (one small allocation) is as quick
    // as making memory ready first.
    bool isSmall() const { return events.size() <= 4096 && longBytes.size() <= 64 * 1024; }
    // A copy of `other` into the room already reserved; false (and this list
    // empty) when it does not fit.
    bool assignFrom (const ClipEvents& other);

    int size() const { return (int) events.size(); }
    bool empty() const { return events.empty(); }
    int capacity() const { return (int) events.capacity(); }
    size_t longBytesUsed() const { return longBytes.size(); }
    size_t longByteCapacity() const { return longBytes.capacity(); }

    double time (int index) const { return events[(size_t) index].time; }
    const uint8_t* data (int index) const;
    int numBytes (int index) const { return (int) events[(size_t) index].size; }

    // Inserted after the events of equal time; false when there is no room.
    bool add (double time, const uint8_t* data, int size);
    void remove (int index);
    void clear();
    void swapWith (ClipEvents& other) noexcept;

    // Message thread: appends out of order, then sortByTime puts everything in
    // order (stable). The list must have room (see reserve).
    bool append (double time, const uint8_t* data, int size);
    void sortByTime();
    // Message thread: adds every event of `other` in one pass, each after the
    // events of equal time, as add would one by one. Returns how many found no room.
    int addAll (const ClipEvents& other);

    // Index of the first event at or after `time`.
    int firstAtOrAfter (double time) const;

    // Any note-on or note-off (status 0x80-0x9F).
    bool hasNoteEvents() const;

private:
    struct Event
    {
        double time = 0.0;
        uint32_t size = 0;
        uint32_t longOffset = 0;  // into longBytes when size > inlineBytes
        uint8_t bytes[inlineBytes] {};
    };

    bool makeEvent (Event& event, double time, const uint8_t* data, int size);

    std::vector<Event> events;
    std::vector<uint8_t> longBytes;  // only emptied when the list is
};

// Message threads: spent clip lists kept for the next load or rebuild, so that
// making a clip reuses their memory instead of allocating and freeing
// megabytes each time. Never touched by the audio thread.
class ClipListPool
{
public:
    // An empty list with at least this room.
    ClipEvents take (int eventCapacity, size_t longByteCapacity);
    // Keeps a spent list (a few at most; the rest are freed here).
    void give (ClipEvents&& list);

private:
    static constexpr size_t maximumKept = 4;
    std::mutex lock;
    std::vector<ClipEvents> lists;
};

} // namespace Zelo::Player
