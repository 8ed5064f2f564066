// The whole player with factory instruments: the cost of one device block with
// eight busy tracks (mean and 99.99th percentile, as a fraction of the block's
// period), and how much faster than real time a song bounces.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include <juce_events/juce_events.h>

#include "Player/JucePlayer.h"

using namespace Zelo::Player;

namespace
{
struct QuietDelegate : IJucePlayerDelegate
{
    void songPositionDidChange (IJucePlayer*, const SongPosition&) override {}
    void songIsPlaying (bool) override {}
    void songIsRecording (bool) override {}
    void playOnlyDidChange (bool) override {}
    void trackClipCountDidChange (const std::string&, bool) override {}
    void trackPresetLoadDidComplete (const std::string&, bool) override {}
    void trackClipDidChange (const std::string&, bool) override {}
    void bounceDidEnd (bool, const std::string&) override { ended.store (true); }
    std::atomic<bool> ended { false };
};

const char* const presets[] = { "VemoPads-HipHop", "VemoLirado-GuitarClean", "VemoKeys-SynthPluck", "VemoTonvex-SynthWave",
                                "Area-Space", "Orbelle-Echo", "Lanetto-Drive", "Cirvo-Sweep" };

JucePlayerConfig factoryConfig()
{
    const auto resources = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("resources");
    JucePlayerConfig config;
    config.presetLocations = { { "Factory", resources.getChildFile ("Presets").getFullPathName().toStdString() } };
    config.sampleFolders = { resources.getChildFile ("Samples").getFullPathName().toStdString() };
    return config;
}

// `voices` notes sounding together all through a 16-beat clip: each note is
// struck again every beat, so the sampler keeps `voices` voices busy.
TrackSequence busyClip (int root, int voices, bool drums)
{
    TrackSequence clip;
    clip.length = 16;
    for (int beat = 0; beat < 16; ++beat)
        for (int v = 0; v < voices; ++v)
        {
            const auto note = (uint8_t) (drums ? 36 + v % 12 : root + v * 3);
            const double at = beat + 0.01 * v;
            clip.events.push_back ({ at, { 0x90, note, 100 } });
            clip.events.push_back ({ at + 0.95, { 0x80, note, 0 } });
        }
    return clip;
}

std::unique_ptr<JucePlayer> makePlayer (QuietDelegate& delegate, int tracks, int voices, double rate, int block,
                                        int firstPreset = 0)
{
    auto player = std::make_unique<JucePlayer> (&delegate, factoryConfig());
    player->init();
    player->prepare ({ rate, block });
    for (int i = 0; i < tracks; ++i)
    {
        const auto name = "Track" + std::to_string (i);
        int32_t status = -1;
        const int preset = (firstPreset + i) % 8;
        player->createTrack (name, "", presets[preset], -1, &status);
        player->loadTrackSequence (name, busyClip (36 + 4 * i, voices, preset == 0));
    }
    return player;
}

void BM_RenderEightBusyTracks (benchmark::State& state)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    QuietDelegate delegate;
    auto player = makePlayer (delegate, 8, 16, rate, block);
    player->setPlaying (true);
    std::vector<float> left (block), right (block);
    for (int i = 0; i < 2000; ++i)  // every voice and effect tail running
        player->render (left.data(), right.data(), block);

    std::vector<double> seconds;
    seconds.reserve ((size_t) state.max_iterations);
    for (auto _ : state)
    {
        const auto start = std::chrono::steady_clock::now();
        player->render (left.data(), right.data(), block);
        const auto end = std::chrono::steady_clock::now();
        seconds.push_back (std::chrono::duration<double> (end - start).count());
        benchmark::DoNotOptimize (left.data());
    }

    const double period = block / rate;
    std::sort (seconds.begin(), seconds.end());
    double sum = 0.0;
    for (auto s : seconds)
        sum += s;
    const auto at = [&] (double q) { return seconds[std::min (seconds.size() - 1, (size_t) (q * (double) seconds.size()))]; };
    state.counters["mean_of_period"] = sum / (double) seconds.size() / period;
    state.counters["p99_of_period"] = at (0.99) / period;
    state.counters["p9999_of_period"] = at (0.9999) / period;
    state.counters["max_of_period"] = seconds.back() / period;
}
// 40000 blocks: 213 s of audio, so the 99.99th percentile rests on four blocks.
BENCHMARK (BM_RenderEightBusyTracks)->Iterations (40000)->Unit (benchmark::kMicrosecond);

