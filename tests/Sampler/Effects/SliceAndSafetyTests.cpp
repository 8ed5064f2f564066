// Effect slices (settings taken once per 256 samples, carried across calls)
// and safety: refused rates, values that are not finite or out of range, and
// broken input that must not break the effects for good.

#include "EffectTestSignals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <limits>
#include <memory>
#include <vector>

namespace Zelo::Sampler::Test
{
namespace
{

juce::AudioBuffer<float> makeLevel (int channels, int numSamples, float level)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        juce::FloatVectorOperations::fill (buffer.getWritePointer (c), level, numSamples);
    return buffer;
}

TEST (EffectSectionSlices, SettingsApplyAtTheNextSliceStart)
{
    // Calls of 100 samples: a gain change handed over in the middle of a slice
    // is heard from the next multiple of 256 on, not before.
    EffectSection section;
    ASSERT_TRUE (section.prepare (48000.0));
    auto loud = insertOnly();
    auto quiet = insertOnly();
    quiet.outputGain = -6.0206f;

    auto output = makeLevel (2, 1000, 1.0f);
    render (section, output, loud, {}, 100, 0, 300);     // slices start at 0 and 256
    render (section, output, quiet, {}, 100, 300, 700);  // next slice start: 512

    EXPECT_NEAR (output.getSample (0, 255), 1.0f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 300), 1.0f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 511), 1.0f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 512), 0.5f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (1, 999), 0.5f, 1.0e-5f);
}

TEST (EffectSectionSlices, AsksForSettingsOncePerSliceAcrossCalls)
{
    EffectSection section;
    ASSERT_TRUE (section.prepare (44100.0));
    auto output = makeLevel (2, 1000, 1.0f);

    int slices = 0;
    int position = 0;
    for (int block : { 64, 300, 10, 500, 126 })
    {
        section.process (output, position, block, [&] (EffectSettings& settings, EffectDestinations&)
        {
            settings = insertOnly();
            settings.outputGain = -6.0206f * static_cast<float> (slices++);
        });
        position += block;
    }

    // Slices start at 0, 256, 512 and 768, each with its own gain.
    EXPECT_EQ (slices, 4);
    EXPECT_NEAR (output.getSample (0, 0), 1.0f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 255), 1.0f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 256), 0.5f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 512), 0.25f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 768), 0.125f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 999), 0.125f, 1.0e-5f);
    EXPECT_EQ (section.samplesLeftInSlice(), 1024 - 1000);
}

TEST (EffectSectionSlices, LowLevelStepsMatchTheSampleLoop)
{
    // The sampler's own loop: start a slice when none is left, process at most
    // the rest of it.
    EffectSection section;
    ASSERT_TRUE (section.prepare (44100.0));
    EXPECT_EQ (section.samplesLeftInSlice(), 0);
    auto output = makeLevel (2, 600, 1.0f);
    EXPECT_EQ (section.processChunk (output, 0, 100), 0) << "no slice running";

    auto settings = insertOnly();
    settings.outputGain = -6.0206f;
    section.startSlice (settings, {});
    EXPECT_EQ (section.samplesLeftInSlice(), 256);
    EXPECT_EQ (section.processChunk (output, 0, 600), 256);
    EXPECT_EQ (section.samplesLeftInSlice(), 0);
    EXPECT_NEAR (output.getSample (0, 255), 0.5f, 1.0e-5f);
    EXPECT_NEAR (output.getSample (0, 256), 1.0f, 1.0e-5f) << "untouched beyond the slice";
    EXPECT_EQ (section.processChunk (output, 590, 100), 0);
}

//==============================================================================
TEST (EffectSectionSafety, RefusesRatesThatAreNotUsable)
{
    for (auto rate : { 0.0, -44100.0, std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
    {
        EffectSection section;
        EXPECT_FALSE (section.prepare (rate)) << rate;
        EXPECT_FALSE (section.isPrepared());

        // Unprepared, the sound passes untouched and nothing is written anywhere.
        const auto input = makeNoise (2, 2048, 0.5f);
        auto output = input;
        EffectDestinations destinations;
        destinations.delaySend = 1.0f;
        destinations.reverbSend = 1.0f;
        render (section, output, EffectSettings(), destinations);
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_EQ (output.getSample (0, i), input.getSample (0, i));

        // A real rate afterwards works as usual.
        ASSERT_TRUE (section.prepare (44100.0));
        EXPECT_EQ (section.getDelay().lines[0].buffer.size(), 262144u);
        auto echo = makeImpulse (2, 30000, 256);
        auto settings = EffectSettings();
        settings.reverbEnable = false;
        settings.delayWidth = 0.0f;
        destinations.delayTime = 0.5f;
        destinations.delayFeedback = 0.0f;
        render (section, echo, settings, destinations);
        EXPECT_GT (windowSum (echo, 0, 256 + 22050, 24), 0.8);

        // And a refused rate later keeps the prepared one.
        EXPECT_FALSE (section.prepare (0.0));
        EXPECT_EQ (section.getSampleRate(), 44100.0);
    }
}

TEST (EffectSectionSafety, DelayWithoutARateHasNoLinesToWrite)
{
    // A delay that was never given a usable rate has no lines: processing
    // leaves the block as it is instead of writing into empty storage.
    for (auto rate : { 0.0, -1.0, std::numeric_limits<double>::quiet_NaN() })
    {
        StereoDelay delay;
        EXPECT_FALSE (delay.prepare (rate));
        EXPECT_FALSE (delay.isPrepared());
        auto block = makeNoise (2, 512, 0.5f);
        const auto copy = block;
        delay.process (juce::dsp::AudioBlock<float> (block));
        for (int i = 0; i < 512; ++i)
            ASSERT_EQ (block.getSample (1, i), copy.getSample (1, i));
    }
}

TEST (EffectSectionSafety, DelayLinesArePowersOfTwoForTheRate)
{
    const std::pair<double, size_t> cases[] = { { 44100.0, 262144u }, { 48000.0, 262144u }, { 96000.0, 524288u }, { 8000.0, 65536u } };
    for (const auto& [rate, length] : cases)
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (rate));
        for (const auto& line : section.getDelay().lines)
        {
            EXPECT_EQ (line.buffer.size(), length) << rate;
            EXPECT_EQ (static_cast<size_t> (line.mask), length - 1) << rate;
        }
    }
}

