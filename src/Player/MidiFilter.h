#pragma once

// One track's MIDI front end in the player's graph. Once per audio block it takes
// the live messages queued for the track, keeps those of the track's channel,
// tags them, records them into a looping clip while the transport records, plays
// the clip back in time with the metronome, and reports what it played to the
// MIDI listeners and what changed to its delegate (the track's instrument).
//
// Threads: the audio thread runs processBlock; the MIDI input thread queues live
// messages and changes the octave; the message thread calls everything else.
//
// Locks: the filter lock guards everything but the octave shift and is held for
// the whole block; the metronome's lock is taken inside it, never the other way
// round. The octave shift has a lock of its own so that the MIDI input thread
// never waits for the audio thread. The live-message queue has its own lock.
// Message-thread operations hold the filter lock only for moments: a loaded or
// requantised clip is built without it and swapped in, and the spent one is
// kept for reuse after the lock is released. While a rebuild reads the
// recorded clip without the lock, the block leaves that clip alone and notes
// what it records in a journal that the rebuild takes in; reading the
// playback clip works the same way. Every message-thread
// operation that reads or replaces the recorded clip holds the clip writer
// lock (taken before the filter lock, never by the audio thread), so only one
// of them works on it at a time. The block allocates nothing: every event
// list has its capacity reserved (a full clip drops what it has no room for and
// says so through the real-time log).
//
// The work is split by job: MidiFilter.cpp holds the operations and the block
// function, MidiFilterLiveInput.cpp the live input, MidiFilterRecording.cpp the
// recording, MidiFilterPlayback.cpp the playback and MidiFilterQuantize.cpp the
// rebuilding of the quantised clip.

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_audio_processors/juce_audio_processors.h>

#include "Player/Dynamics/ProcessorBase.h"

#include "Player/ClipEvents.h"
#include "Player/IMidiFilterDelegate.h"
#include "Player/MidiBroadcaster.h"
#include "Player/Metronome.h"
#include "Player/NoteTable.h"
#include "Player/PlayerTypes.h"

namespace Zelo::Player
{

class MidiFilter : public ProcessorBase
{
public:
    struct Settings
    {
        int32_t midiChannel = 0;  // 0 (or below): every channel; 1-16: that channel only
        int32_t clipLength = 4;   // bars of a new sequence
    };

    using NoteKey = Player::NoteKey;
    using NoteRecord = Player::NoteRecord;

    // Rewrites one controller number into another when the clip or live input plays it.
    struct ControllerTransform
    {
        uint8_t source = 0;
        uint8_t destination = 0;
        int32_t mode = 0;  // 0: the value passes; 1: any non-zero value becomes 127
    };
    using CcTransform = ControllerTransform;

    struct PreRollNote
    {
        int32_t channel = 1;
        int32_t note = 0;
        int32_t velocity = 0;
    };

    static constexpr int32_t minimumOctave = -2;
    static constexpr int32_t maximumOctave = 4;
    static constexpr int32_t defaultQuantizationDivision = 4;

    MidiFilter (Metronome* metronome, std::shared_ptr<MidiBroadcaster> broadcaster, IMidiFilterDelegate* delegate);
    ~MidiFilter() override;

    Settings getSettings() const;
    void setSettings (const Settings& settings);

    // Stops every report to the delegate before the delegate goes. The graph
    // can still run this filter in the block in flight after its node is
    // removed; that block reports to nobody. Waits for a block that is in the
    // filter now (the filter lock), so once this returns no report can reach
    // the delegate any more.
    void detachDelegate();

    void setTrackName (const std::string& name);
    std::string getTrackName() const;

    // Readable without the filter lock: the MIDI input thread routes by it.
    bool isArmed() const { return armed.load(); }
    void setArmed (bool armed);

    // Start and length in bars; false (nothing changed) when the region ends past
    // the sequence. A length of 0 loops the whole sequence.
    bool setLoopRegion (uint32_t startBar, uint32_t lengthBars);

    // Grid points per beat and strength 0 (off) … 1 (full). A division of 0 or
    // less switches quantisation off; levels are kept inside 0 … 1.
    void setQuantization (int32_t division, float level);
    int32_t getQuantizationDivision() const;
    float getQuantizationLevel() const;

    void resetSequence();
    bool clearSequence();
    bool loadSequence (const TrackSequence& sequence);
    bool getSequence (TrackSequence& out, bool quantized) const;
    void getSequenceState (TrackSequenceState& out) const;
    float getPlayPosition() const;
    double getSequenceLength() const;
    void getPlayingNotes (std::vector<int32_t>& notes) const;

    // Position inside the loop (or the sequence) of a transport position.
    double toLoopPosition (double position) const;

