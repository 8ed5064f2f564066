// The effect section on the audio thread allocates nothing once prepared,
// with every effect on and every setting moving.

#include "AllocationCounter.h"
#include "EffectTestSignals.h"

#include <gtest/gtest.h>

#include <limits>
#include <thread>

namespace Zelo::Sampler::Test
{
namespace
{

// Drives an EffectSection through many blocks while an allocation counter is alive and expects the
// count to stay at zero. The section, the noise and the work block are built before the counter,
// so that their own allocations stay out of the measurement. The first test varies settings and
// block lengths, feeds in non-finite values and swaps the impulse response midway; the second
// alternates short bursts of noise with long silence. Both also check that the intended state was
// reached, since a zero count alone would not show it.
TEST (EffectSectionRealTime, ProcessingAllocatesNothing)
{
    const double rate = 48000.0;
    EffectSection section;

    juce::AudioBuffer<float> impulse (1, 4800);
    for (int i = 0; i < impulse.getNumSamples(); ++i)
        impulse.setSample (0, i, std::exp (-0.001f * static_cast<float> (i)) * (i % 7 == 0 ? 0.5f : -0.2f));
    section.setImpulseResponse (std::move (impulse), rate);
    ASSERT_TRUE (section.prepare (rate));

    juce::AudioBuffer<float> block (2, 512);
    const auto noise = makeNoise (2, 512, 0.5f);
    juce::Random random (7);

    auto settingsFor = [&random] (int n)
    {
        EffectSettings s;
        s.distoEnable = true;
        s.convolutionEnable = true;
        // Off for one block in forty (n = 5, 45, ...), so that switching off and back on is
        // measured too.
        s.reverbEnable = n % 40 != 5;
        s.delayEnable = n % 50 != 7;
        s.eqLowGain = random.nextFloat();
        s.eqMidGain = random.nextFloat();
        s.eqHighGain = random.nextFloat();
        s.reverbRoomSize = random.nextFloat();
        s.reverbDamping = random.nextFloat();
        s.reverbWidth = random.nextFloat();
        s.delayLPF = 20.0f + 22030.0f * random.nextFloat();
        s.delayHPF = 20.0f + 2000.0f * random.nextFloat();
        s.delayWidth = random.nextFloat();
        s.distoTone = 20.0f + 22030.0f * random.nextFloat();
        s.outputGain = -48.0f + 54.0f * random.nextFloat();
        return s;
    };
    auto destinationsFor = [&random] (int n)
    {
        EffectDestinations d;
        d.reverbSend = random.nextFloat();
        d.delayTime = 0.05f + 4.95f * random.nextFloat();
        d.delayFeedback = random.nextFloat();
        d.delaySend = random.nextFloat();
        d.distoInputGain = 60.0f * random.nextFloat();
        d.distoOutputGain = -48.0f + 68.0f * random.nextFloat();
        if (n % 30 == 3)
            d.delaySend = std::numeric_limits<float>::quiet_NaN();
        return d;
    };

    auto renderBlocks = [&] (int count, int firstBlock)
    {
        for (int n = firstBlock; n < firstBlock + count; ++n)
        {
            block.makeCopyOf (noise, true);
            if (n % 25 == 11)
                block.setSample (0, 17, std::numeric_limits<float>::infinity());
            // 97 shares no factor with 512, so 512 consecutive n give each length from 1 to 512
            // once: n = 0 gives 1, n = 1 gives 98, n = 6 gives 72.
            const auto length = 1 + (n * 97) % 512;
            auto settings = settingsFor (n);
            auto destinations = destinationsFor (n);
            section.process (block, 0, length, [&] (EffectSettings& s, EffectDestinations& d)
            {
                s = settings;
                d = destinations;
            });
        }
    };

    Zelo::Test::AllocationCounter counter;
    renderBlocks (400, 0);
    EXPECT_EQ (counter.count(), 0u);

    // A new response handed over while playing: the setter allocates on its
    // own thread, taking it over on the audio thread does not.
    juce::AudioBuffer<float> replacement (1, 2400);
    // The buffer's constructor leaves its samples uninitialised.
    replacement.clear();
    replacement.setSample (0, 100, 1.0f);
    {
        const Zelo::Test::AllocationCounter::Pause pause;
        section.setImpulseResponse (std::move (replacement), rate);
    }
    counter.reset();
    // Polls for the new length, 2400 against the old 4800, sleeping between blocks to leave other
    // threads time. After 2000 attempts it gives up and the size check below fails.
    for (int attempt = 0; attempt < 2000 && section.getCurrentImpulseResponseSize() != 2400; ++attempt)
    {
        renderBlocks (1, 1000 + attempt);
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    renderBlocks (100, 5000);
    EXPECT_EQ (section.getCurrentImpulseResponseSize(), 2400);
    EXPECT_EQ (counter.count(), 0u);
    // The block is refilled every time and the last one, n = 5099, gets no infinity (5099 % 25 is
    // 24), so a non-finite sample here would come from what the section kept of earlier blocks.
    EXPECT_TRUE (allFinite (block));
}

TEST (EffectSectionRealTime, RestingAndWakingAllocateNothing)
{
    // Sends that come to rest in silence, are woken by sound and switched off
    // and on by request: none of it allocates.
    const double rate = 48000.0;
    EffectSection section;
    ASSERT_TRUE (section.prepare (rate));
    EffectSettings settings;
    EffectDestinations destinations;
    destinations.reverbSend = destinations.delaySend = 1.0f;
    destinations.delayTime = 0.05f;
    const auto noise = makeNoise (2, 256, 0.5f);
    juce::AudioBuffer<float> block (2, 256);

    Zelo::Test::AllocationCounter counter;
    bool rested = false, woke = false;
    for (int n = 0; n < 3000; ++n)
    {
        // Noise fills blocks 0 to 3, 1200 to 1203 and 2400 to 2403; each silence between them
        // lasts 1196 blocks, about 6.4 s.
        if (n % 1200 < 4)
            block.makeCopyOf (noise, true);
        else
            block.clear();
        if (n == 2500)
        {
            section.requestDelayClear();
            section.requestReverbReset();
        }
        section.process (block, 0, 256, settings, destinations);
        rested = rested || (section.isReverbResting() && section.isDelayResting());
        // On the block that first sets rested the delay is itself resting, so this can turn true
        // one block later at the earliest.
        woke = woke || (rested && ! section.isDelayResting());
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (rested);
    EXPECT_TRUE (woke);
}

} // namespace
} // namespace Zelo::Sampler::Test