TEST (EffectSectionSafety, DelayLinesStartSilentEvenWhereFreedLinesWere)
{
    // Lines freed with a song and sized again for the next: every sample of
    // the new ones is silence, whatever the old ones held.
    for (int round = 0; round < 3; ++round)
    {
        std::vector<std::unique_ptr<StereoDelay>> delays;
        for (int i = 0; i < 4; ++i)
        {
            delays.push_back (std::make_unique<StereoDelay>());
            ASSERT_TRUE (delays.back()->prepare (48000.0));
            for (const auto& line : delays.back()->lines)
                ASSERT_TRUE (std::all_of (line.buffer.data(), line.buffer.data() + line.buffer.size(), [] (float x) { return x == 0.0f; }));
            for (auto& line : delays.back()->lines)
                std::fill (line.buffer.begin(), line.buffer.end(), 0.75f);
        }
    }

    // A new rate keeps what the shorter line holds; the rest is silence.
    StereoDelay delay;
    ASSERT_TRUE (delay.prepare (48000.0));
    auto& line = delay.lines[0].buffer;
    std::fill (line.begin(), line.end(), 0.5f);
    const auto shorter = line.size();
    ASSERT_TRUE (delay.prepare (96000.0));
    ASSERT_EQ (line.size(), 2 * shorter);
    EXPECT_TRUE (std::all_of (line.data(), line.data() + shorter, [] (float x) { return x == 0.5f; }));
    EXPECT_TRUE (std::all_of (line.data() + shorter, line.data() + line.size(), [] (float x) { return x == 0.0f; }));
    ASSERT_TRUE (delay.prepare (48000.0));
    EXPECT_EQ (line.size(), shorter);
    EXPECT_TRUE (std::all_of (line.data(), line.data() + line.size(), [] (float x) { return x == 0.5f; }));
}

TEST (EffectSectionSafety, ExtremeValuesKeepEverythingFinite)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();
    const float extremes[] = { nan, inf, -inf, -5.0f, 1.0e30f, -1.0e30f };

    // Everything on, loud noise, each extreme in every destination and every
    // setting at once.
    for (auto extreme : extremes)
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (44100.0));
        auto settings = EffectSettings();
        settings.distoEnable = true;
        settings.convolutionEnable = true;
        auto broken = settings;
        for (auto* value : { &broken.reverbRoomSize, &broken.reverbDamping, &broken.reverbWidth, &broken.eqLowGain,
                             &broken.eqMidGain, &broken.eqHighGain, &broken.delayLPF, &broken.delayHPF,
                             &broken.delayWidth, &broken.distoTone, &broken.outputGain })
            *value = extreme;
        EffectDestinations destinations;
        destinations.reverbSend = extreme;
        destinations.delayTime = extreme;
        destinations.delayFeedback = extreme;
        destinations.delaySend = extreme;
        destinations.distoInputGain = extreme;
        destinations.distoOutputGain = extreme;

        auto output = makeNoise (2, 88200, 1.0f);
        render (section, output, broken, destinations);
        ASSERT_TRUE (allFinite (output)) << extreme;
        // Largest settings: +12 dB bands, distortion at +20 dB out, +6 dB, full
        // sends and feedback: loud, but bounded.
        EXPECT_LT (output.getMagnitude (0, output.getNumSamples()), 1000.0f) << extreme;

        const auto& applied = section.getAppliedDestinations();
        for (auto value : { applied.reverbSend, applied.delaySend, applied.delayFeedback })
            EXPECT_TRUE (value >= 0.0f && value <= 1.0f) << extreme;
        EXPECT_TRUE (applied.delayTime >= 0.05f && applied.delayTime <= 5.0f) << extreme;
        EXPECT_TRUE (applied.distoInputGain >= 0.0f && applied.distoInputGain <= 60.0f) << extreme;
        EXPECT_TRUE (applied.distoOutputGain >= -48.0f && applied.distoOutputGain <= 20.0f) << extreme;
    }

    // A value that is not finite keeps the last good one.
    EffectSection section;
    ASSERT_TRUE (section.prepare (44100.0));
    auto output = makeSilence (2, 512);
    EffectDestinations good;
    good.delaySend = 0.5f;
    good.delayTime = 1.5f;
    render (section, output, EffectSettings(), good, 256, 0, 256);
    auto bad = good;
    bad.delaySend = nan;
    bad.delayTime = inf;
    render (section, output, EffectSettings(), bad, 256, 256, 256);
    EXPECT_EQ (section.getAppliedDestinations().delaySend, 0.5f);
    EXPECT_EQ (section.getAppliedDestinations().delayTime, 1.5f);
}

