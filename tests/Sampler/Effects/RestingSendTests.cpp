// Sends and equaliser bands that stop working on silence: what they return must
// be what processors that never stop return, sample for sample.

#include "EffectTestSignals.h"

#include <gtest/gtest.h>

#include <vector>

namespace Zelo::Sampler::Test
{
namespace
{

constexpr double rate = 48000.0;
constexpr int slice = EffectSection::sliceLength;

// The framework's reverb and the stereo delay fed with the same sends, run on
// every sample: what the section's returns must be.
class AlwaysRunningSends
{
public:
    AlwaysRunningSends (const EffectSettings& settings, const EffectDestinations& destinations)
    {
        const juce::dsp::ProcessSpec spec { rate, static_cast<juce::uint32> (slice), 2 };
        reverb.prepare (spec);
        juce::Reverb::Parameters parameters;
        parameters.roomSize = settings.reverbRoomSize;
        parameters.damping = settings.reverbDamping;
        parameters.width = settings.reverbWidth;
        parameters.wetLevel = 1.0f;
        parameters.dryLevel = 0.0f;
        reverb.setParameters (parameters);

        delay.time = destinations.delayTime;
        delay.feedback = destinations.delayFeedback;
        delay.lowPassFrequency = settings.delayLPF;
        delay.highPassFrequency = settings.delayHPF;
        delay.width = settings.delayWidth;
        delay.prepare (rate);

        for (auto* smoother : { &reverbGain, &delayGain })
        {
            smoother->reset (slice);
            smoother->setCurrentAndTargetValue (0.0f);
        }
        reverbSend.setSize (2, slice);
        delaySend.setSize (2, slice);
    }

