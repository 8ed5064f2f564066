// Reverb and delay sends: what they return, their send curve and ramps, echo
// spacing, feedback, width, the time glide and clearing.

#include "EffectTestSignals.h"

#include <gtest/gtest.h>

namespace Zelo::Sampler::Test
{
namespace
{

EffectSettings delayOnly()
{
    EffectSettings settings;
    settings.reverbEnable = false;
    settings.delayEnable = true;
    return settings;
}

EffectDestinations echoes (float time, float feedback, float send = 1.0f)
{
    EffectDestinations destinations;
    destinations.delayTime = time;
    destinations.delayFeedback = feedback;
    destinations.delaySend = send;
    return destinations;
}

// The send gain ramps in over the first slice; an input that starts after it
// meets the settled gain.
constexpr int settled = EffectSection::sliceLength;

TEST (EffectSectionSends, DefaultSendsAddNothing)
{
    // Both sends on but at their default level 0: the output is the insert
    // chain's alone, even though the delay and reverb run.
    EffectSection section;
    ASSERT_TRUE (section.prepare (44100.0));
    const auto input = makeNoise (2, 44100, 0.5f);
    auto output = input;
    render (section, output, EffectSettings(), EffectDestinations());

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 5.0e-5f) << "channel " << c << " frame " << i;
}

TEST (EffectSectionReverb, ReturnsOnlyTheReverberatedSound)
{
    EffectSection section;
    ASSERT_TRUE (section.prepare (44100.0));
    EffectSettings settings;
    settings.delayEnable = false;
    EffectDestinations destinations;
    destinations.reverbSend = 1.0f;

    auto output = makeImpulse (2, 44100, settled);
    render (section, output, settings, destinations);

    // The reverb's shortest path is over a thousand samples long: right after
    // the impulse only the dry sound is heard, once, not doubled by the send.
    EXPECT_FLOAT_EQ (output.getSample (0, settled), 1.0f);
    EXPECT_FLOAT_EQ (output.getSample (1, settled), 1.0f);
    EXPECT_LT (output.getMagnitude (0, settled + 1, 500), 1.0e-6f);
    // Then the tail.
    EXPECT_GT (rms (output, 0, settled + 2000, 20000), 1.0e-3);
    EXPECT_GT (rms (output, 1, settled + 2000, 20000), 1.0e-3);

    // Disabled, the reverb returns nothing at all.
    EffectSection dry;
    ASSERT_TRUE (dry.prepare (44100.0));
    settings.reverbEnable = false;
    auto plain = makeImpulse (2, 44100, settled);
    render (dry, plain, settings, destinations);
    EXPECT_LT (plain.getMagnitude (0, settled + 1, 44100 - settled - 1), 1.0e-7f);
}

TEST (EffectSectionReverb, SwitchingItOffAndOnForgetsTheTail)
{
    EffectSettings settings;
    settings.delayEnable = false;
    EffectDestinations destinations;
    destinations.reverbSend = 1.0f;

    for (auto toggle : { false, true })
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (44100.0));
        auto output = makeImpulse (2, 44100, settled);
        render (section, output, settings, destinations, 256, 0, 4096);
        if (toggle)
        {
            auto off = settings;
            off.reverbEnable = false;
            render (section, output, off, destinations, 256, 4096, 256);
        }
        else
        {
            render (section, output, settings, destinations, 256, 4096, 256);
        }
        render (section, output, settings, destinations, 256, 4352, 44100 - 4352);

        const auto tail = rms (output, 0, 8000, 20000);
        if (toggle)
            EXPECT_LT (tail, 1.0e-6);
        else
            EXPECT_GT (tail, 1.0e-3);
    }
}

