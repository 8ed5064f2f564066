// Message thread: construction, settings, loop region, quantisation, loading and
// reading the clip. Audio thread: processBlock, the short block function that
// runs the steps in MidiFilterLiveInput.cpp, MidiFilterRecording.cpp and
// MidiFilterPlayback.cpp in order.

#include "Player/MidiFilter.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "Player/MidiBytes.h"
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
constexpr int blockEventCapacity = 8192;
constexpr size_t blockLongBytes = 64 * 1024;
// What the blocks record while a rebuild reads the clip: a few blocks' worth.
constexpr int journalEventCapacity = 4 * blockEventCapacity;
constexpr size_t journalLongBytes = 4 * blockLongBytes;

int32_t clampedBeats (int64_t beats)
{
    return (int32_t) juce::jlimit<int64_t> (1, std::numeric_limits<int32_t>::max(), beats);
}
} // namespace

bool hasNoteEvents (const juce::MidiMessageSequence& events)
{
    for (const auto* event : events)
        if (MidiBytes::isNoteMessage (event->message.getRawData(), event->message.getRawDataSize()))
            return true;
    return false;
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
    recordedSequence = makeClipList (ClipEvents::clipCapacity, ClipEvents::clipLongBytes);
    playbackSequence = makeClipList (ClipEvents::clipCapacity, ClipEvents::clipLongBytes);
    pendingEvents = makeClipList (ClipEvents::clipCapacity, ClipEvents::clipLongBytes);
    pendingJournal = makeClipList (ClipEvents::clipCapacity, ClipEvents::clipLongBytes);
    recordEvents = makeClipList (blockEventCapacity, blockLongBytes);
    playbackEvents = makeClipList (blockEventCapacity, blockLongBytes);
    // The journals and the lists they are swapped with keep the same room.
    recordedJournal = makeClipList (journalEventCapacity, journalLongBytes);
    playbackJournal = makeClipList (journalEventCapacity, journalLongBytes);
    recordedTaken = makeClipList (journalEventCapacity, journalLongBytes);
    playbackTaken = makeClipList (journalEventCapacity, journalLongBytes);

    const std::lock_guard<std::mutex> guard (filterLock);
    resetSequenceLocked();
}

MidiFilter::~MidiFilter() = default;

ClipEvents MidiFilter::makeClipList (int events, size_t longBytes)
{
    return ClipEvents (events, longBytes);
}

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

void MidiFilter::detachDelegate()
{
    const std::lock_guard<std::mutex> guard (filterLock);
    delegate = nullptr;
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
    const std::lock_guard<std::mutex> writer (clipWriterLock);
    std::unique_lock<std::mutex> lock (filterLock);
    quantization.division = division;
    quantization.level = std::isfinite (level) ? juce::jlimit (0.0f, 1.0f, level) : 0.0f;
    auto spent = requantizeAndSwap (lock);
    if (playbackSequence.size() > 0 && delegate != nullptr)
        delegate->sequenceDidChange (true);
    lock.unlock();
    recycle (std::move (spent));
}

int32_t MidiFilter::getQuantizationDivision() const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return quantization.division;
}

float MidiFilter::getQuantizationLevel() const
{
    const std::lock_guard<std::mutex> guard (filterLock);
    return quantization.level;
}

void MidiFilter::requantize()
{
    const std::lock_guard<std::mutex> writer (clipWriterLock);
    std::unique_lock<std::mutex> lock (filterLock);
    auto spent = requantizeAndSwap (lock);
    lock.unlock();
    recycle (std::move (spent));
}

void MidiFilter::resetSequence()
{
    const std::lock_guard<std::mutex> writer (clipWriterLock);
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
    const std::lock_guard<std::mutex> writer (clipWriterLock);
    const std::lock_guard<std::mutex> guard (filterLock);
    resetSequenceLocked();
    ZeLib::logErrorLine ("Sequence destroyed");
    if (delegate != nullptr)
        delegate->sequenceDidDisappear();
    return true;
}

void MidiFilter::reportSequenceReplaced (bool hadEvents)
{
    if (delegate == nullptr)
        return;
    if (recordedSequence.empty())
    {
        if (hadEvents)
            delegate->sequenceDidDisappear();
        else
            delegate->sequenceDidChange (true);
    }
    else if (! hadEvents)
    {
        delegate->sequenceDidAppear();
    }
    else
    {
        delegate->sequenceDidChange (true);
    }
}

