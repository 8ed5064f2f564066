#include "TestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace Zelo::Player;
using namespace Zelo::Player::TestSignals;

namespace
{

// The stage's settings: what the master bus runs with.
constexpr double inputTrimDb = -6.0;
constexpr double makeupDb = 8.5;
constexpr double thresholdDb = -23.0;
constexpr double ceilingDb = -1.0;

const float ceilingGain = (float) decibelsToGain (ceilingDb);

// Largest magnitude in the buffer, or infinity when a sample is not finite.
float peakOf (const juce::AudioBuffer<float>& buffer, int start = 0, int length = -1)
{
    if (length < 0)
        length = buffer.getNumSamples() - start;

    float peak = 0.0f;

    for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
        for (int i = start; i < start + length; ++i)
        {
            const float s = buffer.getSample (ch, i);
            peak = std::isfinite (s) ? std::max (peak, std::abs (s)) : std::numeric_limits<float>::infinity();
        }

    return peak;
}

// Gain in dB the stage applied to a steady square wave, measured on the given
// output span (the square's magnitude is the same on every sample).
double measuredGainDb (const juce::AudioBuffer<float>& input, const juce::AudioBuffer<float>& output, int channel, int sample)
{
    return gainToDecibels (std::abs (output.getSample (channel, sample)) / std::abs (input.getSample (channel, sample)));
}

class DynamicsStageTest : public ::testing::Test
{
protected:
    void SetUp() override { stage.prepare (stereoSpec()); }

    DynamicsStage stage;
};

} // namespace

