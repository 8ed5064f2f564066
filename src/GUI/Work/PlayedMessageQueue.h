#pragma once

// A fixed-size, lock-free queue of what the player reports to a view from its
// audio, MIDI input or message thread: a played message's bytes, a reset of a
// track's notes or an octave change, each with the track's name. Nothing here
// allocates or waits: pushing copies into a preallocated slot, and a full
// queue drops its oldest entry to make room, so the newest reports win.
//
// Any number of threads may push; one thread (the view's message thread)
// pops. The slots follow the bounded queue of Dmitry Vyukov: each slot's
// sequence number says whether it is free for the producer of a position or
// filled for its consumer, so producers and the consumer never touch the same
// slot at once. A producer that finds the queue full pops one entry itself,
// which the algorithm allows any thread to do.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace Zelo::Vemo::GUI
{

struct PlayedReport
{
    enum class Kind : uint8_t
    {
        message,
        notesReset,
        octaveChanged
    };

    static constexpr size_t maxBytes = 32;
    static constexpr size_t maxNameBytes = 64;

    Kind kind = Kind::message;
    uint8_t size = 0;
    uint8_t nameSize = 0;
    bool nameCut = false; // the name was longer than the slot keeps
    int32_t octave = 0;
    uint64_t nameHash = 0;
    std::array<uint8_t, maxBytes> bytes {};
    std::array<char, maxNameBytes> name {};

    // Copies a name without allocating; a longer name keeps its first bytes
    // and a hash of the whole, so it is still told apart from its prefix.
    void setName (const std::string& trackName) noexcept
    {
        nameSize = (uint8_t) std::min (trackName.size(), maxNameBytes);
        nameCut = trackName.size() > maxNameBytes;
        std::memcpy (name.data(), trackName.data(), nameSize);
        nameHash = hashName (trackName.data(), trackName.size());
    }

    bool nameEquals (const std::string& other) const noexcept
    {
        if (other.size() < nameSize || (other.size() > maxNameBytes) != nameCut)
            return false;
        if (! nameCut && other.size() != nameSize)
            return false;
        return std::memcmp (other.data(), name.data(), nameSize) == 0 && hashName (other.data(), other.size()) == nameHash;
    }

    static uint64_t hashName (const char* text, size_t size) noexcept
    {
        uint64_t hash = 1469598103934665603ull; // FNV-1a
        for (size_t i = 0; i < size; ++i)
            hash = (hash ^ (uint8_t) text[i]) * 1099511628211ull;
        return hash;
    }
};

template <size_t Capacity>
class PlayedMessageQueue
{
    static_assert (Capacity >= 2 && (Capacity & (Capacity - 1)) == 0, "capacity must be a power of two");

public:
    PlayedMessageQueue()
    {
        for (size_t i = 0; i < Capacity; ++i)
            slots[i].sequence.store (i, std::memory_order_relaxed);
    }

    PlayedMessageQueue (const PlayedMessageQueue&) = delete;
    PlayedMessageQueue& operator= (const PlayedMessageQueue&) = delete;

    // Never blocks: when the queue is full the oldest entry is dropped.
    void push (const PlayedReport& report) noexcept
    {
        while (! tryPush (report))
        {
            PlayedReport dropped;
            if (tryPop (dropped))
                droppedCount.fetch_add (1, std::memory_order_relaxed);
        }
    }

    bool tryPop (PlayedReport& report) noexcept
    {
        size_t position = readPosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& slot = slots[position & (Capacity - 1)];
            const size_t sequence = slot.sequence.load (std::memory_order_acquire);
            const auto difference = (intptr_t) sequence - (intptr_t) (position + 1);
            if (difference == 0)
            {
                if (readPosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    report = slot.report;
                    slot.sequence.store (position + Capacity, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = readPosition.load (std::memory_order_relaxed);
        }
    }

    // Entries dropped because the queue was full.
    size_t getDroppedCount() const noexcept { return droppedCount.load (std::memory_order_relaxed); }
    static constexpr size_t capacity() noexcept { return Capacity; }

private:
    bool tryPush (const PlayedReport& report) noexcept
    {
        size_t position = writePosition.load (std::memory_order_relaxed);
        for (;;)
        {
            auto& slot = slots[position & (Capacity - 1)];
            const size_t sequence = slot.sequence.load (std::memory_order_acquire);
            const auto difference = (intptr_t) sequence - (intptr_t) position;
            if (difference == 0)
            {
                if (writePosition.compare_exchange_weak (position, position + 1, std::memory_order_relaxed))
                {
                    slot.report = report;
                    slot.sequence.store (position + 1, std::memory_order_release);
                    return true;
                }
            }
            else if (difference < 0)
                return false;
            else
                position = writePosition.load (std::memory_order_relaxed);
        }
    }

    struct Slot
    {
        std::atomic<size_t> sequence { 0 };
        PlayedReport report;
    };

    std::array<Slot, Capacity> slots;
    alignas (64) std::atomic<size_t> writePosition { 0 };
    alignas (64) std::atomic<size_t> readPosition { 0 };
    std::atomic<size_t> droppedCount { 0 };
};

} // namespace Zelo::Vemo::GUI
