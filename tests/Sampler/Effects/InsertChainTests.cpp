// The insert chain heard through the effect section: equaliser bands,
// distortion, convolution and output gain, measured on rendered buffers.

#include "EffectTestSignals.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace Zelo::Sampler::Test
{
namespace
{

// Gain in dB of a steady sine through the section (the first half of the
// render lets the filters settle).
double sineGainDb (double rate, double frequency, const EffectSettings& settings,
                   const EffectDestinations& destinations = {}, float amplitude = 0.25f)
{
    EffectSection section;
    EXPECT_TRUE (section.prepare (rate));
    const auto length = static_cast<int> (rate);
    const auto input = makeSine (2, length, frequency, rate, amplitude);
    auto output = input;
    render (section, output, settings, destinations);
    const auto half = length / 2;
    return decibels (rms (output, 0, half, half) / rms (input, 0, half, half));
}

//==============================================================================
struct BandCase
{
    const char* name;
    double rate;
    float low, mid, high;   // parameter values
    double frequency;
    double expectedDb;
    double toleranceDb;
};

// The peak band reaches the full +-12 dB at its centre. The shelves are at
// half their gain at their corner frequency (150 Hz, 7000 Hz) and approach the
// full gain only well beyond it.
const BandCase bandCases[] = {
    { "flat 100 Hz",            48000.0, 0.5f, 0.5f, 0.5f,   100.0,   0.0,  0.01 },
    { "flat 1500 Hz",           44100.0, 0.5f, 0.5f, 0.5f,  1500.0,   0.0,  0.01 },
    { "flat 10 kHz",            48000.0, 0.5f, 0.5f, 0.5f, 10000.0,   0.0,  0.01 },
    { "mid +12 at centre",      48000.0, 0.5f, 1.0f, 0.5f,  1500.0,  12.0,  0.05 },
    { "mid -12 at centre",      44100.0, 0.5f, 0.0f, 0.5f,  1500.0, -12.0,  0.05 },
    { "mid +6 at centre",       48000.0, 0.5f, 0.75f, 0.5f, 1500.0,   6.0,  0.05 },
    { "low shelf +12 corner",   48000.0, 1.0f, 0.5f, 0.5f,   150.0,   6.0,  0.05 },
    { "low shelf -12 corner",   44100.0, 0.0f, 0.5f, 0.5f,   150.0,  -6.0,  0.05 },
    { "low shelf +12 deep",     48000.0, 1.0f, 0.5f, 0.5f,    20.0,  11.5,  0.5 },
    { "low shelf leaves highs", 48000.0, 1.0f, 0.5f, 0.5f, 10000.0,   0.0,  0.1 },
    { "high shelf +12 corner",  48000.0, 0.5f, 0.5f, 1.0f,  7000.0,   6.0,  0.05 },
    { "high shelf -12 corner",  44100.0, 0.5f, 0.5f, 0.0f,  7000.0,  -6.0,  0.05 },
    { "high shelf +12 top",     48000.0, 0.5f, 0.5f, 1.0f, 20000.0,  11.5,  0.5 },
    { "high shelf leaves lows", 48000.0, 0.5f, 0.5f, 1.0f,   100.0,   0.0,  0.1 },
};

class EqualiserBands : public ::testing::TestWithParam<BandCase> {};

TEST_P (EqualiserBands, GainAtFrequency)
{
    const auto& c = GetParam();
    auto settings = insertOnly();
    settings.eqLowGain = c.low;
    settings.eqMidGain = c.mid;
    settings.eqHighGain = c.high;
    EXPECT_NEAR (sineGainDb (c.rate, c.frequency, settings), c.expectedDb, c.toleranceDb) << c.name;
}

INSTANTIATE_TEST_SUITE_P (EffectSection, EqualiserBands, ::testing::ValuesIn (bandCases),
                          [] (const auto& info)
                          {
                              auto name = juce::String (info.param.name).replaceCharacters (" +-", "_pm");
                              return name.retainCharacters ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_").toStdString();
                          });

//==============================================================================
TEST (InsertChainEqualiser, FlatBandsPassTheSoundExactlyAndABoostStartsFromAFreshFilter)
{
    // Noise through a flat equaliser comes out bit for bit; once a band is
    // boosted, the chain sounds as a chain that was boosted from the start.
    const juce::dsp::ProcessSpec spec { 48000.0, 256, 2 };
    InsertChain flatFirst, boostedFromStart;
    for (auto* chain : { &flatFirst, &boostedFromStart })
    {
        chain->prepare (spec);
        chain->setDistortionEnabled (false);
    }
    boostedFromStart.setEqualiser (0.8f, 0.5f, 0.3f);

    auto input = makeNoise (2, 4096, 0.5f);
    auto flat = input;
    for (int start = 0; start < 4096; start += 256)
    {
        auto block = juce::dsp::AudioBlock<float> (flat).getSubBlock ((size_t) start, 256);
        flatFirst.process (block);
    }
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (flat.getSample (c, i), input.getSample (c, i)) << "channel " << c << " frame " << i;

    flatFirst.setEqualiser (0.8f, 0.5f, 0.3f);
    auto a = input, b = input;
    auto blockA = juce::dsp::AudioBlock<float> (a);
    auto blockB = juce::dsp::AudioBlock<float> (b);
    flatFirst.process (blockA);
    boostedFromStart.process (blockB);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 4096; ++i)
            ASSERT_EQ (a.getSample (c, i), b.getSample (c, i)) << "channel " << c << " frame " << i;
    EXPECT_GT (std::abs (a.getSample (0, 100) - input.getSample (0, 100)), 0.0f);
}

TEST (InsertChainEqualiser, BandsRunTogetherAndUnityGainSameToTheBitAsTheFrameworkStages)
{
    // The chain runs its bands in one pass and passes over a 0 dB output
    // gain; the framework's filters and gain run stage after stage over each
    // block must give the same to the bit, with the gains changing between
    // blocks of every length, bands going flat and back, and the tail.
    using FrameworkBand = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>, juce::dsp::IIR::Coefficients<float>>;
    using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
    constexpr double rate = 48000.0;

    for (const juce::uint32 channels : { 1u, 2u })
    {
        SCOPED_TRACE (testing::Message() << channels << " channels");
        const juce::dsp::ProcessSpec spec { rate, 256, channels };
        InsertChain chain;
        chain.prepare (spec);
        chain.setDistortionEnabled (false);
        FrameworkBand bands[3];
        juce::dsp::Gain<float> gain;
        for (auto& band : bands)
            band.prepare (spec);
        gain.setRampDurationSeconds (0.0);
        gain.prepare (spec);

        std::array<float, 3> values { 0.5f, 0.5f, 0.5f };
        juce::Random random (17);
        const int lengths[] = { 256, 1, 256, 7, 100, 256, 2, 256 };
        int differing = 0;
        for (int n = 0; n < 240; ++n)
        {
            if (n % 12 == 0)
            {
                std::array<float, 3> next;
                for (auto& value : next)
                    value = random.nextInt (3) == 0 ? 0.5f : random.nextFloat();
                const std::array<float, 6> shapes[] = {
                    Coefficients::makeLowShelf (rate, InsertChain::lowShelfFrequency, InsertChain::bandQ, InsertChain::bandGain (next[0])),
                    Coefficients::makePeakFilter (rate, InsertChain::midPeakFrequency, InsertChain::bandQ, InsertChain::bandGain (next[1])),
                    Coefficients::makeHighShelf (rate, InsertChain::highShelfFrequency, InsertChain::bandQ, InsertChain::bandGain (next[2])) };
                for (size_t b = 0; b < 3; ++b)
                {
                    // A band that leaves 0 dB starts from a fresh filter.
                    if (values[b] == 0.5f && next[b] != 0.5f)
                        bands[b].reset();
                    *bands[b].state = shapes[b];
                }
                values = next;
                chain.setEqualiser (values[0], values[1], values[2]);
                const auto decibels = n % 36 == 12 ? -6.0f : 0.0f;
                chain.setOutputGainDecibels (decibels);
                gain.setGainDecibels (decibels);
            }

            const auto numSamples = lengths[n % 8];
            const auto level = n < 180 ? 0.5f : 0.0f;
            auto expected = makeNoise (static_cast<int> (channels), numSamples, level, n + 1);
            auto actual = expected;

            juce::dsp::AudioBlock<float> expectedBlock (expected);
            juce::dsp::ProcessContextReplacing<float> context (expectedBlock);
            for (size_t b = 0; b < 3; ++b)
                if (values[b] != 0.5f)
                    bands[b].process (context);
            gain.process (context);
            chain.process (juce::dsp::AudioBlock<float> (actual));

            // Equal values (a band passed over at rest lets a -0 of the
            // silence through where the filter would give +0).
            for (int c = 0; c < expected.getNumChannels(); ++c)
                for (int i = 0; i < numSamples; ++i)
                    if (expected.getSample (c, i) != actual.getSample (c, i))
                        ++differing;
        }
        EXPECT_EQ (differing, 0);
    }
}

TEST (EffectSectionOutputGain, SetsTheLevelInDecibels)
{
    for (auto gainDb : { -48.0f, -12.0f, -6.0f, 0.0f, 3.5f, 6.0f })
    {
        auto settings = insertOnly();
        settings.outputGain = gainDb;
        EXPECT_NEAR (sineGainDb (44100.0, 1000.0, settings), gainDb, 0.01) << gainDb << " dB";
    }
}

//==============================================================================
// Peak of a 100 Hz sine through the distortion: the tone filter is wide open
// at that frequency, so the result is out * tanh (in * amplitude).
struct ShapeCase
{
    float inputDb, outputDb, amplitude;
};

TEST (EffectSectionDistortion, ShapesWithTanhBetweenTheGains)
{
    const ShapeCase cases[] = {
        { 20.0f, -20.0f, 0.5f },    // defaults, hard into saturation
        { 0.0f, 0.0f, 0.1f },       // almost linear
        { 0.0f, 0.0f, 1.0f },       // tanh (1)
        { 6.0f, -6.0f, 0.8f },
        { 40.0f, -12.0f, 0.05f },
        { 60.0f, 20.0f, 0.01f },    // output gain above unity
    };

    const double rate = 48000.0;
    for (const auto& c : cases)
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (rate));
        auto settings = insertOnly();
        settings.distoEnable = true;
        EffectDestinations destinations;
        destinations.distoInputGain = c.inputDb;
        destinations.distoOutputGain = c.outputDb;

        auto output = makeSine (2, 24000, 100.0, rate, c.amplitude);
        render (section, output, settings, destinations);

        const auto expected = juce::Decibels::decibelsToGain (c.outputDb)
                            * std::tanh (juce::Decibels::decibelsToGain (c.inputDb) * c.amplitude);
        EXPECT_NEAR (peak (output, 0, 12000, 12000), expected, expected * 0.005)
            << "in " << c.inputDb << " dB, out " << c.outputDb << " dB, amplitude " << c.amplitude;
        EXPECT_NEAR (peak (output, 1, 12000, 12000), expected, expected * 0.005);
    }
}