bool MidiFilter::loadSequence (const TrackSequence& sequence)
{
    // Also keeps the quantisation as it is until the new clip is in.
    const std::lock_guard<std::mutex> writer (clipWriterLock);
    if (sequence.length == 0)
    {
        const std::lock_guard<std::mutex> guard (filterLock);
        const bool hadEvents = ! recordedSequence.empty();
        resetSequenceLocked();
        reportSequenceReplaced (hadEvents);
        return true;
    }

    // Everything is built without the lock; the block only waits for the swap.
    const auto length = clampedBeats ((int64_t) sequence.length);
    ZeLib::log ("Load Sequence length : {}", length);

    size_t longBytes = 0;
    for (const auto& event : sequence.events)
        if (event.bytes.size() > (size_t) ClipEvents::inlineBytes)
            longBytes += event.bytes.size();

    auto loaded = sparePool.take (juce::jmax (ClipEvents::clipCapacity, (int) sequence.events.size()),
                                juce::jmax (ClipEvents::clipLongBytes, longBytes + ClipEvents::clipLongBytes));
    std::array<int32_t, 17> loadedCounters {};
    TaggedMidiMessage tagged;
    size_t notMidi = 0;
    for (const auto& event : sequence.events)
    {
        if (event.bytes.empty() || event.bytes.size() > (size_t) std::numeric_limits<int>::max()
            || ! std::isfinite (event.time))
        {
            ZeLib::log ("Skipped sequence event without bytes or with an invalid time");
            continue;
        }

        // An event at or after the clip's end stays where it is: it is silent
        // while the clip is this short and plays again once the clip is
        // lengthened (a note it would have ended ends at the loop end). A
        // time before the clip's start would never play: it belongs at the
        // same place of the loop.
        auto time = event.time;
        if (time < 0.0)
        {
            time = std::fmod (time, (double) length) + length;
            if (time >= length)
                time = 0.0;
        }

        const auto* data = event.bytes.data();
        const auto size = (int) event.bytes.size();
        loaded.append (time, data, size);
        // A clip read from a file may hold bytes that are no message: kept in
        // the clip, never played (see buildPlaybackEvents).
        if (! MidiBytes::isCompleteMessage (data, (size_t) size))
        {
            ++notMidi;
            continue;
        }

        const juce::MidiMessage message (data, size, time);
        if (decodeTaggedMidiMessage (tagged, message))
        {
            const auto channel = tagged.message.getRawDataSize() > 0 ? channelOfStatus (tagged.message.getRawData()[0]) : 0;
            auto& counter = loadedCounters[(size_t) channel];
            // Ids count up from 0; a negative one was never handed out by a
            // counter and must not wrap it back to 0.
            if (tagged.id >= 0 && tagged.id >= counter && tagged.id < std::numeric_limits<int32_t>::max())
                counter = nextTransportableTagId (tagged.id + 1);
        }
    }
    loaded.sortByTime();
    if (notMidi > 0)
        ZeLib::log ("Sequence holds {} events that are not one complete MIDI message: they are kept, never played", notMidi);

    // The playback clip is built from the loaded one too, for the quantisation in force.
    std::unique_lock<std::mutex> lock (filterLock);
    const auto quantizationUsed = quantization;
    lock.unlock();
    auto playback = sparePool.take (juce::jmax (ClipEvents::clipCapacity, loaded.size()),
                                  loaded.longBytesUsed() + ClipEvents::clipLongBytes);
    buildPlaybackEvents (loaded, quantizationUsed, length, playback);

    lock.lock();
    const bool hadEvents = ! recordedSequence.empty();
    recordedSequence.swapWith (loaded);
    playbackSequence.swapWith (playback);
    sequenceLength = length;
    flushPlaybackNotes = true;
    for (size_t channel = 0; channel < idCounters.size(); ++channel)
        idCounters[channel] = juce::jmax (idCounters[channel], loadedCounters[channel]);
    reportSequenceReplaced (hadEvents);
    lock.unlock();
    // `loaded` and `playback` now hold the old clip.
    recycle (std::move (loaded));
    recycle (std::move (playback));
    return true;
}

