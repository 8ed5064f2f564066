// The sampler voice, driven directly: pitch, loops and crossfades, envelope,
// retriggering and the filter tail, measured on rendered buffers.

#include <algorithm>
#include <cmath>

#include <gtest/gtest.h>

#include "Sampler/Voice.h"
#include "SamplerTestSupport.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;
using Data::Patch;
using Data::Voice;

namespace
{
constexpr double rate = 44100.0;

class VoiceTest : public testing::Test
{
protected:
    VoiceTest()
    {
        voice.setCurrentPlaybackSampleRate (rate);
        voice.setFilter (19000.0, 0.7071);
    }

    Patch::Ptr patchFor (const std::string& name, int channels, int frames, const Generator& generator, int type = Patch::playThrough)
    {
        samples.write (name, channels, rate, frames, generator);
        auto patch = makePatch (name, rate);
        patch->type.setIntValue (type);
        return patch;
    }

    void useAmplitudeEnvelope (float attack, float decay, float sustain, float release)
    {
        voice.setEnvelope (attack, decay, sustain, release);
        ASSERT_TRUE (voice.addModulation (Voice::envelopeSource, Voice::gainDestination, { 0, 0.0, 1.0 }, -1));
    }

    juce::AudioBuffer<float> render (int frames, int blockSize = 64)
    {
        const juce::ScopedNoDenormals noDenormals; // as the sampler renders
        juce::AudioBuffer<float> out (2, frames);
        out.clear();
        for (int start = 0; start < frames; start += blockSize)
            voice.renderNextBlock (out, start, std::min (blockSize, frames - start));
        return out;
    }

    SampleFolder samples;
    Voice voice;
};
} // namespace

TEST_F (VoiceTest, PlaysAtTheNotesPitchRatio)
{
    struct Case
    {
        int pitchMode, note;
        double expectedRatio;
    };
    for (const auto& c : { Case { 0, 72, 2.0 }, Case { 0, 48, 0.5 }, Case { 0, 67, std::pow (2.0, 7.0 / 12.0) },
                           Case { 1, 72, 1.0 }, Case { 2, 84, 1.0 } })
    {
        SCOPED_TRACE (testing::Message() << "pitch mode " << c.pitchMode << " note " << c.note);
        auto patch = patchFor ("sine.wav", 1, 88200, sine (441.0, rate));
        patch->pitchMode.setIntValue (c.pitchMode);
        voice.startNote (c.note, 1.0f, patch.get(), 8192);
        const auto out = render (16384);
        EXPECT_NEAR (voice.pitchRatio, c.expectedRatio, 1e-6);
        EXPECT_NEAR (measureFrequency (out.getReadPointer (0), 2048, 8192, rate), 441.0 * c.expectedRatio, 0.5);
        voice.stopNote (0.0f, false);
        render (256);
    }
}

TEST_F (VoiceTest, PitchModulationGlidesOverOneSlice)
{
    auto patch = patchFor ("dc.wav", 1, 441000, constant (0.5f));
    ASSERT_TRUE (voice.addModulation (Voice::cc1Source, Voice::pitchDestination, { 0, 0.0, 1200.0 }, -1));
    voice.startNote (60, 1.0f, patch.get(), 8192);
    render (32); // the note starts at the first slice, at ratio 1
    const double before = voice.position;
    EXPECT_NEAR (before, 32.0, 1e-9);

    voice.controllerMoved (1, 127);
    render (32);
    // The ratio goes from 1 to 2 linearly over the slice: 32 + 31 * 32 / 2 / 32.
    EXPECT_NEAR (voice.position - before, 32.0 + 31.0 * 16.0 / 32.0, 1e-3);
    const double afterGlide = voice.position;
    render (32);
    EXPECT_NEAR (voice.position - afterGlide, 64.0, 1e-3);
}