    // Rebuilds the quantised playback sequence from the recorded one.
    void requantize();

    void octaveUp();
    void octaveDown();
    int32_t getOctave() const { return octave.load(); }

    // MIDI input thread: octave notes, transposition and queueing of live input.
    juce::MidiMessage transposeLiveMessage (const juce::MidiMessage& message);
    void addLiveMessage (const juce::MidiMessage& message);
    static bool isOctaveNote (const juce::MidiMessage& message);

    void clearControllerTransforms();
    void addControllerTransform (const ControllerTransform& transform);

    // The player's rest over a silent graph (JucePlayer) runs this filter's
    // block ahead of the graph; when the player then runs the graph after
    // all, the graph's processBlock of that length outputs nothing (what the
    // block made has gone to the instrument already). Audio thread.
    void markBlockDoneAhead (int numSamples) noexcept { aheadSamples = numSamples; }
    void dropAhead() noexcept { aheadSamples = 0; }

    // juce::AudioProcessor
    const juce::String getName() const override { return "MidiFilter"; }
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

private:
    // Messages for the listeners, made without allocating in steady state.
    class ListenerMessages
    {
    public:
        ListenerMessages();
        const juce::MidiMessage& make (const uint8_t* data, int size, double time);

    private:
        static constexpr int largestPooledSize = 32;
        juce::MidiMessage small;
        std::vector<juce::MidiMessage> pooled;  // index: size in bytes
        juce::MidiMessage other;
    };

    struct BlockTiming
    {
        double sampleRate = 44100.0;
        double microsPerBeat = 500000.0;
        double beats = 0.0;  // g: length of the block in beats
        int numSamples = 0;

        double offsetInBeats (int samplePosition) const;
        int sampleOfOffset (double beatsAfterStart) const;
    };

    struct Quantization
    {
        int32_t division = defaultQuantizationDivision;
        float level = 0.0f;

        bool isOn() const { return division > 0 && level > 0.0f; }
        bool operator== (const Quantization& other) const { return division == other.division && level == other.level; }
    };

    // The loop as the block functions see it, from the filter's fields.
    double loopStartBeat() const;
    double loopEndBeat() const;
    double toLoopPositionLocked (double position) const;
    double wrapIntoLoop (double time) const;
    double wrapIntoSequence (double time) const;
    void resetSequenceLocked();
    void setOctave (int32_t value);
    void reportSequenceReplaced (bool hadEvents);

    // Message thread, without the filter lock (MidiFilterQuantize.cpp).
    void buildPlaybackEvents (const ClipEvents& recorded, const Quantization& quantization,
                              int32_t sequenceLength, ClipEvents& playback);
    static ClipEvents makeClipList (int events, size_t longBytes);
    // Rebuilds the playback events from the recorded ones and swaps them in. The
    // caller holds the clip writer lock; the filter lock is held on entry and on
    // return, but not while building. Returns the spent list, for the caller to
    // recycle once it has released the lock.
    [[nodiscard]] ClipEvents requantizeAndSwap (std::unique_lock<std::mutex>& lock);
    // Message thread, clip writer lock and filter lock held: from here until
    // endReadingRecorded the recorded clip may be read without the filter lock.
    void beginReadingRecorded();
    // Takes in what the blocks recorded meanwhile (and gives `playbackTarget`
    // what they added to the playback clip). The filter lock is held on entry
    // and on return.
    void endReadingRecorded (std::unique_lock<std::mutex>& lock, ClipEvents* playbackTarget);
    // Message thread, clip writer lock held: adds the journal's events to `target`.
    void takeInJournal (ClipEvents& journal, ClipEvents& target);
    // Message thread, after the filter lock is released: keeps spent lists for reuse.
    void recycle (ClipEvents&& list) { sparePool.give (std::move (list)); }

    // Live input (MidiFilterLiveInput.cpp).
    void takeLiveInput (juce::MidiBuffer& midi, int numSamples);
    void keepChannel (juce::MidiBuffer& midi, int channel);
    void tagMessages (juce::MidiBuffer& midi);
    int trackNote (const uint8_t* data, int size, NoteTable& table, double time, NoteRecord* out);
    void trackLiveNotes (const juce::MidiBuffer& midi, double blockStart, bool metronomeRecords, const BlockTiming& timing);
    void sendLiveNoteOffs (juce::MidiBuffer& midi, int samplePosition);
    void applyControllerTransforms (juce::MidiBuffer& midi);
    void reportToListeners (const juce::MidiBuffer& midi, bool reset);

