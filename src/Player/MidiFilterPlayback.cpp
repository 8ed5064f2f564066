// The track filter's playback. Audio thread, under the filter lock: playing the
// part of the clip that the block covers, in time with the metronome and across
// the loop end, and ending the notes it leaves sounding: on a flush (new clip,
// region or quantisation), at the loop end for a note the loop would never
// release, and when the transport stops.

#include "Player/MidiBytes.h"
#include "Player/MidiFilter.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

bool MidiFilter::playBlock (juce::MidiBuffer& midi, const BlockTiming& timing)
{
    bool reset = false;

    // The notes of the clip or region that was replaced end before this block's
    // notes start, so a note struck in this block is not cut by the flush.
    if (flushPlaybackNotes)
    {
        sendPlaybackNoteOffs (midi, 0);
        flushPlaybackNotes = false;
        reset = true;
    }

    const auto playState = metronome->getTransportState();
    if (playState.playing)
    {
        const auto blockStart = playState.position - timing.beats;
        const auto from = toLoopPositionLocked (blockStart);
        const auto to = toLoopPositionLocked (playState.position);
        if (from < 0.0 && to >= 0.0)
        {
            // The block ends the count-in: its part at or after the downbeat is
            // the start of the loop. Taken from the count-in position, the range
            // would reach from before the loop over every beat up to a region's
            // start and play all of it at once.
            const auto loopBegin = loopStartBeat();
            playRange (midi, loopBegin, to, loopBegin + from, blockStart, timing);
        }
        else if (from <= to)
        {
            playRange (midi, from, to, from, blockStart, timing);
        }
        else
        {
            const auto loopBegin = loopStartBeat();
            const auto loopEnd = loopEndBeat();
            playRange (midi, from, loopEnd, from, blockStart, timing);
            endNotesTheLoopWouldNotEnd (midi, timing.sampleOfOffset (loopEnd - from));
            playRange (midi, loopBegin, to, from - (loopEnd - loopBegin), blockStart, timing);
        }
        wasPlaying = true;
    }
    else if (wasPlaying)
    {
        wasPlaying = false;
        sendPlaybackNoteOffs (midi, timing.numSamples - 1);
        reset = true;
    }
    return reset;
}

void MidiFilter::playRange (juce::MidiBuffer& midi, double from, double to, double base, double blockStart,
                            const BlockTiming& timing)
{
    const auto numEvents = playbackSequence.size();
    for (int index = playbackSequence.firstAtOrAfter (from); index < numEvents; ++index)
    {
        const auto time = playbackSequence.time (index);
        if (time >= to)
            break;

        const auto* data = playbackSequence.data (index);
        const auto size = playbackSequence.numBytes (index);
        const auto sample = timing.sampleOfOffset (time - base);
        midi.addEvent (data, size, sample);
        trackNote (data, size, playbackNotes, blockStart + timing.offsetInBeats (sample), nullptr);
    }
}

void MidiFilter::endNotesTheLoopWouldNotEnd (juce::MidiBuffer& midi, int samplePosition)
{
    // A note sounding at the loop end is released by the next pass only if a
    // note-off of its key comes in the loop before that key's next note-on. One
    // that starts in a region and ends past it, or whose note-off lies outside
    // the region, would instead be struck again and again: end it here.
    if (playbackNotes.empty())
        return;

    constexpr uint8_t undecided = 1, endsInTheLoop = 2, cut = 3;
    int open = 0;
    playbackNotes.forEach ([&] (const NoteKey& key, const NoteRecord&)
    {
        loopEndCheck[(size_t) noteSlot (key)] = undecided;
        ++open;
    });

    const auto end = loopEndBeat();
    for (int index = playbackSequence.firstAtOrAfter (loopStartBeat()); index < playbackSequence.size() && open > 0; ++index)
    {
        if (playbackSequence.time (index) >= end)
            break;
        const auto* data = playbackSequence.data (index);
        const auto size = playbackSequence.numBytes (index);
        if (! MidiBytes::isNoteMessage (data, size))
            continue;
        auto& state = loopEndCheck[(size_t) noteSlot (MidiBytes::keyOf (data, size))];
        if (state != undecided)
            continue;
        state = MidiBytes::isNoteOff (data, size) ? endsInTheLoop : cut;
        --open;
    }

    playbackNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        auto& state = loopEndCheck[(size_t) noteSlot (key)];
        if (state != endsInTheLoop)
        {
            state = cut;
            const auto off = MidiBytes::noteOff (key.channel, key.note);
            for (int i = 0; i < record.count; ++i)
                midi.addEvent (off.bytes, 3, samplePosition);
        }
    });
    for (int slot = 0; slot < noteSlotCount; ++slot)
    {
        if (loopEndCheck[(size_t) slot] == cut)
            playbackNotes.erase (noteKeyOfSlot (slot));
        loopEndCheck[(size_t) slot] = 0;
    }
}

void MidiFilter::sendPlaybackNoteOffs (juce::MidiBuffer& midi, int samplePosition)
{
    playbackNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        const auto off = MidiBytes::noteOff (key.channel, key.note);
        for (int i = 0; i < record.count; ++i)
        {
            ZeLib::logRealtime ("Play note off : {}:{}", key.channel, key.note);
            midi.addEvent (off.bytes, 3, samplePosition);
        }
    });
    playbackNotes.clear();
}

} // namespace Zelo::Player
