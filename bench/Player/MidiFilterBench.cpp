// Cost of one track filter block (with the transport clock advancing) while a
// 2,000-event clip plays and while it is overdubbed, of rebuilding the
// quantised playback of a 10,000-event recording, and the longest block while
// the message thread loads or requantises a 40,000-event clip (also while the
// block records).

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <thread>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>

#include "Player/Metronome.h"
#include "Player/MidiBroadcaster.h"
#include "Player/MidiFilter.h"
#include "Player/TaggedMidiMessage.h"

using namespace Zelo::Player;

namespace
{
constexpr double sampleRate = 44100.0;
constexpr int blockSize = 256;

struct NullMetronomeDelegate : IMetronomeDelegate
{
    void positionDidChange (const SongPosition&) override {}
    void isPlayingDidChange (bool) override {}
    void isRecordingDidChange (bool) override {}
};

struct NullFilterDelegate : IMidiFilterDelegate
{
    void sequenceDidAppear() override {}
    void sequenceDidDisappear() override {}
    void sequenceDidChange (bool) override {}
};

struct CountingListener : IMidiListener
{
    void midiMessageDidPlay (const juce::MidiMessage&, const std::string&) override { ++messages; }
    void notesDidReset (const std::string&) override {}
    void octaveDidChange (int32_t, const std::string&) override {}
    size_t messages = 0;
};

void addEvent (TrackSequence& clip, double time, const juce::MidiMessage& message)
{
    clip.events.push_back ({ time, std::vector<uint8_t> (message.getRawData(), message.getRawData() + message.getRawDataSize()) });
}

// Notes spread over 16 beats, each with its note-off and the tags of both:
// four events per note.
TrackSequence makeClip (int events)
{
    TrackSequence clip;
    clip.length = 16;
    const int notes = events / 4;
    for (int i = 0; i < notes; ++i)
    {
        const double start = 16.0 * i / notes;
        const double end = std::fmod (start + 0.37, 16.0);
        const int channel = 1 + i % 4;
        const int note = 30 + i % 64;
        const auto on = juce::MidiMessage::noteOn (channel, note, (juce::uint8) 100);
        const auto off = juce::MidiMessage::noteOff (channel, note);
        addEvent (clip, start, on);
        addEvent (clip, start, encodeTaggedMidiMessage ({ i, on }));
        addEvent (clip, end, off);
        addEvent (clip, end, encodeTaggedMidiMessage ({ i, off }));
    }
    return clip;
}

struct Track
{
    Track()
        : metronome (&metronomeDelegate), broadcaster (std::make_shared<MidiBroadcaster>()),
          listener (std::make_shared<CountingListener>()), filter (&metronome, broadcaster, &filterDelegate)
    {
        broadcaster->addListener (listener);
        metronome.prepareToPlay (sampleRate, blockSize);
        filter.prepareToPlay (sampleRate, blockSize);
        filter.setTrackName ("Bench");
        midi.ensureSize (16384);
    }

    void block (int liveNote = -1)
    {
        midi.clear();
        if (liveNote >= 0)
        {
            midi.addEvent (juce::MidiMessage::noteOn (1, liveNote, (juce::uint8) 90), 20);
            midi.addEvent (juce::MidiMessage::noteOff (1, liveNote), 180);
        }
        metronome.processBlock (audio, clickMidi);
        filter.processBlock (none, midi);
    }

