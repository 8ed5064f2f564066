// The audio thread's rules: after the first block nothing allocates, and the
// output stays finite under a minute of random MIDI on every voice with every
// effect on.

#include <random>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Sampler/Processor.h"
#include "SamplerTestSupport.h"
#include "TestSupport.h"
#include "ZeLib/ChunkEnvelope.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;
using Data::Patch;
using Data::Sampler;
using Data::Voice;

namespace
{
// At 48000 Hz one block lasts about 5.3 ms. The processor is prepared with this size and the
// tests' buffers and random event positions use it too, so change it here and not in one place.
constexpr int blockSize = 256;

// Each test starts with a fresh processor that already holds three patches, two of them looped,
// with modulations, effects and the impulse response loaded. The tests render on their own thread,
// which therefore plays the audio thread.
class RealtimeTest : public testing::Test
{
protected:
    void SetUp() override
    {
        samples.write ("pad.wav", 2, 44100.0, 60000, noise (0.4f));
        samples.write ("lead.wav", 1, 48000.0, 48000, saw (330.0, 48000.0));
        samples.write ("hit.wav", 1, 44100.0, 30000, click (700));
        // A decaying response with alternating signs: by the last of its 4096 frames exp (-i /
        // 600) has fallen to about 0.001.
        samples.write ("room.wav", 1, 48000.0, 4096, [] (int, int i) { return (float) std::exp (-i / 600.0) * (i % 2 == 0 ? 0.3f : -0.2f); });

        // This sampler is only a template. Its settings reach the processor as state text further
        // down, so nothing here is shared with the one that renders.
        Sampler sampler;
        auto pad = makePatch ("pad.wav", 0.0);
        // Note 40 lies under this limit, and note 70 lies above it but under the lead's 100. The
        // sample replacement test counts on that to sound the pad and the lead with one note each.
        pad->noteMax.setIntValue (50);
        pad->loopStart.setIntValue (1000);
        // The loop ends at frame 41000, inside the file's 60000 frames.
        pad->loopLength.setIntValue (40000);
        auto lead = makePatch ("lead.wav", 0.0);
        lead->noteMax.setIntValue (100);
        lead->loopStart.setIntValue (0);
        lead->loopLength.setIntValue (30000);
        auto hit = makePatch ("hit.wav", 0.0);
        hit->type.setIntValue (Patch::oneShot);
        hit->chokeGroup.setIntValue (1);
        for (auto& p : { pad, lead, hit })
            sampler.patchList.add (p);

        sampler.env1Attack.setFloatValue (0.005f);
        sampler.env1Release.setFloatValue (0.3f);
        sampler.filterCutoff.setFloatValue (3000.0f);
        sampler.filterResonance.setFloatValue (4.0f);
        sampler.reverbSend.setFloatValue (0.4f);
        sampler.delaySend.setFloatValue (0.4f);
        sampler.delayFeedback.setFloatValue (0.7f);
        sampler.delayTime.setFloatValue (0.12f);
        sampler.delayLPF.setFloatValue (22050.0f);
        sampler.distoEnable.setIntValue (1);
        sampler.distoTone.setFloatValue (22050.0f);
        sampler.convolutionEnable.setIntValue (1);
        sampler.eqLowGain.setFloatValue (0.9f);
        sampler.eqMidGain.setFloatValue (0.2f);
        sampler.eqHighGain.setFloatValue (0.7f);
        sampler.outputGain.setFloatValue (-3.0f);
        sampler.setConvolutionFile (samples.folder.getChildFile ("room.wav"));
        // Controllers 1, 12 and 13, used as sources below, are the ones randomEvents sends, so the
        // random MIDI really moves these destinations.
        sampler.addModulation (false, Voice::lfo1Source, Voice::filterCutoffDestination, { 1, 200.0, 8000.0 }, Voice::cc1Source);
        sampler.addModulation (false, Voice::cc12Source, Voice::pitchDestination, { 0, -200.0, 200.0 }, -1);
        sampler.addModulation (false, Voice::velocitySource, Voice::gainDestination, { 0, 0.3, 1.0 }, -1);
        sampler.addModulation (true, Sampler::globalCc1Source, Sampler::reverbSendDestination, { 0, 0.0, 1.0 }, -1);
        sampler.addModulation (true, Sampler::globalCc12Source, Sampler::delayTimeDestination, { 0, 0.05, 0.8 }, -1);
        sampler.addModulation (true, Sampler::globalCc13Source, Sampler::distoInputGainDestination, { 0, 0.0, 40.0 }, -1);

        const auto text = Zelo::ZeLib::chunkToJsonText (Zelo::ZeLib::makeChunk (sampler.writeChunk(), 3));
        // Rate and block size are set before the state goes in, so the patches arrive at a
        // processor that already runs at 48000 Hz.
        processor.setRateAndBufferSizeDetails (48000.0, blockSize);
        processor.prepareToPlay (48000.0, blockSize);
        processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
        // A fatal failure in SetUp keeps the test body from running, so the tests may index the
        // patch list without checking it.
        ASSERT_EQ (processor.getSampler()->patchList.size(), 3);

        // The impulse response is installed by the audio thread once the
        // framework's loader thread has read it.
        juce::AudioBuffer<float> block (2, blockSize);
        juce::MidiBuffer none;
        // Gives up after 500 rounds, at least a second of sleeping, so a response that never loads
        // fails the check below instead of hanging. These blocks also run before any counter
        // exists, so first-time work done in them is not counted.
        for (int i = 0; i < 500 && processor.getSampler()->effects.getCurrentImpulseResponseSize() <= 1; ++i)
        {
            processor.processBlock (block, none);
            juce::Thread::sleep (2);
        }
        EXPECT_GT (processor.getSampler()->effects.getCurrentImpulseResponseSize(), 1);
    }