//==============================================================================
TEST (EffectSectionDelay, SendCurveSetsTheEchoLevel)
{
    // A 1 kHz burst, one echo (no feedback): the echo's level is the send gain,
    // send^0.7. Both filters are far from 1 kHz.
    const double rate = 44100.0;
    for (auto send : { 0.0f, 0.25f, 0.5f, 1.0f })
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (rate));
        auto output = makeSine (2, 44100, 1000.0, rate, 0.5f);
        for (int c = 0; c < 2; ++c)
        {
            output.clear (c, 0, settled);
            output.clear (c, 13230, 44100 - 13230);   // burst 256..13230, 0.3 s
        }
        auto settings = delayOnly();
        settings.delayWidth = 0.0f;
        render (section, output, settings, echoes (0.5f, 0.0f, send));

        const auto burst = rms (makeSine (1, 44100, 1000.0, rate, 0.5f), 0, 0, 44100);
        const auto echo = rms (output, 0, settled + 22050 + 2205, 8820);   // inside the echo only
        EXPECT_NEAR (echo / burst, std::pow (send, 0.7f), 0.005) << "send " << send;
    }
    EXPECT_NEAR (std::pow (0.5f, 0.7f), 0.616f, 0.001f);
}

TEST (EffectSectionDelay, SendGainRampsOverOneSlice)
{
    // Impulses every 32 samples meet the send as it ramps from 0 to 1 over the
    // 256 samples of a slice; each echo carries the gain of its moment.
    const double rate = 48000.0;
    EffectSection section;
    ASSERT_TRUE (section.prepare (rate));
    auto settings = delayOnly();
    settings.delayWidth = 0.0f;

    auto output = makeSilence (2, 16384);
    for (int k = 0; k < 16; ++k)
        for (int c = 0; c < 2; ++c)
            output.setSample (c, 1024 + 32 * k, 1.0f);

    render (section, output, settings, echoes (0.1f, 0.0f, 0.0f), 256, 0, 1024);
    render (section, output, settings, echoes (0.1f, 0.0f, 1.0f), 256, 1024, 16384 - 1024);

    // Every echo has the same shape (a whole number of samples late), so its
    // peak carries its gain.
    const auto delay = 4800;
    const auto full = peak (output, 0, 1024 + 32 * 12 + delay - 8, 16);
    EXPECT_GT (full, 0.5f);
    for (int k = 0; k < 8; ++k)
    {
        const auto gain = (32.0 * k + 1.0) / 256.0;
        EXPECT_NEAR (peak (output, 0, 1024 + 32 * k + delay - 8, 16) / full, gain, 0.02) << "impulse " << k;
    }
}

struct EchoCase
{
    double rate;
    float time, feedback;
};

TEST (EffectSectionDelay, EchoSpacingAndFeedbackInSamples)
{
    const EchoCase cases[] = {
        { 44100.0, 0.5f, 0.5f },
        { 48000.0, 0.25f, 0.3f },
        { 96000.0, 0.1f, 0.7f },
        { 44100.0, 0.05f, 1.0f },
    };

    for (const auto& c : cases)
    {
        auto settings = delayOnly();
        settings.delayWidth = 0.0f;
        const auto spacing = static_cast<int> (std::lround (c.time * c.rate));
        const auto length = settled + spacing * 4 + 2048;

        // Spacing: the energy centres of an impulse's echoes (each pass through
        // the loop filters adds their group delay of about a sample).
        EffectSection timing;
        ASSERT_TRUE (timing.prepare (c.rate));
        auto clicks = makeImpulse (2, length, settled);
        render (timing, clicks, settings, echoes (c.time, c.feedback));

        double previousCentre = settled;
        for (int k = 1; k <= 4; ++k)
        {
            const auto centre = energyCentre (clicks, 0, settled + spacing * k, 24);
            EXPECT_NEAR (centre - previousCentre, spacing, 1.5) << c.rate << " echo " << k;
            EXPECT_NEAR (energyCentre (clicks, 1, settled + spacing * k, 24), centre, 1.0e-6) << "channels alike without width";
            previousCentre = centre;
        }
        EXPECT_LT (clicks.getMagnitude (0, settled + 64, spacing - 128), 0.01f) << "nothing between the echoes";

        // Levels: a 1 kHz burst, where both loop filters are transparent, comes
        // back at full level and then falls by the feedback at every repeat.
        EffectSection levels;
        ASSERT_TRUE (levels.prepare (c.rate));
        const auto burstLength = juce::jmin (static_cast<int> (c.rate * 0.02), spacing / 4);
        auto burst = makeSine (2, length, 1000.0, c.rate, 0.5f);
        for (int ch = 0; ch < 2; ++ch)
        {
            burst.clear (ch, 0, settled);
            burst.clear (ch, settled + burstLength, length - settled - burstLength);
        }
        const auto burstLevel = rms (burst, 0, settled + burstLength / 4, burstLength / 2);
        render (levels, burst, settings, echoes (c.time, c.feedback));

        auto expected = 1.0;
        for (int k = 1; k <= 4; ++k)
        {
            const auto level = rms (burst, 0, settled + spacing * k + burstLength / 4, burstLength / 2) / burstLevel;
            EXPECT_NEAR (level, expected, 0.01 * expected) << c.rate << " echo " << k;
            expected *= c.feedback;
        }
    }
}

