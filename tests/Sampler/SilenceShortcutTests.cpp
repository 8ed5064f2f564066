// The pass over silent blocks: a sampler that takes it and one that renders
// every block, fed the same MIDI and parameter changes, give the same output
// bit for bit (effect tails, notes played mid-block, the first note after a
// long silence), and the pass is taken in the silence and ends in the block a
// note arrives.

#include <cstring>
#include <functional>
#include <ostream>
#include <string>

#include "SamplerFixture.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;
using Data::Sampler;
using Data::Voice;

namespace
{
constexpr int second = 44100;

struct ShortcutCase
{
    std::string name;
    int blockSize;
    std::function<void (Sampler&)> setUp;
    bool passesSilence;  // whether the effects can rest on silence with this setup
};

void PrintTo (const ShortcutCase& c, std::ostream* os)
{
    *os << c.name << ", blocks of " << c.blockSize;
}

void sendsAndModulation (Sampler& sampler)
{
    sampler.reverbSend.setFloatValue (0.5f);
    sampler.reverbRoomSize.setFloatValue (0.6f);
    sampler.delaySend.setFloatValue (0.4f);
    sampler.delayFeedback.setFloatValue (0.5f);
    sampler.delayTime.setFloatValue (0.15f);
    sampler.delayLPF.setFloatValue (9000.0f);
    sampler.eqLowGain.setFloatValue (0.8f);
    sampler.eqHighGain.setFloatValue (0.3f);
    sampler.outputGain.setFloatValue (-2.0f);
    sampler.lfo1Freq.setFloatValue (3.3f);
    // The first note after a silence is heard where the sleeping voice's LFO
    // phase and the global graph's delay time have moved on to.
    sampler.addModulation (false, Voice::lfo1Source, Voice::filterCutoffDestination, { 0, 300.0, 6000.0 }, -1);
    sampler.addModulation (true, Sampler::globalCc1Source, Sampler::delayTimeDestination, { 0, 0.05, 0.6 }, -1);
}

class SilenceShortcutTest : public SamplerFixture, public testing::WithParamInterface<ShortcutCase>
{
protected:
    SilenceShortcutTest()
    {
        rendered->prepare (rate);
        for (auto* s : { sampler.get(), rendered.get() })
        {
            s->filterCutoff.setFloatValue (19000.0f);
            s->filterResonance.setFloatValue (0.7071f);
            s->patchList.add (makePatch ("tone.wav", rate));
            GetParam().setUp (*s);
        }
        rendered->setRestShortcutEnabled (false);
    }

    // The file is written before either sampler's patch reads it.
    const bool written = [this] { samples.write ("tone.wav", 2, rate, second / 2, saw (220.0, rate, 0.4f)); return true; }();
    std::shared_ptr<Sampler> rendered = std::make_shared<Sampler>();
};

TEST_P (SilenceShortcutTest, SilenceIsPassedOverWithTheSameOutputToTheBit)
{
    const auto& c = GetParam();
    const int blockSize = c.blockSize;

    // Notes and controllers at odd places inside blocks, as a player plays them.
    struct Event
    {
        int sample;
        juce::MidiMessage message;
    };
    const int lateNote = 16 * second + blockSize / 2 + 3 * blockSize;  // after 15 s of silence
    const int lastNote = 33 * second + blockSize / 2;                  // after another long one
    const std::vector<Event> events {
        { 5, on (60) },           { second / 4 + 17, off (60) }, { second / 3, on (67, 70) },
        { second / 2, off (67) }, { 2 * second + 11, cc (1, 90) }, { lateNote, on (64) },
        { lateNote + second / 5, off (64) }, { 20 * second + 1, cc (1, 20) }, { lastNote, on (62, 120) },
        { lastNote + second / 3, off (62) } };
    const int total = 36 * second;

    juce::AudioBuffer<float> a (2, blockSize), b (2, blockSize);
    juce::MidiBuffer midi;
    std::uint64_t passedInLastSecond = 0, blocksInLastSecond = 0;
    int soundDue = -1;
    bool heardSince = false;
    for (int start = 0; start < total; start += blockSize)
    {
        const int n = std::min (blockSize, total - start);
        midi.clear();
        int noteAt = -1;
        for (const auto& e : events)
            if (e.sample >= start && e.sample < start + n)
            {
                midi.addEvent (e.message, e.sample - start);
                if (e.message.isNoteOn())
                    noteAt = e.sample - start;
            }

        // A setting changed in the silence reaches both at their next slice.
        if (start <= 9 * second && 9 * second < start + n)
            for (auto* s : { sampler.get(), rendered.get() })
                s->reverbRoomSize.setFloatValue (0.3f);

        const auto passedBefore = sampler->getSilentBlocksPassed();
        a.clear();
        b.clear();
        sampler->render (a, midi, n);
        rendered->render (b, midi, n);
        const auto passed = sampler->getSilentBlocksPassed() - passedBefore;

        for (int ch = 0; ch < 2; ++ch)
            ASSERT_EQ (std::memcmp (a.getReadPointer (ch), b.getReadPointer (ch), sizeof (float) * (size_t) n), 0)
                << "channel " << ch << ", block at sample " << start;

        // The pass ends in the block the note arrives; the note sounds from
        // the voice's next slice on, as it does rendered.
        if (noteAt >= 0)
        {
            EXPECT_EQ (passed, 0u) << "block at sample " << start;
            soundDue = start + noteAt + 2 * Voice::sliceLength;
            heardSince = false;
        }
        if (soundDue >= 0)
        {
            heardSince = heardSince || peak (a, 0, 0, n) > 0.0f;
            if (start + n >= soundDue)
            {
                EXPECT_TRUE (heardSince) << "note before sample " << soundDue;
                soundDue = -1;
            }
        }
        if (start >= lateNote - second && start + n <= lateNote)
        {
            passedInLastSecond += passed;
            ++blocksInLastSecond;
        }
    }

    EXPECT_EQ (rendered->getSilentBlocksPassed(), 0u);
    if (c.passesSilence)
        EXPECT_EQ (passedInLastSecond, blocksInLastSecond) << "the second before the late note is passed over whole";
    else
        EXPECT_EQ (sampler->getSilentBlocksPassed(), 0u);
}

INSTANTIATE_TEST_SUITE_P (
    Setups, SilenceShortcutTest,
    testing::Values (ShortcutCase { "SendsAndModulation", 256, sendsAndModulation, true },
                     ShortcutCase { "SmallBlocks", 64, sendsAndModulation, true },
                     // Blocks that cut the effect slices anywhere.
                     ShortcutCase { "UnevenBlocks", 300, sendsAndModulation, true },
                     ShortcutCase { "NoSends", 512, [] (Sampler& s) { s.reverbEnable.setIntValue (0); s.delayEnable.setIntValue (0); }, true },
                     // A running distortion keeps moving (its gain glides, its tone
                     // filter): never passed over.
                     ShortcutCase { "Distortion", 256,
                                    [] (Sampler& s) { sendsAndModulation (s); s.distoEnable.setIntValue (1); }, false }),
    [] (const testing::TestParamInfo<ShortcutCase>& info) { return info.param.name; });

} // namespace
