// The sampler synthesiser: patch choice, choke groups, stealing, controllers,
// parameters and the faults around waiting notes, rendered through MIDI.

#include <cmath>

#include "SamplerFixture.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;
using Data::Patch;
using Data::Sampler;
using Data::Voice;

namespace
{
class SamplerTest : public SamplerFixture
{
};

constexpr int second = 44100;
} // namespace

TEST_F (SamplerTest, FirstFittingPatchInListOrderPlaysAlone)
{
    addPatch ("quiet.wav", 1, second, constant (0.25f));
    addPatch ("loud.wav", 1, second, constant (0.5f));
    const auto out = render (8192, { { 0, on (60) } });
    EXPECT_NEAR (out.getSample (0, 4000), 0.25f, 1e-3f);
    EXPECT_NEAR (out.getSample (1, 4000), 0.25f, 1e-3f);
    EXPECT_EQ (activeVoices(), 1);
}

TEST_F (SamplerTest, VelocityAndChannelZonesChooseThePatch)
{
    auto soft = addPatch ("soft.wav", 1, second, constant (0.25f));
    auto hard = addPatch ("hard.wav", 1, second, constant (0.5f));
    soft->velocityMax.setIntValue (63);
    hard->velocityMin.setIntValue (64);
    hard->channelMax.setIntValue (3);

    struct Case
    {
        int velocity, channel;
        float level;
    };
    for (const auto& c : { Case { 10, 1, 0.25f }, Case { 63, 1, 0.25f }, Case { 64, 1, 0.5f }, Case { 127, 3, 0.5f },
                           Case { 127, 4, 0.0f }, Case { 30, 16, 0.0f } })
    {
        SCOPED_TRACE (testing::Message() << "velocity " << c.velocity << " channel " << c.channel);
        const auto out = render (4096, { { 0, on (60, c.velocity, c.channel) }, { 3000, off (60, c.channel) } });
        EXPECT_NEAR (out.getSample (0, 2000), c.level, 1e-3f);
        render (8192);
        EXPECT_EQ (activeVoices(), 0);
    }
}

TEST_F (SamplerTest, ChokeGroupsStopTheOtherPatchOfTheirGroup)
{
    auto low = addPatch ("low.wav", 1, 4 * second, constant (0.25f));
    auto high = addPatch ("high.wav", 1, 4 * second, constant (0.5f));
    low->noteMax.setIntValue (59);
    high->noteMin.setIntValue (60);

    struct Case
    {
        int lowGroup, highGroup;
        bool choked;
    };
    for (const auto& c : { Case { 1, 1, true }, Case { 3, 3, true }, Case { 0, 0, false }, Case { 1, 2, false }, Case { 0, 1, false } })
    {
        SCOPED_TRACE (testing::Message() << "groups " << c.lowGroup << " " << c.highGroup);
        low->chokeGroup.setIntValue (c.lowGroup);
        high->chokeGroup.setIntValue (c.highGroup);
        const auto out = render (8192, { { 0, on (40) }, { 2048, on (70) } });
        EXPECT_EQ (activeVoices(), c.choked ? 1 : 2);
        EXPECT_NEAR (out.getSample (0, 6000), c.choked ? 0.5f : 0.75f, 1e-3f);
        render (8192, { { 0, off (40) }, { 0, off (70) } });
        EXPECT_EQ (activeVoices(), 0);
    }
}

TEST_F (SamplerTest, RepeatedNoteReusesItsVoiceWithAFade)
{
    addPatch ("long.wav", 1, 4 * second, constant (0.5f));
    const auto out = render (8192, { { 0, on (60) }, { 4000, on (60) } }, 64);
    EXPECT_EQ (activeVoices(), 1);
    EXPECT_LT (largestStep (out, 0, 100, 8000), 0.05f);
    // The note-on falls on a slice boundary: one slice fading to silence, then
    // the new note from the next boundary on.
    EXPECT_NEAR (out.getSample (0, 4000 + 16), 0.25f, 0.03f);
    EXPECT_LT (std::abs (out.getSample (0, 4000 + 31)), 0.04f);
    EXPECT_NEAR (out.getSample (0, 4000 + 48), 0.25f, 0.03f);
    EXPECT_NEAR (out.getSample (0, 4300), 0.5f, 1e-3f);
}