TEST (EffectSectionDistortion, DisabledPassesTheSoundUntouched)
{
    EffectSection section;
    ASSERT_TRUE (section.prepare (44100.0));
    auto settings = insertOnly();
    settings.distoEnable = false;
    settings.distoTone = 200.0f;
    EffectDestinations destinations;
    destinations.distoInputGain = 60.0f;
    destinations.distoOutputGain = 20.0f;

    const auto input = makeNoise (2, 8192, 0.5f);
    auto output = input;
    render (section, output, settings, destinations);

    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (c, i), input.getSample (c, i), 5.0e-5f) << "channel " << c << " frame " << i;
}

TEST (EffectSectionDistortion, ToneLowPassShapesTheSpectrum)
{
    // Unity gains and a small level keep tanh linear, so the tone filter alone
    // is heard: -3 dB at its cutoff, about -40 dB a decade above.
    auto settings = insertOnly();
    settings.distoEnable = true;
    settings.distoTone = 500.0f;
    EffectDestinations destinations;
    destinations.distoInputGain = 0.0f;
    destinations.distoOutputGain = 0.0f;

    EXPECT_NEAR (sineGainDb (48000.0, 50.0, settings, destinations, 0.01f), 0.0, 0.05);
    EXPECT_NEAR (sineGainDb (48000.0, 500.0, settings, destinations, 0.01f), -3.01, 0.1);
    EXPECT_LT (sineGainDb (48000.0, 5000.0, settings, destinations, 0.01f), -39.0);
}

