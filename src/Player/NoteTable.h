#pragma once

// Fixed-size tables keyed by (channel, note) for the track filter's bookkeeping
// of sounding notes and quantise shifts. They are arrays rather than maps so that
// the audio thread can track every note of a playing clip without allocating.

#include <array>
#include <cstdint>

namespace Zelo::Player
{

// Channel 1-16 from the status byte's low nibble + 1; note is the second byte.
// Tables are ordered by channel, then note.
struct NoteKey
{
    int32_t channel = 1;
    int32_t note = 0;

    bool operator< (const NoteKey& other) const
    {
        return channel != other.channel ? channel < other.channel : note < other.note;
    }
    bool operator== (const NoteKey& other) const { return channel == other.channel && note == other.note; }
};

struct NoteRecord
{
    double start = 0.0;    // beats
    int32_t velocity = 0;
    int32_t count = 0;     // note-ons of this key not yet released
};

// Index of a key of a note message (status 0x80-0x9F).
constexpr int noteSlotCount = 16 * 128;
inline int noteSlot (const NoteKey& key) { return ((key.channel - 1) & 0x0F) * 128 + (key.note & 0x7F); }
inline NoteKey noteKeyOfSlot (int slot) { return { slot / 128 + 1, slot % 128 }; }

class NoteTable
{
public:
    NoteRecord* find (const NoteKey& key)
    {
        auto& record = records[(size_t) noteSlot (key)];
        return record.count > 0 ? &record : nullptr;
    }

    void insert (const NoteKey& key, const NoteRecord& record)
    {
        auto& slot = records[(size_t) noteSlot (key)];
        if (slot.count <= 0)
            ++numEntries;
        slot = record;
    }

    void erase (const NoteKey& key)
    {
        auto& slot = records[(size_t) noteSlot (key)];
        if (slot.count > 0)
            --numEntries;
        slot = {};
    }

    void clear()
    {
        if (numEntries == 0)
            return;
        records.fill ({});
        numEntries = 0;
    }

    int size() const { return numEntries; }
    bool empty() const { return numEntries == 0; }

    // Calls fn (key, record) for every entry in key order.
    template <typename Fn>
    void forEach (Fn&& fn) const
    {
        if (numEntries == 0)
            return;
        for (int slot = 0; slot < noteSlotCount; ++slot)
            if (records[(size_t) slot].count > 0)
                fn (noteKeyOfSlot (slot), records[(size_t) slot]);
    }

private:
    std::array<NoteRecord, noteSlotCount> records {};
    int numEntries = 0;
};

// First-in first-out queues of quantise shifts, one per key, in fixed storage:
// the audio thread pushes while recording. A key holds at most `depth` shifts
// (note-ons of one key not yet released); a push beyond that is refused, and
// that note's note-off then moves by 0.
class ShiftQueues
{
public:
    static constexpr int depth = 16;

    bool push (const NoteKey& key, double shift)
    {
        auto& queue = queues[(size_t) noteSlot (key)];
        if (queue.count >= depth)
            return false;
        queue.values[(size_t) ((queue.head + queue.count) % depth)] = shift;
        ++queue.count;
        return true;
    }

    // The oldest shift of the key, removed; false when there is none.
    bool pop (const NoteKey& key, double& shift)
    {
        auto& queue = queues[(size_t) noteSlot (key)];
        if (queue.count == 0)
            return false;
        shift = queue.values[(size_t) queue.head];
        queue.head = (queue.head + 1) % depth;
        --queue.count;
        return true;
    }

    void clear()
    {
        for (auto& queue : queues)
            queue.head = queue.count = 0;
    }

private:
    struct Queue
    {
        std::array<double, depth> values {};
        int head = 0;
        int count = 0;
    };
    std::array<Queue, noteSlotCount> queues {};
};

} // namespace Zelo::Player
