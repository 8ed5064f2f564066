/*
 * Steps a metronome and one track filter through audio blocks on the calling thread and turns what
 * comes out into plain values that tests can compare. FilterRig wires the two to their recorders;
 * run() plays one block, the metronome first and then the filter, on a MIDI buffer that carries
 * the live input in and the result out. runUntil() repeats that up to a given beat. The recorders
 * take no locks, so reports must arrive on the thread that reads them.
 */
#pragma once

// A metronome and one track filter driven block by block, with recorders for
// every report. The default rate and tempo make one 256-sample block exactly
// 1/64 beat (32768 Hz, 120 beats per minute: one beat is 16384 samples), so
// positions are exact binary fractions and every expected sample is exact.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Player/IMetronomeDelegate.h"
#include "Player/IMidiFilterDelegate.h"
#include "Player/Metronome.h"
#include "Player/MidiBroadcaster.h"
#include "Player/MidiFilter.h"
#include "Player/TaggedMidiMessage.h"
#include "TestSupport.h"

namespace Zelo::Player::Test
{

using Bytes = std::vector<uint8_t>;

struct PlayedEvent
{
    int sample = 0;
    Bytes bytes;

    bool operator== (const PlayedEvent& other) const { return sample == other.sample && bytes == other.bytes; }
    bool operator< (const PlayedEvent& other) const
    {
        // Sample first, then bytes in lexicographic order, which agrees with operator==. At one
        // sample a note-off (0x80) therefore sorts before a note-on (0x90).
        return sample != other.sample ? sample < other.sample : bytes < other.bytes;
    }
};

// Channels run from 1 to 16 and nothing masks them: noteOn (2, 64) gives 0x91, 64, 100, while
// channel 0 would turn the status byte into 0xFF.
inline Bytes noteOn (int channel, int note, int velocity = 100) { return { (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, (uint8_t) velocity }; }
inline Bytes noteOff (int channel, int note) { return { (uint8_t) (0x80 | (channel - 1)), (uint8_t) note, 0 }; }
inline Bytes controlChange (int channel, int controller, int value) { return { (uint8_t) (0xB0 | (channel - 1)), (uint8_t) controller, (uint8_t) value }; }
inline bool isSysEx (const Bytes& bytes) { return ! bytes.empty() && bytes[0] == 0xF0; }

struct MetronomeRecorder : IMetronomeDelegate
{
    void positionDidChange (const SongPosition& p) override
    {
        ++positionReports;
        // The count above goes up either way, so a test that turns the list off can still tell
        // that reports came.
        if (keepPositions)
            positions.push_back (p);
    }
    void isPlayingDidChange (bool v) override { playing.push_back (v); }
    void isRecordingDidChange (bool v) override { recording.push_back (v); }

    bool keepPositions = true;  // off where the test counts allocations
    size_t positionReports = 0;
    std::vector<SongPosition> positions;
    std::vector<bool> playing;
    std::vector<bool> recording;
};

struct FilterRecorder : IMidiFilterDelegate
{
    void sequenceDidAppear() override { ++appeared; }
    void sequenceDidDisappear() override { ++disappeared; }
    void sequenceDidChange (bool hasNotes) override { changes.push_back (hasNotes); }

    int appeared = 0;
    int disappeared = 0;
    std::vector<bool> changes;
};

struct ListenerRecorder : IMidiListener
{
    void midiMessageDidPlay (const juce::MidiMessage& m, const std::string& track) override
    {
        // The time stamp is taken as the sample within the block, cut to an integer. The bytes are
        // copied because the message is only borrowed for this call.
        played.push_back ({ (int) m.getTimeStamp(), Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize()) });
        tracks.push_back (track);
    }
    void notesDidReset (const std::string& track) override { resets.push_back (track); }
    void octaveDidChange (int32_t octave, const std::string& track) override
    {
        octaves.push_back (octave);
        tracks.push_back (track);
    }

    std::vector<PlayedEvent> played;
    std::vector<std::string> resets;
    std::vector<int32_t> octaves;
    // Shared by messages and octave changes, so its indices match `played` only while no octave
    // change has been recorded.
    std::vector<std::string> tracks;
};

class FilterRig
{
public:
    explicit FilterRig (double rate = 32768.0, int block = 256)
        : sampleRate (rate), blockSize (block), metronome (&metronomeReports),
          broadcaster (std::make_shared<MidiBroadcaster>()),
          listener (std::make_shared<ListenerRecorder>()),
          filter (&metronome, broadcaster, &filterReports)
    {
        broadcaster->addListener (listener);
        metronome.prepareToPlay (sampleRate, blockSize);
        filter.prepareToPlay (sampleRate, blockSize);
        filter.setTrackName ("Track 1");
        audio.setSize (2, blockSize);
        midi.ensureSize (8192);
    }