TEST (EffectSectionDistortion, DefaultToneAtHalfTheRateStaysStable)
{
    // The tone default of 22050 Hz is exactly half of 44.1 kHz; a low-pass
    // there has its poles on the unit circle and its state grows with every
    // sample near half the rate.
    for (auto rate : { 44100.0, 48000.0 })
    {
        const auto length = static_cast<int> (rate * 2);
        const auto tail = static_cast<int> (rate / 2);

        // Default gains: saturated noise at -20 dB.
        {
            EffectSection section;
            ASSERT_TRUE (section.prepare (rate));
            auto settings = insertOnly();
            settings.distoEnable = true;
            auto output = makeNoise (2, length, 0.5f);
            render (section, output, settings, {});
            ASSERT_TRUE (allFinite (output)) << rate;
            EXPECT_LE (peak (output, 0, length - tail, tail), 0.1f + 1.0e-4f) << rate;
            EXPECT_GT (rms (output, 0, length - tail, tail), 0.05) << rate;
        }

        // Unity gains and a quiet level keep tanh linear: the wide-open tone
        // filter leaves the noise's level as it is.
        {
            EffectSection section;
            ASSERT_TRUE (section.prepare (rate));
            auto settings = insertOnly();
            settings.distoEnable = true;
            EffectDestinations destinations;
            destinations.distoInputGain = 0.0f;
            destinations.distoOutputGain = 0.0f;
            const auto input = makeNoise (2, length, 0.01f);
            auto output = input;
            render (section, output, settings, destinations);
            ASSERT_TRUE (allFinite (output)) << rate;
            EXPECT_NEAR (decibels (rms (output, 0, length - tail, tail) / rms (input, 0, length - tail, tail)), 0.0, 1.0) << rate;
        }
    }
}