// A steady level over the threshold is reduced along the curve; the makeup
// gain and the input trim are applied on top.
TEST_F (DynamicsStageTest, SteadyLevelsAreReducedAlongTheCurve)
{
    struct CurveCase
    {
        const char* name;
        double dbOverThreshold; // after the input trim
        float kneeDb;
        float slope;
        double expectedReductionDb;
    };

    const CurveCase cases[] = {
        { "10 dB under, hard knee", -10.0, 0.0f, 0.5f, 0.0 },
        { "exactly at the threshold, hard knee", 0.0, 0.0f, 0.5f, 0.0 },
        { "10 dB over, hard knee", 10.0, 0.0f, 0.5f, -5.0 },
        { "20 dB over, hard knee", 20.0, 0.0f, 0.5f, -10.0 },
        { "10 dB over, steeper slope", 10.0, 0.0f, 0.25f, -7.5 },
        { "under a 6 dB knee", -3.0, 6.0f, 0.5f, 0.0 },
        { "middle of a 6 dB knee", 0.0, 6.0f, 0.5f, -0.375 },
        { "top of a 6 dB knee", 3.0, 6.0f, 0.5f, -1.5 },
        { "10 dB over, 6 dB knee", 10.0, 6.0f, 0.5f, -5.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DynamicsStage compressor;
        compressor.kneeDb = c.kneeDb;
        compressor.slope = c.slope;
        compressor.prepare (stereoSpec());

        const double amplitude = decibelsToGain (thresholdDb + c.dbOverThreshold - inputTrimDb);
        const auto input = makeBuffer (2, (int) (2.0 * sampleRate), [&] (int, int i) { return square (i, amplitude); });
        auto output = input;
        processInBlocks (compressor, output);

        // Two seconds are ten attack times: the reduction has settled.
        const int last = output.getNumSamples() - 1;
        const double expectedGainDb = inputTrimDb + makeupDb + c.expectedReductionDb;

        for (int ch = 0; ch < 2; ++ch)
        {
            ASSERT_TRUE (std::isfinite (output.getSample (ch, last)));
            EXPECT_NEAR (measuredGainDb (input, output, ch, last), expectedGainDb, 0.01);
        }
    }
}

TEST_F (DynamicsStageTest, TenDecibelsOverTheThresholdComesOutAtTheSpecifiedLevel)
{
    // The level after the trim is 10 dB over the threshold (-13 dBFS): the
    // compressor takes 5 dB off before the 8.5 dB makeup, so -9.5 dBFS leaves.
    const double amplitude = decibelsToGain (thresholdDb + 10.0 - inputTrimDb);
    auto output = makeBuffer (2, (int) (2.0 * sampleRate), [&] (int, int i) { return square (i, amplitude); });
    processInBlocks (stage, output);

    const int lastBlock = output.getNumSamples() - blockSize;
    EXPECT_NEAR (gainToDecibels (peakOf (output, lastBlock)), -9.5, 0.01);
    EXPECT_NEAR (gainToDecibels (output.getRMSLevel (0, lastBlock, blockSize)), -9.5, 0.01);
}

// The channels share one gain: a loud channel turns the quiet one down by the
// same amount, whichever side it is on.
TEST_F (DynamicsStageTest, ChannelsAreLinked)
{
    const double loud = decibelsToGain (thresholdDb + 10.0 - inputTrimDb);
    const double quiet = decibelsToGain (thresholdDb - 20.0 - inputTrimDb);

    for (const int loudChannel : { 0, 1 })
    {
        SCOPED_TRACE (loudChannel == 0 ? "loud left" : "loud right");
        DynamicsStage linked;
        linked.prepare (stereoSpec());
        const auto input = makeBuffer (2, (int) (2.0 * sampleRate), [&] (int ch, int i) {
            return square (i, ch == loudChannel ? loud : quiet);
        });
        auto output = input;
        processInBlocks (linked, output);

        const int last = output.getNumSamples() - 1;
        EXPECT_NEAR (measuredGainDb (input, output, 0, last), inputTrimDb + makeupDb - 5.0, 0.01);
        EXPECT_NEAR (measuredGainDb (input, output, 1, last), inputTrimDb + makeupDb - 5.0, 0.01);
    }
}

// The reduction closes in over the attack time (99 % of the way after it) and
// lets go over the release time once the level drops.
TEST_F (DynamicsStageTest, AttackAndReleaseTakeTheirTimes)
{
    const double over = decibelsToGain (thresholdDb + 10.0 - inputTrimDb);
    const double under = decibelsToGain (thresholdDb - 20.0 - inputTrimDb);
    const int attackSamples = (int) (0.2 * sampleRate);
    const int dropAt = 2 * attackSamples;
    const auto input = makeBuffer (2, dropAt + (int) (0.4 * sampleRate), [&] (int, int i) {
        return square (i, i < dropAt ? over : under);
    });
    auto output = input;
    processInBlocks (stage, output);

    auto reductionAt = [&] (int sample) { return measuredGainDb (input, output, 0, sample) - (inputTrimDb + makeupDb); };

    // Attack: a smoother that covers 99 % in 0.2 s covers 90 % in 0.1 s.
    EXPECT_NEAR (reductionAt (attackSamples / 2), -5.0 * 0.90, 0.02);
    EXPECT_NEAR (reductionAt (attackSamples), -5.0 * 0.99, 0.02);

    // Release: not at once, and all but gone a release time after the level
    // fell under the threshold (the envelope takes 12.5 ms to get there).
    EXPECT_LT (reductionAt (dropAt + (int) (0.02 * sampleRate)), -1.0);
    EXPECT_GT (reductionAt (dropAt + (int) (0.125 * sampleRate)), -0.05);
}

TEST_F (DynamicsStageTest, LimiterKeepsEverySampleAtOrBelowTheCeiling)
{
    struct LoudCase
    {
        const char* name;
        std::function<float (int, int)> signal;
    };

    juce::Random random (42);
    const LoudCase cases[] = {
        { "full-scale sine from silence", [] (int ch, int i) { return sine (i, 1.0, ch == 0 ? 100.0 : 3000.0); } },
        { "+12 dBFS square", [] (int, int i) { return square (i, 4.0); } },
        { "bursts of loud noise", [&] (int, int i) {
              return (i / 2000) % 3 == 0 ? (random.nextFloat() * 2.0f - 1.0f) * 8.0f : 0.0f;
          } },
        { "steps between quiet and very loud", [] (int, int i) {
              return (i / 3000) % 2 == 0 ? 0.01f : 30.0f;
          } },
        { "one channel loud, one quiet", [] (int ch, int i) { return ch == 0 ? sine (i, 3.0, 50.0) : sine (i, 0.05, 440.0); } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DynamicsStage limiter;
        limiter.prepare (stereoSpec());
        auto output = makeBuffer (2, (int) sampleRate, c.signal);
        processInBlocks (limiter, output);

        const float peak = peakOf (output);
        EXPECT_LE (peak, ceilingGain * (1.0f + 1.0e-6f));
        // The limiter did work: these signals reach the ceiling.
        EXPECT_GE (peak, ceilingGain * 0.999f);
    }
}

TEST_F (DynamicsStageTest, LimiterCatchesTheFirstLoudSampleAtOnce)
{
    // Straight out of silence the compressor has not moved, so the makeup
    // pushes this sample 1.5 dB over the ceiling; the limiter must catch it on
    // that very sample.
    auto output = makeBuffer (2, blockSize, [] (int, int i) { return i < 100 ? 0.0f : 0.9f; });
    juce::dsp::AudioBlock<float> block (output);
    stage.process (juce::dsp::ProcessContextReplacing<float> (block));

    EXPECT_EQ (output.getSample (0, 99), 0.0f);
    EXPECT_NEAR (output.getSample (0, 100), ceilingGain, 1.0e-6f);
    EXPECT_NEAR (output.getSample (1, 100), ceilingGain, 1.0e-6f);
    EXPECT_LE (peakOf (output), ceilingGain * (1.0f + 1.0e-6f));
}

TEST_F (DynamicsStageTest, SilenceStaysSilentAndLeavesNoReduction)
{
    auto silence = makeBuffer (2, (int) sampleRate, [] (int, int) { return 0.0f; });
    processInBlocks (stage, silence);
    EXPECT_EQ (peakOf (silence), 0.0f);

    // A quiet signal right after comes out with the plain trim and makeup from
    // its first sample: the silence left no reduction behind.
    const auto quiet = makeBuffer (2, blockSize, [] (int ch, int i) { return sine (i, 0.01, ch == 0 ? 440.0 : 550.0); });
    auto output = quiet;
    processInBlocks (stage, output);

    const float expectedGain = (float) decibelsToGain (inputTrimDb + makeupDb);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < blockSize; ++i)
            ASSERT_NEAR (output.getSample (ch, i), quiet.getSample (ch, i) * expectedGain, 1.0e-7f) << ch << ":" << i;
}

// An instrument that produces NaN or infinity for a moment must not leave the
// master bus silent or broken: the bad samples are silenced, and once finite
// input returns the stage behaves as if the bad samples had been silence.
TEST_F (DynamicsStageTest, RecoversFromNonFiniteInputWithinABlock)
{
    constexpr float inf = std::numeric_limits<float>::infinity();
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();

    struct BadCase
    {
        const char* name;
        float badValue;
        bool everySample; // else a few scattered samples on the left only
    };

    const BadCase cases[] = {
        { "a block of NaN", nan, true },
        { "a block of +infinity", inf, true },
        { "a block of -infinity", -inf, true },
        { "scattered infinities", inf, false },
        { "scattered NaN", nan, false },
        { "an overflowing finite value", std::numeric_limits<float>::max(), false },
    };

    const int badStart = 10 * blockSize;
    const int length = 30 * blockSize;

    auto music = [] (int ch, int i) { return sine (i, 0.5, ch == 0 ? 220.0 : 330.0); };
    auto isBad = [&] (const BadCase& c, int ch, int i) {
        if (i < badStart || i >= badStart + blockSize)
            return false;
        return c.everySample || (ch == 0 && i % 37 == 0);
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        DynamicsStage hit;
        DynamicsStage reference;
        // An input trim above unity lets a huge finite sample overflow on the way.
        hit.inputGainDb = reference.inputGainDb = 6.0f;
        hit.prepare (stereoSpec());
        reference.prepare (stereoSpec());

        auto hitOutput = makeBuffer (2, length, [&] (int ch, int i) { return isBad (c, ch, i) ? c.badValue : music (ch, i); });
        auto referenceOutput = makeBuffer (2, length, [&] (int ch, int i) { return isBad (c, ch, i) ? 0.0f : music (ch, i); });
        processInBlocks (hit, hitOutput);
        processInBlocks (reference, referenceOutput);

        // Nothing non-finite or over the ceiling ever leaves.
        EXPECT_LE (peakOf (hitOutput), ceilingGain * (1.0f + 1.0e-6f));

        // From the first block after the bad one on, the stage is back to normal.
        const int firstGoodBlock = badStart + blockSize;

        for (int ch = 0; ch < 2; ++ch)
            for (int i = firstGoodBlock; i < length; ++i)
                ASSERT_NEAR (hitOutput.getSample (ch, i), referenceOutput.getSample (ch, i), 1.0e-6f) << ch << ":" << i;

        EXPECT_GT (peakOf (hitOutput, firstGoodBlock, blockSize), 0.1f);
    }
}

// Preparing again restarts the level detectors but keeps the reductions, so a
// device restart does not make the master jump in level.
TEST_F (DynamicsStageTest, PrepareRestartsDetectorsAndKeepsReductions)
{
    const double amplitude = decibelsToGain (thresholdDb + 10.0 - inputTrimDb);
    const auto input = makeBuffer (2, (int) (2.0 * sampleRate), [&] (int, int i) { return square (i, amplitude); });
    auto settled = input;
    processInBlocks (stage, settled);

    stage.prepare (stereoSpec());
    auto after = makeBuffer (2, blockSize, [&] (int, int i) { return square (i, amplitude); });
    processInBlocks (stage, after);

    // Still 5 dB of reduction from the first sample on.
    EXPECT_NEAR (measuredGainDb (input, after, 0, 0), inputTrimDb + makeupDb - 5.0, 0.01);
    EXPECT_NEAR (measuredGainDb (input, after, 0, blockSize - 1), inputTrimDb + makeupDb - 5.0, 0.01);

    // A loud burst that is over after 2 ms, then silence: without a restart its
    // envelope would keep the compressor pulling down; with one the quiet
    // signal that follows the prepare only releases.
    DynamicsStage burst;
    burst.ceilingDb = 40.0f; // keep the limiter out of it: only the compressor moves
    burst.prepare (stereoSpec());
    auto loud = makeBuffer (2, 96, [] (int, int i) { return square (i, 10.0); });
    processInBlocks (burst, loud);
    burst.prepare (stereoSpec());

    const double quietAmplitude = decibelsToGain (thresholdDb - 20.0 - inputTrimDb);
    const auto quietInput = makeBuffer (2, blockSize, [&] (int, int i) { return square (i, quietAmplitude); });
    auto quietOutput = quietInput;
    processInBlocks (burst, quietOutput);

    for (int i = 1; i < blockSize; ++i)
        ASSERT_GE (measuredGainDb (quietInput, quietOutput, 0, i), measuredGainDb (quietInput, quietOutput, 0, i - 1) - 1.0e-9)
            << "sample " << i;
}

TEST (DynamicsStageUnprepared, WorksWithInstantCoefficientsAndUnityTrimUntilPrepared)
{
    // Created before any rate is known: no trim, no detectors yet, so the
    // makeup alone applies and the limiter (which keeps no per-channel state)
    // still holds the ceiling.
    DynamicsStage stage;
    stage.updateCoefficients();

    auto quiet = makeBuffer (2, blockSize, [] (int, int) { return 0.1f; });
    processInBlocks (stage, quiet);
    EXPECT_NEAR (quiet.getSample (0, blockSize - 1), 0.1f * (float) decibelsToGain (makeupDb), 1.0e-6f);

    auto loud = makeBuffer (2, blockSize, [] (int, int) { return 0.8f; });
    processInBlocks (stage, loud);
    EXPECT_NEAR (peakOf (loud), ceilingGain, 1.0e-6f);
}

namespace
{

// A plain, per-channel transcription of the stage's processing, to check the
// stage's shortcuts (one logarithm for the loudest channel, skipped logarithms
// below the knee and the ceiling, exp for powers of ten) change nothing.
class LiteralStage
{
public:
    explicit LiteralStage (const DynamicsStage& settings) : s (settings) {}

    void prepare (double rate, int channels)
    {
        envelopes.assign ((size_t) channels, 0.0f);
        decay = std::exp (std::log (0.01) / (rate * 0.05));
        auto c = [&] (double t) { return t > 0 ? std::exp (std::log (0.01) / (t * rate)) : 0.0; };
        trim = s.inputGainDb > -100 ? std::pow (10.0, s.inputGainDb / 20.0) : 0.0;
        attack = 1 - c (s.attack);
        release = 1 - c (s.release);
        limiterRelease = 1 - c (s.limiterRelease);
    }

    void process (juce::AudioBuffer<float>& buffer)
    {
        for (int i = 0; i < buffer.getNumSamples(); ++i)
        {
            double r = 0;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                auto x = (float) std::abs ((double) buffer.getSample (ch, i) * trim);
                auto& env = envelopes[(size_t) ch];
                env = x > env ? x : (float) (env * decay);
                const double L = env > 0 ? std::max (-100.0, 20 * std::log10 ((double) env)) : -100.0;
                const double T = s.thresholdDb, W = s.kneeDb, m = s.slope;
                double red;
                if (L <= T - W / 2)
                    red = 0;
                else if (W > 0 && L <= T + W / 2)
                    red = (L - T + W / 2) * (L - T + W / 2) * (m - 1) / (2 * W);
                else
                    red = (L - T) * m + T - L;
                r = std::min (r, red);
            }

            reduction += (reduction >= r ? attack : release) * (r - reduction);
            const double gDb = s.makeupDb + reduction;
            const double g = gDb > -100 ? std::pow (10.0, gDb / 20) : 0.0;

            double target = 0;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            {
                const float y = buffer.getSample (ch, i) * (float) (g * trim);
                buffer.setSample (ch, i, y);
                const double level = y != 0 ? std::max (-100.0, 20 * std::log10 (std::abs ((double) y))) : -100.0;
                target = std::min (target, level > s.ceilingDb ? s.ceilingDb - level : 0.0);
            }

            limiter += (limiter >= target ? 1.0 : limiterRelease) * (target - limiter);
            const double g2 = limiter > -100 ? std::pow (10.0, limiter / 20) : 0.0;

            for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
                buffer.setSample (ch, i, buffer.getSample (ch, i) * (float) g2);
        }
    }

private:
    const DynamicsStage& s;
    std::vector<float> envelopes;
    double decay = 1, trim = 1, attack = 1, release = 1, limiterRelease = 1;
    double reduction = 0, limiter = 0;
};

} // namespace

