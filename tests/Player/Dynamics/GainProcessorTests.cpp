/*
 * Checks the gain stage by rendering known blocks and comparing the samples, meter levels and bus
 * layout with values worked out in the tests. A new gain or mute setting is reached by a glide
 * over the next block, so tests of steady behaviour render a settling block first and look at the
 * one after. The meters describe the latest block, so they are read right after the render that
 * matters. The last test runs a separate dynamics stage, scales its output by the gain and expects
 * the processor to match it.
 */
#include "TestSignals.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace Zelo::Player;
using namespace Zelo::Player::TestSignals;

namespace
{

// Also the length of the glide: a change moves the gain by 1/64 of the difference per sample.
constexpr int testBlock = 64;

// Steady input: left 1.0, right -0.5, so the gain shows on both channels with
// both signs.
juce::AudioBuffer<float> steadyBlock (int numSamples = testBlock)
{
    return makeBuffer (2, numSamples, [] (int ch, int) { return ch == 0 ? 1.0f : -0.5f; });
}

// GoogleTest builds a new fixture for each test, so no gain, mute or meter reading leaks from one
// test into another. Tests that loop over cases create a local processor instead, since the
// fixture's one would carry its settings from case to case.
class GainProcessorTest : public ::testing::Test
{
protected:
    void SetUp() override { processor.prepareToPlay (sampleRate, testBlock); }

    // Takes the block by value: the caller's buffer stays as it was and the processed copy is
    // returned. Callers interested in the meters drop the result and ask the processor.
    juce::AudioBuffer<float> render (juce::AudioBuffer<float> buffer)
    {
        juce::MidiBuffer midi;
        processor.processBlock (buffer, midi);
        return buffer;
    }

    GainProcessor processor;
};

// One row of settings before and after a change. A muted side counts as gain 0 whatever its gain
// field holds, so "unmuting to a new gain" glides from 0 to 0.25, not from 1.0.
struct GainChange
{
    const char* name;
    float gainBefore;
    bool mutedBefore;
    float gainAfter;
    bool mutedAfter;
};

const GainChange gainChanges[] = {
    { "halving", 1.0f, false, 0.5f, false },
    { "boosting", 0.5f, false, 2.0f, false },
    { "muting", 0.8f, false, 0.8f, true },
    { "unmuting", 0.8f, true, 0.8f, false },
    { "unmuting to a new gain", 1.0f, true, 0.25f, false },
    { "muted gain change stays silent", 1.0f, true, 0.5f, true },
};

} // namespace

TEST_F (GainProcessorTest, AChangeGlidesOverOneBlockThenHolds)
{
    for (const auto& change : gainChanges)
    {
        SCOPED_TRACE (change.name);
        GainProcessor stage;
        stage.prepareToPlay (sampleRate, testBlock);
        juce::MidiBuffer midi;

        stage.setGain (change.gainBefore);
        stage.setMuted (change.mutedBefore);
        auto settle = steadyBlock();
        stage.processBlock (settle, midi); // glides from 1 to the first setting
        settle = steadyBlock();
        // The second block runs at the settled gain. Its left input is 1.0, so the last output
        // sample is the gain itself, which confirms the starting point before the change.
        stage.processBlock (settle, midi);

        const float from = change.mutedBefore ? 0.0f : change.gainBefore;
        const float to = change.mutedAfter ? 0.0f : change.gainAfter;
        EXPECT_FLOAT_EQ (settle.getSample (0, testBlock - 1), from);

        // Both setters run before the next block, so they must merge into one glide between the
        // two effective gains.
        stage.setGain (change.gainAfter);
        stage.setMuted (change.mutedAfter);

        auto ramp = steadyBlock();
        stage.processBlock (ramp, midi);

        for (int i = 0; i < testBlock; ++i)
        {
            // Sample 0 still has the old gain and sample 63 is one step short of the new one. For
            // "halving" that is 1.0 at sample 0, 0.75 at 32 and about 0.508 at 63; the target
            // itself first appears in the following block.
            const float expected = from + (to - from) * (float) i / (float) testBlock;
            ASSERT_NEAR (ramp.getSample (0, i), expected, 1.0e-5f) << "sample " << i;
            ASSERT_NEAR (ramp.getSample (1, i), -0.5f * expected, 1.0e-5f) << "sample " << i;
        }

        auto held = steadyBlock();
        stage.processBlock (held, midi);

        for (int i = 0; i < testBlock; ++i)
        {
            // Exact, unlike the ramp: once the glide is over, the gain must be the target and not
            // a rounded sum of steps. For a target of 0 the right side is -0.0, which compares
            // equal to 0.
            ASSERT_EQ (held.getSample (0, i), to) << "sample " << i;
            ASSERT_EQ (held.getSample (1, i), -0.5f * to) << "sample " << i;
        }
    }
}

