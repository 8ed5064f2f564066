#include "Player/MidiFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Player/TaggedMidiMessage.h"
#include "Player/TransportMath.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

namespace
{
constexpr int32_t noRememberedOctave = std::numeric_limits<int32_t>::min();
constexpr size_t reservedMidiBytes = 8192;
constexpr size_t reservedPreRollNotes = 128;

bool isNoteMessage (const uint8_t* data, int size)
{
    return size >= 1 && (data[0] & 0xF0) >= 0x80 && (data[0] & 0xF0) <= 0x90;
}

bool isNoteOnBytes (const uint8_t* data, int size)
{
    return size >= 3 && (data[0] & 0xF0) == 0x90 && data[2] > 0;
}

bool isNoteOffBytes (const uint8_t* data, int size)
{
    if (size < 1)
        return false;
    const auto kind = data[0] & 0xF0;
    return kind == 0x80 || (kind == 0x90 && (size < 3 || data[2] == 0));
}

NoteKey keyOf (const uint8_t* data, int size)
{
    return { (data[0] & 0x0F) + 1, size >= 2 ? (int32_t) data[1] : 0 };
}

uint8_t statusFor (uint8_t kind, int32_t channel)
{
    return (uint8_t) (kind | (uint8_t) juce::jlimit (0, 15, channel - 1));
}

juce::MidiMessage noteOnMessage (int32_t channel, int32_t note, int32_t velocity, double time)
{
    return juce::MidiMessage (statusFor (0x90, channel), note & 0x7F, juce::jmin (velocity, 127), time);
}

juce::MidiMessage noteOffMessage (int32_t channel, int32_t note, double time)
{
    return juce::MidiMessage (statusFor (0x80, channel), note & 0x7F, 0, time);
}

int32_t clampedBeats (int64_t beats)
{
    return (int32_t) juce::jlimit<int64_t> (1, std::numeric_limits<int32_t>::max(), beats);
}

bool containsSysExEnd (const uint8_t* data, int size)
{
    return std::find (data, data + size, (uint8_t) 0xF7) != data + size;
}
} // namespace

bool hasNoteEvents (const juce::MidiMessageSequence& events)
{
    for (const auto* event : events)
        if (isNoteMessage (event->message.getRawData(), event->message.getRawDataSize()))
            return true;
    return false;
}

//==============================================================================
MidiFilter::ListenerMessages::ListenerMessages()
{
    // One heap message per size, written over in place for each report.
    const std::vector<uint8_t> zeros ((size_t) largestPooledSize, 0);
    pooled.reserve ((size_t) largestPooledSize + 1);
    for (int size = 0; size <= largestPooledSize; ++size)
        pooled.emplace_back (zeros.data(), juce::jmax (size, 9), 0.0);
}

const juce::MidiMessage& MidiFilter::ListenerMessages::make (const uint8_t* data, int size, double time)
{
    if (size > 0 && size <= 8)
    {
        small = juce::MidiMessage (data, size, time);  // stored inline
        return small;
    }
    if (size > 8 && size <= largestPooledSize)
    {
        auto& message = pooled[(size_t) size];
        std::memcpy (const_cast<uint8_t*> (message.getRawData()), data, (size_t) size);
        message.setTimeStamp (time);
        return message;
    }
    other = juce::MidiMessage (data, juce::jmax (1, size), time);
    return other;
}

double MidiFilter::BlockTiming::offsetInBeats (int samplePosition) const
{
    return samplesToBeats (samplePosition, sampleRate, microsPerBeat);
}

int MidiFilter::BlockTiming::sampleOfOffset (double beatsAfterStart) const
{
    const auto sample = std::floor (beatsAfterStart * microsPerBeat * sampleRate / 1000000.0);
    return (int) juce::jlimit (0.0, (double) juce::jmax (0, numSamples - 1), sample);
}

//==============================================================================
MidiFilter::MidiFilter (Metronome* metronomeToUse, std::shared_ptr<MidiBroadcaster> broadcasterToUse,
                        IMidiFilterDelegate* delegateToUse)
    : metronome (metronomeToUse), broadcaster (std::move (broadcasterToUse)), delegate (delegateToUse)
{
    for (auto& entry : noteOnOctaves)
        entry.store (noRememberedOctave);

    // Its blocks log note-offs through the real-time path.
    ZeLib::startRealtimeLog();

    collector.reset (sampleRate);
    collector.ensureStorageAllocated (reservedMidiBytes);
    scratch.ensureSize (reservedMidiBytes);
    preRollNotes.reserve (reservedPreRollNotes);

    const std::lock_guard<std::mutex> guard (filterLock);
    resetSequenceLocked();
}