TEST_F (VoiceTest, LoopsWhileHeldAndPlaysOutAfterNoteOff)
{
    // Loop from 1000 for 2000 frames of a 10000-frame noise file.
    auto patch = patchFor ("loop.wav", 1, 10000, noise(), Patch::looped);
    patch->loopStart.setIntValue (1000);
    patch->loopLength.setIntValue (2000);
    patch->loopCrossfadeDuration.setIntValue (0);

    voice.startNote (60, 1.0f, patch.get(), 8192);
    auto held = render (44100);
    EXPECT_EQ (voice.playMode, Voice::loop);
    EXPECT_GE (voice.position, 1000.0);
    EXPECT_LT (voice.position, 3000.0);
    EXPECT_GT (rms (held, 0, 40000, 4000), 0.1f);

    // Without crossfade the position jumps from the loop end back to its start:
    // the voice's output repeats every 2000 frames.
    const auto* data = held.getReadPointer (0);
    for (int i = 20000; i < 20100; ++i)
        ASSERT_NEAR (data[i], data[i + 2000], 1e-5f);

    voice.stopNote (0.0f, true); // release 0 with the default envelope: ends at once
    render (64);
    EXPECT_EQ (voice.playMode, Voice::idle);
}

TEST_F (VoiceTest, NoteOffLeavesTheLoopAndEndsAtTheSampleEnd)
{
    auto patch = patchFor ("loop2.wav", 1, 10000, constant (0.5f), Patch::looped);
    patch->loopStart.setIntValue (1000);
    patch->loopLength.setIntValue (2000);
    patch->loopCrossfadeDuration.setIntValue (0);
    useAmplitudeEnvelope (0.0f, 0.0f, 1.0f, 5.0f); // long release: the sample end comes first

    voice.startNote (60, 1.0f, patch.get(), 8192);
    render (20000);
    voice.stopNote (0.0f, true);
    EXPECT_EQ (voice.playMode, Voice::playThrough);
    const auto out = render (12000);
    EXPECT_EQ (voice.playMode, Voice::idle);
    EXPECT_EQ (voice.getCurrentlyPlayingNote(), -1);
    EXPECT_LT (peak (out, 0, 11000, 1000), 1e-3f);
}

TEST_F (VoiceTest, LoopCrossfadesAreClickFreeAndStayInsideTheSample)
{
    // A 441 Hz sine whose loop does not hold a whole number of periods: without
    // a crossfade the seam is a jump, with it the largest step stays near the
    // sine's own (2 pi 441 / 44100 * 0.5 = 0.031).
    struct Case
    {
        int loopStart, loopLength, crossfade, frames;
        bool expectSmooth;
    };
    const Case cases[] = {
        { 20000, 10025, 0, 44100, false },
        { 20000, 10025, 4096, 44100, true },
        { 20000, 10025, 16384, 44100, true },  // longer than the loop allows: shortened
        { 0, 10025, 16384, 44100, false },     // loop at the very start: no room for a crossfade
        { 50, 10025, 16384, 44100, true },     // room for 100 frames only
        { 30000, 14025, 16384, 44100, true },  // loop ends 75 frames before the sample's end
        { 30000, 20000, 16384, 44100, true },  // loop end past the sample: plays to the end
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "loop " << c.loopStart << "+" << c.loopLength << " xf " << c.crossfade);
        auto patch = patchFor ("seam.wav", 2, c.frames, sine (441.0, rate), Patch::looped);
        patch->loopStart.setIntValue (c.loopStart);
        patch->loopLength.setIntValue (c.loopLength);
        patch->loopCrossfadeDuration.setIntValue (c.crossfade);

        voice.startNote (60, 1.0f, patch.get(), 8192);
        const auto out = render (3 * 44100, 512);
        ASSERT_TRUE (allFinite (out));
        const float step = largestStep (out, 0, 64, out.getNumSamples() - 64);
        if (c.expectSmooth)
            EXPECT_LT (step, 0.08f);
        else
            EXPECT_GT (step, 0.2f);
        EXPECT_LE (voice.position, (double) c.frames);
        voice.stopNote (0.0f, false);
        render (256);
    }
}