bool MidiFilter::getSequence (TrackSequence& out, bool quantized) const
{
    const std::lock_guard<std::mutex> writer (clipWriterLock);
    auto append = [&out] (const ClipEvents& list, int index)
    {
        const auto* data = list.data (index);
        out.events.push_back ({ list.time (index), std::vector<uint8_t> (data, data + list.numBytes (index)) });
    };

    if (! quantized)
    {
        // Read without the lock, as a rebuild reads it; what the blocks record
        // meanwhile is taken into the clip afterwards. (The filter is never
        // made const: the journal's bookkeeping may change it here.)
        auto& self = const_cast<MidiFilter&> (*this);
        std::unique_lock<std::mutex> lock (filterLock);
        out.length = (uint32_t) sequenceLength;
        const auto size = (size_t) recordedSequence.size();
        self.beginReadingRecorded();
        lock.unlock();
        try
        {
            out.events.clear();
            out.events.reserve (size);
            for (int index = 0; index < recordedSequence.size(); ++index)
                append (recordedSequence, index);
        }
        catch (...)
        {
            lock.lock();
            self.endReadingRecorded (lock, nullptr);
            throw;
        }
        lock.lock();
        self.endReadingRecorded (lock, nullptr);
        return true;
    }

    // The playback clip is read without the lock too: the block adds to a
    // journal meanwhile, taken in afterwards. The waiting copies are usually
    // few (notes moved less than a grid step ahead), so they are copied under
    // the lock, into memory made ready without it when there are many.
    auto& self = const_cast<MidiFilter&> (*this);
    ClipEvents waiting;
    std::unique_lock<std::mutex> lock (filterLock);
    for (;;)
    {
        if (pendingEvents.isSmall())
        {
            waiting = pendingEvents;
            break;
        }
        const int margin = 256;  // what a few blocks can add meanwhile
        const auto events = pendingEvents.size() + margin;
        const auto bytes = pendingEvents.longBytesUsed() + 4096;
        lock.unlock();
        waiting.reserveTouched (events, bytes);
        lock.lock();
        if (waiting.assignFrom (pendingEvents))
            break;  // else the list grew past the margin meanwhile
    }
    out.length = (uint32_t) sequenceLength;
    self.playbackJournal.clear();
    self.playbackReadWithoutLock = true;
    lock.unlock();

    auto endRead = [&]
    {
        lock.lock();
        self.takeInJournal (self.playbackJournal, self.playbackSequence);
        self.playbackReadWithoutLock = false;
    };
    try
    {
        const auto& played = playbackSequence;
        out.events.clear();
        out.events.reserve ((size_t) (played.size() + waiting.size()));
        int a = 0, b = 0;
        while (a < played.size() || b < waiting.size())
        {
            const bool takeWaiting = a >= played.size() || (b < waiting.size() && waiting.time (b) < played.time (a));
            if (takeWaiting)
                append (waiting, b++);
            else
                append (played, a++);
        }
    }
    catch (...)
    {
        endRead();
        throw;
    }
    endRead();
    return true;
}

void MidiFilter::getSequenceState (TrackSequenceState& out) const
{
    const std::lock_guard<std::mutex> writer (clipWriterLock);
    const std::lock_guard<std::mutex> guard (filterLock);
    const auto transport = metronome->getTransportState();
    out.length = (double) sequenceLength;
    out.empty = recordedSequence.empty();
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

void MidiFilter::prepareToPlay (double newSampleRate, int maximumExpectedSamplesPerBlock)
{
    const std::lock_guard<std::mutex> guard (filterLock);
    if (newSampleRate > 0.0 && std::isfinite (newSampleRate))
        sampleRate = newSampleRate;
    collector.reset (sampleRate);
    scratch.ensureSize (reservedMidiBytes);
    juce::ignoreUnused (maximumExpectedSamplesPerBlock);
}

//==============================================================================
// Sounding-note bookkeeping of every table: 0 struck, 1 released (the record is
// copied to out), 2 anything else.
int MidiFilter::trackNote (const uint8_t* data, int size, NoteTable& table, double time, NoteRecord* out)
{
    if (! MidiBytes::isNoteMessage (data, size))
        return 2;

    const auto key = MidiBytes::keyOf (data, size);
    const bool noteOn = MidiBytes::isNoteOn (data, size);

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

void MidiFilter::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    if (aheadSamples > 0 && std::exchange (aheadSamples, 0) == buffer.getNumSamples())
    {
        midi.clear();
        return;
    }

    const std::lock_guard<std::mutex> guard (filterLock);

    BlockTiming timing;
    timing.numSamples = buffer.getNumSamples();
    if (timing.numSamples <= 0)
        return;
    timing.sampleRate = sampleRate;

    takeLiveInput (midi, timing.numSamples);

    const auto transport = metronome->getTransportState();
    timing.microsPerBeat = microsecondsPerBeat (transport.tempo);
    timing.beats = samplesToBeats (timing.numSamples, timing.sampleRate, timing.microsPerBeat);
    const double transportBlockStart = transport.position - timing.beats;

    tagMessages (midi);
    trackLiveNotes (midi, transportBlockStart, transport.recording, timing);
    recordBlock (midi, transport, transportBlockStart, timing);
    bool reset = playBlock (midi, timing);

    mergeInto (recordedSequence, recordEvents);
    mergeInto (playbackSequence, playbackEvents);
    movePassedPendingEvents (transportBlockStart, timing.beats);
    reportDroppedEvents();

    if (flushLiveNotes)
    {
        sendLiveNoteOffs (midi, timing.numSamples - 1);
        flushLiveNotes = false;
        reset = true;
    }

    // Listeners hear the block before the controller rewrite.
    reportToListeners (midi, reset);
    applyControllerTransforms (midi);
}

} // namespace Zelo::Player