    // Call it between blocks: the voices are then at rest, because the calling thread is also the
    // one that renders.
    int activeVoices()
    {
        auto sampler = processor.getSampler();
        int count = 0;
        for (int i = 0; i < sampler->getNumVoices(); ++i)
            count += sampler->getVoice (i)->isVoiceActive() ? 1 : 0;
        return count;
    }

    // Declared before the processor, so it is destroyed after it and the folder outlasts
    // everything that plays from it.
    SampleFolder samples;
    Processor processor;
};

// Random MIDI for one block: notes on and off over the whole keyboard,
// controllers, pitch wheel and the pedal.
void randomEvents (std::mt19937& random, juce::MidiBuffer& midi, int eventsPerBlock)
{
    // Notes and channels are drawn independently, so a given note off hits a given sounding note
    // only once in 128 * 16 = 2048 draws. Notes pile up and keep the voices busy.
    std::uniform_int_distribution<int> position (0, blockSize - 1), note (0, 127), value (0, 127), kind (0, 9), channel (1, 16);
    for (int e = 0; e < eventsPerBlock; ++e)
    {
        const int k = kind (random);
        juce::MidiMessage m;
        // Four kinds in ten are note ons. Velocity is raised to at least 1 because MIDI reads a
        // note on with velocity 0 as a note off.
        if (k < 4)
            m = juce::MidiMessage::noteOn (channel (random), note (random), (juce::uint8) std::max (1, value (random)));
        else if (k < 7)
            m = juce::MidiMessage::noteOff (channel (random), note (random));
        else if (k == 7)
            m = juce::MidiMessage::controllerEvent (channel (random), std::array<int, 4> { 1, 12, 13, 64 }[(size_t) (value (random) % 4)], value (random));
        else if (k == 8)
            m = juce::MidiMessage::pitchWheel (channel (random), value (random) * 128);
        else
            m = juce::MidiMessage::controllerEvent (channel (random), 64, value (random));
        // addEvent inserts by position, so the buffer stays in time order although the positions
        // are drawn at random.
        midi.addEvent (m, position (random));
    }
}
} // namespace