MidiFilter::~MidiFilter() = default;

MidiFilter::Settings MidiFilter::getSettings() const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return settings;
}

void MidiFilter::setSettings (const Settings& newSettings)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    settings = newSettings;
}

void MidiFilter::setTrackName (const std::string& name)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    const std::lock_guard<std::mutex> octaveGuard (octaveLock);
    trackName = name;
}

std::string MidiFilter::getTrackName() const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return trackName;
}

void MidiFilter::setArmed (bool shouldBeArmed)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    armed.store (shouldBeArmed);
    if (! shouldBeArmed)
        flushLiveNotes = true;
}

bool MidiFilter::setLoopRegion (uint32_t startBar, uint32_t lengthBars)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    const auto beatsPerBar = (uint64_t) metronome->getTransportState().beatsPerBar;
    const auto start = (uint64_t) startBar * beatsPerBar;
    const auto length = (uint64_t) lengthBars * beatsPerBar;
    if (start + length > (uint64_t) sequenceLength)
        return false;

    const auto newStart = length != 0 ? (uint32_t) start : 0u;
    const auto newLength = (uint32_t) length;
    if (newStart != loopStart || newLength != loopLength)
    {
        loopStart = newStart;
        loopLength = newLength;
        flushPlaybackNotes = true;
    }
    return true;
}

void MidiFilter::setQuantization (int32_t division, float level)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    quantizationDivision = division;
    quantizationLevel = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    flushPlaybackNotes = true;
    requantizeLocked();
    if (playbackSequence.getNumEvents() > 0 && delegate != nullptr)
        delegate->sequenceDidChange (true);
}

int32_t MidiFilter::getQuantizationDivision() const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return quantizationDivision;
}

float MidiFilter::getQuantizationLevel() const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return quantizationLevel;
}

bool MidiFilter::isQuantizing() const
{
    return quantizationDivision > 0 && quantizationLevel > 0.0f;
}

void MidiFilter::resetSequence()
{
    const std::lock_guard<std::mutex> guard (filterLock);
    resetSequenceLocked();
}

void MidiFilter::resetSequenceLocked()
{
    recordedSequence.clear();
    playbackSequence.clear();
    // Never shorter than one beat: every loop position is taken modulo this length.
    sequenceLength = clampedBeats ((int64_t) Metronome::beatsPerBar * settings.clipLength);
    flushPlaybackNotes = true;
}

bool MidiFilter::clearSequence()
{
    const std::lock_guard<std::mutex> guard (filterLock);
    resetSequenceLocked();
    ZeLib::logErrorLine ("Sequence destroyed");
    if (delegate != nullptr)
        delegate->sequenceDidDisappear();
    return true;
}

bool MidiFilter::loadSequence (const TrackSequence& sequence)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    const bool hadEvents = recordedSequence.getNumEvents() > 0;

    if (sequence.length == 0)
    {
        resetSequenceLocked();
        if (delegate != nullptr)
        {
            if (hadEvents)
                delegate->sequenceDidDisappear();
            else
                delegate->sequenceDidChange (true);
        }
        return true;
    }

    recordedSequence.clear();
    sequenceLength = clampedBeats ((int64_t) sequence.length);
    ZeLib::log ("Load Sequence length : {}", sequenceLength);

    TaggedMidiMessage tagged;
    for (const auto& event : sequence.events)
    {
        if (event.bytes.empty() || ! std::isfinite (event.time))
        {
            ZeLib::log ("Skipped sequence event without bytes or with an invalid time");
            continue;
        }

        const juce::MidiMessage message (event.bytes.data(), (int) event.bytes.size(), event.time);
        recordedSequence.addEvent (message);

        if (decodeTaggedMidiMessage (tagged, message))
        {
            const auto channel = tagged.message.getRawDataSize() > 0 ? channelOfStatus (tagged.message.getRawData()[0]) : 0;
            auto& counter = idCounters[(size_t) channel];
            if ((uint32_t) tagged.id >= (uint32_t) counter)
                counter = nextTransportableTagId ((int32_t) ((uint32_t) tagged.id + 1u));
        }
    }

    flushPlaybackNotes = true;
    requantizeLocked();

    if (delegate != nullptr)
    {
        if (! hadEvents && recordedSequence.getNumEvents() > 0)
            delegate->sequenceDidAppear();
        else
            delegate->sequenceDidChange (true);
    }
    return true;
}

