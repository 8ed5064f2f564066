// The voice filter under modulation, rendering that does not depend on the
// host's block size (measured on rendered buffers through the sampler), and
// the voice filters run side by side in vector lanes.

#include <cmath>

#include "Sampler/VoiceLanes.h"
#include "SamplerFixture.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;
using Data::CurveAndRange;
using Data::Patch;
using Data::Voice;

namespace
{
class VoiceFilterTest : public SamplerFixture
{
protected:
    // The level in dB of the low-pass (Butterworth at this resonance) at
    // frequency for a cutoff, at the playback rate: the bilinear transform's
    // warped response.
    static double expectedLowPassDb (double frequency, double cutoff, double playbackRate)
    {
        const double ratio = std::tan (juce::MathConstants<double>::pi * frequency / playbackRate)
                             / std::tan (juce::MathConstants<double>::pi * cutoff / playbackRate);
        return -10.0 * std::log10 (1.0 + std::pow (ratio, 4.0));
    }

    // Level in dB of the held note's output against the tone's own level.
    static double levelDb (const juce::AudioBuffer<float>& out, int start, int length)
    {
        return 20.0 * std::log10 (rms (out, 0, start, length) / (0.5 / std::sqrt (2.0)));
    }

    static constexpr double tone = 4000.0;
};

struct SourceCase
{
    const char* name;
    int source;
    std::vector<TimedMessage> before; // sets the source to its top before the note
};

std::vector<SourceCase> constantSources()
{
    return {
        { "velocity", Voice::velocitySource, {} },
        { "pitch bend", Voice::pitchBendSource, { { 0, juce::MidiMessage::pitchWheel (1, 16383) } } },
        { "CC1", Voice::cc1Source, { { 0, juce::MidiMessage::controllerEvent (1, 1, 127) } } },
        { "CC12", Voice::cc12Source, { { 0, juce::MidiMessage::controllerEvent (1, 12, 127) } } },
        { "CC13", Voice::cc13Source, { { 0, juce::MidiMessage::controllerEvent (1, 13, 127) } } },
        { "envelope", Voice::envelopeSource, {} },
    };
}
} // namespace

TEST_F (VoiceFilterTest, EverySourceDrivesTheCutoffFromTheFirstNoteAndAfterARateChange)
{
    // The parameters at 200 Hz and Q 0.5, the source adds 1800 Hz and 0.2071
    // at its top: the 4 kHz tone must come through a 2 kHz Butterworth
    // low-pass, not the 200 Hz one.
    for (const auto& source : constantSources())
    {
        SCOPED_TRACE (source.name);
        sampler = std::make_shared<Data::Sampler>();
        sampler->prepare (44100.0);
        sampler->filterCutoff.setFloatValue (200.0f);
        sampler->filterResonance.setFloatValue (0.5f);
        addPatch ("tone.wav", 1, 4 * 44100, sine (tone, 44100.0));
        ASSERT_TRUE (sampler->addModulation (false, source.source, Voice::filterCutoffDestination, { CurveAndRange::linear, 0.0, 1800.0 }, -1));
        ASSERT_TRUE (sampler->addModulation (false, source.source, Voice::filterQDestination, { CurveAndRange::linear, 0.0, 0.7071 - 0.5 }, -1));

        for (double playbackRate : { 44100.0, 88200.0 })
        {
            SCOPED_TRACE (testing::Message() << "at " << playbackRate << " Hz");
            sampler->prepare (playbackRate);
            auto events = source.before;
            events.push_back ({ 64, on (60, 127) });
            events.push_back ({ 30000, off (60) });
            const auto out = render (40000, events);
            EXPECT_NEAR (levelDb (out, 10000, 16000), expectedLowPassDb (tone, 2000.0, playbackRate), 0.5);
        }
    }
}