TEST (EffectSectionDistortion, GainChangesGlideOverTwentyMilliseconds)
{
    // A steady level of 0.5 at +20 dB saturates to tanh (5); the output gain
    // then moves from -20 dB to 0 dB at a slice start and glides linearly over
    // floor (44100 * 0.02) = 882 samples.
    const double rate = 44100.0;
    EffectSection section;
    ASSERT_TRUE (section.prepare (rate));
    auto settings = insertOnly();
    settings.distoEnable = true;
    settings.distoTone = 1000.0f;

    juce::AudioBuffer<float> output (2, 8192);
    for (int c = 0; c < 2; ++c)
        juce::FloatVectorOperations::fill (output.getWritePointer (c), 0.5f, output.getNumSamples());

    EffectDestinations destinations;
    render (section, output, settings, destinations, 256, 0, 4096);
    destinations.distoOutputGain = 0.0f;
    render (section, output, settings, destinations, 256, 4096, 4096);

    const auto saturated = std::tanh (5.0f);
    EXPECT_NEAR (output.getSample (0, 4095), 0.1f * saturated, 1.0e-4f);
    const auto rampSteps = 882.0f;
    for (int n : { 0, 220, 441, 660 })
    {
        const auto expectedGain = 0.1f + (1.0f - 0.1f) * (static_cast<float> (n) + 1.0f) / rampSteps;
        EXPECT_NEAR (output.getSample (0, 4096 + n), expectedGain * saturated, 2.0e-3f) << "sample " << n;
    }
    EXPECT_NEAR (output.getSample (0, 4096 + 900), saturated, 1.0e-4f);
    EXPECT_NEAR (output.getSample (1, 8191), saturated, 1.0e-4f);
}