bool MidiFilter::getSequence (TrackSequence& out, bool quantized) const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    out.length = (uint32_t) sequenceLength;
    out.events.clear();

    auto append = [&out] (const juce::MidiMessage& message)
    {
        const auto* data = message.getRawData();
        out.events.push_back ({ message.getTimeStamp(), std::vector<uint8_t> (data, data + message.getRawDataSize()) });
    };

    if (! quantized)
    {
        out.events.reserve ((size_t) recordedSequence.getNumEvents());
        for (const auto* event : recordedSequence)
            append (event->message);
        return true;
    }

    out.events.reserve ((size_t) (playbackSequence.getNumEvents() + pendingEvents.getNumEvents()));
    int played = 0;
    int pending = 0;
    while (played < playbackSequence.getNumEvents() || pending < pendingEvents.getNumEvents())
    {
        const bool takePending = played >= playbackSequence.getNumEvents()
                              || (pending < pendingEvents.getNumEvents()
                                  && pendingEvents.getEventTime (pending) < playbackSequence.getEventTime (played));
        append (takePending ? pendingEvents.getEventPointer (pending++)->message
                            : playbackSequence.getEventPointer (played++)->message);
    }
    return true;
}

void MidiFilter::getSequenceState (TrackSequenceState& out) const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    const auto transport = metronome->getTransportState();
    out.length = (double) sequenceLength;
    out.empty = recordedSequence.getNumEvents() == 0;
    out.position = (transport.playing && transport.position > 0.0)
                       ? (float) (toLoopPositionLocked (transport.position) / sequenceLength)
                       : 0.0f;
}

float MidiFilter::getPlayPosition() const
{
    TrackSequenceState state;
    getSequenceState (state);
    return state.position;
}

double MidiFilter::getSequenceLength() const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return (double) sequenceLength;
}

void MidiFilter::getPlayingNotes (std::vector<int32_t>& notes) const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    auto append = [&notes] (const NoteKey& key, const NoteRecord&) { notes.push_back (key.note); };
    liveNotes.forEach (append);
    playbackNotes.forEach (append);
}

double MidiFilter::toLoopPosition (double position) const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return toLoopPositionLocked (position);
}

double MidiFilter::toLoopPositionLocked (double position) const
{
    if (position < 0.0)
        return position;
    if (loopLength != 0)
        return std::fmod (position, (double) loopLength) + loopStart;
    return std::fmod (position, (double) sequenceLength);
}

double MidiFilter::loopStartBeat() const
{
    return loopLength != 0 ? (double) loopStart : 0.0;
}

double MidiFilter::loopEndBeat() const
{
    return loopLength != 0 ? (double) loopStart + loopLength : (double) sequenceLength;
}

double MidiFilter::wrapIntoLoop (double time) const
{
    // An event recorded in the block that crosses the loop end belongs to the
    // next pass; stored past the end it would never play again.
    const auto end = loopEndBeat();
    if (time >= end)
        time -= end - loopStartBeat();
    return time;
}

double MidiFilter::wrapIntoSequence (double time) const
{
    // A quantised time outside the sequence would never play: its note would hang.
    const auto length = (double) sequenceLength;
    auto wrapped = std::fmod (time, length);
    if (wrapped < 0.0)
        wrapped += length;
    return wrapped < length ? wrapped : 0.0;
}

void MidiFilter::requantize()
{
    const std::lock_guard<std::mutex> guard (filterLock);
    requantizeLocked();
}