TEST_F (GainProcessorTest, SteadyGainScalesTheWholeBlockExactly)
{
    // The fixed seed repeats the same noise on each run, so a failure can be reproduced.
    juce::Random random (7);
    const auto noise = makeBuffer (2, testBlock, [&] (int, int) { return random.nextFloat() * 2.0f - 1.0f; });

    for (const float gain : { 1.0f, 0.0f, 0.25f, 3.0f })
    {
        SCOPED_TRACE (gain);
        GainProcessor stage;
        stage.prepareToPlay (sampleRate, testBlock);
        stage.setGain (gain);
        juce::MidiBuffer midi;
        // Absorbs the glide from the initial gain of 1, leaving the next block at one constant
        // gain.
        auto settle = noise;
        stage.processBlock (settle, midi);

        auto out = noise;
        stage.processBlock (out, midi);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < testBlock; ++i)
                ASSERT_EQ (out.getSample (ch, i), noise.getSample (ch, i) * gain) << ch << ":" << i;
    }
}

TEST_F (GainProcessorTest, MetersMeasureEachChannelAfterGain)
{
    // Amplitudes are those before the gain. "boosted squares" therefore expects peaks of 0.6 and
    // 0.2.
    struct MeterCase
    {
        const char* name;
        float gain;
        double leftAmplitude;
        double rightAmplitude;
        bool squareWave; // else a sine with a whole number of periods in the block
    };

    const MeterCase cases[] = {
        { "unity sines", 1.0f, 0.8, 0.25, false },
        { "halved sines", 0.5f, 0.8, 0.25, false },
        { "boosted squares", 2.0f, 0.3, 0.1, true },
        { "one silent channel", 1.0f, 0.6, 0.0, true },
        { "muted by a zero gain", 0.0f, 0.9, 0.9, false },
    };

    // At 48 samples per period, the sine reaches its crest exactly on sample 12, so the sampled
    // peak equals the amplitude. Whole periods also make the mean square exactly half the squared
    // amplitude; a partial period would shift the RMS.
    constexpr int meterBlock = 480; // ten periods of 1 kHz, twenty of a 1 kHz square

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        GainProcessor stage;
        stage.prepareToPlay (sampleRate, meterBlock);
        stage.setGain (c.gain);

        const auto signal = makeBuffer (2, meterBlock, [&] (int ch, int i) {
            const double amplitude = ch == 0 ? c.leftAmplitude : c.rightAmplitude;
            return c.squareWave ? square (i, amplitude) : sine (i, amplitude, 1000.0);
        });

        juce::MidiBuffer midi;
        auto settle = signal;
        stage.processBlock (settle, midi);
        auto out = signal;
        stage.processBlock (out, midi);

        // A square wave's RMS is its amplitude, a sine's is the amplitude over the square root of
        // two. "halved sines" expects 0.8 * 0.5 * 0.7071, about 0.283, on the left.
        const double rmsFactor = c.squareWave ? 1.0 : std::sqrt (0.5);
        const auto [peakLeft, peakRight] = stage.getPeakLevels();
        const auto [rmsLeft, rmsRight] = stage.getRmsLevels();

        EXPECT_NEAR (peakLeft, c.leftAmplitude * c.gain, 1.0e-5);
        EXPECT_NEAR (peakRight, c.rightAmplitude * c.gain, 1.0e-5);
        EXPECT_NEAR (rmsLeft, c.leftAmplitude * c.gain * rmsFactor, 1.0e-5);
        EXPECT_NEAR (rmsRight, c.rightAmplitude * c.gain * rmsFactor, 1.0e-5);
    }
}

TEST_F (GainProcessorTest, MetersReadZeroWhereThereIsNothingToMeasure)
{
    // A loud block first, so every case must actually bring the meters down.
    render (steadyBlock());
    ASSERT_GT (processor.getPeakLevels().first, 0.5f);

    auto cleared = steadyBlock();
    cleared.clear(); // marked silent
    render (cleared);
    EXPECT_EQ (processor.getPeakLevels(), GainProcessor::Levels (0.0f, 0.0f));
    EXPECT_EQ (processor.getRmsLevels(), GainProcessor::Levels (0.0f, 0.0f));

    // Raises the meters again, so the zeros below come from the empty block and not from the
    // cleared one. With no samples there is no mean to take, and a NaN from 0 / 0 would fail the
    // comparison.
    render (steadyBlock());
    juce::AudioBuffer<float> empty (2, 0);
    render (empty);
    EXPECT_EQ (processor.getPeakLevels(), GainProcessor::Levels (0.0f, 0.0f));
    EXPECT_EQ (processor.getRmsLevels(), GainProcessor::Levels (0.0f, 0.0f));

    // A mono block measures its one channel and nothing on the right.
    auto mono = makeBuffer (1, testBlock, [] (int, int) { return -0.75f; });
    // The negative constant shows that the peak is a magnitude. Peak and RMS are both 0.75 here,
    // which allows exact comparison.
    render (mono);
    EXPECT_EQ (processor.getPeakLevels(), GainProcessor::Levels (0.75f, 0.0f));
    EXPECT_EQ (processor.getRmsLevels(), GainProcessor::Levels (0.75f, 0.0f));

    // Muted: after the glide down, the meters show the silence that leaves.
    processor.setMuted (true);
    render (steadyBlock());
    render (steadyBlock());
    EXPECT_EQ (processor.getPeakLevels(), GainProcessor::Levels (0.0f, 0.0f));
    EXPECT_EQ (processor.getRmsLevels(), GainProcessor::Levels (0.0f, 0.0f));
}