TEST_F (VoiceFilterTest, SettingTheCutoffKeepsAHeldControllersModulation)
{
    sampler->filterCutoff.setFloatValue (200.0f);
    addPatch ("tone.wav", 1, 4 * 44100, sine (tone, 44100.0));
    ASSERT_TRUE (sampler->addModulation (false, Voice::cc1Source, Voice::filterCutoffDestination, { CurveAndRange::linear, 0.0, 1800.0 }, -1));

    render (20000, { { 0, cc (1, 127) }, { 64, on (60) } });
    for (float cutoff : { 1200.0f, 200.0f, 3200.0f })
    {
        SCOPED_TRACE (cutoff);
        sampler->filterCutoff.setFloatValue (cutoff);
        const auto out = render (8192);
        EXPECT_NEAR (levelDb (out, 2048, 6144), expectedLowPassDb (tone, cutoff + 1800.0, rate), 0.5);
    }
}

TEST_F (VoiceFilterTest, OutputIsTheSameWhateverTheBlockSize)
{
    // Notes, releases, pitch bends and controllers at odd samples, with a
    // moving LFO and velocity on the cutoff, controller on the resonance, the
    // envelope on the gain (attack and release ramps) and a looped patch.
    samples.write ("saw.wav", 2, rate, 44100, saw (220.0, rate));
    samples.write ("noise.wav", 1, rate, 30000, noise (0.3f));

    std::vector<TimedMessage> events;
    const int notes[] = { 48, 55, 60, 67, 72, 52 };
    for (int i = 0; i < 6; ++i)
    {
        events.push_back ({ 77 + i * 5003, on (notes[i], 30 + i * 17) });
        events.push_back ({ 77 + i * 5003 + 20011 + i * 97, off (notes[i]) });
    }
    for (int k = 0; k < 25; ++k)
    {
        events.push_back ({ 3001 + k * 1999, juce::MidiMessage::pitchWheel (1, 8192 + (int) (4000.0 * std::sin (k * 0.7))) });
        events.push_back ({ 5003 + k * 1501, cc (1, (k * 29) % 128) });
    }

    const auto perform = [&] (bool effects, int blockSize)
    {
        sampler = std::make_shared<Data::Sampler>();
        sampler->filterCutoff.setFloatValue (1500.0f);
        sampler->filterResonance.setFloatValue (2.0f);
        sampler->env1Attack.setFloatValue (0.02f);
        sampler->env1Release.setFloatValue (0.1f);
        sampler->lfo1Freq.setFloatValue (7.0f);
        auto looped = makePatch ("saw.wav", rate);
        looped->loopStart.setIntValue (4000);
        looped->loopLength.setIntValue (30000);
        looped->loopCrossfadeDuration.setIntValue (3000);
        looped->noteMax.setIntValue (64);
        sampler->patchList.add (looped);
        auto plain = makePatch ("noise.wav", rate);
        plain->type.setIntValue (Patch::playThrough);
        plain->noteMin.setIntValue (65);
        sampler->patchList.add (plain);
        EXPECT_TRUE (sampler->addModulation (false, Voice::lfo1Source, Voice::filterCutoffDestination, { CurveAndRange::linear, -900.0, 900.0 }, -1));
        EXPECT_TRUE (sampler->addModulation (false, Voice::velocitySource, Voice::filterCutoffDestination, { CurveAndRange::exponential, 0.0, 4000.0 }, -1));
        EXPECT_TRUE (sampler->addModulation (false, Voice::cc1Source, Voice::filterQDestination, { CurveAndRange::linear, 0.0, 4.0 }, -1));
        EXPECT_TRUE (sampler->addModulation (false, Voice::pitchBendSource, Voice::pitchDestination, { CurveAndRange::linear, -300.0, 300.0 }, -1));
        if (effects)
        {
            sampler->eqLowGain.setFloatValue (0.8f);
            sampler->eqHighGain.setFloatValue (0.3f);
            sampler->reverbSend.setFloatValue (0.4f);
            sampler->delaySend.setFloatValue (0.3f);
        }
        sampler->prepare (rate);
        return render (60000, events, blockSize);
    };

    for (bool effects : { false, true })
    {
        SCOPED_TRACE (effects ? "with equaliser, reverb and delay" : "voices only");
        const auto reference = perform (effects, 256);
        ASSERT_GT (rms (reference, 0, 0, 60000), 0.01f);
        for (int blockSize : { 16, 32, 512, 7 })
        {
            SCOPED_TRACE (testing::Message() << blockSize << "-sample blocks");
            const auto out = perform (effects, blockSize);
            float largest = 0.0f;
            for (int c = 0; c < 2; ++c)
                for (int i = 0; i < 60000; ++i)
                    largest = std::max (largest, std::abs (out.getSample (c, i) - reference.getSample (c, i)));
            // The voices, the delay and the reverb are exact; the equaliser's
            // framework filters snap their states to zero at the end of every
            // block they process, a difference at the level of one rounding.
            if (effects)
                EXPECT_LE (largest, 1.0e-6f);
            else
                EXPECT_EQ (largest, 0.0f);
        }
    }
}