    // Recording (MidiFilterRecording.cpp).
    void recordBlock (const juce::MidiBuffer& midi, const Metronome::TransportState& transport, double blockStart,
                      const BlockTiming& timing);
    void recordPreRollNotes (double position, double blockBeats);
    void recordHeldNotes (double position, double transportBlockStart);
    void recordMessages (const juce::MidiBuffer& midi, double blockStart, const BlockTiming& timing);
    void quantizeRecorded (const uint8_t* data, int size, double time, double blockStart, double blockBeats);
    void recordNoteOffs (double position);
    void addRecorded (ClipEvents& list, double time, const uint8_t* data, int size);
    void mergeInto (ClipEvents& target, const ClipEvents& events);
    void addToPlayback (double time, const uint8_t* data, int size);
    void movePassedPendingEvents (double blockStart, double blockBeats);
    bool movePassedPending (ClipEvents& pending, double position, double blockBeats, bool inRebuiltClip);
    void reportDroppedEvents();

    // Playback (MidiFilterPlayback.cpp).
    bool playBlock (juce::MidiBuffer& midi, const BlockTiming& timing);
    void playRange (juce::MidiBuffer& midi, double from, double to, double base, double blockStart, const BlockTiming& timing);
    void endNotesTheLoopWouldNotEnd (juce::MidiBuffer& midi, int samplePosition);
    void sendPlaybackNoteOffs (juce::MidiBuffer& midi, int samplePosition);

    Metronome* const metronome;
    const std::shared_ptr<MidiBroadcaster> broadcaster;
    IMidiFilterDelegate* delegate;  // under the filter lock; null once detached

    Settings settings;
    juce::MidiMessageCollector collector;
    std::string trackName;  // written under the filter and the octave lock
    std::atomic<bool> armed { true };
    bool wasPlaying = false;
    bool recordStarted = false;
    int32_t sequenceLength = Metronome::beatsPerBar * 4;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    double lastRecordPosition = 0.0;
    bool flushLiveNotes = false;
    bool flushPlaybackNotes = true;
    Quantization quantization;
    std::array<int32_t, 17> idCounters {};
    ClipEvents recordedSequence;
    ClipEvents playbackSequence;
    // Set while a rebuild reads recordedSequence without the filter lock: the
    // block then records into recordedJournal instead, and copies what it adds
    // to the playback clip into playbackJournal, for the rebuilt clip.
    bool recordedReadWithoutLock = false;
    // Set while getSequence reads playbackSequence without the filter lock:
    // the block then adds to playbackJournal only, taken in afterwards.
    bool playbackReadWithoutLock = false;
    bool recordedEmptyWhileRead = true;
    ClipEvents recordedJournal;
    ClipEvents playbackJournal;
    ShiftQueues quantizeShifts;
    // Quantised copies moved past their block, waiting to join the playback
    // clip once the play position has passed them. While a rebuild reads the
    // recorded clip, new ones wait in pendingJournal instead: the rebuilt clip
    // has the originals of pendingEvents but not of those.
    ClipEvents pendingEvents;
    ClipEvents pendingJournal;
    NoteTable liveNotes;
    NoteTable playbackNotes;
    NoteTable recordedNotes;
    std::vector<PreRollNote> preRollNotes;  // never grows past its reserve
    std::vector<ControllerTransform> controllerTransforms;
    int droppedEvents = 0;  // recorded events the full clip had no room for, this block

    mutable std::mutex octaveLock;
    std::atomic<int32_t> octave { 0 };
    // The octave each held note started at, used by the MIDI input thread only
    // (atomic so that a second input thread cannot tear an entry).
    std::array<std::atomic<int32_t>, 128> noteOnOctaves;

    mutable std::mutex filterLock;

    // Message threads only: see the opening comment. Taken before filterLock.
    mutable std::mutex clipWriterLock;
    ClipEvents recordedTaken;  // journals taken from the block, under clipWriterLock
    ClipEvents playbackTaken;

    // Message threads only, never under the filter lock: memory for building clips.
    ClipListPool sparePool;
    std::mutex rebuildLock;  // guards rebuildShifts
    std::unique_ptr<ShiftQueues> rebuildShifts;

    // Block scratch, kept between blocks so that steady state does not allocate.
    double sampleRate = 44100.0;
    juce::MidiBuffer scratch;
    ClipEvents recordEvents;    // R: new events of the recorded sequence
    ClipEvents playbackEvents;  // Q: new events of the playback sequence
    std::array<uint8_t, noteSlotCount> loopEndCheck {};
    ListenerMessages listenerMessages;
    int aheadSamples = 0;  // audio thread: length of the block run ahead, 0: none

    JUCE_DECLARE_NON_COPYABLE (MidiFilter)
};

// True when any event is a note-on or note-off (status 0x80-0x9F).
bool hasNoteEvents (const juce::MidiMessageSequence& events);

} // namespace Zelo::Player
