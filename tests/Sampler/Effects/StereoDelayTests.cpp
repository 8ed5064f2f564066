// The stereo delay works through a block step by step; its output and its
// lines must be to the bit what the sample-by-sample loop below gives, through
// delay time glides, changes of every setting between blocks of any length,
// mono blocks, delays shorter than a block, lines wrapping and tails.

#include "Sampler/Effects/StereoDelay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace Zelo::Sampler::Test
{
namespace
{

// The delay sample by sample, on a StereoDelay's own fields: the glide, the
// interpolated read, the low-pass and high-pass steps of the framework's
// filter and the write of each sample before the next one is read.
void processSampleBySample (StereoDelay& delay, float* left, float* right, int numSamples)
{
    // A second-order section in transposed direct form II. The two state values carry over between
    // samples; c holds three feed-forward terms, then two feedback terms.
    auto step = [] (const juce::dsp::IIR::Filter<float>& filter, float sample, float* state)
    {
        const auto* c = filter.coefficients->getRawCoefficients();
        const auto output = (c[0] * sample) + state[0];
        // Needs the old state[1], so it has to run before the next statement overwrites it.
        state[0] = (c[1] * sample) - (c[3] * output) + state[1];
        state[1] = (c[2] * sample) - (c[4] * output);
        return output;
    };

    // Takes one sample through one channel's line: read, filter, write back with feedback,
    // advance. The filters sit inside the feedback loop, so each repeat passes through them again.
    // The result is the filtered read, without the new input.
    auto line = [&] (int channel, double seconds, float input)
    {
        auto& l = delay.lines[channel];
        auto* buffer = l.buffer.data();
        // At least one sample, because the slot at writeIndex is not yet written when the read
        // happens; at most mask - 1, because the interpolation reads one sample further back. The
        // lower limit also catches a left time that the width offset pushes below zero.
        const auto delaySamples = juce::jlimit (1.0, static_cast<double> (juce::jmax (1, l.mask - 1)), seconds * delay.sampleRate);
        const auto whole = static_cast<std::int32_t> (delaySamples);
        const auto fraction = static_cast<float> (delaySamples - whole);
        // Linear interpolation: a delay of 45.25 samples takes 0.75 of the sample 45 back and 0.25
        // of the one 46 back. The mask wraps negative positions too: with a mask of 7, 3 - 5 = -2
        // lands on slot 6.
        const auto x = buffer[(l.writeIndex - whole) & l.mask] * (1.0f - fraction)
                     + buffer[(l.writeIndex - whole - 1) & l.mask] * fraction;
        const auto y = step (delay.highPass[channel], step (delay.lowPass[channel], x, delay.lowPassState[channel]),
                             delay.highPassState[channel]);
        buffer[l.writeIndex & l.mask] = y * delay.feedback + input;
        l.writeIndex = (l.writeIndex + 1) & l.mask;
        return y;
    };

    for (int i = 0; i < numSamples; ++i)
    {
        // Closes a ten-thousandth of the remaining gap per sample, so about 37 % of a jump is left
        // after 10000 samples. The factor is a float widened to double; the double 0.0001 is a
        // slightly different number and would change the low bits.
        delay.currentTime += (delay.time - delay.currentTime) * static_cast<double> (0.0001f);
        // At a width of 1 the left channel reads 5 ms earlier than the glided time and the right 5
        // ms later.
        const auto offset = static_cast<double> (delay.width) * 0.01 * 0.5;
        const auto inLeft = left[i];
        left[i] = line (0, delay.currentTime - offset, inLeft) * delay.wet + inLeft * delay.dry;
        // In mono the second line is neither read, written nor advanced, and differences compares
        // it all the same.
        if (right != nullptr)
        {
            const auto inRight = right[i];
            right[i] = line (1, delay.currentTime + offset, inRight) * delay.wet + inRight * delay.dry;
        }
    }
}

struct Step
{
    int numSamples;
    double time;
    float feedback = 0.5f;
    float width = 0.5f;
    float lowPass = 8000.0f;
    float highPass = 100.0f;
    float level = 0.5f;   // 0: silence, the tail
    bool skip = false;    // passed over with skip, as a resting send is
    float dry = 0.0f;
};

// Stricter than ==: 0.0f and -0.0f count as different, two NaNs with the same bits as equal.
bool sameBits (const float* a, const float* b, size_t count)
{
    return std::memcmp (a, b, count * sizeof (float)) == 0;
}

// The differing output samples, plus one for each line that differs at the end.
int differences (double rate, int channels, const std::vector<Step>& steps)
{
    StereoDelay ours, reference;
    for (auto* delay : { &ours, &reference })
    {
        delay->time = steps.front().time;
        EXPECT_TRUE (delay->prepare (rate));
    }

    std::mt19937 random (5);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    int differing = 0;
    for (const auto& step : steps)
    {
        for (auto* delay : { &ours, &reference })
        {
            delay->time = step.time;
            delay->feedback = step.feedback;
            delay->width = step.width;
            delay->dry = step.dry;
            if (delay->lowPassFrequency != step.lowPass)
            {
                delay->lowPassFrequency = step.lowPass;
                delay->updateLowPass();
            }
            if (delay->highPassFrequency != step.highPass)
            {
                delay->highPassFrequency = step.highPass;
                delay->updateHighPass();
            }
            // processSampleBySample has no such step, so both delays get it here, ahead of the
            // block.
            delay->snapFiltersToZero();
        }

        // Both delays run the same skip, so what is compared is how processing goes on from the
        // state it leaves.
        if (step.skip)
        {
            ours.skip (step.numSamples);
            reference.skip (step.numSamples);
            continue;
        }

        juce::AudioBuffer<float> expected (channels, step.numSamples);
        // At level 0 the negative noise values become -0.0f, so the tail's input holds zeros of
        // both signs.
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < step.numSamples; ++i)
                expected.setSample (c, i, step.level * noise (random));
        auto actual = expected;

        processSampleBySample (reference, expected.getWritePointer (0), channels > 1 ? expected.getWritePointer (1) : nullptr,
                               step.numSamples);
        ours.process (juce::dsp::AudioBlock<float> (actual));

        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < step.numSamples; ++i)
                if (! sameBits (expected.getReadPointer (c, i), actual.getReadPointer (c, i), 1))
                    ++differing;
    }

    // Finds differences that have not reached the output yet. This part can add up to five: for
    // each channel the line and the filter states, then the glided time.
    for (int c = 0; c < 2; ++c)
    {
        if (! sameBits (ours.lines[c].buffer.data(), reference.lines[c].buffer.data(), ours.lines[c].buffer.size())
            || ours.lines[c].writeIndex != reference.lines[c].writeIndex)
            ++differing;
        if (! sameBits (ours.lowPassState[c], reference.lowPassState[c], 2) || ! sameBits (ours.highPassState[c], reference.highPassState[c], 2))
            ++differing;
    }
    if (ours.currentTime != reference.currentTime)
        ++differing;
    return differing;
}