TEST_F (SamplerTest, SeventeenthHeldNoteStealsAVoice)
{
    addPatch ("long.wav", 1, 4 * second, constant (0.05f));
    std::vector<TimedMessage> events;
    for (int i = 0; i < 17; ++i)
        events.push_back ({ i * 64, on (40 + i) });
    render (4096, events);
    EXPECT_EQ (activeVoices(), 16);

    int stillHeld = 0;
    bool newestPlays = false;
    for (int i = 0; i < sampler->getNumVoices(); ++i)
    {
        const int note = sampler->getVoice (i)->getCurrentlyPlayingNote();
        newestPlays = newestPlays || note == 56;
        stillHeld += note >= 40 && note < 56 ? 1 : 0;
    }
    EXPECT_TRUE (newestPlays);
    EXPECT_EQ (stillHeld, 15);
}

TEST_F (SamplerTest, SustainPedalOnAnyChannelHoldsEveryChannel)
{
    addPatch ("long.wav", 1, 4 * second, constant (0.5f));
    auto out = render (16384, { { 0, on (60, 100, 1) }, { 100, cc (64, 127, 5) }, { 2000, off (60, 1) } });
    EXPECT_NEAR (out.getSample (0, 15000), 0.5f, 1e-3f);
    EXPECT_EQ (activeVoices(), 1);

    out = render (16384, { { 0, cc (64, 0, 9) } });
    EXPECT_LT (out.getMagnitude (0, 8000, 8000), 1e-4f);
    EXPECT_EQ (activeVoices(), 0);
}

TEST_F (SamplerTest, ControllersReachTheGlobalGraphAndEveryVoice)
{
    render (256, { { 0, cc (1, 127, 7) }, { 0, cc (12, 64, 2) }, { 0, cc (13, 0, 16) } });
    EXPECT_EQ (sampler->globalCc1.outputs[0].value, 1.0);
    EXPECT_NEAR (sampler->globalCc12.outputs[0].value, 64.0 / 127.0, 1e-12);
    EXPECT_EQ (sampler->globalCc13.outputs[0].value, 0.0);
    // A free voice takes the values at its next evaluation (at the latest
    // when its next note starts).
    sampler->forEachVoice ([] (Voice& voice)
    {
        voice.graph.process();
        EXPECT_EQ (voice.cc1.outputs[0].value, 1.0);
        EXPECT_NEAR (voice.cc12.outputs[0].value, 64.0 / 127.0, 1e-12);
    });
}

TEST_F (SamplerTest, ParametersSetEveryVoiceAndKeepModulationsOnTop)
{
    ASSERT_TRUE (sampler->addModulation (false, Voice::cc1Source, Voice::filterCutoffDestination, { 0, 0.0, 1000.0 }, -1));
    render (256, { { 0, cc (1, 127) } });
    sampler->filterCutoff.setFloatValue (2000.0f);
    sampler->env1Attack.setFloatValue (0.5f);
    sampler->lfo2Freq.setFloatValue (42.0f);
    render (256, { { 0, cc (1, 127) } });
    sampler->forEachVoice ([] (Voice& voice)
    {
        voice.graph.process(); // free voices evaluate when their next note starts
        EXPECT_EQ (voice.cutoffTarget.inputs[0].baseValue, 2000.0);
        EXPECT_EQ (voice.cutoffTarget.inputs[0].value, 3000.0);
        EXPECT_FLOAT_EQ ((float) voice.envelope.inputs[0].baseValue, 0.5f);
        EXPECT_FLOAT_EQ ((float) voice.lfos[1].inputs[0].baseValue, 42.0f);
        EXPECT_EQ (voice.modulationCount(), 2); // the amplitude envelope and the cutoff
    });
}

