/*
 * Drives a JucePlayer block by block without an audio device and turns its output and callbacks
 * into data a test can check. PlayerRig owns the player, the two channel buffers it renders into
 * and the DelegateRecorder it reports to; ListenerRecorderForTest stands apart and collects what
 * was played on the tracks. Both recorders lock a mutex while they write their lists, so reports
 * may come from another thread than the test's. The measuring functions at the end need no player:
 * they work on any vector of samples.
 */
#pragma once

// A whole player driven the way an audio device drives it (prepare once,
// render block by block), a delegate that records every report, and helpers
// that write preset folders into the test's temporary HOME.

#include <atomic>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Player/JucePlayer.h"
#include "TestSupport.h"

namespace Zelo::Player::Test
{

// Turns callbacks into lines of text such as "playing true" or "clip Bass false", so one list
// keeps different kinds of report in the order they came.
struct DelegateRecorder : IJucePlayerDelegate
{
    void songPositionDidChange (IJucePlayer*, const SongPosition&) override { positionReports.fetch_add (1); }
    void songIsPlaying (bool playing) override { add ("playing", playing); }
    void songIsRecording (bool recording) override { add ("recording", recording); }
    void playOnlyDidChange (bool playOnly) override { add ("playOnly", playOnly); }
    void trackClipCountDidChange (const std::string& track, bool hasClip) override { add ("clipCount " + track, hasClip); }
    void trackPresetLoadDidComplete (const std::string& track, bool loaded) override { add ("presetLoad " + track, loaded); }
    void trackClipDidChange (const std::string& track, bool hasNotes) override { add ("clip " + track, hasNotes); }
    void bounceDidEnd (bool rendered, const std::string& path) override
    {
        add ("bounce " + path, rendered);
        // Set after the report is stored, so a test that waits for this flag finds the "bounce"
        // line already in the list.
        bounceEnded.store (true);
    }

    void add (const std::string& what, bool value)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        reports.push_back (what + (value ? " true" : " false"));
    }

    // Copies and clears under one lock, so no report can slip in between and be lost. The position
    // count and bounceEnded keep their values.
    std::vector<std::string> take()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        auto result = reports;
        reports.clear();
        return result;
    }

    // Matches a whole line, value included, and leaves the list as it is: has ("playing") finds
    // nothing where "playing true" was stored.
    bool has (const std::string& report)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        return std::find (reports.begin(), reports.end(), report) != reports.end();
    }

    std::mutex mutex;
    std::vector<std::string> reports;
    std::atomic<int> positionReports { 0 };
    std::atomic<bool> bounceEnded { false };
};

// What the tracks' filters played: note-ons with their sample in the block,
// controllers with their values. Audio thread in the tests that render.
struct ListenerRecorderForTest : IMidiListener
{
    void midiMessageDidPlay (const juce::MidiMessage& m, const std::string& track) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // JUCE's isNoteOn() is false for velocity 0, so a note-on that serves as a note-off is not
        // recorded here.
        if (m.isNoteOn())
            noteOns.push_back ({ track, m.getNoteNumber(), (int) m.getTimeStamp() });
        else if (m.isController())
            controllers.emplace_back (m.getControllerNumber(), m.getControllerValue());
    }
    void notesDidReset (const std::string&) override {}
    void octaveDidChange (int32_t octave, const std::string& track) override
    {
        const std::lock_guard<std::mutex> guard (mutex);
        octaves.emplace_back (track, octave);
    }

    struct NoteOn
    {
        std::string track;
        int note = 0;
        int sample = 0;
    };

    std::mutex mutex;
    std::vector<NoteOn> noteOns;
    // Controller number first, then its value; the track is not kept.
    std::vector<std::pair<int, int>> controllers;
    std::vector<std::pair<std::string, int>> octaves;
};

// The factory content staged beside the test program.
inline juce::File factoryResources()
{
    // Found from the running program, so the tests do not depend on the working directory.
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("resources");
}

inline juce::File factoryPresets() { return factoryResources().getChildFile ("Presets"); }
inline juce::File factorySamples() { return factoryResources().getChildFile ("Samples"); }

inline JucePlayerConfig factoryConfig()
{
    JucePlayerConfig config;
    config.presetLocations = { { "Factory", factoryPresets().getFullPathName().toStdString() } };
    config.sampleFolders = { factorySamples().getFullPathName().toStdString() };
    return config;
}

// ASSERT_TRUE returns from the function it stands in, so this must return void, and a failed write
// ends this helper but not the test that called it.
inline void writeText (const juce::File& file, const std::string& text)
{
    file.getParentDirectory().createDirectory();
    ASSERT_TRUE (file.replaceWithText (juce::String::fromUTF8 (text.c_str())));
}

