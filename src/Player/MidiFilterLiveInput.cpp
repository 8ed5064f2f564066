// The track filter's live input and its reports.
// MIDI input thread: addLiveMessage, transposeLiveMessage, the octave shift
// (under the octave lock). Audio thread, under the filter lock: taking the
// queued messages into the block, the channel filter, tagging, live-note
// bookkeeping, the disarm flush, the listener reports and the controller rewrite.

#include <algorithm>
#include <limits>

#include "Player/MidiBytes.h"
#include "Player/MidiFilter.h"
#include "Player/MidiMessageUtilities.h"
#include "Player/TaggedMidiMessage.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

namespace
{
// A value outside minimumOctave to maximumOctave, so it can't be mistaken for a shift that a held
// note started with.
constexpr int32_t noRememberedOctave = std::numeric_limits<int32_t>::min();

bool containsSysExEnd (const uint8_t* data, int size)
{
    return std::find (data, data + size, (uint8_t) 0xF7) != data + size;
}
} // namespace

MidiFilter::ListenerMessages::ListenerMessages()
{
    // One heap message per size, written over in place for each report.
    const std::vector<uint8_t> zeros ((size_t) largestPooledSize, 0);
    pooled.reserve ((size_t) largestPooledSize + 1);
    // Index and size match, so make can look a message up by its length. The jmax gives the
    // entries for sizes 0 to 8 nine bytes, too many for inline storage; make doesn't use those
    // entries, they only keep the index equal to the size.
    for (int size = 0; size <= largestPooledSize; ++size)
        pooled.emplace_back (zeros.data(), juce::jmax (size, 9), 0.0);
}

// The result refers to one of three kinds of reused storage, chosen by size, so it holds only
// until a later call writes over the same slot. A receiver that keeps the message must copy it.
const juce::MidiMessage& MidiFilter::ListenerMessages::make (const uint8_t* data, int size, double time)
{
    if (size > 0 && size <= 8)
    {
        replaceMidiMessage (small, juce::MidiMessage (data, size, time));  // stored inline
        return small;
    }
    if (size > 8 && size <= largestPooledSize)
    {
        auto& message = pooled[(size_t) size];
        overwriteMidiMessageBytes (message, data, size);
        message.setTimeStamp (time);
        return message;
    }
    // Longer than any pooled message (a long SysEx): the one place that allocates.
    replaceMidiMessage (other, juce::MidiMessage (data, juce::jmax (1, size), time));
    return other;
}

//==============================================================================
void MidiFilter::setOctave (int32_t value)
{
    // Held across the read, the clamp and the store, so two shifts at once can't lose a step, and
    // across the report, which reads trackName. The mutex is not recursive: nothing called from
    // the report may change the octave on the same thread.
    const std::lock_guard<std::mutex> guard (octaveLock);
    const auto current = octave.load();
    // The argument is a step, not a target: from 4, a step of +1 stays at 4, and that unchanged
    // octave is still reported.
    const auto next = juce::jlimit (minimumOctave, maximumOctave, current + value);
    octave.store (next);
    if (broadcaster != nullptr)
        broadcaster->octaveDidChange (next, trackName);
}

void MidiFilter::octaveUp()
{
    setOctave (+1);
}

void MidiFilter::octaveDown()
{
    setOctave (-1);
}