TEST (EffectSectionDelay, WidthSpreadsTheChannelTimes)
{
    // Width 1 at 0.5 s: left 0.495 s, right 0.505 s.
    const double rate = 44100.0;
    EffectSection section;
    ASSERT_TRUE (section.prepare (rate));
    auto settings = delayOnly();
    settings.delayWidth = 1.0f;
    auto output = makeImpulse (2, settled + 23000, settled);
    render (section, output, settings, echoes (0.5f, 0.0f));

    EXPECT_NEAR (energyCentre (output, 0, settled + 21830, 24), settled + 0.495 * rate, 1.0);
    EXPECT_NEAR (energyCentre (output, 1, settled + 22270, 24), settled + 0.505 * rate, 1.0);
    // Only the high-pass's slow tail of the other channel's echo is there.
    EXPECT_LT (output.getMagnitude (0, settled + 22270 - 24, 48), 5.0e-3f) << "left has no echo at the right's time";
    EXPECT_LT (output.getMagnitude (1, settled + 21830 - 24, 48), 5.0e-3f) << "right has no echo at the left's time";
    EXPECT_GT (output.getMagnitude (0, settled + 21830 - 24, 48), 0.5f);
    EXPECT_GT (output.getMagnitude (1, settled + 22270 - 24, 48), 0.5f);
}

TEST (EffectSectionDelay, NewTimeGlidesTowardsItsTarget)
{
    // From 0.5 s to 0.25 s: the smoothed time moves by 0.0001 of the distance
    // per sample, so an impulse sent 6931 samples after the change (half way)
    // comes back about 0.375 s later, and much later the echo is 0.25 s away.
    const double rate = 44100.0;
    EffectSection section;
    ASSERT_TRUE (section.prepare (rate));
    auto settings = delayOnly();
    settings.delayWidth = 0.0f;

    const auto change = settled;
    const auto firstImpulse = change + 6931;
    const auto lateImpulse = change + 150000;
    auto output = makeSilence (2, lateImpulse + 20000);
    output.setSample (0, firstImpulse, 1.0f);
    output.setSample (0, lateImpulse, 1.0f);

    render (section, output, settings, echoes (0.5f, 0.0f), 256, 0, change);
    render (section, output, settings, echoes (0.25f, 0.0f), 256, change, output.getNumSamples() - change);

    // The echo leaves the line when the elapsed time equals the smoothed
    // time at that moment: solve n = rate * (0.25 + 0.25 (1 - 1e-4)^(n + 6931)).
    double n = 0.375 * rate;
    for (int i = 0; i < 50; ++i)
        n = rate * (0.25 + 0.25 * std::pow (1.0 - 1.0e-4, n + 6931.0));
    EXPECT_NEAR (energyCentre (output, 0, firstImpulse + static_cast<int> (n), 40), firstImpulse + n, 1.5);
    EXPECT_NEAR (energyCentre (output, 0, lateImpulse + 11025, 24), lateImpulse + 11025, 1.0);
}

