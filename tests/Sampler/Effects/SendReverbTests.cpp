// The send reverb is the framework's reverb computed faster: its output must
// be the framework's to the bit, through parameter ramps, freezing, resets,
// odd block lengths and rates.

#include "Sampler/Effects/SendReverb.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace Zelo::Sampler::Test
{
namespace
{

struct Step
{
    int numSamples;
    juce::Reverb::Parameters parameters;   // applied before the block
    bool reset = false;
};

juce::Reverb::Parameters parametersOf (float room, float damping, float width, float wet, float dry, float freeze = 0.0f)
{
    juce::Reverb::Parameters p;
    p.roomSize = room;
    p.damping = damping;
    p.width = width;
    p.wetLevel = wet;
    p.dryLevel = dry;
    p.freezeMode = freeze;
    return p;
}

// Runs both reverbs on the same noise burst (then silence, so the tails are
// compared too) and returns the number of samples that differ in any bit.
int differingSamples (double rate, const std::vector<Step>& steps, bool wideLanes = true)
{
    juce::Reverb framework;
    SendReverb ours;
    ours.setWideLanes (wideLanes);
    // The order the effect section uses: parameters, then the rate.
    framework.setParameters (steps.front().parameters);
    ours.setParameters (steps.front().parameters);
    framework.setSampleRate (rate);
    ours.prepare (rate);

    std::mt19937 random (7);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    int differing = 0;
    int position = 0;
    for (const auto& step : steps)
    {
        framework.setParameters (step.parameters);
        ours.setParameters (step.parameters);
        if (step.reset)
        {
            framework.reset();
            ours.reset();
        }

        std::vector<float> left (static_cast<size_t> (step.numSamples)), right (left.size());
        for (size_t i = 0; i < left.size(); ++i, ++position)
        {
            const auto audible = position < 20000;
            left[i] = audible ? noise (random) : 0.0f;
            right[i] = audible ? noise (random) * 0.5f : 0.0f;
        }
        auto expectedLeft = left, expectedRight = right;
        framework.processStereo (expectedLeft.data(), expectedRight.data(), step.numSamples);
        ours.processStereo (left.data(), right.data(), step.numSamples);

        for (size_t i = 0; i < left.size(); ++i)
            if (std::memcmp (&left[i], &expectedLeft[i], sizeof (float)) != 0
                || std::memcmp (&right[i], &expectedRight[i], sizeof (float)) != 0)
                ++differing;
    }
    return differing;
}

TEST (SendReverb, SameToTheBitAsTheFrameworkReverb)
{
    const auto wetOnly = parametersOf (0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    const auto bigDark = parametersOf (1.0f, 1.0f, 0.3f, 1.0f, 0.0f);
    const auto smallMixed = parametersOf (0.0f, 0.0f, 0.0f, 0.4f, 0.6f);
    const auto frozen = parametersOf (0.8f, 0.2f, 0.7f, 1.0f, 0.25f, 1.0f);

    struct Case
    {
        const char* name;
        double rate;
        std::vector<Step> steps;
    };
    const std::vector<Case> cases {
        { "one setting, slices of 256", 48000.0, std::vector<Step> (200, Step { 256, wetOnly }) },
        { "44.1 kHz, blocks of 7", 44100.0, std::vector<Step> (6000, Step { 7, wetOnly }) },
        { "one long block", 96000.0, { Step { 70000, bigDark } } },
        { "ramps between settings", 48000.0,
          { Step { 300, wetOnly }, Step { 1000, bigDark }, Step { 64, smallMixed }, Step { 5000, wetOnly },
            Step { 1, bigDark }, Step { 777, smallMixed }, Step { 30000, wetOnly } } },
        { "freezing and thawing", 44100.0,
          { Step { 25000, wetOnly }, Step { 5000, frozen }, Step { 513, frozen }, Step { 10000, wetOnly } } },
        { "reset in the middle", 22050.0,
          { Step { 10000, bigDark }, Step { 300, bigDark, true }, Step { 20000, smallMixed } } },
        { "low rate, lines shorter than a block", 8000.0, std::vector<Step> (100, Step { 300, bigDark }) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (differingSamples (c.rate, c.steps), 0) << c.name;
}

// The eight-lane combs (where the processor has AVX) and the four-lane ones
// each against the framework, in the effect section's slices of 256 with the
// settings changing every few slices, so that ramps run through the middle of
// slices and a line's end falls anywhere in a group of eight; then the tail.
TEST (SendReverb, EveryLaneWidthSameToTheBitThroughRampsAndTails)
{
    std::vector<Step> slices;
    std::mt19937 random (11);
    std::uniform_real_distribution<float> unit (0.0f, 1.0f);
    auto parameters = parametersOf (0.5f, 0.5f, 1.0f, 1.0f, 0.0f);
    for (int n = 0; n < 300; ++n)
    {
        if (n % 5 == 0 && n < 100)
            parameters = parametersOf (unit (random), unit (random), unit (random), 1.0f, 0.0f);
        slices.push_back (Step { n % 17 == 3 ? 100 : 256, parameters });
    }

    for (const auto wide : { true, false })
    {
        SCOPED_TRACE (wide ? (SendReverb::wideLanesAvailable() ? "eight lanes" : "four lanes (no AVX)") : "four lanes");
        EXPECT_EQ (differingSamples (48000.0, slices, wide), 0);
        EXPECT_EQ (differingSamples (44100.0, std::vector<Step> (3000, Step { 13, parametersOf (0.9f, 0.1f, 0.5f, 0.7f, 0.3f) }), wide), 0);
        // Combs shorter than eight samples.
        EXPECT_EQ (differingSamples (250.0, std::vector<Step> (500, Step { 64, parametersOf (0.7f, 0.4f, 1.0f, 1.0f, 0.0f) }), wide), 0);
    }
}

} // namespace
} // namespace Zelo::Sampler::Test