TEST_F (SamplerTest, ControllerReplacesDelayTimeUntilTheParameterIsSetAgain)
{
    sampler->delayTime.setFloatValue (2.0f);
    ASSERT_TRUE (sampler->addModulation (true, Sampler::globalCc1Source, Sampler::delayTimeDestination, { 0, 0.05, 5.0 }, -1));
    render (512);
    EXPECT_FLOAT_EQ (sampler->effects.getAppliedDestinations().delayTime, 2.0f);

    render (512, { { 0, cc (1, 0) } });
    EXPECT_FLOAT_EQ (sampler->effects.getAppliedDestinations().delayTime, 0.05f);

    sampler->delayTime.setFloatValue (1.0f);
    render (512);
    EXPECT_FLOAT_EQ (sampler->effects.getAppliedDestinations().delayTime, 1.0f);

    render (512, { { 0, cc (1, 127) } });
    EXPECT_FLOAT_EQ (sampler->effects.getAppliedDestinations().delayTime, 5.0f);
}

TEST_F (SamplerTest, KeepsPitchAcrossFileAndPlaybackRates)
{
    struct Case
    {
        double fileRate, playbackRate;
        int note;
        double frequency;
    };
    for (const auto& c : { Case { 44100.0, 44100.0, 72, 882.0 }, Case { 48000.0, 44100.0, 60, 441.0 },
                           Case { 44100.0, 48000.0, 72, 882.0 }, Case { 48000.0, 48000.0, 48, 220.5 } })
    {
        SCOPED_TRACE (testing::Message() << c.fileRate << " Hz file at " << c.playbackRate << " Hz, note " << c.note);
        auto local = std::make_shared<Sampler>();
        local->filterCutoff.setFloatValue (19000.0f);
        local->filterResonance.setFloatValue (0.7071f);
        samples.write ("tone.wav", 2, c.fileRate, (int) c.fileRate * 2, sine (441.0, c.fileRate));
        auto patch = makePatch ("tone.wav", 0.0);
        local->patchList.add (patch);
        local->prepare (c.playbackRate); // converts the sample to the playback rate

        juce::AudioBuffer<float> out (2, 16384);
        out.clear();
        juce::MidiBuffer midi;
        midi.addEvent (on (c.note), 0);
        local->render (out, midi, 16384);
        EXPECT_NEAR (measureFrequency (out.getReadPointer (1), 4096, 8192, c.playbackRate), c.frequency, 0.5);
    }
}

TEST_F (SamplerTest, PrepareNeedsARealRate)
{
    auto unprepared = std::make_shared<Sampler>();
    unprepared->prepare (0.0);
    unprepared->prepare (-44100.0);
    unprepared->prepare (std::numeric_limits<double>::quiet_NaN());
    EXPECT_FALSE (unprepared->isPrepared());
    EXPECT_FALSE (unprepared->effects.isPrepared());

    samples.write ("dc.wav", 1, rate, second, constant (0.5f));
    unprepared->patchList.add (makePatch ("dc.wav", 0.0));
    unprepared->delaySend.setFloatValue (1.0f);

    juce::AudioBuffer<float> out (2, 1024);
    out.clear();
    juce::MidiBuffer midi;
    midi.addEvent (on (60), 0);
    unprepared->render (out, midi, 1024);
    EXPECT_EQ (out.getMagnitude (0, 1024), 0.0f);

    unprepared->prepare (48000.0);
    EXPECT_TRUE (unprepared->isPrepared());
    unprepared->render (out, midi, 1024);
    EXPECT_GT (out.getMagnitude (0, 512, 512), 0.4f);
}

TEST_F (SamplerTest, WaitingNoteCancelledByItsNoteOffNeverSounds)
{
    auto patch = addPatch ("loop.wav", 1, second, noise(), Patch::looped);
    patch->loopStart.setIntValue (1000);
    patch->loopLength.setIntValue (20000);
    // The repeated note waits behind the fading first one when its note-off comes.
    render (4000, { { 0, on (60) }, { 3000, on (60) }, { 3001, off (60) } }, 64);
    const auto after = render (3 * second);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_LT (after.getMagnitude (0, second, 2 * second), 1e-4f);
}