TEST (DynamicsStageModel, MatchesThePlainPerSampleComputation)
{
    struct Settings
    {
        const char* name;
        float thresholdDb, kneeDb, slope, ceilingDb, attack, release, inputGainDb;
    };

    const Settings settingsTable[] = {
        { "master bus", -23.0f, 0.0f, 0.5f, -1.0f, 0.2f, 0.1f, -6.0f },
        { "wide knee, fast times", -30.0f, 12.0f, 0.3f, -3.0f, 0.005f, 0.02f, 0.0f },
        { "expanding slope", -20.0f, 4.0f, 1.5f, -1.0f, 0.01f, 0.05f, -6.0f },
        { "instant times", -23.0f, 0.0f, 0.5f, -1.0f, 0.0f, 0.0f, -6.0f },
        { "threshold under the level floor", -120.0f, 0.0f, 0.5f, -1.0f, 0.05f, 0.1f, -6.0f },
        { "ceiling under the level floor", -23.0f, 0.0f, 0.5f, -110.0f, 0.2f, 0.1f, -6.0f },
        { "input muted", -23.0f, 0.0f, 0.5f, -1.0f, 0.2f, 0.1f, -120.0f },
    };

    juce::Random random (3);
    const int length = 24000;
    const auto signal = makeBuffer (2, length, [&] (int ch, int i) {
        // Passages of different loudness with gaps of true silence.
        const int passage = i / 3000;
        if (passage % 4 == 3)
            return 0.0f;
        const double level = 0.02 * std::pow (4.0, passage % 4);
        return (float) (level * (sine (i, 1.0, ch == 0 ? 330.0 : 1250.0) + 0.3 * (random.nextFloat() - 0.5f)));
    });

    for (const auto& settings : settingsTable)
    {
        SCOPED_TRACE (settings.name);
        DynamicsStage stage;
        stage.thresholdDb = settings.thresholdDb;
        stage.kneeDb = settings.kneeDb;
        stage.slope = settings.slope;
        stage.ceilingDb = settings.ceilingDb;
        stage.attack = settings.attack;
        stage.release = settings.release;
        stage.inputGainDb = settings.inputGainDb;
        stage.prepare (stereoSpec());

        LiteralStage literal (stage);
        literal.prepare (sampleRate, 2);

        auto actual = signal;
        auto expected = signal;
        processInBlocks (stage, actual, 100);
        literal.process (expected);

        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < length; ++i)
            {
                const float e = expected.getSample (ch, i);
                ASSERT_NEAR (actual.getSample (ch, i), e, 1.0e-6f + 1.0e-5f * std::abs (e)) << ch << ":" << i;
            }
    }
}

