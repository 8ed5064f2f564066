/*
 * Checks the transport and its click by rendering blocks and measuring the samples, positions and
 * reports that come out. The MetronomeTest fixture is prepared first with a rate and block size;
 * its render() then appends to one growing signal, and findClicks() reads the clicks back out of
 * it. Sample indices count from the start of that signal, so tests clear it where they need a new
 * origin. The plain tests cover the conversion of beats to song positions and the names, buses and
 * defaults of the graph's nodes.
 */
#include <cmath>

#include <gtest/gtest.h>

#include "Player/Metronome.h"
#include "Player/TransportMath.h"
#include "PlayerTestRig.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// GoogleTest builds a new fixture for each test, so the transport, the reports and the rendered
// signal start afresh.
class MetronomeTest : public ::testing::Test
{
protected:
    void prepare (double rate, int block)
    {
        sampleRate = rate;
        blockSize = block;
        metronome.prepareToPlay (rate, block);
    }

    // Renders blocks and appends channel 0 to `rendered`.
    void render (int blocks, int samples = 0)
    {
        // A count of 0 means the prepared block size; a smaller count renders a short block, which
        // shifts the blocks after it against the beats.
        const int n = samples > 0 ? samples : blockSize;
        for (int b = 0; b < blocks; ++b)
        {
            // JUCE leaves the samples of a new buffer undefined, so silence in `rendered` has to
            // be written by processBlock.
            juce::AudioBuffer<float> buffer (2, n);
            juce::MidiBuffer midi;
            metronome.processBlock (buffer, midi);
            for (int i = 0; i < n; ++i)
            {
                // Both channels must match exactly, which is why keeping channel 0 alone is enough
                // for the other checks.
                EXPECT_EQ (buffer.getSample (0, i), buffer.getSample (1, i));
                rendered.push_back (buffer.getSample (0, i));
            }
        }
    }

    // The position in beats; whether the transport plays, which getPlayState returns, is dropped
    // here.
    double position() const
    {
        double p = 0.0;
        metronome.getPlayState (p);
        return p;
    }

    struct Click
    {
        size_t start = 0;   // index of phase 0 (a zero sample)
        size_t length = 0;  // samples until silence
        float peak = 0.0f;
        double frequency = 0.0;
    };

    // Clicks found in `rendered`: each begins one sample before its first non-zero sample.
    std::vector<Click> findClicks() const
    {
        std::vector<Click> clicks;
        size_t i = 0;
        while (i < rendered.size())
        {
            if (rendered[i] == 0.0f)
            {
                ++i;
                continue;
            }
            Click click;
            // A click is a sine from phase 0, so its first sample is itself zero. This needs a
            // zero sample before the first non-zero one; at i = 0 the unsigned index would wrap.
            click.start = i - 1;
            size_t end = i;
            int crossings = 0;
            // A click ends where a run of exact zeros longer than a period begins.
            size_t zeros = 0;
            size_t last = i;
            // The sine may touch zero inside a click, so a single zero does not end it. At 44100
            // Hz a 700 Hz period is 63 samples, well under the 200 zeros that do.
            for (size_t j = i; j < rendered.size() && zeros < 200; ++j)
            {
                if (rendered[j] == 0.0f)
                {
                    ++zeros;
                    continue;
                }
                zeros = 0;
                last = j;
                click.peak = std::max (click.peak, std::abs (rendered[j]));
                // Counts sign changes between two non-zero neighbours; a crossing that falls on an
                // exact zero is missed.
                if (j > i && (rendered[j] > 0.0f) != (rendered[j - 1] > 0.0f) && rendered[j - 1] != 0.0f)
                    ++crossings;
                end = j;
            }
            click.length = last + 1 - click.start;
            // Two crossings make a period. A 1000 Hz click of 1764 samples lasts 0.04 s and has 79
            // crossings inside it, giving 79 / 2 / 0.04 = 987.5 Hz, so checks of this value need a
            // tolerance.
            click.frequency = crossings / 2.0 / (click.length / sampleRate);
            clicks.push_back (click);
            i = end + 1;
        }
        return clicks;
    }

    // Declared before the metronome, which is given its address, and so also destroyed after it.
    MetronomeRecorder reports;
    Metronome metronome { &reports };
    double sampleRate = 44100.0;
    int blockSize = 256;
    std::vector<float> rendered;
};
} // namespace