TEST (StereoDelay, SameToTheBitAsSampleBySample)
{
    // Settings that move between blocks of every length, the time gliding
    // through them, then the tail.
    std::vector<Step> moving;
    {
        std::mt19937 random (9);
        std::uniform_real_distribution<float> unit (0.0f, 1.0f);
        const int lengths[] = { 256, 7, 1, 300, 1000, 2, 255, 64 };
        for (int n = 0; n < 400; ++n)
        {
            // The first 200 blocks each get a new target between 0.05 and 0.65 s. Eight blocks
            // make 1885 samples, so the glide is still under way when the target moves again;
            // after that it closes in on 0.3 s.
            Step step { lengths[n % 8], n < 200 ? 0.05 + 0.6 * unit (random) : 0.3 };
            step.feedback = unit (random);
            step.width = unit (random);
            step.lowPass = n % 3 == 0 ? 200.0f + 20000.0f * unit (random) : 8000.0f;
            step.highPass = n % 4 == 0 ? 20.0f + 2000.0f * unit (random) : 100.0f;
            step.level = n < 300 ? 0.5f : 0.0f;
            step.dry = n % 50 == 1 ? 0.5f : 0.0f;
            moving.push_back (step);
        }
    }

    struct Case
    {
        const char* name;
        double rate;
        int channels;
        std::vector<Step> steps;
    };
    auto steady = [] (int count, int length, double time, float level = 0.5f)
    {
        return std::vector<Step> (static_cast<size_t> (count), Step { length, time, 0.7f, 1.0f, 22050.0f, 20.0f, level });
    };
    auto joined = [] (std::vector<Step> a, const std::vector<Step>& b)
    {
        a.insert (a.end(), b.begin(), b.end());
        return a;
    };
    // At 1000 Hz, 0.05 s at full width means 45 samples on the left and 55 on the right, so a
    // block of 256 has to read back samples it wrote itself.
    const std::vector<Case> cases {
        { "steady slices of 256, then the tail", 48000.0, 2, joined (steady (200, 256, 0.5), steady (400, 256, 0.5, 0.0f)) },
        { "settings moving between blocks of any length", 48000.0, 2, moving },
        { "mono", 44100.0, 1, moving },
        { "lines wrapping", 48000.0, 2, joined (steady (500, 512, 0.25), steady (200, 512, 0.25, 0.0f)) },
        { "delays shorter than a block", 1000.0, 2, joined (steady (100, 256, 0.05), moving) },
        { "the longest delay", 8000.0, 2, joined (steady (300, 256, 5.0), steady (10, 4000, 1.0)) },
        { "passed over by skip and taken up again", 48000.0, 2,
          joined (joined (steady (20, 256, 0.2), { Step { 300, 0.8, 0.5, 0.5, 8000.0f, 100.0f, 0.0f, true } }), moving) },
    };

    for (const auto& c : cases)
        EXPECT_EQ (differences (c.rate, c.channels, c.steps), 0) << c.name;
}

} // namespace
} // namespace Zelo::Sampler::Test