TEST_F (SamplerTest, NoteWaitingWhileTheSoundingOneEndsKeepsItsNoteOff)
{
    // Same note: a 50-frame sample for soft notes, a long loop for hard ones.
    auto shortOne = addPatch ("short.wav", 1, 50, constant (0.5f));
    shortOne->velocityMax.setIntValue (63);
    auto longOne = addPatch ("long.wav", 1, second, noise(), Patch::looped);
    longOne->velocityMin.setIntValue (64);
    longOne->loopStart.setIntValue (1000);
    longOne->loopLength.setIntValue (20000);

    // The soft note ends at frame 50, while the hard one (from frame 40) waits
    // for the slice at 64.
    const auto out = render (8192, { { 0, on (60, 30) }, { 40, on (60, 100) }, { 4000, off (60) } }, 256);
    EXPECT_GT (out.getMagnitude (0, 1000, 2000), 0.1f);
    const auto after = render (2 * second);
    EXPECT_EQ (activeVoices(), 0);
    EXPECT_LT (after.getMagnitude (0, second, second), 1e-4f);
}

TEST_F (SamplerTest, StoppingWithoutTailFreesEveryVoiceAtOnce)
{
    addPatch ("long.wav", 1, 4 * second, constant (0.1f), Patch::looped);
    render (2048, { { 0, on (60) }, { 0, on (64) }, { 0, on (67) } });
    EXPECT_EQ (activeVoices(), 3);

    // What a change of rate does: every note stopped without tail.
    sampler->allNotesOff (0, false);
    EXPECT_EQ (activeVoices(), 0);
    const auto out = render (4096, {}, 64);
    EXPECT_LT (largestStep (out, 0, 0, 4096), 0.02f);
    EXPECT_LT (out.getMagnitude (0, 128, 3900), 1e-4f);

    // All-notes-off and all-sound-off messages release with the tail.
    render (2048, { { 0, on (60) }, { 0, on (64) } });
    render (8192, { { 0, juce::MidiMessage::allSoundOff (1) } });
    EXPECT_EQ (activeVoices(), 0);
}

TEST_F (SamplerTest, BrokenModulationRangesKeepTheOutputFinite)
{
    auto patch = addPatch ("loop.wav", 2, second, noise(), Patch::looped);
    patch->loopStart.setIntValue (100);
    patch->loopLength.setIntValue (30000);
    sampler->reverbSend.setFloatValue (0.5f);
    sampler->delaySend.setFloatValue (0.5f);
    sampler->distoEnable.setIntValue (1);

    EXPECT_FALSE (sampler->addModulation (true, 0, 0, { 0, std::numeric_limits<double>::infinity(), 1.0 }, -1));
    EXPECT_FALSE (sampler->addModulation (false, 0, 5, { 0, 0.0, std::nan ("") }, -1));
    ASSERT_TRUE (sampler->addModulation (true, 0, Sampler::reverbSendDestination, { 0, -5.0, -1.0 }, -1));
    ASSERT_TRUE (sampler->addModulation (true, 0, Sampler::delaySendDestination, { 1, 1.0e30, 3.0e38 }, -1));
    ASSERT_TRUE (sampler->addModulation (true, 1, Sampler::delayTimeDestination, { 0, -1.0e30, 1.0e30 }, -1));
    ASSERT_TRUE (sampler->addModulation (true, 1, Sampler::delayFeedbackDestination, { 0, 10.0, 1.0e20 }, -1));
    ASSERT_TRUE (sampler->addModulation (true, 2, Sampler::distoInputGainDestination, { 0, -1.0e30, 1.0e30 }, -1));
    ASSERT_TRUE (sampler->addModulation (false, Voice::lfo1Source, Voice::lfo2Rate, { 0, -1.0e6, -1.0 }, -1));

    for (int round = 0; round < 8; ++round)
    {
        const auto out = render (8192, { { 0, on (48 + round) }, { 10, cc (1, (round * 53) % 128) },
                                         { 20, cc (12, (round * 31) % 128) }, { 30, cc (13, (round * 17) % 128) } });
        ASSERT_TRUE (allFinite (out)) << round;
        ASSERT_LT (out.getMagnitude (0, 8192), 100.0f) << round;
        const auto& applied = sampler->effects.getAppliedDestinations();
        EXPECT_GE (applied.reverbSend, 0.0f);
        EXPECT_LE (applied.delayFeedback, 1.0f);
        EXPECT_GE (applied.delayTime, 0.05f);
        EXPECT_LE (applied.delayTime, 5.0f);
    }
}