TEST_F (GainProcessorTest, LeavesMidiAloneAndOffersStereoBuses)
{
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 3);
    midi.addEvent (juce::MidiMessage::controllerEvent (2, 7, 99), 10);

    auto buffer = steadyBlock();
    processor.processBlock (buffer, midi);

    std::vector<juce::MidiMessage> seen;
    for (const auto metadata : midi)
        seen.push_back (metadata.getMessage());

    // Must stop the test on a mismatch, because the next lines index both entries. The events sit
    // at samples 3 and 10, and the buffer iterates in time order, so the note comes first.
    ASSERT_EQ (seen.size(), 2u);
    EXPECT_TRUE (seen[0].isNoteOn());
    EXPECT_EQ (seen[0].getNoteNumber(), 60);
    EXPECT_TRUE (seen[1].isController());

    EXPECT_EQ (processor.getName(), "GainProcessor");
    ASSERT_EQ (processor.getBusCount (true), 1);
    ASSERT_EQ (processor.getBusCount (false), 1);
    EXPECT_EQ (processor.getBus (true, 0)->getName(), "Input");
    EXPECT_EQ (processor.getBus (false, 0)->getName(), "Output");
    EXPECT_EQ (processor.getTotalNumInputChannels(), 2);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_FALSE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_EQ (processor.getTailLengthSeconds(), 0.0);
}

// The master stage: the dynamics stage runs on the block before the gain.
TEST_F (GainProcessorTest, DynamicsRunBeforeTheGainWhenEnabled)
{
    // Ten passages of 4800 samples alternate between 0.9 and 0.05. 48000 is no multiple of 256, so
    // the last block has only 128 samples.
    const int length = (int) sampleRate; // one second
    const auto music = makeBuffer (2, length, [] (int ch, int i) {
        const double envelope = (i / 4800) % 2 == 0 ? 0.9 : 0.05; // loud and soft passages
        return sine (i, envelope, ch == 0 ? 440.0 : 660.0);
    });

    // Starts a new stage on each call, so no detector state carries over. The order matters: with
    // gain 0.5 applied first, the stage would see peaks of 0.45 instead of 0.9, and a
    // level-dependent stage would answer differently.
    auto referenceOutput = [&] (float gain) {
        DynamicsStage reference;
        reference.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });
        auto out = music;
        processInBlocks (reference, out);
        out.applyGain (gain);
        return out;
    };

    // A failed ASSERT leaves only this lambda, so the later scopes still run.
    auto expectSame = [&] (const juce::AudioBuffer<float>& actual, const juce::AudioBuffer<float>& expected) {
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
                ASSERT_NEAR (actual.getSample (ch, i), expected.getSample (ch, i), 1.0e-6f) << ch << ":" << i;
    };

    // Installed before the processor is prepared, as the player does.
    {
        SCOPED_TRACE ("enabled before prepare");
        GainProcessor master;
        master.setDynamicsEnabled (true);
        master.prepareToPlay (sampleRate, blockSize);
        auto out = music;
        processInBlocks (master, out);
        expectSame (out, referenceOutput (1.0f));
    }

    // Installed after: it works at the prepared rate at once.
    {
        SCOPED_TRACE ("enabled after prepare, gain 0.5");
        GainProcessor master;
        master.prepareToPlay (sampleRate, blockSize);
        master.setGain (0.5f);
        auto warm = steadyBlock (blockSize);
        juce::MidiBuffer midi;
        master.processBlock (warm, midi); // the glide to 0.5 happens here
        // Installed after the warm block, so the first thing the stage hears is the music, just as
        // in the reference.
        master.setDynamicsEnabled (true);
        master.setDynamicsEnabled (true); // a second call keeps the running stage
        auto out = music;
        processInBlocks (master, out);
        expectSame (out, referenceOutput (0.5f));
    }

    // Removed again: only the gain is left.
    {
        SCOPED_TRACE ("disabled");
        GainProcessor master;
        master.setDynamicsEnabled (true);
        master.prepareToPlay (sampleRate, blockSize);
        auto first = music;
        processInBlocks (master, first);
        // The gain was never set and stays at 1, so without the stage the music must come back
        // unchanged.
        master.setDynamicsEnabled (false);
        auto out = music;
        processInBlocks (master, out);
        expectSame (out, music);
    }
}