// Silence after loud and quiet passages: the stage comes to rest within a few
// seconds, and with the early return for silence at rest it gives the very
// same bits as without it, through the tails, signed zeros, and sounds that
// start in the middle of a block after a rest.
TEST (DynamicsStageRest, SilenceAtRestIsPassedOverWithTheSameOutput)
{
    const int second = (int) sampleRate;
    struct Passage { int start, length; double amplitude; bool loud; };
    const std::vector<Passage> passages {
        { 0, second / 2, 1.5, true },                   // compressed and limited
        { 7 * second + 100, second / 5, 0.01, false },  // under the threshold
        { 11 * second + 37, second / 3, 0.9, true },    // starts inside a block
    };
    const int length = 14 * second;

    auto input = makeBuffer (2, length, [&] (int ch, int i)
    {
        for (const auto& p : passages)
            if (i >= p.start && i < p.start + p.length)
                return p.loud ? square (i, p.amplitude) : sine (i, p.amplitude, 440.0 + 110.0 * ch);
        return (i % 97 == 0) ? -0.0f : 0.0f;
    });

    auto renderAll = [&] (bool shortcut, std::vector<bool>& restAtBlockEnds)
    {
        DynamicsStage stage;
        stage.prepare (stereoSpec());
        stage.setRestShortcutEnabled (shortcut);
        auto buffer = input;
        juce::dsp::AudioBlock<float> whole (buffer);
        for (int start = 0; start < length; start += blockSize)
        {
            auto part = whole.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, length - start));
            stage.process (juce::dsp::ProcessContextReplacing<float> (part));
            restAtBlockEnds.push_back (stage.isAtRest());
        }
        return buffer;
    };

    std::vector<bool> restWith, restWithout;
    const auto with = renderAll (true, restWith);
    const auto without = renderAll (false, restWithout);

    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (std::memcmp (with.getReadPointer (ch), without.getReadPointer (ch), sizeof (float) * (size_t) length), 0)
            << "channel " << ch;
    EXPECT_EQ (restWith, restWithout);

    // At rest within 5 s of the loud burst's end, and again before the last one.
    const auto blockAt = [] (int sample) { return (size_t) (sample / blockSize); };
    EXPECT_TRUE (restWith[blockAt (second / 2 + 5 * second)]);
    EXPECT_TRUE (restWith[blockAt (11 * second - 1) - 1]);
    EXPECT_FALSE (restWith[blockAt (11 * second + 37)]);
    EXPECT_GT (peakOf (with, 11 * second + 37, blockSize), 0.5f);
}
