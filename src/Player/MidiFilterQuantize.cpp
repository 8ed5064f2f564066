// Message thread: rebuilding the quantised playback clip from the recorded one,
// without the filter lock, and swapping it in. (Quantising while recording is
// part of the recording, MidiFilterRecording.cpp.)

#include <cmath>
#include <memory>

#include "Player/MidiBytes.h"
#include "Player/MidiFilter.h"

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

ClipEvents MidiFilter::requantizeAndSwap (std::unique_lock<std::mutex>& lock)
{
    // While recording, the block changes the recorded clip; a rebuild from an
    // older copy is thrown away and made again under the lock (a take goes on
    // block after block, so a second try without the lock would fail too). For a large clip the copy's memory is
    // made ready before the lock is taken again, so the copy is one memcpy.
    constexpr int attemptsWithoutLock = 1;
    constexpr int copyMargin = 256;
    constexpr size_t copyByteMargin = 4096;

    for (int attempt = 0;; ++attempt)
    {
        const bool underLock = attempt >= attemptsWithoutLock;
        ClipEvents rebuilt;
        ClipEvents copy;
        if (! underLock && recordedSequence.isSmall())
        {
            copy = recordedSequence;
        }
        else if (! underLock)
        {
            const auto events = recordedSequence.size() + copyMargin;
            const auto longBytes = recordedSequence.longBytesUsed() + copyByteMargin;
            lock.unlock();
            copy.reserveTouched (events, longBytes);
            lock.lock();
            if (! copy.assignFrom (recordedSequence))
                continue;  // the clip grew past the margin meanwhile
        }

        const auto revision = recordedRevision;
        const auto settingsUsed = quantization;
        const auto lengthUsed = sequenceLength;
        {
            if (! underLock)
                lock.unlock();
            const auto& source = underLock ? recordedSequence : copy;
            rebuilt = sparePool.take (juce::jmax (ClipEvents::clipCapacity, source.size()),
                                      source.longBytesUsed() + ClipEvents::clipLongBytes);
            buildPlaybackEvents (source, settingsUsed, lengthUsed, rebuilt);
            copy = ClipEvents();
        }
        if (! underLock)
            lock.lock();

        if (underLock
            || (revision == recordedRevision && settingsUsed == quantization && lengthUsed == sequenceLength))
        {
            playbackSequence.swapWith (rebuilt);
            flushPlaybackNotes = true;
            return rebuilt;
        }
        // Given back while the lock is not held, before the next try.
        lock.unlock();
        recycle (std::move (rebuilt));
        lock.lock();
    }
}

} // namespace Zelo::Player