TEST_F (VoiceTest, LoopCrossfadeFollowsTheEqualPowerCurve)
{
    // The left channel holds 1 and the right 0, except where the crossfade
    // reads its partners (before the loop start and after the loop end),
    // which hold the opposite: inside the fade the left channel is the main
    // gain, cos (fade * pi / 2), and the right the partner's, sin.
    constexpr int loopStart = 3000, loopLength = 5000, crossfade = 2000, frames = 12000;
    constexpr int loopEnd = loopStart + loopLength, half = crossfade / 2;
    const auto inPartnerZone = [] (int frame)
    {
        return (frame >= loopStart - half && frame < loopStart) || (frame >= loopEnd && frame < loopEnd + half);
    };
    const auto level = [&] (int channel, int frame) { return (channel == 0) != inPartnerZone (frame) ? 1.0f : 0.0f; };
    auto patch = patchFor ("fade.wav", 2, frames, level, Patch::looped);
    patch->loopStart.setIntValue (loopStart);
    patch->loopLength.setIntValue (loopLength);
    patch->loopCrossfadeDuration.setIntValue (crossfade);
    voice.startNote (60, 1.0f, patch.get(), 8192); // played at its own speed: one frame a sample

    // The source before the filter, chunk by chunk (odd chunk lengths, so
    // that the four-frame reads start anywhere), next to the expected curve.
    const double halfPi = juce::MathConstants<double>::halfPi;
    int position = 0, checkedInFades = 0;
    bool wrapped = false;
    float largest = 0.0f;
    for (int done = 0, chunk = 0; done < 3 * loopLength; ++chunk)
    {
        const int n = voice.chunkLength (5 + (chunk * 7) % 28);
        ASSERT_TRUE (voice.sourceChunk (n));
        for (int i = 0; i < n; ++i)
        {
            double fade = 0.0;
            if (position > loopEnd - half && position < loopEnd)
                fade = (double) (position - (loopEnd - half)) / crossfade;
            else if (wrapped && position >= loopStart && position < loopStart + half)
                fade = (double) (loopStart + half - position) / crossfade;
            checkedInFades += fade > 0.0 ? 1 : 0;
            // Before the first wrap the main read passes through a partner
            // zone itself, with no fade: the opposite values.
            const float left = fade > 0.0 ? (float) std::cos (fade * halfPi) : level (0, position);
            const float right = fade > 0.0 ? (float) std::sin (fade * halfPi) : level (1, position);
            largest = std::max ({ largest, std::abs (voice.renderBuffer.getSample (0, i) - left),
                                  std::abs (voice.renderBuffer.getSample (1, i) - right) });
            if (++position >= loopEnd)
            {
                position = loopStart;
                wrapped = true;
            }
        }
        voice.endChunk (n);
        done += n;
    }
    EXPECT_GT (checkedInFades, 3 * half); // two passes through each zone
    EXPECT_LE (largest, 2.0e-7f);
}

TEST_F (VoiceTest, EnvelopeShapesTheNoteInSamples)
{
    auto patch = patchFor ("dc.wav", 1, 441000, constant (0.5f));
    useAmplitudeEnvelope (0.1f, 0.1f, 0.5f, 0.2f);

    voice.startNote (60, 1.0f, patch.get(), 8192);
    const auto attack = render (44100);
    // Note starts at the first slice; attack 4410 samples, decay to half in 4410 more.
    // The note starts at the first slice; the envelope is taken once per
    // slice and the gain ramps between slices.
    EXPECT_LT (attack.getSample (0, 0), 0.001f);
    EXPECT_NEAR (attack.getSample (0, 2205), 0.25f, 0.01f);
    EXPECT_NEAR (attack.getSample (0, 4410), 0.5f, 0.01f);
    EXPECT_NEAR (attack.getSample (0, 4410 + 2205), 0.375f, 0.01f);
    EXPECT_NEAR (attack.getSample (0, 20000), 0.25f, 0.005f);

    voice.stopNote (0.0f, true);
    const auto release = render (12000);
    EXPECT_NEAR (release.getSample (0, 4410), 0.125f, 0.01f);
    EXPECT_LT (std::abs (release.getSample (0, 8900)), 1e-3f);
    EXPECT_EQ (voice.playMode, Voice::idle);
    EXPECT_EQ (voice.getCurrentlyPlayingNote(), -1);
}