TEST_F (SamplerTest, VoiceFilterGainAtGivenFrequencies)
{
    struct Case
    {
        double frequency, expectedDb, tolerance;
    };
    for (const auto& c : { Case { 100.0, 0.0, 0.2 }, Case { 250.0, -0.07, 0.2 }, Case { 1000.0, -3.01, 0.3 },
                           Case { 4000.0, -24.3, 0.8 } })
    {
        SCOPED_TRACE (c.frequency);
        auto local = std::make_shared<Sampler>();
        local->prepare (rate);
        local->filterCutoff.setFloatValue (1000.0f);
        local->filterResonance.setFloatValue (0.70710678f); // Butterworth
        samples.write ("probe.wav", 1, rate, 2 * second, sine (c.frequency, rate));
        local->patchList.add (makePatch ("probe.wav", rate));

        juce::AudioBuffer<float> out (2, second);
        out.clear();
        juce::MidiBuffer midi;
        midi.addEvent (on (60), 0);
        local->render (out, midi, second);
        const double level = rms (out, 0, second / 2, second / 2) / (0.5 / std::sqrt (2.0));
        EXPECT_NEAR (juce::Decibels::gainToDecibels (level), c.expectedDb, c.tolerance);
    }
}

TEST_F (SamplerTest, EqualiserParametersReachTheEffectSection)
{
    // Gain of the whole sampler for a sine at the given frequency, with the
    // three EQ parameters set, relative to the flat equaliser.
    const auto levelDb = [this] (double frequency, float low, float mid, float high)
    {
        auto local = std::make_shared<Sampler>();
        local->prepare (rate);
        local->filterCutoff.setFloatValue (19000.0f);
        local->filterResonance.setFloatValue (0.70710678f);
        local->eqLowGain.setFloatValue (low);
        local->eqMidGain.setFloatValue (mid);
        local->eqHighGain.setFloatValue (high);
        samples.write ("eq.wav", 1, rate, 2 * second, sine (frequency, rate));
        local->patchList.add (makePatch ("eq.wav", rate));
        juce::AudioBuffer<float> out (2, second);
        out.clear();
        juce::MidiBuffer midi;
        midi.addEvent (on (60), 0);
        local->render (out, midi, second);
        return juce::Decibels::gainToDecibels (rms (out, 0, second / 2, second / 2));
    };

    struct Case
    {
        double frequency;
        float low, mid, high;
        double expectedDb;
    };
    // The peak band reaches the full +-12 dB at its frequency; a shelf is half
    // way (+-6 dB) at its frequency and nears the full gain beyond it.
    for (const auto& c : { Case { 1500.0, 0.5f, 1.0f, 0.5f, 12.0 }, Case { 1500.0, 0.5f, 0.0f, 0.5f, -12.0 },
                           Case { 150.0, 1.0f, 0.5f, 0.5f, 6.0 }, Case { 7000.0, 0.5f, 0.5f, 0.0f, -6.0 },
                           Case { 1500.0, 0.75f, 0.5f, 0.25f, 0.0 } })
    {
        SCOPED_TRACE (testing::Message() << c.frequency << " Hz " << c.low << " " << c.mid << " " << c.high);
        const double flat = levelDb (c.frequency, 0.5f, 0.5f, 0.5f);
        EXPECT_NEAR (levelDb (c.frequency, c.low, c.mid, c.high) - flat, c.expectedDb, c.expectedDb == 0.0 ? 1.5 : 0.3);
    }
}