TEST (TransportMath, SongPositionOfBeats)
{
    struct Case
    {
        double position;
        SongPosition expected;
    };
    // Bars, beats and subdivisions count from 1, and the count-in is bar 0, so negative positions
    // must round down: -0.01 is the last subdivision of bar 0. For 5.26, one whole bar leaves 1.26
    // beats, hence bar 2, beat 2, and 0.26 * 4 = 1.04 gives subdivision 2.
    const std::vector<Case> cases {
        { -4.0, { 0, 1, 1 } }, { -3.5, { 0, 1, 3 } }, { -3.0, { 0, 2, 1 } }, { -0.01, { 0, 4, 4 } },
        { 0.0, { 1, 1, 1 } }, { 0.26, { 1, 1, 2 } }, { 3.99, { 1, 4, 4 } }, { 4.0, { 2, 1, 1 } },
        { 5.26, { 2, 2, 2 } }, { 17.75, { 5, 2, 4 } },
    };
    for (const auto& c : cases)
    {
        const auto p = toSongPosition (c.position, 4, 4);
        EXPECT_EQ (p, c.expected) << c.position << " gave " << p.bar << "/" << p.beat << "/" << p.sub;
    }

    EXPECT_EQ (microsecondsPerBeat (120.0f), 500000.0);
    EXPECT_EQ (microsecondsPerBeat (90.0f), 666666.0);  // truncated, not rounded
    // 256 samples at 44100 Hz are 5805 microseconds, which is 0.01161 of a 500000 microsecond
    // beat.
    EXPECT_NEAR (samplesToBeats (256, 44100.0, 500000.0), 0.011610, 0.0000005);
}

TEST_F (MetronomeTest, StoppedTransportAdvancesSilentlyAndPlayRestartsAtTheDownbeat)
{
    prepare (44100.0, 256);
    metronome.setClickEnabled (true);
    render (10);
    // The position runs on while stopped, which gives the later check for 0 its meaning: play has
    // to move it back.
    EXPECT_NEAR (position(), 10 * 0.0116099773, 1e-9);
    EXPECT_TRUE (reports.positions.empty());
    for (auto s : rendered)
        ASSERT_EQ (s, 0.0f);

    metronome.setPlaying (true);
    EXPECT_EQ (position(), 0.0);
    EXPECT_EQ (reports.playing, (std::vector<bool> { true }));

    // Makes index 0 the first sample after play was pressed.
    rendered.clear();
    render (1);
    ASSERT_EQ (reports.positions.size(), 1u);
    EXPECT_EQ (reports.positions[0], (SongPosition { 1, 1, 1 }));
    EXPECT_EQ (rendered[0], 0.0f);
    EXPECT_NE (rendered[1], 0.0f);  // the click starts at sample 0 with phase 0
    // One sample into a 1000 Hz sine of amplitude 0.3: sin (0.1425) * 0.3 is about 0.0426.
    EXPECT_NEAR (rendered[1], std::sin (1000.0 * 2.0 * juce::MathConstants<double>::pi / 44100.0) * 0.3, 1e-5);
}