// Shifts notes and key pressure by whole octaves and returns everything else unchanged. A note-off
// uses the shift its note-on stored, so changing octave under a held key leaves no note hanging:
// with octave 1, key 60 starts note 72, and after a change to octave 2 its release still ends 72.
// Results are clamped to 0-127, so key 120 at octave 2 gives 127, not 144.
juce::MidiMessage MidiFilter::transposeLiveMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    if (size < 2)
        return message;

    const auto kind = data[0] & 0xF0;
    const auto note = (int32_t) (data[1] & 0x7F);
    int32_t shift = 0;

    if (kind == 0x80 || kind == 0x90)
    {
        if (MidiBytes::isNoteOn (data, size))
        {
            shift = octave.load();
            noteOnOctaves[(size_t) note].store (shift);
        }
        else
        {
            // The exchange forgets the shift as it reads it; a further note-off without a new
            // note-on falls back to the current octave.
            const auto remembered = noteOnOctaves[(size_t) note].exchange (noRememberedOctave);
            shift = remembered != noRememberedOctave ? remembered : octave.load();
        }
    }
    else if (kind == 0xA0)
    {
        // Key pressure follows the note it belongs to, without forgetting its octave.
        const auto remembered = noteOnOctaves[(size_t) note].load();
        shift = remembered != noRememberedOctave ? remembered : octave.load();
    }
    else
    {
        return message;
    }

    // Note and key-pressure messages are at most three bytes.
    uint8_t bytes[3] = { data[0], (uint8_t) juce::jlimit (0, 127, (int) data[1] + 12 * shift), size >= 3 ? data[2] : (uint8_t) 0 };
    return juce::MidiMessage (bytes, juce::jmin (size, 3), message.getTimeStamp());
}

bool MidiFilter::isOctaveNote (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    return MidiBytes::isNoteMessage (data, size) && size >= 2 && (data[1] == 2 || data[1] == 3);
}

// Octave keys are looked for before transposing, because a shifted note can land on their numbers:
// key 14 at octave -1 becomes 2 and must still sound as a note.
void MidiFilter::addLiveMessage (const juce::MidiMessage& message)
{
    if (isOctaveNote (message))
    {
        if (MidiBytes::isNoteOn (message.getRawData(), message.getRawDataSize()))
        {
            if (message.getRawData()[1] == 2)
                octaveUp();
            else
                octaveDown();
        }
        // The release of an octave key is swallowed too, so no note-off without a note-on enters
        // the queue.
        return;
    }

    auto transposed = transposeLiveMessage (message);
    // The queue places messages by their arrival time in seconds.
    if (transposed.getTimeStamp() == 0.0)
        transposed.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    collector.addMessageToQueue (transposed);
}

//==============================================================================
void MidiFilter::takeLiveInput (juce::MidiBuffer& midi, int numSamples)
{
    // Drained even while disarmed; otherwise old messages would wait in the queue and sound once
    // the track is armed again.
    collector.removeNextBlockOfMessages (midi, numSamples);
    if (! armed.load())
        midi.clear();
    if (settings.midiChannel >= 1)
        keepChannel (midi, settings.midiChannel);
}