TEST_F (VoiceTest, EnvelopeHoldingItsSustainStillScalesAConnectionMadeThen)
{
    // The sustain's level holds still from slice to slice; an input it feeds
    // keeps its value until the level moves, but a connection made while it
    // holds counts from the next slice on, as one made during the attack does.
    auto patch = patchFor ("dc.wav", 1, 441000, constant (0.5f));
    voice.setEnvelope (0.01f, 0.01f, 0.5f, 0.1f);
    voice.startNote (60, 1.0f, patch.get(), 8192);
    const auto unmodulated = render (8820);
    EXPECT_NEAR (unmodulated.getSample (0, 8000), 0.5f, 0.002f);

    ASSERT_TRUE (voice.addModulation (Voice::envelopeSource, Voice::gainDestination, { 0, 0.0, 1.0 }, -1));
    const auto sustained = render (4410);
    EXPECT_NEAR (sustained.getSample (0, 2 * Voice::sliceLength), 0.25f, 0.002f);
    EXPECT_NEAR (sustained.getSample (0, 4000), 0.25f, 0.002f);

    // The release moves the level again: half of it gone after half the release time.
    voice.stopNote (0.0f, true);
    const auto release = render (4410);
    EXPECT_NEAR (release.getSample (0, 2205), 0.125f, 0.005f);
}

TEST_F (VoiceTest, OneShotIgnoresNoteOffAndPlaysToTheEnd)
{
    auto patch = patchFor ("shot.wav", 1, 8000, constant (0.5f), Patch::oneShot);
    useAmplitudeEnvelope (0.0f, 0.0f, 1.0f, 0.01f);
    voice.startNote (60, 1.0f, patch.get(), 8192);
    render (1000);
    voice.stopNote (0.0f, true);
    const auto out = render (8000);
    EXPECT_NEAR (out.getSample (0, 5000), 0.5f, 1e-3f);
    EXPECT_LT (std::abs (out.getSample (0, 7500)), 1e-3f);
    EXPECT_EQ (voice.playMode, Voice::idle);
}

TEST_F (VoiceTest, RetriggerFadesTheOldNoteOverOneSlice)
{
    auto first = patchFor ("a.wav", 1, 441000, constant (0.5f));
    auto second = patchFor ("b.wav", 1, 441000, constant (-0.25f));
    voice.startNote (60, 1.0f, first.get(), 8192);
    render (1000); // ends mid-slice: 1000 = 31 * 32 + 8

    voice.startNote (60, 1.0f, second.get(), 8192);
    EXPECT_EQ (voice.transition, Voice::waiting);
    const auto out = render (200, 8);
    // Rest of the current slice at full level, one slice fading to 0, then the new note.
    EXPECT_NEAR (out.getSample (0, 0), 0.5f, 1e-3f);
    EXPECT_NEAR (out.getSample (0, 23), 0.5f, 1e-3f);
    EXPECT_NEAR (out.getSample (0, 24 + 16), 0.25f, 0.02f);
    EXPECT_LT (std::abs (out.getSample (0, 24 + 31)), 0.03f);
    EXPECT_NEAR (out.getSample (0, 24 + 32 + 40), -0.25f, 0.01f);
    EXPECT_LT (largestStep (out, 0, 0, 200), 0.05f);
    EXPECT_EQ (voice.currentPatch.get(), second.get());
}

TEST_F (VoiceTest, StopBeforeTheWaitingNoteStartsCancelsIt)
{
    auto patch = patchFor ("dc.wav", 1, 44100, constant (0.5f));
    voice.startNote (60, 1.0f, patch.get(), 8192);
    voice.stopNote (0.0f, true);
    const auto out = render (4096);
    EXPECT_EQ (voice.currentPatch, nullptr);
    EXPECT_EQ (voice.pendingPatch, nullptr);
    EXPECT_EQ (out.getMagnitude (0, 0, 4096), 0.0f);
    EXPECT_FALSE (voice.isVoiceActive());
}

TEST_F (VoiceTest, FilterTailRingsOutThenTheVoiceFallsSilent)
{
    auto patch = patchFor ("click.wav", 1, 100, constant (1.0f));
    voice.setFilter (200.0, 0.7071);
    voice.startNote (60, 1.0f, patch.get(), 8192);
    const auto out = render (44100);
    EXPECT_EQ (voice.playMode, Voice::idle);
    EXPECT_GT (std::abs (out.getSample (0, 150)), 1e-3f); // tail after the 100-frame sample
    EXPECT_TRUE (voice.silent);

    juce::AudioBuffer<float> more (2, 256);
    more.clear();
    more.setSample (0, 10, 0.125f);
    voice.renderNextBlock (more, 0, 256);
    EXPECT_EQ (more.getSample (0, 10), 0.125f);
    EXPECT_EQ (more.getMagnitude (1, 0, 256), 0.0f);
}