TEST_F (SamplerTest, DelaySendEchoesTheVoicesAtTheDelayTime)
{
    auto local = std::make_shared<Sampler>();
    local->filterCutoff.setFloatValue (19000.0f);
    local->filterResonance.setFloatValue (0.70710678f);
    local->delaySend.setFloatValue (1.0f);
    local->delayWidth.setFloatValue (0.0f);
    local->delayFeedback.setFloatValue (0.5f);
    local->reverbEnable.setIntValue (0);
    local->prepare (rate);
    // A 1 kHz burst after the voice's first slice (whose gain ramps up from 0),
    // well inside the passbands of the delay's filters.
    samples.write ("burst.wav", 1, rate, 800, [this] (int, int i)
    {
        if (i < 200 || i >= 600)
            return 0.0f;
        const double window = 0.5 - 0.5 * std::cos (2.0 * juce::MathConstants<double>::pi * (i - 200) / 400.0);
        return (float) (window * std::sin (2.0 * juce::MathConstants<double>::pi * 1000.0 * i / rate));
    });
    local->patchList.add (makePatch ("burst.wav", rate));

    // The note comes once the send gain has ramped up from 0.
    juce::AudioBuffer<float> out (2, 50000);
    out.clear();
    juce::MidiBuffer none;
    local->render (out, none, 1024);
    juce::MidiBuffer midi;
    midi.addEvent (on (60), 0);
    out.clear();
    local->render (out, midi, 50000);

    // Where a burst rises through a tenth of its own peak: independent of its level.
    const auto onset = [&] (int channel, int from, int to)
    {
        const float threshold = 0.1f * out.getMagnitude (channel, from, to - from);
        for (int i = from; i < to; ++i)
            if (std::abs (out.getSample (channel, i)) > threshold)
                return i;
        return -1;
    };
    for (int channel = 0; channel < 2; ++channel)
    {
        const int dry = onset (channel, 0, 2000);
        const int first = onset (channel, 20000, 24000);
        const int second = onset (channel, 42000, 46000);
        ASSERT_GE (dry, 0);
        EXPECT_NEAR (first - dry, 22050, 2);
        EXPECT_NEAR (second - first, 22050, 2);
        // Each repeat passes the feedback once.
        EXPECT_NEAR (rms (out, channel, second - 50, 500) / rms (out, channel, first - 50, 500), 0.5f, 0.03f);
    }
}

namespace
{
// What happens to a send's switch between two effect slices.
enum class Switch
{
    untouched,
    setAgain,        // set to the value it has: no switch at all
    offAndOnAgain,   // within one 256-sample effect slice
};

struct SwitchCase
{
    const char* name;
    bool reverb;     // else the delay
    Switch action;
    bool tailSurvives;
};
} // namespace