// Gains that move and come back, with the section prepared again or reset
// on the way, end exactly where gains held steady all along are: the section
// works a gain's target out again only when its setting moves, so a move it
// missed would not be heard, and a return it missed would be.
struct GainMove
{
    const char* name;
    std::function<void (EffectSettings&, EffectDestinations&)> move;  // each makes the sound louder
};

struct BetweenSteps
{
    const char* name;
    std::function<void (EffectSection&)> apply;
};

TEST (EffectSectionDistortion, GainsThatMoveAndComeBackEndWhereSteadyGainsAre)
{
    const double rate = 48000.0;
    const GainMove moves[] = {
        { "output gain", [] (EffectSettings& s, EffectDestinations&) { s.outputGain = 4.0f; } },
        { "distortion input gain", [] (EffectSettings&, EffectDestinations& d) { d.distoInputGain = 30.0f; } },
        { "distortion output gain", [] (EffectSettings&, EffectDestinations& d) { d.distoOutputGain = -1.0f; } },
    };
    const BetweenSteps betweens[] = {
        { "straight back", [] (EffectSection&) {} },
        { "prepared again", [rate] (EffectSection& s) { s.prepare (rate); } },
        { "reset", [] (EffectSection& s) { s.reset(); } },
    };
    for (const auto& move : moves)
        for (const auto& between : betweens)
        {
            const auto name = std::string (move.name) + ", " + between.name;
            auto steady = insertOnly();
            steady.distoEnable = true;
            steady.distoTone = 3000.0f;
            steady.outputGain = -3.0f;
            EffectDestinations steadyGains;
            steadyGains.distoInputGain = 12.0f;
            steadyGains.distoOutputGain = -9.0f;
            auto moved = steady;
            auto movedGains = steadyGains;
            move.move (moved, movedGains);

            EffectSection moving, held;
            ASSERT_TRUE (moving.prepare (rate));
            ASSERT_TRUE (held.prepare (rate));
            const auto input = makeNoise (2, 24576, 0.05f);
            auto a = input, b = input;
            // Steady, moved for a while, steady again: only the first section moves.
            render (moving, a, steady, steadyGains, 256, 0, 4096);
            render (moving, a, moved, movedGains, 256, 4096, 8192);
            render (held, b, steady, steadyGains, 256, 0, 12288);
            between.apply (moving);
            between.apply (held);
            render (moving, a, steady, steadyGains, 256, 12288, 12288);
            render (held, b, steady, steadyGains, 256, 12288, 12288);

            // The move is heard, and once the distortion's gains have glided
            // back (0.02 s, 960 samples) nothing of it is left.
            EXPECT_GT (peak (a, 0, 6144, 6144), 1.5f * peak (b, 0, 6144, 6144)) << name;
            const int settled = 12288 + 2048;
            for (int ch = 0; ch < 2; ++ch)
                EXPECT_EQ (std::memcmp (a.getReadPointer (ch, settled), b.getReadPointer (ch, settled),
                                        sizeof (float) * (size_t) (a.getNumSamples() - settled)), 0)
                    << name << ", channel " << ch;
            EXPECT_GT (peak (a, 0, settled, a.getNumSamples() - settled), 0.01f) << name;
        }
}