void MidiFilter::requantizeLocked()
{
    playbackSequence.clear();
    const bool quantizing = isQuantizing();
    const double division = quantizationDivision;
    const double level = quantizationLevel;

    // Fresh shift table for this walk; large, so it lives on the heap.
    std::unique_ptr<ShiftQueues> shifts;
    if (quantizing)
        shifts = std::make_unique<ShiftQueues>();

    for (const auto* event : recordedSequence)
    {
        const auto& message = event->message;
        const auto* data = message.getRawData();
        const auto size = message.getRawDataSize();
        const double time = message.getTimeStamp();
        double newTime = time;

        if (quantizing && isNoteOnBytes (data, size))
        {
            newTime = wrapIntoSequence ((std::round (division * time) / division - time) * level + time);
            shifts->push (keyOf (data, size), newTime - time);
        }
        else if (quantizing && isNoteOffBytes (data, size))
        {
            double shift = 0.0;
            shifts->pop (keyOf (data, size), shift);
            newTime = wrapIntoSequence (time + shift);
        }

        juce::MidiMessage copy (message);
        copy.setTimeStamp (newTime);
        playbackSequence.addEvent (std::move (copy));
    }
}

//==============================================================================
void MidiFilter::setOctave (int32_t value)
{
    const std::lock_guard<std::mutex> guard (octaveLock);
    const auto current = octave.load();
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
        if (isNoteOnBytes (data, size))
        {
            shift = octave.load();
            noteOnOctaves[(size_t) note].store (shift);
        }
        else
        {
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

    juce::MidiMessage result (message);
    auto* bytes = const_cast<uint8_t*> (result.getRawData());
    bytes[1] = (uint8_t) juce::jlimit (0, 127, (int) data[1] + 12 * shift);
    return result;
}

bool MidiFilter::isOctaveNote (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    return isNoteMessage (data, size) && size >= 2 && (data[1] == 2 || data[1] == 3);
}

void MidiFilter::addLiveMessage (const juce::MidiMessage& message)
{
    if (isOctaveNote (message))
    {
        if (isNoteOnBytes (message.getRawData(), message.getRawDataSize()))
        {
            if (message.getRawData()[1] == 2)
                octaveUp();
            else
                octaveDown();
        }
        return;
    }

    auto transposed = transposeLiveMessage (message);
    // The queue places messages by their arrival time in seconds.
    if (transposed.getTimeStamp() == 0.0)
        transposed.setTimeStamp (juce::Time::getMillisecondCounterHiRes() * 0.001);
    collector.addMessageToQueue (transposed);
}

void MidiFilter::clearControllerTransforms()
{
    const std::lock_guard<std::mutex> guard (filterLock);
    controllerTransforms.clear();
}

void MidiFilter::addControllerTransform (const ControllerTransform& transform)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    controllerTransforms.push_back (transform);
}

//==============================================================================
void MidiFilter::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    collector.reset (sampleRate);
    scratch.ensureSize (reservedMidiBytes);
    juce::ignoreUnused (maximumExpectedSamplesPerBlock);
}

void MidiFilter::keepChannel (juce::MidiBuffer& midi, int channel)
{
    scratch.clear();
    for (const auto meta : midi)
    {
        const auto status = meta.data[0];
        if (status >= 0x80 && status <= 0xEF && (status & 0x0F) == channel - 1)
            scratch.addEvent (meta.data, meta.numBytes, meta.samplePosition);
    }
    midi.swapWith (scratch);
}

void MidiFilter::tagMessages (juce::MidiBuffer& midi)
{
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

        if (isNoteOffBytes (meta.data, meta.numBytes))
            counter = nextTransportableTagId ((int32_t) ((uint32_t) counter + 1u));
    }
}

int MidiFilter::trackNote (const uint8_t* data, int size, NoteTable& table, double time, NoteRecord* out)
{
    if (! isNoteMessage (data, size))
        return 2;

    const auto key = keyOf (data, size);
    const bool noteOn = isNoteOnBytes (data, size);

    if (auto* record = table.find (key))
    {
        if (noteOn)
        {
            record->start = time;
            record->velocity = data[2];
            ++record->count;
            return 0;
        }
        if (--record->count > 0)
            return 2;
        if (out != nullptr)
            *out = *record;
        table.erase (key);
        return 1;
    }

    if (noteOn)
    {
        table.insert (key, { time, (int32_t) data[2], 1 });
        return 0;
    }
    return 2;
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

        if (result == 1 && metronomeRecords && ! recordStarted && armed.load() && blockStart < 0.0
            && released.start >= -preRollWindow)
        {
            const auto key = keyOf (meta.data, meta.numBytes);
            preRollNotes.push_back ({ key.channel, key.note, released.velocity });
        }
    }
}