    // One block of `samples` samples with the given live input; returns what the
    // instrument receives.
    std::vector<PlayedEvent> run (const std::vector<PlayedEvent>& input = {}, int samples = 0)
    {
        const int n = samples > 0 ? samples : blockSize;
        // The last argument avoids reallocation when a block is shorter than the one before; old
        // samples are not cleared.
        audio.setSize (2, n, false, false, true);
        juce::AudioBuffer<float> silent (0, n);
        metronome.processBlock (audio, metronomeMidi);
        midi.clear();
        for (const auto& event : input)
            midi.addEvent (event.bytes.data(), (int) event.bytes.size(), event.sample);
        // The filter rewrites `midi` in place. Its audio buffer has no channels, as only the
        // messages matter here.
        filter.processBlock (silent, midi);

        std::vector<PlayedEvent> out;
        for (const auto meta : midi)
            out.push_back ({ meta.samplePosition, Bytes (meta.data, meta.data + meta.numBytes) });
        return out;
    }

    double position() const
    {
        double p = 0.0;
        metronome.getPlayState (p);
        return p;
    }

    // Runs blocks until the next block starts at `beat` (it must be reachable in
    // whole blocks); returns everything played meanwhile.
    std::vector<PlayedEvent> runUntil (double beat)
    {
        std::vector<PlayedEvent> all;
        // The transport must be playing, or the position never reaches `beat`. With steps of 1/64
        // a target of 0.3 is overshot to 0.3125 and the exact comparison below fails.
        while (position() < beat)
        {
            auto out = run();
            all.insert (all.end(), out.begin(), out.end());
        }
        EXPECT_EQ (position(), beat);
        return all;
    }

    // Microseconds per block over 500000 per beat, so it holds at 120 beats per minute only: 256
    // samples at 32768 Hz last 7812.5, which gives 0.015625.
    double beatsPerBlock() const { return blockSize * 1000000.0 / sampleRate / 500000.0; }

    double sampleRate;
    int blockSize;
    // The recorders stand before the metronome and filter that hold pointers to them, so they are
    // built first and destroyed last.
    MetronomeRecorder metronomeReports;
    FilterRecorder filterReports;
    Metronome metronome;
    std::shared_ptr<MidiBroadcaster> broadcaster;
    std::shared_ptr<ListenerRecorder> listener;
    MidiFilter filter;
    juce::AudioBuffer<float> audio;
    juce::MidiBuffer midi;
    juce::MidiBuffer metronomeMidi;
};

// The messages of a block that are not tagged wrappers.
inline std::vector<PlayedEvent> plainEvents (const std::vector<PlayedEvent>& events)
{
    std::vector<PlayedEvent> result;
    for (const auto& e : events)
        if (! isSysEx (e.bytes))
            result.push_back (e);
    return result;
}

inline bool contains (const std::vector<PlayedEvent>& events, const PlayedEvent& wanted)
{
    return std::find (events.begin(), events.end(), wanted) != events.end();
}

inline TrackSequence makeSequence (uint32_t length, const std::vector<std::pair<double, Bytes>>& events)
{
    TrackSequence sequence;
    sequence.length = length;
    // Events keep the order given; nothing sorts them by time.
    for (const auto& [time, bytes] : events)
        sequence.events.push_back ({ time, bytes });
    return sequence;
}

} // namespace Zelo::Player::Test