void MidiFilter::keepChannel (juce::MidiBuffer& midi, int channel)
{
    scratch.clear();
    for (const auto meta : midi)
    {
        const auto status = meta.data[0];
        // The low four bits hold the channel minus one: channel 3 keeps 0x92 and drops 0x93.
        // System messages, from 0xF0 up, carry no channel and are dropped.
        if (status >= 0x80 && status <= 0xEF && (status & 0x0F) == channel - 1)
            scratch.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
    midi.swapWith (scratch);
}

void MidiFilter::tagMessages (juce::MidiBuffer& midi)
{
    // The loop below adds to midi, so it must walk a copy. The originals stay in midi, and each
    // tagged copy is placed after the original at the same sample position.
    scratch.clear();
    scratch.addEvents (midi, 0, -1, 0);

    std::array<uint8_t, 64> wire {};
    for (const auto meta : scratch)
    {
        if (meta.numBytes <= 0)
            continue;

        auto& counter = idCounters[(size_t) channelOfStatus (meta.data[0])];

        // A message holding an F7 byte (a SysEx) would end its wrapper early in
        // the MIDI buffer, so it passes untagged.
        if (! containsSysExEnd (meta.data, meta.numBytes))
        {
            const auto size = writeTaggedMessage (counter, meta.data, (size_t) meta.numBytes, wire.data(), wire.size());
            if (size > 0)
                midi.addEvent (wire.data(), (int) size, meta.samplePosition);
        }

        // Advanced only after the note-off has been written, so the note-off still carries the
        // same tag as the messages before it. The unsigned addition lets the counter wrap without
        // signed overflow.
        if (MidiBytes::isNoteOff (meta.data, meta.numBytes))
            counter = nextTransportableTagId ((int32_t) ((uint32_t) counter + 1u));
    }
}

void MidiFilter::trackLiveNotes (const juce::MidiBuffer& midi, double blockStart, bool metronomeRecords,
                                 const BlockTiming& timing)
{
    // Notes released within 200 ms before the downbeat of a count-in are
    // recorded on the downbeat.
    const double preRollWindow = 200000.0 / timing.microsPerBeat;

    for (const auto meta : midi)
    {
        NoteRecord released;
        const auto time = blockStart + timing.offsetInBeats (meta.samplePosition);
        const auto result = trackNote (meta.data, meta.numBytes, liveNotes, time, &released);

        // The window is tested against the note's start: at 500000 microseconds per beat it is
        // 200000 / 500000 = 0.4 beats, so a start at -0.3 qualifies and one at -0.5 doesn't. The
        // capacity test keeps push_back from allocating on the audio thread; notes beyond it are
        // left out.
        if (result == 1 && metronomeRecords && ! recordStarted && armed.load() && blockStart < 0.0
            && released.start >= -preRollWindow && preRollNotes.size() < preRollNotes.capacity())
        {
            const auto key = MidiBytes::keyOf (meta.data, meta.numBytes);
            preRollNotes.push_back ({ key.channel, key.note, released.velocity });
        }
    }
}

void MidiFilter::sendLiveNoteOffs (juce::MidiBuffer& midi, int samplePosition)
{
    liveNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        // One note-off for each counted start, so a note with a count of 2 is ended twice.
        for (int i = 0; i < record.count; ++i)
        {
            ZeLib::logRealtime ("Send live note off : {}:{}", key.channel, key.note);
            const auto off = MidiBytes::noteOff (key.channel, key.note);
            midi.addEvent (off.bytes, 3, samplePosition);
        }
    });
    // Cleared after the walk, not during it; a second call then sends nothing.
    liveNotes.clear();
}

void MidiFilter::reportToListeners (const juce::MidiBuffer& midi, bool reset)
{
    if (broadcaster == nullptr || broadcaster->getNumListeners() == 0)
        return;

    // A reset replaces the block's messages: listeners get the one call and none of the events in
    // midi.
    if (reset)
    {
        broadcaster->notesDidReset (trackName);
        return;
    }
    for (const auto meta : midi)
        broadcaster->midiMessageDidPlay (listenerMessages.make (meta.data, meta.numBytes, meta.samplePosition), trackName);
}

void MidiFilter::applyControllerTransforms (juce::MidiBuffer& midi)
{
    if (controllerTransforms.empty())
        return;

    // Each message keeps its sample position.
    scratch.clear();
    for (const auto meta : midi)
    {
        if (meta.numBytes >= 3 && (meta.data[0] & 0xF0) == 0xB0)
        {
            // The first matching entry wins and its result isn't looked up again: with 1 to 7 and
            // 7 to 10 in the list, controller 1 comes out as 7. In mode 1 a value of 64 becomes
            // 127 and 0 stays 0.
            const auto match = std::find_if (controllerTransforms.begin(), controllerTransforms.end(),
                                             [&] (const ControllerTransform& t) { return t.source == meta.data[1]; });
            if (match != controllerTransforms.end())
            {
                const uint8_t value = match->mode == 1 ? (meta.data[2] != 0 ? 127 : 0) : meta.data[2];
                const uint8_t rewritten[3] = { meta.data[0], match->destination, value };
                scratch.addEvent (rewritten, 3, meta.samplePosition);
                continue;
            }
        }
        scratch.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
    midi.swapWith (scratch);
}

} // namespace Zelo::Player