void MidiFilter::recordPreRollNotes (double position, double blockBeats)
{
    for (const auto& note : preRollNotes)
    {
        const auto on = noteOnMessage (note.channel, note.note, note.velocity, position);
        const auto off = noteOffMessage (note.channel, note.note, position + blockBeats);
        recordEvents.addEvent (on);
        playbackEvents.addEvent (on);
        recordEvents.addEvent (off);
        playbackEvents.addEvent (off);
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

        const auto on = noteOnMessage (key.channel, key.note, record.velocity, position);
        recordEvents.addEvent (on);
        playbackEvents.addEvent (on);
        if (record.velocity != 0)
            quantizeShifts.push (key, 0.0);
        trackNote (on.getRawData(), on.getRawDataSize(), recordedNotes, position, nullptr);
    });
}

void MidiFilter::recordMessages (const juce::MidiBuffer& midi, double blockStart, const BlockTiming& timing)
{
    for (const auto meta : midi)
    {
        const auto time = wrapIntoLoop (blockStart + timing.offsetInBeats (meta.samplePosition));
        const juce::MidiMessage message (meta.data, meta.numBytes, time);
        recordEvents.addEvent (message);
        trackNote (meta.data, meta.numBytes, recordedNotes, time, nullptr);
        quantizeRecorded (message, time, blockStart, timing.beats);
    }
}

void MidiFilter::quantizeRecorded (const juce::MidiMessage& message, double time, double blockStart, double blockBeats)
{
    const auto* data = message.getRawData();
    const auto size = message.getRawDataSize();
    const bool noteOn = isNoteOnBytes (data, size);
    const bool noteOff = isNoteOffBytes (data, size);

    if (! isQuantizing() || ! (noteOn || noteOff))
    {
        playbackEvents.addEvent (message);
        return;
    }

    const auto key = keyOf (data, size);
    double shift = 0.0;
    if (noteOn)
    {
        const double division = quantizationDivision;
        shift = (std::round (division * time) / division - time) * quantizationLevel;
        quantizeShifts.push (key, shift);
    }
    else
    {
        quantizeShifts.pop (key, shift);
    }

    const auto target = time + shift;
    juce::MidiMessage moved (message);
    moved.setTimeStamp (wrapIntoSequence (target));

    // Moved past the end of this block, into a part of the loop not yet played.
    if (target - blockStart > blockBeats)
        pendingEvents.addEvent (std::move (moved));
    else
        playbackEvents.addEvent (std::move (moved));
}

void MidiFilter::recordNoteOffs (double position)
{
    const auto time = wrapIntoLoop (position);
    const bool quantizing = isQuantizing();

    recordedNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        for (int i = 0; i < record.count; ++i)
        {
            recordEvents.addEvent (noteOffMessage (key.channel, key.note, time));
            double shift = 0.0;
            const bool shifted = quantizing && quantizeShifts.pop (key, shift);
            playbackEvents.addEvent (noteOffMessage (key.channel, key.note, shifted ? wrapIntoSequence (shift + time) : time));
        }
    });
    recordedNotes.clear();
    quantizeShifts.clear();
}