class PlayerRig
{
public:
    explicit PlayerRig (const JucePlayerConfig& config = factoryConfig(), double rate = 44100.0, int block = 256)
        : sampleRate (rate), blockSize (block), player (&reports, config)
    {
        player.init();
        player.prepare ({ sampleRate, blockSize });
        left.resize ((size_t) blockSize);
        right.resize ((size_t) blockSize);
    }

    // One device block; returns the left channel.
    const std::vector<float>& render()
    {
        // Overwrites both buffers, so the returned reference shows this block just until the next
        // call; the right channel is read from `right`.
        player.render (left.data(), right.data(), blockSize);
        return left;
    }

    // Renders `blocks` blocks and returns both channels' left samples end to end.
    std::vector<float> renderBlocks (int blocks)
    {
        std::vector<float> all;
        for (int i = 0; i < blocks; ++i)
        {
            render();
            all.insert (all.end(), left.begin(), left.end());
        }
        return all;
    }

    double sampleRate;
    int blockSize;
    // Must stay declared before `player`: members are built in this order and destroyed in
    // reverse, so the delegate exists for the player's whole life.
    DelegateRecorder reports;
    JucePlayer player;
    std::vector<float> left, right;
};

// Covers `from` up to but not including `to`, cut at the end of the samples; an empty range gives
// 0. A NaN loses the comparison and leaves the peak unchanged, so allFinite has to find those.
inline float peakOf (const std::vector<float>& samples, size_t from = 0, size_t to = SIZE_MAX)
{
    float peak = 0.0f;
    for (size_t i = from; i < std::min (to, samples.size()); ++i)
        peak = std::max (peak, std::abs (samples[i]));
    return peak;
}

inline bool allFinite (const std::vector<float>& samples)
{
    for (auto s : samples)
        if (! std::isfinite (s))
            return false;
    return true;
}

// Index of the first sample whose magnitude is strictly above `level`, or -1; a level of 0 finds
// the first non-zero sample.
inline int firstAbove (const std::vector<float>& samples, float level)
{
    for (size_t i = 0; i < samples.size(); ++i)
        if (std::abs (samples[i]) > level)
            return (int) i;
    return -1;
}

// The frequency of the strongest period near `expected` (between 0.8 and 1.25
// times it), by normalised autocorrelation with parabolic refinement; 0 when
// the signal has no clear period there.
inline double measureFrequency (const std::vector<float>& x, double rate, double expected, size_t from, size_t length)
{
    const double period = rate / expected;
    // Lags to search, in samples: 480 Hz expected at 48000 Hz is a period of 100, searched from 80
    // to 125.
    const int lo = (int) std::floor (period * 0.8), hi = (int) std::ceil (period * 1.25);
    // The longest lag reads up to x[from + length + hi], so a signal that is too short gives 0 as
    // well.
    if (from + length + (size_t) hi + 2 > x.size())
        return 0.0;
    std::vector<double> score ((size_t) hi + 2, 0.0);
    // One lag beyond each end is scored too, so the neighbours of any best lag exist for the
    // refinement.
    for (int lag = lo - 1; lag <= hi + 1; ++lag)
    {
        double sum = 0.0, e1 = 0.0, e2 = 0.0;
        for (size_t i = from; i < from + length; ++i)
        {
            sum += (double) x[i] * x[i + (size_t) lag];
            e1 += (double) x[i] * x[i];
            e2 += (double) x[i + (size_t) lag] * x[i + (size_t) lag];
        }
        // Dividing by both energies keeps the score between -1 and 1 whatever the level; silence
        // scores 0 instead of dividing by zero.
        score[(size_t) lag] = (e1 > 0 && e2 > 0) ? sum / std::sqrt (e1 * e2) : 0.0;
    }
    int best = lo;
    for (int lag = lo; lag <= hi; ++lag)
        if (score[(size_t) lag] > score[(size_t) best])
            best = lag;
    // A best lag on the edge may be the slope of a peak outside the range, so it does not count as
    // a period.
    if (score[(size_t) best] < 0.8 || best == lo || best == hi)
        return 0.0;
    const double a = score[(size_t) best - 1], b = score[(size_t) best], c = score[(size_t) best + 1];
    const double denominator = a - 2 * b + c;
    // Top of the parabola through the three scores, at most half a sample away. Scores 0.90, 1.00,
    // 0.94 around lag 100 give 0.5 * -0.04 / -0.16 = 0.125, so 48000 / 100.125 = 479.4 Hz.
    const double shift = denominator != 0.0 ? 0.5 * (a - c) / denominator : 0.0;
    return rate / (best + shift);
}

// Positive when `frequency` is the higher one: 880 against 440 gives 1200. The 0 that
// measureFrequency returns for no period becomes minus infinity, which fails a tolerance check.
inline double centsBetween (double frequency, double reference)
{
    return 1200.0 * std::log2 (frequency / reference);
}

inline double noteFrequency (int note) { return 440.0 * std::pow (2.0, (note - 69) / 12.0); }

} // namespace Zelo::Player::Test