TEST (EffectSectionSafety, FullFeedbackAtDefaultFiltersStaysBounded)
{
    // DelayLPF's default 22050 Hz is half of 44.1 kHz; with feedback 1 an
    // unstable loop filter would grow without bound.
    EffectSection section;
    ASSERT_TRUE (section.prepare (44100.0));
    auto settings = EffectSettings();
    settings.reverbEnable = false;
    EffectDestinations destinations;
    destinations.delaySend = 1.0f;
    destinations.delayFeedback = 1.0f;
    destinations.delayTime = 0.05f;

    auto output = makeNoise (2, 44100 * 4, 0.5f);
    for (int c = 0; c < 2; ++c)
        output.clear (c, 22050, output.getNumSamples() - 22050);
    render (section, output, settings, destinations);

    ASSERT_TRUE (allFinite (output));
    const auto end = output.getNumSamples();
    EXPECT_LT (output.getMagnitude (0, end - 44100, 44100), 10.0f);
    EXPECT_GT (rms (output, 0, end - 44100, 44100), 0.01) << "the echoes go on";
}

TEST (EffectSectionSafety, RecoversFromBrokenInput)
{
    const auto nan = std::numeric_limits<float>::quiet_NaN();
    const auto inf = std::numeric_limits<float>::infinity();

    for (auto poison : { nan, inf, 1.0e38f })
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (48000.0));
        auto settings = EffectSettings();
        settings.distoEnable = true;
        settings.convolutionEnable = true;
        settings.delayWidth = 0.0f;
        EffectDestinations destinations;
        destinations.reverbSend = 0.5f;
        destinations.delaySend = 1.0f;
        destinations.delayTime = 0.1f;
        destinations.delayFeedback = 0.9f;

        auto broken = makeNoise (2, 2048, 0.5f);
        for (int i = 100; i < 200; ++i)
            broken.setSample (0, i, poison);
        render (section, broken, settings, destinations);
        ASSERT_TRUE (allFinite (broken)) << poison;

        // Afterwards the effects work: finite, and an impulse comes back as an
        // echo 0.1 s later.
        auto later = makeSilence (2, 48000);
        later.setSample (0, 20000, 1.0f);
        later.setSample (1, 20000, 1.0f);
        render (section, later, settings, destinations);
        ASSERT_TRUE (allFinite (later)) << poison;
        EXPECT_GT (std::abs (windowSum (later, 0, 20000 + 4800, 24)), 0.01) << poison;
        EXPECT_LT (later.getMagnitude (0, 48000), 10.0f) << poison;
    }
}

TEST (EffectSectionSafety, MonoBufferAndExtraChannels)
{
    // One channel: both sends take it and their returns come back as a mix.
    EffectSection mono;
    ASSERT_TRUE (mono.prepare (44100.0, 512, 1));
    auto settings = EffectSettings();
    settings.reverbEnable = false;
    settings.delayWidth = 0.0f;
    EffectDestinations destinations;
    destinations.delaySend = 1.0f;
    destinations.delayTime = 0.1f;
    destinations.delayFeedback = 0.0f;
    auto single = makeImpulse (1, 8192, 256);
    render (mono, single, settings, destinations);

    EffectSection stereo;
    ASSERT_TRUE (stereo.prepare (44100.0));
    auto pair = makeImpulse (2, 8192, 256);
    render (stereo, pair, settings, destinations);
    EXPECT_GT (windowSum (pair, 0, 256 + 4410, 24), 0.8);
    for (int i = 0; i < 8192; ++i)
        ASSERT_NEAR (single.getSample (0, i), pair.getSample (0, i), 1.0e-6f) << "frame " << i;

    // Channels past the second are left alone.
    EffectSection wide;
    ASSERT_TRUE (wide.prepare (44100.0));
    auto four = makeImpulse (4, 8192, 256);
    auto gain = settings;
    gain.outputGain = -6.0206f;
    render (wide, four, gain, destinations);
    EXPECT_NEAR (four.getSample (1, 256), 0.5f, 1.0e-4f);
    EXPECT_EQ (four.getSample (2, 256), 1.0f);
    EXPECT_EQ (four.getMagnitude (3, 257, 8192 - 257), 0.0f);
}

} // namespace
} // namespace Zelo::Sampler::Test