    // One slice: dry is the insert chain's output, the returns are added to it.
    void process (juce::AudioBuffer<float>& dry, int start, float reverbLevel, float delayLevel)
    {
        reverbGain.setTargetValue (std::pow (reverbLevel, 0.7f));
        delayGain.setTargetValue (std::pow (delayLevel, 0.7f));
        for (int i = 0; i < slice; ++i)
        {
            const auto r = reverbGain.getNextValue(), d = delayGain.getNextValue();
            for (int c = 0; c < 2; ++c)
            {
                reverbSend.setSample (c, i, r * dry.getSample (c, start + i));
                delaySend.setSample (c, i, d * dry.getSample (c, start + i));
            }
        }
        juce::dsp::AudioBlock<float> reverbBlock (reverbSend), delayBlock (delaySend);
        reverb.process (juce::dsp::ProcessContextReplacing<float> (reverbBlock));
        delay.process (delayBlock);
        for (int c = 0; c < 2; ++c)
        {
            dry.addFrom (c, start, reverbSend, c, 0, slice);
            dry.addFrom (c, start, delaySend, c, 0, slice);
        }
    }

private:
    juce::dsp::Reverb reverb;
    StereoDelay delay;
    juce::LinearSmoothedValue<float> reverbGain, delayGain;
    juce::AudioBuffer<float> reverbSend, delaySend;
};

struct Schedule
{
    const char* name;
    bool sendsOffWhileQuiet;   // else the sends stay open and only the input stops
};

TEST (EffectSectionResting, SendsRestOnSilenceAndWakeAsIfTheyHadNeverStopped)
{
    // Two noise bursts 9 s apart through a long reverb and a 0.1 s delay with
    // feedback 0.6. Between them the sends are shut (or the input is simply
    // silent): the tails ring out, the sends come to rest, and the second
    // burst is reverberated and echoed again.
    const Schedule schedules[] = { { "sends shut", true }, { "input silent", false } };
    const int length = static_cast<int> (10.0 * rate) / slice * slice;
    const int firstBurst = 2 * slice, secondBurst = static_cast<int> (9.0 * rate) / slice * slice;
    const int burstLength = 4800;
    const int sendsOff = static_cast<int> (0.2 * rate) / slice * slice;   // while the first burst still sounds
    const int sendsOn = secondBurst - 8 * slice;

    EffectSettings settings;
    settings.delayWidth = 0.7f;
    settings.delayLPF = 8000.0f;
    // Near its 20 Hz floor the loop's single-precision high-pass turns the
    // smallest change of history (the residue a resting delay leaves alone)
    // into rounding noise around -70 dB that would hide what is compared; at
    // 200 Hz that noise stays far below the tolerance.
    settings.delayHPF = 200.0f;
    EffectDestinations destinations;
    destinations.delayTime = 0.1f;
    destinations.delayFeedback = 0.6f;

    auto input = makeSilence (2, length);
    const auto noise = makeNoise (2, burstLength, 0.5f, 5);
    for (int c = 0; c < 2; ++c)
    {
        input.copyFrom (c, firstBurst, noise, c, 0, burstLength);
        input.copyFrom (c, secondBurst, noise, c, 0, burstLength);
    }

    // The insert chain alone, then the sends that never stop on top.
    EffectSection insertOnlySection;
    ASSERT_TRUE (insertOnlySection.prepare (rate));
    auto expected = input;
    auto dryOnly = settings;
    dryOnly.reverbEnable = dryOnly.delayEnable = false;
    render (insertOnlySection, expected, dryOnly, destinations);

    for (const auto& schedule : schedules)
    {
        SCOPED_TRACE (schedule.name);
        AlwaysRunningSends reference (settings, destinations);
        auto wanted = expected;
        EffectSection section;
        ASSERT_TRUE (section.prepare (rate));
        auto output = input;

        std::vector<bool> reverbResting, delayResting;
        for (int start = 0; start < length; start += slice)
        {
            const auto open = ! schedule.sendsOffWhileQuiet || start < sendsOff || start >= sendsOn;
            auto d = destinations;
            d.reverbSend = d.delaySend = open ? 1.0f : 0.0f;
            reference.process (wanted, start, d.reverbSend, d.delaySend);
            render (section, output, settings, d, slice, start, slice);
            reverbResting.push_back (section.isReverbResting());
            delayResting.push_back (section.isDelayResting());
        }

        // Sample for sample what never-resting sends give, up to what a
        // resting send drops: below -120 dB for the delay, the residue the
        // framework's reverb keeps circulating for ever (about -105 dB at this
        // room size) for the reverb.
        float largestDifference = 0.0f;
        int where = -1;
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < length; ++i)
                if (const auto difference = std::abs (output.getSample (c, i) - wanted.getSample (c, i)); difference > largestDifference)
                {
                    largestDifference = difference;
                    where = i;
                }
        EXPECT_LT (largestDifference, 3.0e-5f) << "at frame " << where;

        // The tails rang on after the first burst: nothing rested early.
        const int tailEnd = firstBurst + burstLength + static_cast<int> (1.0 * rate);
        EXPECT_GT (rms (output, 0, tailEnd - 4800, 4800), 1.0e-4);
        for (int s = firstBurst / slice; s < tailEnd / slice; ++s)
        {
            ASSERT_FALSE (reverbResting[(size_t) s]) << "slice " << s;
            ASSERT_FALSE (delayResting[(size_t) s]) << "slice " << s;
        }

        // Both came to rest before the second burst; resting, they return
        // exact silence.
        const int quietFrom = sendsOn - 8 * slice;
        for (int s = quietFrom / slice; s < secondBurst / slice; ++s)
        {
            ASSERT_TRUE (reverbResting[(size_t) s]) << "slice " << s;
            ASSERT_TRUE (delayResting[(size_t) s]) << "slice " << s;
        }
        for (int c = 0; c < 2; ++c)
            EXPECT_EQ (output.getMagnitude (c, quietFrom, secondBurst - quietFrom), 0.0f);

        // The second burst woke both at once: reverberated and echoed again,
        // the first echo at the delay time, as loud as the first burst's.
        EXPECT_FALSE (reverbResting[(size_t) (secondBurst / slice)]);
        EXPECT_FALSE (delayResting[(size_t) (secondBurst / slice)]);
        const int echo = static_cast<int> (0.1 * rate);
        EXPECT_NEAR (rms (output, 0, secondBurst + echo + 2400, 2400) / rms (output, 0, firstBurst + echo + 2400, 2400), 1.0, 0.05);
        EXPECT_GT (rms (output, 1, secondBurst + 4 * echo, 4800), 1.0e-3);
    }
}

TEST (EffectSectionResting, EqualiserBandsAtRestReturnExactlyWhatRunningBandsReturn)
{
    // Bursts with silence between them, in chunks of every kind of length
    // (single samples too): the three bands are passed over only while they
    // are at rest, so the result is bit for bit the framework's filters run on
    // every sample.
    struct Case
    {
        float low, mid, high;
    };
    const Case cases[] = { { 0.5f, 0.5f, 0.5f }, { 0.9f, 0.2f, 0.7f }, { 0.0f, 1.0f, 0.0f } };
    const int length = 48000;

    auto input = makeSilence (2, length);
    const auto noise = makeNoise (2, 2000, 0.5f, 9);
    for (const auto start : { 300, 9000, 9600, 30001 })
        for (int c = 0; c < 2; ++c)
            input.copyFrom (c, start, noise, c, 0, start == 9600 ? 1 : 2000);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.low << " " << c.mid << " " << c.high);
        auto settings = insertOnly();
        settings.eqLowGain = c.low;
        settings.eqMidGain = c.mid;
        settings.eqHighGain = c.high;

