// The track filter's recording. Audio thread, under the filter lock: the start
// of a take (pre-roll and held notes), writing the block's messages into the
// recorded clip and their quantised copies into the playback clip (or the
// pending events, when quantising moves them past the block), the end of a take
// (note-offs of the notes still held) and the merge of the block's new events.
// Nothing here allocates: the lists have fixed room, and an event a full clip
// cannot take is dropped and reported through the real-time log.

#include <cmath>

#include "Player/MidiBytes.h"
#include "Player/MidiFilter.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

void MidiFilter::recordBlock (const juce::MidiBuffer& midi, const Metronome::TransportState& transport,
                              double transportBlockStart, const BlockTiming& timing)
{
    recordEvents.clear();
    playbackEvents.clear();
    const bool countInAgain = transportBlockStart < 0.0;
    if (transport.recording && ! recordStarted && armed.load() && ! countInAgain)
    {
        const auto start = toLoopPositionLocked (transportBlockStart);
        recordStarted = true;
        recordPreRollNotes (start, timing.beats);
        recordHeldNotes (start, transportBlockStart);
    }

    if (transport.recording && recordStarted && ! countInAgain)
    {
        const auto blockStart = toLoopPositionLocked (transportBlockStart);
        recordMessages (midi, blockStart, timing);
        lastRecordPosition = blockStart;
    }
    else if (recordStarted)
    {
        // Recording ended (or a new count-in began before this block saw the end).
        recordStarted = false;
        recordNoteOffs (lastRecordPosition + timing.beats);
        preRollNotes.clear();
        // The rebuilt clip already has the originals of pendingEvents: those
        // go into the clip that plays now, not into the rebuild's journal.
        auto& target = recordedReadWithoutLock ? playbackSequence : playbackEvents;
        for (int index = 0; index < pendingEvents.size(); ++index)
            addRecorded (target, pendingEvents.time (index), pendingEvents.data (index), pendingEvents.numBytes (index));
        for (int index = 0; index < pendingJournal.size(); ++index)
            addRecorded (playbackEvents, pendingJournal.time (index), pendingJournal.data (index), pendingJournal.numBytes (index));
        pendingEvents.clear();
        pendingJournal.clear();
    }
}

void MidiFilter::addRecorded (ClipEvents& list, double time, const uint8_t* data, int size)
{
    if (! list.add (time, data, size))
        ++droppedEvents;
}

void MidiFilter::recordPreRollNotes (double position, double blockBeats)
{
    for (const auto& note : preRollNotes)
    {
        const auto on = MidiBytes::noteOn (note.channel, note.note, note.velocity);
        const auto off = MidiBytes::noteOff (note.channel, note.note);
        addRecorded (recordEvents, position, on.bytes, 3);
        addRecorded (playbackEvents, position, on.bytes, 3);
        addRecorded (recordEvents, position + blockBeats, off.bytes, 3);
        addRecorded (playbackEvents, position + blockBeats, off.bytes, 3);
    }
    preRollNotes.clear();
}

void MidiFilter::recordHeldNotes (double position, double transportBlockStart)
{
    // Notes held when recording starts are struck again at its first position.
    // Held is judged on the transport's time line, where the live notes live.
    liveNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        if (record.start >= transportBlockStart)
            return;

        const auto on = MidiBytes::noteOn (key.channel, key.note, record.velocity);
        addRecorded (recordEvents, position, on.bytes, 3);
        addRecorded (playbackEvents, position, on.bytes, 3);
        if (record.velocity != 0)
            quantizeShifts.push (key, 0.0);
        trackNote (on.bytes, 3, recordedNotes, position, nullptr);
    });
}

void MidiFilter::recordMessages (const juce::MidiBuffer& midi, double blockStart, const BlockTiming& timing)
{
    for (const auto meta : midi)
    {
        const auto time = wrapIntoLoop (blockStart + timing.offsetInBeats (meta.samplePosition));
        addRecorded (recordEvents, time, meta.data, meta.numBytes);
        trackNote (meta.data, meta.numBytes, recordedNotes, time, nullptr);
        quantizeRecorded (meta.data, meta.numBytes, time, blockStart, timing.beats);
    }
}