TEST_F (MetronomeTest, CountInClicksEveryBeatAndAccentsTheBars)
{
    prepare (44100.0, 256);
    metronome.setClickEnabled (true);
    metronome.setRecording (true);
    // Recording from a stopped transport also starts it, one bar of four beats ahead of the
    // downbeat.
    EXPECT_EQ (position(), -4.0);
    EXPECT_EQ (reports.playing, (std::vector<bool> { true }));
    EXPECT_EQ (reports.recording, (std::vector<bool> { true }));
    double recordStart = 0.0, now = 0.0;
    EXPECT_TRUE (metronome.getRecordState (now, recordStart));
    // The recording's start is the start of the count-in, not beat 0.
    EXPECT_EQ (recordStart, -4.0);

    // The count-in bar and a little more than the first beat of bar 1.
    const int blocks = (int) std::ceil (5.1 * 22050.0 / 256.0);
    // 5.1 beats round up to 440 blocks, or 112640 samples. The sixth click starts at 110250 and
    // lasts 1764 samples, so it ends inside the signal and its length can be measured.
    render (blocks);

    const auto clicks = findClicks();
    ASSERT_EQ (clicks.size(), 6u);  // beats -4, -3, -2, -1, 0, 1
    const std::vector<double> frequencies { 1000.0, 700.0, 700.0, 700.0, 1000.0, 700.0 };
    for (size_t i = 0; i < clicks.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (clicks[i].frequency, frequencies[i], frequencies[i] * 0.03);
        EXPECT_EQ (clicks[i].length, 1764u);  // 40 ms at 44.1 kHz
        EXPECT_NEAR (clicks[i].peak, 0.3f, 0.001f);
        EXPECT_LE (clicks[i].peak, 0.3f);
        // Beat k of the count-in starts at the sample where the position passes it.
        const double beatSample = i * 22050.0;
        // A beat of 22050 samples is not a whole number of blocks, so clicks that waited for the
        // next block's start would be up to 255 samples late and fail here.
        EXPECT_NEAR ((double) clicks[i].start, beatSample, 1.0);
    }

    // Bar 0 beats 1-4 during the count-in, then bar 1 beat 1.
    std::vector<SongPosition> beats;
    // Positions are reported for each subdivision; the first of each beat is enough to follow the
    // beats.
    for (const auto& p : reports.positions)
        if (p.sub == 1)
            beats.push_back (p);
    ASSERT_GE (beats.size(), 6u);
    EXPECT_EQ (beats[0], (SongPosition { 0, 1, 1 }));
    EXPECT_EQ (beats[1], (SongPosition { 0, 2, 1 }));
    EXPECT_EQ (beats[2], (SongPosition { 0, 3, 1 }));
    EXPECT_EQ (beats[3], (SongPosition { 0, 4, 1 }));
    EXPECT_EQ (beats[4], (SongPosition { 1, 1, 1 }));
    EXPECT_EQ (beats[5], (SongPosition { 1, 2, 1 }));
    // Every subdivision is reported once, in order.
    EXPECT_EQ (reports.positions[1], (SongPosition { 0, 1, 2 }));
    // Five whole beats of four subdivisions, and the first of the sixth beat: rendering stops at
    // about 5.11 beats, before the next one at 5.25.
    EXPECT_EQ (reports.positions.size(), 4u * 5u + 1u);
}

TEST_F (MetronomeTest, ClickStartsAtTheBeatInsideTheBlockAndRunsOverBlocks)
{
    // 32768 Hz at 120 bpm: one beat is 16384 samples and block positions are exact.
    prepare (32768.0, 256);
    metronome.setClickEnabled (true);
    metronome.setPlaying (true);
    // 63 blocks are 16128 samples; the short block of 156 brings that to 16284, 100 before the
    // beat at 16384.
    render (63);
    render (1, 156);   // the next block starts 100 samples before beat 1
    const auto before = rendered.size();
    render (10);

    const auto clicks = findClicks();
    ASSERT_EQ (clicks.size(), 2u);
    // No tolerance is needed: 256 samples are 1/64 beat and 156 are 39/4096, both exact in binary.
    EXPECT_EQ (clicks[1].start, before + 100);
    EXPECT_EQ (clicks[1].length, 1310u);  // floor (32768 * 0.04), across six blocks
    // The click continues from its phase across block boundaries: one continuous sine.
    for (size_t k = 0; k < clicks[1].length; ++k)
    {
        // Beat 2 of the bar has the 700 Hz click. The phase is worked out from k each time, so a
        // restart or skip at a block boundary would show as a jump.
        const float expected = std::sin ((float) (700.0f * 6.2831855f * (float) k / 32768.0)) * 0.3f;
        ASSERT_NEAR (rendered[clicks[1].start + k], expected, 1e-6f) << k;
    }
}