TEST_F (SamplerTest, SendSwitchedOffAndOnWithinOneSliceDropsItsTail)
{
    const SwitchCase cases[] = {
        { "reverb untouched", true, Switch::untouched, true },
        { "reverb set again", true, Switch::setAgain, true },
        { "reverb off and on", true, Switch::offAndOnAgain, false },
        { "delay untouched", false, Switch::untouched, true },
        { "delay set again", false, Switch::setAgain, true },
        { "delay off and on", false, Switch::offAndOnAgain, false },
    };
    samples.write ("burst.wav", 1, rate, 4410, noise (0.5f, 3));

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        auto local = std::make_shared<Sampler>();
        local->filterCutoff.setFloatValue (19000.0f);
        (c.reverb ? local->reverbSend : local->delaySend).setFloatValue (1.0f);
        local->delayTime.setFloatValue (0.2f);
        local->delayFeedback.setFloatValue (0.8f);
        local->prepare (rate);
        local->patchList.add (makePatch ("burst.wav", rate));

        // Blocks of 64 samples: four of them make one effect slice.
        juce::AudioBuffer<float> out (2, 3 * second / 256 * 256);
        juce::AudioBuffer<float> block (2, 64);
        juce::MidiBuffer midi;
        for (int start = 0; start < out.getNumSamples(); start += 64)
        {
            midi.clear();
            if (start == 0)
                midi.addEvent (on (60), 0);
            if (start == 256 * 100 + 64)   // the middle of an effect slice, while echoes and tail sound
            {
                auto& enable = c.reverb ? local->reverbEnable : local->delayEnable;
                if (c.action == Switch::setAgain)
                    enable.setIntValue (1);
                else if (c.action == Switch::offAndOnAgain)
                {
                    enable.setIntValue (0);
                    enable.setIntValue (1);
                }
            }
            block.clear();
            local->render (block, midi, 64);
            for (int ch = 0; ch < 2; ++ch)
                out.copyFrom (ch, start, block, ch, 0, 64);
        }

        // Once the burst and the slice after the switch are over, only the old
        // tail or echoes can sound.
        const float later = rms (out, 0, 26000 + 2048, second);
        if (c.tailSurvives)
            EXPECT_GT (later, 1.0e-3f);
        else
            EXPECT_EQ (later, 0.0f);
        EXPECT_GT (rms (out, 0, 0, 4410), 0.1f) << "the burst itself sounds";
    }
}

TEST_F (SamplerTest, IdleSendsRestAndTheNextNoteSoundsAsTheFirstDid)
{
    // A burst through reverb and delay; the sends are shut while the tails
    // still ring (they ring out in full all the same), both sends come to
    // rest in the silence, and the same note with the sends open again
    // sounds, with its reverberation and echoes, as the first one did.
    samples.write ("burst.wav", 1, rate, 4410, noise (0.5f, 4));
    auto makeLocal = [&]
    {
        auto local = std::make_shared<Sampler>();
        local->filterCutoff.setFloatValue (19000.0f);
        local->reverbSend.setFloatValue (0.5f);
        local->delaySend.setFloatValue (0.5f);
        local->delayTime.setFloatValue (0.1f);
        local->delayFeedback.setFloatValue (0.5f);
        local->prepare (rate);
        local->patchList.add (makePatch ("burst.wav", rate));
        return local;
    };
    auto shutting = makeLocal();
    auto open = makeLocal();   // sends never shut

    const int length = 12 * second / 256 * 256;
    // Both notes meet settled send gains (they ramp over one slice).
    const int first = 256 * 4, shutAt = 256 * 40, reopenAt = 256 * 2000, again = reopenAt + 256 * 4;
    juce::AudioBuffer<float> out (2, length), reference (2, length), block (2, 256);
    juce::MidiBuffer midi;
    bool restedBeforeReopening = false;
    for (int start = 0; start < length; start += 256)
    {
        if (start == shutAt || start == reopenAt)
        {
            const auto level = start == shutAt ? 0.0f : 0.5f;
            shutting->reverbSend.setFloatValue (level);
            shutting->delaySend.setFloatValue (level);
        }
        midi.clear();
        if (start == first || start == again)
            midi.addEvent (on (60), 0);
        for (auto* target : { &out, &reference })
        {
            block.clear();
            (target == &out ? shutting : open)->render (block, midi, 256);
            for (int ch = 0; ch < 2; ++ch)
                target->copyFrom (ch, start, block, ch, 0, 256);
        }
        if (start + 256 == reopenAt)
            restedBeforeReopening = shutting->effects.isReverbResting() && shutting->effects.isDelayResting();
    }

    // Shutting the sends let the tails ring out as if they had stayed open.
    float largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = shutAt; i < shutAt + 2 * second; ++i)
            largest = std::max (largest, std::abs (out.getSample (ch, i) - reference.getSample (ch, i)));
    EXPECT_LT (largest, 3.0e-5f);
    EXPECT_GT (rms (out, 0, shutAt + second / 2, second / 10), 1.0e-4f);

    // Resting, the section returned exact silence.
    EXPECT_TRUE (restedBeforeReopening);
    for (int ch = 0; ch < 2; ++ch)
        EXPECT_EQ (out.getMagnitude (ch, reopenAt - second, second), 0.0f);

    // The second note: the same dry sound, reverberation and echoes.
    const int window = length - again;
    largest = 0.0f;
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < window; ++i)
            largest = std::max (largest, std::abs (out.getSample (ch, again + i) - out.getSample (ch, first + i)));
    EXPECT_LT (largest, 3.0e-5f);
    EXPECT_GT (rms (out, 0, again + 4410 + 2000, 2000), 0.05f) << "the first echo";
}