void MidiFilter::quantizeRecorded (const uint8_t* data, int size, double time, double blockStart, double blockBeats)
{
    const bool noteOn = MidiBytes::isNoteOn (data, size);
    const bool noteOff = MidiBytes::isNoteOff (data, size);

    if (! quantization.isOn() || ! (noteOn || noteOff))
    {
        addRecorded (playbackEvents, time, data, size);
        return;
    }

    const auto key = MidiBytes::keyOf (data, size);
    double shift = 0.0;
    if (noteOn)
    {
        const double division = quantization.division;
        shift = (std::round (division * time) / division - time) * quantization.level;
        quantizeShifts.push (key, shift);
    }
    else
    {
        quantizeShifts.pop (key, shift);
    }

    const auto target = time + shift;
    // Moved past the end of this block, into a part of the loop not yet played.
    auto& pending = recordedReadWithoutLock ? pendingJournal : pendingEvents;
    addRecorded (target - blockStart > blockBeats ? pending : playbackEvents, wrapIntoSequence (target), data, size);
}

void MidiFilter::recordNoteOffs (double position)
{
    const auto time = wrapIntoLoop (position);
    const bool quantizing = quantization.isOn();

    recordedNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        const auto off = MidiBytes::noteOff (key.channel, key.note);
        for (int i = 0; i < record.count; ++i)
        {
            addRecorded (recordEvents, time, off.bytes, 3);
            double shift = 0.0;
            const bool shifted = quantizing && quantizeShifts.pop (key, shift);
            addRecorded (playbackEvents, shifted ? wrapIntoSequence (shift + time) : time, off.bytes, 3);
        }
    });
    recordedNotes.clear();
    quantizeShifts.clear();
}

void MidiFilter::mergeInto (ClipEvents& target, const ClipEvents& events)
{
    if (events.empty())
        return;

    // While a rebuild reads the recorded clip, its new events wait in the
    // journal, and the playback clip's new events are copied there too: the
    // rebuilt playback clip is made from the recorded one as it was.
    const bool recorded = &target == &recordedSequence;
    const bool intoJournal = recorded && recordedReadWithoutLock;
    const bool wasEmpty = intoJournal ? recordedEmptyWhileRead : target.empty();
    auto& list = intoJournal ? recordedJournal : target;
    for (int index = 0; index < events.size(); ++index)
    {
        if (recorded)
            addRecorded (list, events.time (index), events.data (index), events.numBytes (index));
        else
            addToPlayback (events.time (index), events.data (index), events.numBytes (index));
    }
    if (intoJournal)
        recordedEmptyWhileRead = false;

    if (delegate != nullptr)
    {
        if (wasEmpty)
            delegate->sequenceDidAppear();
        else
            delegate->sequenceDidChange (events.hasNoteEvents());
    }
}

void MidiFilter::addToPlayback (double time, const uint8_t* data, int size)
{
    // While the playback clip is read without the lock it is left alone; what
    // joins it meanwhile lies at or behind the play position, so it is not
    // due before the read is over and the journal taken in.
    if (playbackReadWithoutLock)
    {
        addRecorded (playbackJournal, time, data, size);
        return;
    }
    addRecorded (playbackSequence, time, data, size);
    if (recordedReadWithoutLock)
        addRecorded (playbackJournal, time, data, size);
}

void MidiFilter::movePassedPendingEvents (double blockStart, double blockBeats)
{
    if (pendingEvents.empty() && pendingJournal.empty())
        return;

    const auto position = toLoopPositionLocked (blockStart);
    const bool moved = movePassedPending (pendingEvents, position, blockBeats, recordedReadWithoutLock)
                       | movePassedPending (pendingJournal, position, blockBeats, false);
    if (moved && delegate != nullptr)
        delegate->sequenceDidChange (true);
}

bool MidiFilter::movePassedPending (ClipEvents& pending, double position, double blockBeats, bool inRebuiltClip)
{
    bool moved = false;
    for (int index = pending.size(); --index >= 0;)
    {
        const auto distance = position - pending.time (index);
        if (distance >= 0.0 && distance < blockBeats)
        {
            // One the rebuilt clip has already joins only the clip that plays now.
            if (inRebuiltClip)
                addRecorded (playbackSequence, pending.time (index), pending.data (index), pending.numBytes (index));
            else
                addToPlayback (pending.time (index), pending.data (index), pending.numBytes (index));
            pending.remove (index);
            moved = true;
        }
    }
    return moved;
}

void MidiFilter::reportDroppedEvents()
{
    if (droppedEvents == 0)
        return;
    ZeLib::logRealtime ("ERROR: Track clip is full, {} recorded events dropped", droppedEvents);
    droppedEvents = 0;
}

} // namespace Zelo::Player