TEST (EffectSectionDelay, SwitchingItOffAndOnClearsTheEchoes)
{
    const double rate = 44100.0;
    for (auto toggle : { false, true })
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (rate));
        auto settings = delayOnly();
        const auto destinations = echoes (0.3f, 0.8f);
        auto output = makeImpulse (2, 44100, settled);

        render (section, output, settings, destinations, 256, 0, 4096);
        auto off = settings;
        off.delayEnable = ! toggle;
        render (section, output, off, destinations, 256, 4096, 256);
        render (section, output, settings, destinations, 256, 4352, 44100 - 4352);

        const auto later = rms (output, 0, 10000, 34100);
        if (toggle)
            EXPECT_LT (later, 1.0e-6);
        else
            EXPECT_GT (later, 1.0e-3);
    }
}

TEST (EffectSectionDelay, FiltersShapeEveryRepeat)
{
    // A 5 kHz tone through a 1 kHz low-pass in the loop: each repeat passes
    // the filter again, so the echoes fall by the filter's gain each time,
    // while a 200 Hz tone keeps its level.
    const double rate = 48000.0;
    auto echoLevels = [&] (double frequency)
    {
        EffectSection section;
        EXPECT_TRUE (section.prepare (rate));
        auto settings = delayOnly();
        settings.delayWidth = 0.0f;
        settings.delayLPF = 1000.0f;
        auto output = makeSine (2, 48000, frequency, rate, 0.5f);
        for (int c = 0; c < 2; ++c)
        {
            output.clear (c, 0, settled);
            output.clear (c, settled + 4800, 48000 - settled - 4800);
        }
        render (section, output, settings, echoes (0.2f, 1.0f));
        return std::pair { rms (output, 0, settled + 9600 + 960, 2880), rms (output, 0, settled + 19200 + 960, 2880) };
    };

    const auto [firstLow, secondLow] = echoLevels (200.0);
    EXPECT_NEAR (secondLow / firstLow, 1.0, 0.02);
    const auto [firstHigh, secondHigh] = echoLevels (5000.0);
    // Second-order low-pass at 1 kHz: about -28 dB at 5 kHz per pass.
    EXPECT_NEAR (decibels (secondHigh / firstHigh), -28.0, 1.5);
}

TEST (EffectSectionDelay, OutputGainSetsWhatEntersButNotWhatIsInside)
{
    // The sends are taken after the output gain: an echo already in the line
    // keeps its level when the gain drops, and a quieter gain from the start
    // sends a quieter echo.
    const double rate = 44100.0;
    auto settings = delayOnly();
    settings.delayWidth = 0.0f;
    const auto destinations = echoes (0.1f, 0.0f);
    const auto echoAt = settled + 4410;

    EffectSection reference;
    ASSERT_TRUE (reference.prepare (rate));
    auto steady = makeImpulse (2, 8192, settled);
    render (reference, steady, settings, destinations);
    const auto echo = windowSum (steady, 0, echoAt, 24);
    EXPECT_GT (echo, 0.8);

    EffectSection dropped;
    ASSERT_TRUE (dropped.prepare (rate));
    auto output = makeImpulse (2, 8192, settled);
    render (dropped, output, settings, destinations, 256, 0, 512);
    auto quiet = settings;
    quiet.outputGain = -48.0f;
    render (dropped, output, quiet, destinations, 256, 512, 8192 - 512);
    EXPECT_NEAR (windowSum (output, 0, echoAt, 24), echo, 1.0e-5);

    EffectSection halfway;
    ASSERT_TRUE (halfway.prepare (rate));
    auto halved = makeImpulse (2, 8192, settled);
    auto minusSix = settings;
    minusSix.outputGain = -6.0206f;
    render (halfway, halved, minusSix, destinations);
    EXPECT_NEAR (halved.getSample (0, settled), 0.5f, 1.0e-4f);
    EXPECT_NEAR (windowSum (halved, 0, echoAt, 24), echo * 0.5, 1.0e-4);
}

} // namespace
} // namespace Zelo::Sampler::Test