TEST_F (SamplerTest, EveryNoteOfARandomPerformanceEndsOnceItsKeysAndPedalAreUp)
{
    // Looping patches that never end by themselves, two of them choking each
    // other, a one-shot and a short sample: retriggers, chokes, steals, notes
    // cut off while they wait and pedal changes in any order.
    auto loopA = addPatch ("loopA.wav", 1, second, constant (0.1f), Patch::looped);
    loopA->noteMax.setIntValue (61);
    loopA->chokeGroup.setIntValue (1);
    loopA->loopStart.setIntValue (1000);
    loopA->loopLength.setIntValue (20000);
    auto loopB = addPatch ("loopB.wav", 1, second, constant (0.1f), Patch::looped);
    loopB->noteMin.setIntValue (62);
    loopB->noteMax.setIntValue (63);
    loopB->chokeGroup.setIntValue (1);
    loopB->loopStart.setIntValue (500);
    loopB->loopLength.setIntValue (10000);
    auto oneShot = addPatch ("shot.wav", 1, second / 4, constant (0.1f), Patch::oneShot);
    oneShot->noteMin.setIntValue (64);
    oneShot->noteMax.setIntValue (64);
    auto tiny = addPatch ("tiny.wav", 1, 40, constant (0.1f));
    tiny->noteMin.setIntValue (65);

    for (int round = 0; round < 4; ++round)
    {
        SCOPED_TRACE (round);
        juce::Random random (100 + round);
        const bool usePedal = round % 2 == 1;
        // A player's keyboard: a key goes down only when it is up and up only
        // when it is down, so nothing at the end stops a note that lost its owner.
        bool keyDown[8] = {};
        std::vector<TimedMessage> events;
        for (int i = 0; i < 400; ++i)
        {
            // Bunched events, often several within one 32-sample slice.
            const int at = i * 12 + random.nextInt (12);
            const int key = random.nextInt (8);
            // Half the rounds without the pedal: lifting it would also stop a
            // note whose key is up but that never got its note-off.
            if (usePedal && random.nextInt (10) == 0)
                events.push_back ({ at, cc (64, random.nextBool() ? 127 : 0) });
            else if (keyDown[key])
                events.push_back ({ at, off (60 + key) });
            else
            {
                events.push_back ({ at, on (60 + key, 1 + random.nextInt (127)) });
                keyDown[key] = true;
                // Often a grace note, released before its slice has begun.
                if (random.nextBool())
                {
                    events.push_back ({ at + 1 + random.nextInt (20), off (60 + key) });
                    keyDown[key] = false;
                }
                continue;
            }
            if (events.back().message.isNoteOff())
                keyDown[key] = false;
        }
        const int end = 400 * 12 + 64;
        for (int key = 0; key < 8; ++key)
            if (keyDown[key])
                events.push_back ({ end, off (60 + key) });
        if (usePedal)
            events.push_back ({ end, cc (64, 0) });

        render (end + 32, events, 128);
        const auto after = render (2 * second);
        EXPECT_EQ (activeVoices(), 0);
        EXPECT_LT (after.getMagnitude (0, second, second), 1e-4f);
    }
}
