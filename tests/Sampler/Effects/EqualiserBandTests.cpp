// An equaliser band is the framework's IIR filter on every channel computed
// with the channels side by side: its output must be the framework's to the
// bit, through coefficient changes, bypassing, resets, mono and stereo blocks
// and signals that die away (the states' flush to zero).

#include "Sampler/Effects/EqualiserBand.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace Zelo::Sampler::Test
{
namespace
{

using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
using FrameworkBand = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;

// Feeds identical noise to the framework's filters and to EqualiserBand and compares the outputs
// byte for byte. A Step describes one block: its length, coefficients and level, and whether the
// bands are bypassed or reset for it. differingSamples plays a list of steps through one pair of
// bands, whose states carry over from step to step, so a difference in state left by one block can
// show in a later one. The second test does the same for several bands, running the framework's
// one at a time and ours through a single processInSeries call.
struct Step
{
    int numSamples;
    std::array<float, 6> coefficients;
    bool bypassed = false;
    bool reset = false;
    float level = 1.0f;   // 0: silence, to let the states die away
};

// Despite the name, the result counts channels per step, not samples: a channel adds at most one
// for each step, however many of its samples differ, so 50 stereo steps give at most 100.
int differingSamples (size_t channels, const std::vector<Step>& steps)
{
    // 4096 is the largest block announced to the bands, and the longest step in the cases below
    // uses all of it; a longer step needs a larger value here.
    const juce::dsp::ProcessSpec spec { 48000.0, 4096, static_cast<juce::uint32> (channels) };
    FrameworkBand framework;
    EqualiserBand ours;
    framework.prepare (spec);
    ours.prepare (spec);

    std::mt19937 random (3);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    int differing = 0;
    for (const auto& step : steps)
    {
        *framework.state = step.coefficients;
        *ours.state = step.coefficients;
        // Resetting comes after the new coefficients and before the block, in the same order for
        // both bands, so that both start the block from the same condition.
        if (step.reset)
        {
            framework.reset();
            ours.reset();
        }

        juce::AudioBuffer<float> expected (static_cast<int> (channels), step.numSamples);
        for (int c = 0; c < expected.getNumChannels(); ++c)
            for (int i = 0; i < step.numSamples; ++i)
                expected.setSample (c, i, step.level * noise (random));
        // Copied before any processing, because both bands overwrite their buffer in place.
        auto actual = expected;

        juce::dsp::AudioBlock<float> expectedBlock (expected), actualBlock (actual);
        juce::dsp::ProcessContextReplacing<float> expectedContext (expectedBlock), actualContext (actualBlock);
        // A bypassed step still goes through process on both sides, so whatever bypassing does to
        // the states must match as well; the step that follows it brings that out.
        expectedContext.isBypassed = actualContext.isBypassed = step.bypassed;
        framework.process (expectedContext);
        ours.process (actualContext);

        // Comparing bytes is stricter than comparing floats: 0.0 and -0.0 count as different.
        // Silent steps contain both, since a level of 0 times negative noise gives -0.0.
        for (int c = 0; c < expected.getNumChannels(); ++c)
            if (std::memcmp (expected.getReadPointer (c), actual.getReadPointer (c), sizeof (float) * static_cast<size_t> (step.numSamples)) != 0)
                ++differing;
    }
    return differing;
}

TEST (EqualiserBand, SameToTheBitAsTheFrameworkFilterOnEveryChannel)
{
    // The last argument is a linear gain with 1.0 as neutral: 2.5 boosts by about 8 dB, 0.3 cuts
    // by about 10.5 dB and 1.7 boosts by about 4.6 dB.
    const auto lowShelf = Coefficients::makeLowShelf (48000.0, 150.0f, 0.5f, 2.5f);
    const auto peak = Coefficients::makePeakFilter (48000.0, 1500.0f, 0.5f, 0.3f);
    const auto highShelf = Coefficients::makeHighShelf (48000.0, 7000.0f, 0.5f, 1.7f);

    struct Case
    {
        const char* name;
        size_t channels;
        std::vector<Step> steps;
    };
    // The trailing values of a Step are bypassed, reset and level, in that order. Repeated steps
    // test the carrying over of states between blocks: 300 blocks of 7 samples are one signal of
    // 2100.
    const std::vector<Case> cases {
        { "stereo, slices of 256", 2, std::vector<Step> (50, Step { 256, lowShelf }) },
        { "mono, blocks of 7", 1, std::vector<Step> (300, Step { 7, peak }) },
        { "three channels", 3, std::vector<Step> (20, Step { 100, highShelf }) },
        { "coefficients changing, one-sample blocks", 2,
          { Step { 1, lowShelf }, Step { 1, peak }, Step { 300, highShelf }, Step { 1, lowShelf }, Step { 2000, peak } } },
        { "bypassed, then on again", 2, { Step { 500, lowShelf }, Step { 500, lowShelf, true }, Step { 500, lowShelf } } },
        { "reset in the middle", 2, { Step { 500, peak }, Step { 500, peak, false, true } } },
        { "dying away to the flush", 2, { Step { 256, lowShelf }, Step { 256, lowShelf, false, false, 1.0e-6f },
                                          Step { 4096, lowShelf, false, false, 0.0f }, Step { 256, lowShelf, false, false, 0.0f } } },
    };

    for (const auto& c : cases)
        EXPECT_EQ (differingSamples (c.channels, c.steps), 0) << c.name;
}

// Bands run together in one pass must give what the framework's filters give
// run over the block one after the other: every number of bands, mono and
// stereo, coefficients changing between blocks, a bypassed band, and the
// states dying away to the flush.
TEST (EqualiserBand, BandsInSeriesSameToTheBitAsOneAfterTheOther)
{
    const std::array<float, 6> shapes[] = {
        Coefficients::makeLowShelf (48000.0, 150.0f, 0.5f, 2.5f), Coefficients::makePeakFilter (48000.0, 1500.0f, 0.5f, 0.3f),
        Coefficients::makeHighShelf (48000.0, 7000.0f, 0.5f, 1.7f), Coefficients::makeLowShelf (48000.0, 150.0f, 0.5f, 0.4f),
        Coefficients::makeHighShelf (48000.0, 7000.0f, 0.5f, 3.9f) };

    // Declared outside the loops, so each combination goes on with fresh noise, yet every run of
    // the test gets the same sequence.
    std::mt19937 random (21);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    // Very short blocks sit between longer ones, so the states are handed on after odd and even
    // lengths alike.
    const int lengths[] = { 256, 1, 7, 256, 100, 2, 256, 513 };

    for (size_t channels : { 1u, 2u })
        for (size_t count = 1; count <= EqualiserBand::maximumInSeries; ++count)
            for (const auto withBypass : { false, true })
            {
                SCOPED_TRACE (testing::Message() << channels << " channels, " << count << " bands" << (withBypass ? ", one bypassed" : ""));
                const juce::dsp::ProcessSpec spec { 48000.0, 4096, static_cast<juce::uint32> (channels) };
                std::vector<FrameworkBand> framework (count);
                std::vector<EqualiserBand> ours (count);
                for (size_t b = 0; b < count; ++b)
                {
                    framework[b].prepare (spec);
                    ours[b].prepare (spec);
                }

                int differing = 0;
                for (int n = 0; n < 80; ++n)
                {
                    // The pointers stay valid because ours has its full size from the start and
                    // never grows.
                    std::vector<EqualiserBand*> bands;
                    bool bypassed[EqualiserBand::maximumInSeries] {};
                    for (size_t b = 0; b < count; ++b)
                    {
                        // Every ten blocks each band moves on to the next shape, wrapping after
                        // the fifth: band 3 at n = 25 takes (3 + 2) % 5, the first low shelf.
                        const auto& shape = shapes[(b + static_cast<size_t> (n / 10)) % std::size (shapes)];
                        *framework[b].state = shape;
                        *ours[b].state = shape;
                        bands.push_back (&ours[b]);
                        // Only the last band is bypassed, for the first ten blocks of every twenty
                        // (0 to 9, 20 to 29, ...). With a single band that leaves the whole series
                        // bypassed.
                        bypassed[b] = withBypass && b == count - 1 && n % 20 < 10;
                    }

                    const auto numSamples = lengths[n % 8];
                    // Fifty blocks at full level, five at a millionth of it, then silence from n =
                    // 55 to 79, which is 4686 samples for the states to decay in.
                    const auto level = n < 50 ? 1.0f : (n < 55 ? 1.0e-6f : 0.0f);
                    juce::AudioBuffer<float> expected (static_cast<int> (channels), numSamples);
                    for (int c = 0; c < expected.getNumChannels(); ++c)
                        for (int i = 0; i < numSamples; ++i)
                            expected.setSample (c, i, level * noise (random));
                    auto actual = expected;

                    juce::dsp::AudioBlock<float> expectedBlock (expected);
                    // Each band works in place on the previous one's output, which makes this the
                    // reference for the series.
                    for (size_t b = 0; b < count; ++b)
                    {
                        juce::dsp::ProcessContextReplacing<float> context (expectedBlock);
                        context.isBypassed = bypassed[b];
                        framework[b].process (context);
                    }
                    // The bands and their bypass flags are matched by index and must be in the
                    // order of the loop above.
                    EqualiserBand::processInSeries (bands.data(), bypassed, count, juce::dsp::AudioBlock<float> (actual));

                    for (int c = 0; c < expected.getNumChannels(); ++c)
                        if (std::memcmp (expected.getReadPointer (c), actual.getReadPointer (c), sizeof (float) * static_cast<size_t> (numSamples)) != 0)
                            ++differing;
                }
                EXPECT_EQ (differing, 0);
            }
}

} // namespace
} // namespace Zelo::Sampler::Test