//==============================================================================
// Processes silence until the convolution uses a response of the given size
// and its cross-fade from the previous one is over.
bool settleImpulse (EffectSection& section, const EffectSettings& settings, int expectedSize)
{
    auto silence = makeSilence (2, 256);
    for (int attempt = 0; attempt < 5000; ++attempt)
    {
        render (section, silence, settings, {});
        if (section.getCurrentImpulseResponseSize() == expectedSize)
        {
            for (int i = 0; i < 40; ++i)   // the framework cross-fades over 50 ms
                render (section, silence, settings, {});
            return true;
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    }
    return false;
}

int loudestFrame (const juce::AudioBuffer<float>& buffer, int channel)
{
    int best = 0;
    for (int i = 1; i < buffer.getNumSamples(); ++i)
        if (std::abs (buffer.getSample (channel, i)) > std::abs (buffer.getSample (channel, best)))
            best = i;
    return best;
}

TEST (EffectSectionConvolution, BypassedOrWithoutResponseThePassesSoundUnchanged)
{
    const auto input = makeNoise (2, 4096, 0.5f);
    for (auto enabled : { false, true })
    {
        EffectSection section;   // no response: a one-sample unit impulse
        ASSERT_TRUE (section.prepare (48000.0));
        auto settings = insertOnly();
        settings.convolutionEnable = enabled;
        auto output = input;
        render (section, output, settings, {});
        for (int i = 0; i < input.getNumSamples(); ++i)
            ASSERT_NEAR (output.getSample (1, i), input.getSample (1, i), 1.0e-4f) << enabled << " frame " << i;
    }

    EffectSection section;
    section.setImpulseResponse (juce::AudioBuffer<float>(), 44100.0);
    ASSERT_TRUE (section.prepare (48000.0));
    EXPECT_EQ (section.getCurrentImpulseResponseSize(), 1);
}

TEST (EffectSectionConvolution, ResponseChangedWhilePlayingTakesOverAndFollowsTheRate)
{
    // Responses given as buffers while processing runs; one declared at half the
    // playback rate is stretched to it.
    struct Case
    {
        double impulseRate, playRate;
        int length, position, expectedSize, expectedDelay;
    };
    const Case cases[] = {
        { 48000.0, 48000.0, 300, 64, 300, 64 },
        { 22050.0, 44100.0, 200, 50, 400, 100 },
    };

    for (const auto& c : cases)
    {
        EffectSection section;
        ASSERT_TRUE (section.prepare (c.playRate));
        auto settings = insertOnly();
        settings.convolutionEnable = true;

        juce::AudioBuffer<float> impulse (1, c.length);
        impulse.clear();
        impulse.setSample (0, c.position, 1.0f);
        section.setImpulseResponse (std::move (impulse), c.impulseRate);
        ASSERT_TRUE (settleImpulse (section, settings, c.expectedSize)) << c.impulseRate;

        auto output = makeImpulse (2, 2048, 0);
        render (section, output, settings, {});
        EXPECT_NEAR (loudestFrame (output, 0), c.expectedDelay, 1) << c.impulseRate;
        EXPECT_NEAR (loudestFrame (output, 1), c.expectedDelay, 1) << c.impulseRate;

        section.setUnitImpulse();
        ASSERT_TRUE (settleImpulse (section, settings, 1));
        auto direct = makeImpulse (2, 512, 0);
        render (section, direct, settings, {});
        EXPECT_NEAR (direct.getSample (0, 0), 1.0f, 1.0e-4f);
    }
}

// Threads of this process. (The framework names its loader thread with more
// than the 15 characters Linux keeps, so the name is not set.)
int countThreads()
{
    return juce::File ("/proc/self/task").getNumberOfChildFiles (juce::File::findDirectories);
}

// Sixteen tracks' convolutions are served by one loader thread, which goes
// away with the last of them; sections that never get a response (the unit
// impulse) keep none.
TEST (EffectSectionConvolution, AllSectionsShareOneLoaderThread)
{
    const auto before = countThreads();
    {
        std::vector<std::unique_ptr<EffectSection>> sections;
        for (int i = 0; i < 16; ++i)
        {
            sections.push_back (std::make_unique<EffectSection>());
            ASSERT_TRUE (sections.back()->prepare (48000.0));
        }
        EXPECT_EQ (countThreads(), before);

        for (size_t i = 0; i < sections.size(); ++i)
        {
            juce::AudioBuffer<float> impulse (1, 64);
            impulse.clear();
            impulse.setSample (0, static_cast<int> (i), 0.5f);
            sections[i]->setImpulseResponse (std::move (impulse), 48000.0);
        }
        EXPECT_EQ (countThreads(), before + 1);

        auto settings = insertOnly();
        settings.convolutionEnable = true;
        for (auto& section : sections)
            EXPECT_TRUE (settleImpulse (*section, settings, 64));
    }
    EXPECT_EQ (countThreads(), before);
}

} // namespace
} // namespace Zelo::Sampler::Test