// Out of line so that a profiler counts the measured blocks alone:
// valgrind --tool=callgrind --toggle-collect='*measuredIdleBlock*'
__attribute__ ((noinline)) void measuredIdleBlock (JucePlayer& player, std::vector<float>& left, std::vector<float>& right)
{
    player.render (left.data(), right.data(), (int32_t) left.size());
}

// One device block of a stopped song whose tails have died out, passed over
// at rest (argument 1) or rendered through the graph (0): the idle program's
// audio thread runs this 187 times a second. Sixteen tracks are the demo
// song's count.
void idleBlock (benchmark::State& state, int tracks)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    QuietDelegate delegate;
    auto player = makePlayer (delegate, tracks, 4, rate, block);
    player->setRestEnabled (state.range (0) != 0);
    player->setPlaying (true);
    std::vector<float> left (block), right (block);
    for (int i = 0; i < 400; ++i)
        player->render (left.data(), right.data(), block);
    player->setPlaying (false);
    for (int i = 0; i < 4000; ++i)  // the releases and the effects' tails die out
        player->render (left.data(), right.data(), block);

    const auto passedBefore = player->getBlocksPassedAtRest();
    for (auto _ : state)
    {
        measuredIdleBlock (*player, left, right);
        benchmark::DoNotOptimize (left.data());
    }
    state.counters["passed_at_rest"] = (double) (player->getBlocksPassedAtRest() - passedBefore) / (double) state.iterations();
}
void BM_IdleBlockOfFiveTracks (benchmark::State& state) { idleBlock (state, 5); }
void BM_IdleBlockOfSixteenTracks (benchmark::State& state) { idleBlock (state, 16); }
BENCHMARK (BM_IdleBlockOfFiveTracks)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);
BENCHMARK (BM_IdleBlockOfSixteenTracks)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

void bounceSong (benchmark::State& state, int tracks, int voices, int firstPreset)
{
    constexpr double rate = 48000.0;
    constexpr int block = 256;
    QuietDelegate delegate;
    auto player = makePlayer (delegate, tracks, voices, rate, block, firstPreset);
    const auto target = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("zelo-bench-bounce.wav");
    const double songSeconds = 16 * 60.0 / 120.0 + 1.0;  // the clip and the one-second tail

    double seconds = 0.0;
    for (auto _ : state)
    {
        delegate.ended.store (false);
        const auto start = std::chrono::steady_clock::now();
        player->startBounce (target.getFullPathName().toStdString());
        while (! delegate.ended.load())
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        player->joinBounce();
        seconds += std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    }
    target.deleteFile();
    state.counters["realtime_factor"] = songSeconds * (double) state.iterations() / seconds;
}

// Chords on the keys instrument, and the same four-pad hits on the drum kit
// (whose reverb send keeps the reverb running).
void BM_BounceOneTrackOfChords (benchmark::State& state) { bounceSong (state, 1, 4, 2); }
void BM_BounceOneTrackOfDrums (benchmark::State& state) { bounceSong (state, 1, 4, 0); }
void BM_BounceEightTracks (benchmark::State& state) { bounceSong (state, 8, 4, 0); }
BENCHMARK (BM_BounceOneTrackOfChords)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_BounceOneTrackOfDrums)->Iterations (5)->Unit (benchmark::kMillisecond)->UseRealTime();
BENCHMARK (BM_BounceEightTracks)->Iterations (3)->Unit (benchmark::kMillisecond)->UseRealTime();
} // namespace

int main (int argc, char** argv)
{
    const juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    // The tracks' diagnostics would time the terminal, not the player: they
    // go nowhere, the figures to the error stream.
    std::fflush (stdout);
    if (std::freopen ("/dev/null", "w", stdout) == nullptr)
        return 1;
    benchmark::ConsoleReporter reporter;
    reporter.SetOutputStream (&std::cerr);
    reporter.SetErrorStream (&std::cerr);
    benchmark::RunSpecifiedBenchmarks (&reporter);
    benchmark::Shutdown();
    return 0;
}