    NullMetronomeDelegate metronomeDelegate;
    NullFilterDelegate filterDelegate;
    Metronome metronome;
    std::shared_ptr<MidiBroadcaster> broadcaster;
    std::shared_ptr<CountingListener> listener;
    MidiFilter filter;
    juce::AudioBuffer<float> audio { 2, blockSize };
    juce::AudioBuffer<float> none { 0, blockSize };
    juce::MidiBuffer clickMidi;
    juce::MidiBuffer midi;
};

const int blocksPerPass = (int) std::ceil (16.0 * 22050.0 / blockSize);

void BM_FilterBlockPlaying (benchmark::State& state)
{
    Track track;
    track.filter.loadSequence (makeClip (2000));
    track.filter.setQuantization (4, 0.5f);
    track.metronome.setPlaying (true);
    for (int i = 0; i < blocksPerPass; ++i)
        track.block();

    for (auto _ : state)
    {
        track.block();
        benchmark::DoNotOptimize (track.midi.getNumEvents());
    }
    state.counters["messages/block"] = benchmark::Counter ((double) track.listener->messages / (double) (state.iterations() + blocksPerPass));
}
BENCHMARK (BM_FilterBlockPlaying)->Unit (benchmark::kMicrosecond);

void BM_FilterBlockRecording (benchmark::State& state)
{
    Track track;
    const auto clip = makeClip (2000);
    track.filter.loadSequence (clip);
    track.filter.setQuantization (4, 0.5f);
    track.metronome.setRecording (true);
    for (int i = 0; i < 4 * 64; ++i)  // the count-in
        track.block();

    int64_t blocks = 0;
    for (auto _ : state)
    {
        // A note played in every fourth block, overdubbed onto the clip.
        track.block (blocks % 4 == 0 ? 40 + (int) (blocks / 4 % 40) : -1);
        if (++blocks % blocksPerPass == 0)
        {
            // Keep the clip near 2,000 events: start the overdub over again.
            state.PauseTiming();
            track.filter.loadSequence (clip);
            state.ResumeTiming();
        }
    }
}
BENCHMARK (BM_FilterBlockRecording)->Unit (benchmark::kMicrosecond);

void BM_Requantize10000 (benchmark::State& state)
{
    Track track;
    track.filter.loadSequence (makeClip (10000));
    int division = 2;
    for (auto _ : state)
    {
        track.filter.setQuantization (division, 0.75f);
        division = division == 2 ? 4 : 2;
    }
}
BENCHMARK (BM_Requantize10000)->Unit (benchmark::kMillisecond);

// The audio thread renders blocks without pause while the message thread loads
// a 40,000-event clip given out of order (or requantises it): the longest block
// seen meanwhile is how long the block waited for the message thread.
TrackSequence makeShuffledClip (int events)
{
    auto clip = makeClip (events);
    juce::Random random (1);
    for (size_t i = clip.events.size(); i > 1; --i)
        std::swap (clip.events[i - 1], clip.events[(size_t) random.nextInt ((int) i)]);
    return clip;
}

void longestBlockWhile (benchmark::State& state, const std::function<void (Track&, int)>& messageThreadWork,
                        bool recording = false)
{
    Track track;
    track.filter.loadSequence (makeClip (2000));
    track.metronome.setPlaying (true);
    if (recording)
        track.metronome.setRecording (true);  // while playing: no count-in

    std::atomic<bool> stop { false };
    std::vector<int32_t> blockNs;
    blockNs.reserve (8 * 1024 * 1024);
    std::thread audio ([&]
    {
        int64_t blocks = 0;
        while (! stop.load() && blockNs.size() < blockNs.capacity())
        {
            // While recording, a live note every 64 blocks is overdubbed.
            const int liveNote = recording && blocks % 64 == 0 ? 40 + (int) (blocks / 64 % 40) : -1;
            const auto start = std::chrono::steady_clock::now();
            track.block (liveNote);
            const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
            blockNs.push_back ((int32_t) std::min<int64_t> (ns, std::numeric_limits<int32_t>::max()));
            ++blocks;
        }
    });

    int round = 0;
    for (auto _ : state)
        messageThreadWork (track, round++);
    stop.store (true);
    audio.join();

    // The longest block includes the times the scheduler took the thread away
    // (compare with the idle case); the 99.9th percentile shows what is usual.
    std::sort (blockNs.begin(), blockNs.end());
    const auto at = [&] (double fraction) { return blockNs.empty() ? 0.0 : blockNs[(size_t) (fraction * (double) (blockNs.size() - 1))] / 1000.0; };
    state.counters["longest block us"] = at (1.0);
    state.counters["p99.9 block us"] = at (0.999);
    state.counters["blocks"] = (double) blockNs.size();
}

// For comparison: the same with a message thread that only sleeps.
void BM_LongestBlockWhileIdle (benchmark::State& state)
{
    longestBlockWhile (state, [] (Track&, int) { std::this_thread::sleep_for (std::chrono::milliseconds (5)); });
}
BENCHMARK (BM_LongestBlockWhileIdle)->Unit (benchmark::kMillisecond);

void BM_LongestBlockWhileLoading40000 (benchmark::State& state)
{
    const auto clip = makeShuffledClip (40000);
    longestBlockWhile (state, [&] (Track& track, int) { track.filter.loadSequence (clip); });
}
BENCHMARK (BM_LongestBlockWhileLoading40000)->Unit (benchmark::kMillisecond);

void BM_LongestBlockWhileRequantizing40000 (benchmark::State& state)
{
    const auto clip = makeShuffledClip (40000);
    longestBlockWhile (state, [&] (Track& track, int round)
    {
        if (round == 0)
            track.filter.loadSequence (clip);
        track.filter.setQuantization (round % 2 == 0 ? 4 : 8, 0.75f);
    });
}
BENCHMARK (BM_LongestBlockWhileRequantizing40000)->Unit (benchmark::kMillisecond);

// Requantising while the audio thread records into the clip: the rebuild must
// not fall back to working under the lock the block waits for.
void BM_LongestBlockWhileRequantizingARecording40000 (benchmark::State& state)
{
    const auto clip = makeShuffledClip (40000);
    longestBlockWhile (state, [&] (Track& track, int round)
    {
        if (round == 0)
            track.filter.loadSequence (clip);
        track.filter.setQuantization (round % 2 == 0 ? 4 : 8, 0.75f);
    }, true);
}
BENCHMARK (BM_LongestBlockWhileRequantizingARecording40000)->Unit (benchmark::kMillisecond);

// Reading the recorded clip (as saving does) while the block records into it.
void BM_LongestBlockWhileReadingARecording40000 (benchmark::State& state)
{
    const auto clip = makeShuffledClip (40000);
    longestBlockWhile (state, [&] (Track& track, int round)
    {
        if (round == 0)
            track.filter.loadSequence (clip);
        TrackSequence copy;
        track.filter.getSequence (copy, false);
        benchmark::DoNotOptimize (copy.events.size());
    }, true);
}
BENCHMARK (BM_LongestBlockWhileReadingARecording40000)->Unit (benchmark::kMillisecond);

// The quantised clip (the playback side) is read without the lock, like the recorded one.
void BM_LongestBlockWhileReadingQuantised40000 (benchmark::State& state)
{
    const auto clip = makeShuffledClip (40000);
    longestBlockWhile (state, [&] (Track& track, int round)
    {
        if (round == 0)
            track.filter.loadSequence (clip);
        TrackSequence copy;
        track.filter.getSequence (copy, true);
        benchmark::DoNotOptimize (copy.events.size());
    }, true);
}
BENCHMARK (BM_LongestBlockWhileReadingQuantised40000)->Unit (benchmark::kMillisecond);

// For comparison: recording into the 40,000-event clip while the message thread sleeps.
void BM_LongestBlockWhileRecording40000Idle (benchmark::State& state)
{
    const auto clip = makeShuffledClip (40000);
    longestBlockWhile (state, [&] (Track& track, int round)
    {
        if (round == 0)
            track.filter.loadSequence (clip);
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }, true);
}
BENCHMARK (BM_LongestBlockWhileRecording40000Idle)->Unit (benchmark::kMillisecond);
} // namespace

BENCHMARK_MAIN();