TEST (VoiceLanes, FilteringVoicesTogetherEqualsEachVoiceAlone)
{
    // Voices with their own coefficients, states and input, filtered in
    // groups (of eight where the processor has the wide lanes, and of four)
    // and alone, for every count of voices and chunk length.
    juce::Random random (11);
    for (auto width : { Data::LaneWidth::widest, Data::LaneWidth::fourLanes })
        for (int count : { 1, 3, 4, 5, 8, 13, 16, 20, 24, 31 })
            for (int n : { 1, 3, 4, 7, 16, 31, 32 })
            {
                SCOPED_TRACE (testing::Message() << (width == Data::LaneWidth::widest ? (Data::wideLanesAvailable() ? "eight" : "four (no AVX)") : "four")
                                                 << " lanes, " << count << " voices, " << n << " frames");
                std::vector<std::unique_ptr<Voice>> together, alone;
                std::vector<Voice*> pointers;
                for (int v = 0; v < count; ++v)
                {
                    const float g = 0.05f + random.nextFloat() * 0.9f, r2 = 0.1f + random.nextFloat() * 2.0f;
                    const float s[4] = { random.nextFloat() - 0.5f, random.nextFloat() - 0.5f, random.nextFloat() - 0.5f, random.nextFloat() - 0.5f };
                    juce::AudioBuffer<float> input (2, Voice::sliceLength);
                    for (int c = 0; c < 2; ++c)
                        for (int i = 0; i < Voice::sliceLength; ++i)
                            input.setSample (c, i, random.nextFloat() * 2.0f - 1.0f);
                    for (auto* list : { &together, &alone })
                    {
                        auto voice = std::make_unique<Voice>();
                        voice->filterParameters->g = g;
                        voice->filterParameters->R2 = r2;
                        voice->filterParameters->h = 1.0f / (1.0f + r2 * g + g * g);
                        voice->filter.s1[0] = s[0];
                        voice->filter.s1[1] = s[1];
                        voice->filter.s2[0] = s[2];
                        voice->filter.s2[1] = s[3];
                        voice->renderBuffer.makeCopyOf (input);
                        list->push_back (std::move (voice));
                    }
                    pointers.push_back (together.back().get());
                }

                Data::filterVoices (pointers.data(), count, n, width);
                for (int v = 0; v < count; ++v)
                {
                    auto& single = *alone[(size_t) v];
                    single.filter.process (single.renderBuffer.getWritePointer (0), single.renderBuffer.getWritePointer (1), n, *single.filterParameters);
                    const auto& lane = *together[(size_t) v];
                    for (int c = 0; c < 2; ++c)
                    {
                        EXPECT_EQ (lane.filter.s1[c], single.filter.s1[c]) << "voice " << v;
                        EXPECT_EQ (lane.filter.s2[c], single.filter.s2[c]) << "voice " << v;
                        for (int i = 0; i < Voice::sliceLength; ++i)
                            ASSERT_EQ (lane.renderBuffer.getSample (c, i), single.renderBuffer.getSample (c, i)) << "voice " << v << " channel " << c << " frame " << i;
                    }
                }
            }
}