TEST_F (VoiceTest, MonoFeedsBothChannelsAndExtraChannelsAreIgnored)
{
    auto mono = patchFor ("mono.wav", 1, 20000, sine (441.0, rate));
    voice.startNote (60, 1.0f, mono.get(), 8192);
    auto out = render (10000);
    for (int i = 0; i < 10000; i += 37)
        ASSERT_EQ (out.getSample (0, i), out.getSample (1, i));
    voice.stopNote (0.0f, false);
    render (256);

    auto three = patchFor ("three.wav", 3, 20000, [] (int channel, int) { return 0.1f * (float) (channel + 1); });
    voice.startNote (60, 1.0f, three.get(), 8192);
    out = render (10000);
    EXPECT_NEAR (out.getSample (0, 5000), 0.1f, 1e-3f);
    EXPECT_NEAR (out.getSample (1, 5000), 0.2f, 1e-3f);
}

TEST_F (VoiceTest, ModulationFarOutsideItsRangeKeepsTheVoiceFinite)
{
    auto patch = patchFor ("noise.wav", 2, 44100, noise(), Patch::looped);
    patch->loopStart.setIntValue (100);
    patch->loopLength.setIntValue (30000);
    for (int destination : { Voice::pitchDestination, Voice::gainDestination, Voice::filterCutoffDestination,
                             Voice::filterQDestination, Voice::envSustain, Voice::lfo1Rate })
        ASSERT_TRUE (voice.addModulation (Voice::lfo1Source, destination, { 1, -1.0e30, 1.0e30 }, -1));
    ASSERT_TRUE (voice.addModulation (Voice::cc1Source, Voice::pitchDestination, { 0, -1.0e300, 1.0e300 }, -1));

    voice.startNote (60, 1.0f, patch.get(), 8192);
    for (int i = 0; i < 20; ++i)
    {
        voice.controllerMoved (1, (i * 37) % 128);
        const auto out = render (4096, 256);
        ASSERT_TRUE (allFinite (out)) << i;
        ASSERT_LT (out.getMagnitude (0, 4096), 1.0e6f) << i;
    }
}

TEST_F (VoiceTest, LfosKeepRunningWhileTheVoiceSleeps)
{
    // A free voice skips its graph; its LFOs must still have moved on by every
    // slice it slept through when a rate changes and when the next note starts.
    // Rates from the constructor: 8.1, 0.3 and 0.1 Hz, evaluated every 32 samples.
    auto expectedPhase = [] (double start, double hz, int slices)
    {
        const double phase = start + hz / (rate / 32.0) * slices;
        return phase - std::floor (phase);
    };
    const double startRates[] = { 8.1, 0.3, 0.1 };

    render (32 * 1000);   // 1000 dormant slices
    voice.setLfoRate (1, 2.0);
    std::array<double, 3> atChange {};
    for (size_t k = 0; k < 3; ++k)
    {
        atChange[k] = expectedPhase (0.0, startRates[k], 1000);
        if (k == 1)
        {
            EXPECT_NEAR (voice.lfos[k].phase, atChange[k], 1.0e-9);
        }
    }

    render (32 * 501);    // 501 more, then a note wakes the graph
    auto patch = patchFor ("tone.wav", 1, 44100, sine (440.0, rate));
    voice.startNote (60, 1.0f, patch.get(), 8192);
    render (32);
    const double ratesAfter[] = { 8.1, 2.0, 0.1 };
    for (size_t k = 0; k < 3; ++k)
    {
        // 501 slices asleep, then the note's first slice evaluates the graph
        // once: one step more.
        EXPECT_NEAR (voice.lfos[k].phase, expectedPhase (atChange[k], ratesAfter[k], 502), 1.0e-9) << "LFO " << k + 1;
    }
}