        EffectSection section;
        ASSERT_TRUE (section.prepare (rate));
        auto output = input;
        // The chunks the section works in: the calls, cut at slice ends.
        std::vector<int> chunkStarts;
        for (int position = 0, n = 0; position < length; ++n)
        {
            const auto count = juce::jmin (length - position, n % 5 == 0 ? 1 : (n * 37) % 700 + 1);
            section.process (output, position, count, settings, EffectDestinations());
            for (int i = position; i < position + count; ++i)
                if (i == position || i % slice == 0)
                    chunkStarts.push_back (i);
            position += count;
        }
        chunkStarts.push_back (length);

        using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;
        using Filter = juce::dsp::IIR::Filter<float>;
        for (int ch = 0; ch < 2; ++ch)
        {
            Filter low, mid, high;
            low.coefficients = new juce::dsp::IIR::Coefficients<float> (
                Coefficients::makeLowShelf (rate, InsertChain::lowShelfFrequency, InsertChain::bandQ, InsertChain::bandGain (c.low)));
            mid.coefficients = new juce::dsp::IIR::Coefficients<float> (
                Coefficients::makePeakFilter (rate, InsertChain::midPeakFrequency, InsertChain::bandQ, InsertChain::bandGain (c.mid)));
            high.coefficients = new juce::dsp::IIR::Coefficients<float> (
                Coefficients::makeHighShelf (rate, InsertChain::highShelfFrequency, InsertChain::bandQ, InsertChain::bandGain (c.high)));
            for (auto* filter : { &low, &mid, &high })
                filter->reset();

            auto wanted = input;
            for (auto* filter : { &low, &mid, &high })
            {
                juce::dsp::AudioBlock<float> block (wanted.getArrayOfWritePointers() + ch, 1, (size_t) length);
                // In the same chunks (the framework snaps tiny states to zero at each end).
                for (size_t k = 0; k + 1 < chunkStarts.size(); ++k)
                {
                    auto sub = block.getSubBlock ((size_t) chunkStarts[k], (size_t) (chunkStarts[k + 1] - chunkStarts[k]));
                    filter->process (juce::dsp::ProcessContextReplacing<float> (sub));
                }
            }
            int mismatches = 0;
            for (int i = 0; i < length; ++i)
                mismatches += output.getSample (ch, i) != wanted.getSample (ch, i) ? 1 : 0;
            EXPECT_EQ (mismatches, 0) << "channel " << ch;
        }
        // The silence after the last burst stayed exactly silent.
        EXPECT_EQ (output.getMagnitude (0, length - 4000, 4000), 0.0f);
    }
}

} // namespace
} // namespace Zelo::Sampler::Test
