// Message thread: rebuilding the quantised playback clip from the recorded one,
// without the filter lock, and swapping it in. (Quantising while recording is
// part of the recording, MidiFilterRecording.cpp.)

#include <cmath>
#include <memory>

#include "Player/MidiBytes.h"
#include "Player/MidiFilter.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

void MidiFilter::buildPlaybackEvents (const ClipEvents& recorded, const Quantization& quantization,
                                      int32_t sequenceLength, ClipEvents& playback)
{
    const bool quantizing = quantization.isOn();
    const double division = quantization.division;
    const double level = quantization.level;
    const auto length = (double) sequenceLength;
    auto wrap = [length] (double time)
    {
        auto wrapped = std::fmod (time, length);
        if (wrapped < 0.0)
            wrapped += length;
        return wrapped < length ? wrapped : 0.0;
    };

    // A fresh shift table for this walk; large, so one is kept on the heap.
    const std::lock_guard<std::mutex> guard (rebuildLock);
    if (quantizing && rebuildShifts == nullptr)
        rebuildShifts = std::make_unique<ShiftQueues>();
    if (quantizing)
        rebuildShifts->clear();
    auto* shifts = rebuildShifts.get();

    for (int index = 0; index < recorded.size(); ++index)
    {
        const auto* data = recorded.data (index);
        const auto size = recorded.numBytes (index);
        const double time = recorded.time (index);
        // Events past the end of a shortened clip are kept in the recorded
        // clip but never played; quantised, they would wrap into the loop.
        if (time >= length)
            break;
        // Bytes that are no complete message (a clip from a file may hold
        // any) stay in the recorded clip; the instrument never gets them.
        if (! MidiBytes::isCompleteMessage (data, (size_t) size))
            continue;
        double newTime = time;

        // A note-off takes the shift of its note-on (already wrapped), so a note
        // keeps its length also where its note-on wraps to the loop's start.
        if (quantizing && MidiBytes::isNoteOn (data, size))
        {
            newTime = wrap ((std::round (division * time) / division - time) * level + time);
            shifts->push (MidiBytes::keyOf (data, size), newTime - time);
        }
        else if (quantizing && MidiBytes::isNoteOff (data, size))
        {
            double shift = 0.0;
            shifts->pop (MidiBytes::keyOf (data, size), shift);
            newTime = wrap (time + shift);
        }
        playback.append (newTime, data, size);
    }
    playback.sortByTime();
}

void MidiFilter::beginReadingRecorded()
{
    recordedJournal.clear();
    playbackJournal.clear();
    recordedEmptyWhileRead = recordedSequence.empty();
    recordedReadWithoutLock = true;
}

void MidiFilter::endReadingRecorded (std::unique_lock<std::mutex>& lock, ClipEvents* playbackTarget)
{
    // What the blocks recorded meanwhile is taken in a few rounds: each takes
    // the journals under the lock (a swap) and adds their events without it,
    // so the lock is only ever held for moments.
    constexpr int roundsWithoutLock = 2;
    for (int round = 0; round < roundsWithoutLock && ! (recordedJournal.empty() && playbackJournal.empty()); ++round)
    {
        recordedTaken.swapWith (recordedJournal);
        playbackTaken.swapWith (playbackJournal);
        lock.unlock();
        takeInJournal (recordedTaken, recordedSequence);
        if (playbackTarget != nullptr)
            takeInJournal (playbackTaken, *playbackTarget);
        playbackTaken.clear();
        lock.lock();
    }
    // A recording that outran every round: the little that is left, under the lock.
    takeInJournal (recordedJournal, recordedSequence);
    if (playbackTarget != nullptr)
        takeInJournal (playbackJournal, *playbackTarget);
    playbackJournal.clear();
    // The copies still waiting whose originals were read are in the rebuilt
    // clip: kept, they would join it a second time and play twice.
    if (playbackTarget != nullptr)
        pendingEvents.clear();
    if (! pendingJournal.empty())
        pendingEvents.addAll (pendingJournal);
    pendingJournal.clear();
    recordedReadWithoutLock = false;
}

ClipEvents MidiFilter::requantizeAndSwap (std::unique_lock<std::mutex>& lock)
{
    // The recorded clip is read without the lock: the block records into the
    // journals meanwhile, and no other message-thread operation runs (the
    // caller holds the clip writer lock).
    const auto settingsUsed = quantization;
    const auto lengthUsed = sequenceLength;
    beginReadingRecorded();
    lock.unlock();

    ClipEvents rebuilt;
    try
    {
        rebuilt = sparePool.take (juce::jmax (ClipEvents::clipCapacity, recordedSequence.size()),
                                  recordedSequence.longBytesUsed() + ClipEvents::clipLongBytes);
        buildPlaybackEvents (recordedSequence, settingsUsed, lengthUsed, rebuilt);
    }
    catch (...)
    {
        // Out of memory: the block must not record into the journal for good.
        lock.lock();
        endReadingRecorded (lock, nullptr);
        throw;
    }

    lock.lock();
    endReadingRecorded (lock, &rebuilt);
    playbackSequence.swapWith (rebuilt);
    flushPlaybackNotes = true;
    return rebuilt;
}

void MidiFilter::takeInJournal (ClipEvents& journal, ClipEvents& target)
{
    // One merge: as quick for many events as for one.
    const auto dropped = journal.empty() ? 0 : target.addAll (journal);
    journal.clear();
    if (dropped > 0)
        ZeLib::log ("ERROR: Track clip is full, {} recorded events dropped", dropped);
}

} // namespace Zelo::Player