int MidiFilter::firstEventAtOrAfter (double time) const
{
    int low = 0;
    int high = playbackSequence.getNumEvents();
    while (low < high)
    {
        const int middle = (low + high) / 2;
        if (playbackSequence.getEventTime (middle) < time)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

void MidiFilter::playRange (juce::MidiBuffer& midi, double from, double to, double base, double blockStart,
                            const BlockTiming& timing)
{
    const auto numEvents = playbackSequence.getNumEvents();
    for (int index = firstEventAtOrAfter (from); index < numEvents; ++index)
    {
        const auto& message = playbackSequence.getEventPointer (index)->message;
        const auto time = message.getTimeStamp();
        if (time >= to)
            break;

        const auto sample = timing.sampleOfOffset (time - base);
        midi.addEvent (message.getRawData(), message.getRawDataSize(), sample);
        trackNote (message.getRawData(), message.getRawDataSize(), playbackNotes,
                   blockStart + timing.offsetInBeats (sample), nullptr);
    }
}

void MidiFilter::movePassedPendingEvents (double blockStart, double blockBeats)
{
    if (pendingEvents.getNumEvents() == 0)
        return;

    const auto position = toLoopPositionLocked (blockStart);
    bool moved = false;
    for (int index = pendingEvents.getNumEvents(); --index >= 0;)
    {
        const auto distance = position - pendingEvents.getEventTime (index);
        if (distance >= 0.0 && distance < blockBeats)
        {
            playbackSequence.addEvent (pendingEvents.getEventPointer (index)->message);
            pendingEvents.deleteEvent (index, false);
            moved = true;
        }
    }

    if (moved && delegate != nullptr)
        delegate->sequenceDidChange (true);
}

void MidiFilter::sendPlaybackNoteOffs (juce::MidiBuffer& midi, int samplePosition)
{
    playbackNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        for (int i = 0; i < record.count; ++i)
        {
            ZeLib::logRealtime ("Play note off : {}:{}", key.channel, key.note);
            const uint8_t off[3] = { statusFor (0x80, key.channel), (uint8_t) (key.note & 0x7F), 0 };
            midi.addEvent (off, 3, samplePosition);
        }
    });
    playbackNotes.clear();
}

void MidiFilter::sendLiveNoteOffs (juce::MidiBuffer& midi, int samplePosition)
{
    liveNotes.forEach ([&] (const NoteKey& key, const NoteRecord& record)
    {
        for (int i = 0; i < record.count; ++i)
        {
            ZeLib::logRealtime ("Send live note off : {}:{}", key.channel, key.note);
            const uint8_t off[3] = { statusFor (0x80, key.channel), (uint8_t) (key.note & 0x7F), 0 };
            midi.addEvent (off, 3, samplePosition);
        }
    });
    liveNotes.clear();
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

void MidiFilter::mergeInto (juce::MidiMessageSequence& target, const juce::MidiMessageSequence& events)
{
    if (events.getNumEvents() == 0)
        return;

    const bool wasEmpty = target.getNumEvents() == 0;
    for (const auto* event : events)
        target.addEvent (event->message);

    if (delegate != nullptr)
    {
        if (wasEmpty)
            delegate->sequenceDidAppear();
        else
            delegate->sequenceDidChange (hasNoteEvents (events));
    }
}

void MidiFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    const std::lock_guard<std::mutex> guard (filterLock);

    BlockTiming timing;
    timing.numSamples = buffer.getNumSamples();
    if (timing.numSamples <= 0)
        return;
    timing.sampleRate = sampleRate;

    // Live input.
    collector.removeNextBlockOfMessages (midi, timing.numSamples);
    if (! armed.load())
        midi.clear();
    if (settings.midiChannel >= 1)
        keepChannel (midi, settings.midiChannel);

    const auto transport = metronome->getTransportState();
    timing.microsPerBeat = microsecondsPerBeat (transport.tempo);
    timing.beats = samplesToBeats (timing.numSamples, timing.sampleRate, timing.microsPerBeat);
    const double transportBlockStart = transport.position - timing.beats;

    tagMessages (midi);
    trackLiveNotes (midi, transportBlockStart, transport.recording, timing);

    // Recording.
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
        for (const auto* event : pendingEvents)
            playbackEvents.addEvent (event->message);
        pendingEvents.clear();
    }

    // Playback.
    bool reset = false;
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

    mergeInto (recordedSequence, recordEvents);
    mergeInto (playbackSequence, playbackEvents);
    movePassedPendingEvents (transportBlockStart, timing.beats);

    if (flushLiveNotes)
    {
        sendLiveNoteOffs (midi, timing.numSamples - 1);
        flushLiveNotes = false;
        reset = true;
    }
    if (flushPlaybackNotes)
    {
        sendPlaybackNoteOffs (midi, timing.numSamples - 1);
        flushPlaybackNotes = false;
        reset = true;
    }

    // Listeners hear the block before the controller rewrite.
    if (broadcaster != nullptr && broadcaster->getNumListeners() > 0)
    {
        if (reset)
        {
            broadcaster->notesDidReset (trackName);
        }
        else
        {
            for (const auto meta : midi)
                broadcaster->midiMessageDidPlay (listenerMessages.make (meta.data, meta.numBytes, meta.samplePosition),
                                                 trackName);
        }
    }

    applyControllerTransforms (midi);
}

} // namespace Zelo::Player