TEST_F (MetronomeTest, TransportSwitches)
{
    prepare (44100.0, 256);

    // Record while stopped counts in; the same value again reports nothing.
    metronome.setRecording (true);
    metronome.setRecording (true);
    EXPECT_EQ (reports.recording, (std::vector<bool> { true }));
    // 100 blocks are about 1.16 beats, so the position is still in the count-in, near -2.84. That
    // tells keeping the position apart from a restart at 0.
    render (100);
    const auto running = position();

    // Play while recording ends the recording and keeps the position.
    metronome.setPlaying (true);
    EXPECT_EQ (reports.recording, (std::vector<bool> { true, false }));
    // Play is reported again although the transport was already running.
    EXPECT_EQ (reports.playing, (std::vector<bool> { true, true }));
    EXPECT_EQ (position(), running);

    // Recording while playing starts at the current position without a count-in.
    metronome.setRecording (true);
    double now = 0.0, start = 0.0;
    EXPECT_TRUE (metronome.getRecordState (now, start));
    EXPECT_EQ (start, running);
    // Still two reports: starting to record while playing announces the recording alone.
    EXPECT_EQ (reports.playing.size(), 2u);

    // Stop ends both.
    metronome.setPlaying (false);
    EXPECT_EQ (reports.recording, (std::vector<bool> { true, false, true, false }));
    EXPECT_EQ (reports.playing, (std::vector<bool> { true, true, false }));
    EXPECT_FALSE (metronome.getPlayState (now));
    EXPECT_FALSE (metronome.getRecordState (now, start));

    // A disabled click is silent but positions are still reported.
    rendered.clear();
    reports.positions.clear();
    metronome.setPlaying (true);
    // 200 blocks are about 2.3 beats, so three beats pass on which an enabled click would sound.
    // This test leaves the click at its default, which is off.
    render (200);
    EXPECT_FALSE (reports.positions.empty());
    for (auto s : rendered)
        ASSERT_EQ (s, 0.0f);
}

TEST_F (MetronomeTest, TempoStaysFinitePositiveAndInRange)
{
    prepare (44100.0, 256);
    struct Case
    {
        float requested;
        float expected;
    };
    const std::vector<Case> cases {
        { 90.0f, 90.0f },
        { 0.0f, Metronome::minimumTempo },
        { -5.0f, Metronome::minimumTempo },
        { 1.0e9f, Metronome::maximumTempo },
        { std::numeric_limits<float>::quiet_NaN(), 1.0e9f },  // ignored: the last tempo stays
        { std::numeric_limits<float>::infinity(), 1.0e9f },
    };
    Zelo::Test::CapturedOutput capture;
    float last = Metronome::defaultTempo;
    for (const auto& c : cases)
    {
        metronome.setTempo (c.requested);
        // For a request that is not finite, the tempo left by the previous row is expected instead
        // of the table's value. The order of the rows matters: NaN and infinity come after the
        // request cut to the maximum, so that maximum must survive both.
        const auto expected = std::isfinite (c.requested) ? c.expected : last;
        EXPECT_EQ (metronome.getTempo(), expected) << c.requested;
        last = metronome.getTempo();

        // Rendering after each request shows that the tempo in use still moves the position
        // forward by a finite step.
        const auto before = position();
        render (1);
        const auto step = position() - before;
        EXPECT_TRUE (std::isfinite (step));
        EXPECT_GT (step, 0.0);
    }
    EXPECT_NE (capture.out().find ("Ignored invalid tempo"), std::string::npos);
}

TEST (PlayerProcessors, GraphNodesHaveTheirNamesAndBuses)
{
    MetronomeRecorder reports;
    Metronome metronome (&reports);
    EXPECT_EQ (metronome.getName(), "Metronome");
    // In JUCE's bus calls true means input: the metronome takes no audio and feeds one output.
    EXPECT_EQ (metronome.getBusCount (true), 0);
    // An assertion, because the lines below dereference the first output bus.
    ASSERT_EQ (metronome.getBusCount (false), 1);
    EXPECT_EQ (metronome.getBus (false, 0)->getName(), "Output");
    EXPECT_TRUE (metronome.getBus (false, 0)->isEnabled());
    EXPECT_EQ (metronome.getBus (false, 0)->getCurrentLayout(), juce::AudioChannelSet::stereo());

    FilterRecorder filterReports;
    MidiFilter filter (&metronome, std::make_shared<MidiBroadcaster>(), &filterReports);
    EXPECT_EQ (filter.getName(), "MidiFilter");
    EXPECT_TRUE (filter.acceptsMidi());
    EXPECT_TRUE (filter.producesMidi());
    EXPECT_TRUE (filter.isArmed());
    EXPECT_EQ (filter.getOctave(), 0);
    EXPECT_EQ (filter.getSequenceLength(), 16.0);
    EXPECT_EQ (filter.getQuantizationDivision(), 4);
    EXPECT_EQ (filter.getQuantizationLevel(), 0.0f);
    EXPECT_EQ (filter.getSettings().midiChannel, 0);
    EXPECT_EQ (filter.getSettings().clipLength, 4);
}