TEST_F (RealtimeTest, RenderingAllVoicesWithEveryEffectAllocatesNothing)
{
    // All MIDI is made before counting: filling a MidiBuffer is not the render's work.
    std::vector<juce::MidiBuffer> blocks (400);
    // One note on per block in blocks 0 to 16, from note 30 up to 30 + 16 * 5 = 110: 17 notes, one
    // more than the 16 voices expected below.
    for (int i = 0; i < 17; ++i)
        blocks[(size_t) i].addEvent (juce::MidiMessage::noteOn (1 + i % 3, 30 + i * 5, (juce::uint8) 100), i * 7);
    std::mt19937 random (7);
    // Blocks 17 to 19 stay empty and the random events begin at 20, so the voice count taken after
    // block 19 depends on the fixed notes alone.
    for (size_t b = 20; b < blocks.size(); ++b)
        randomEvents (random, blocks[b], 6);

    juce::AudioBuffer<float> block (2, blockSize);
    int mostVoices = 0;
    {
        Zelo::Test::AllocationCounter counter;
        for (size_t b = 0; b < blocks.size(); ++b)
        {
            processor.processBlock (block, blocks[b]);
            if (b == 19)
            {
                // Counting the voices is the test's own work, so it is kept out of the total until
                // this scope ends.
                Zelo::Test::AllocationCounter::Pause pause;
                mostVoices = activeVoices();
            }
        }
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (mostVoices, 16);
    // Looks at the last block only; the next test checks every frame.
    EXPECT_TRUE (allFinite (block));
}

TEST_F (RealtimeTest, OutputStaysFiniteUnderAMinuteOfRandomMidi)
{
    std::mt19937 random (2026);
    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    // 60 * 48000 / 256 = 11250 blocks, with four events in each.
    const int blocks = 60 * 48000 / blockSize;
    float loudest = 0.0f;
    double energy = 0.0;
    for (int b = 0; b < blocks; ++b)
    {
        midi.clear();
        randomEvents (random, midi, 4);
        processor.processBlock (block, midi);
        for (int c = 0; c < 2; ++c)
        {
            const auto* data = block.getReadPointer (c);
            for (int i = 0; i < blockSize; ++i)
            {
                // Must come before the maximum: std::max (loudest, NaN) returns loudest, so a NaN
                // would slip past the bound below.
                ASSERT_TRUE (std::isfinite (data[i])) << "block " << b;
                loudest = std::max (loudest, std::abs (data[i]));
                energy += (double) data[i] * data[i];
            }
        }
    }
    // A bound against runaway feedback, not against clipping: 100 is 40 dB above full scale.
    EXPECT_LT (loudest, 100.0f);
    // Silence would pass both other checks, so the test also asks for some sound.
    EXPECT_GT (energy, 0.0);
}

TEST_F (RealtimeTest, ReplacedAndRemovedSamplesAreNeverFreedOnTheAudioThread)
{
    auto sampler = processor.getSampler();
    Patch::Ptr pad (sampler->patchList[0]);
    Patch::Ptr lead (sampler->patchList[1]);
    juce::MidiBuffer start, stop, none;
    start.addEvent (juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 0);  // the pad
    start.addEvent (juce::MidiMessage::noteOn (1, 70, (juce::uint8) 100), 0);  // the lead
    stop.addEvent (juce::MidiMessage::noteOff (1, 40), 0);
    stop.addEvent (juce::MidiMessage::noteOff (1, 70), 0);
    // Pedal up, so that no sustain keeps the notes sounding after their note offs.
    stop.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 0);
    juce::AudioBuffer<float> block (2, blockSize);
    processor.processBlock (block, start);
    for (int i = 0; i < 10; ++i)
        processor.processBlock (block, none);
    ASSERT_EQ (activeVoices(), 2);

    // While both notes sound: the pad gets another Sample, the lead's Patch
    // leaves the sampler. Both notes still hold the old audio.
    std::weak_ptr<Data::Sample> padSample = pad->getSample();
    // Weak pointers watch the Samples without keeping them alive.
    std::weak_ptr<Data::Sample> leadSample = lead->getSample();
    pad->setSample (Data::loadSample ("hit.wav", 48000.0));
    sampler->patchList.remove (*lead);
    // The test's own reference must go too, or the Patch would keep its Sample alive whatever the
    // voices do.
    lead = nullptr;
    ASSERT_FALSE (padSample.expired());
    ASSERT_FALSE (leadSample.expired());

    // The notes end and drop their references on the audio thread: nothing
    // is freed there.
    {
        Zelo::Test::AllocationCounter counter;
        processor.processBlock (block, stop);
        // With the stop block this makes 201 blocks, about 1.07 s, which leaves room for the
        // release of 0.3 set in SetUp.
        for (int i = 0; i < 200; ++i)
            processor.processBlock (block, none);
        EXPECT_EQ (counter.freeCount(), 0u);
        EXPECT_EQ (counter.count(), 0u);
    }
    EXPECT_EQ (activeVoices(), 0);

    // The next change on the setting thread frees what no voice holds (with
    // audio of a file nobody holds: a file still held would be shared).
    samples.write ("next.wav", 1, 48000.0, 4800, click (100));
    pad->setSample (Data::loadSample ("next.wav", 48000.0));
    // No free was counted while the notes ended, so this expiry is the work of the setting calls
    // made here.
    EXPECT_TRUE (padSample.expired());
    sampler->patchList.add (makePatch ("next.wav", 48000.0));
    EXPECT_TRUE (leadSample.expired());
}
