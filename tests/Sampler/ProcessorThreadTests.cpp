// The processor with a real audio thread: the state lock is only tried by the
// render, a load silences the blocks it overlaps, and parameter and modulation
// changes from the message thread meet the render in the documented locks.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Sampler/BackgroundRelease.h"
#include "Sampler/Processor.h"
#include "SamplerTestSupport.h"
#include "ZeLib/ChunkEnvelope.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;

namespace
{
// A sample format whose reader blocks until released: a load that takes as
// long as the test wants.
class SlowFormat : public juce::AudioFormat
{
public:
    SlowFormat() : juce::AudioFormat ("Slow test format", ".slow") {}

    juce::Array<int> getPossibleSampleRates() override { return { 44100 }; }
    juce::Array<int> getPossibleBitDepths() override { return { 16 }; }
    bool canDoStereo() override { return true; }
    bool canDoMono() override { return true; }

    juce::AudioFormatReader* createReaderFor (juce::InputStream* stream, bool deleteStreamIfOpeningFails) override
    {
        if (++calls >= holdFromCall)
        {
            entered.signal();
            release.wait (10000);
        }
        if (deleteStreamIfOpeningFails)
            delete stream;
        return nullptr;
    }

    juce::AudioFormatWriter* createWriterFor (juce::OutputStream*, double, unsigned int, int, const juce::StringPairArray&, int) override
    {
        return nullptr;
    }

    static inline juce::WaitableEvent entered { true }, release { true };
    // Reads before the holdFromCall-th (counted in calls) pass at once.
    static inline std::atomic<int> calls { 0 }, holdFromCall { 1 };
};

void registerSlowFormat()
{
    static bool registered = false;
    if (! registered)
        Data::sampleLoader().formatManager.registerFormat (new SlowFormat(), false);
    registered = true;
}

juce::String stateText (const std::vector<std::string>& paths)
{
    Data::Sampler sampler;
    for (size_t i = 0; i < paths.size(); ++i)
    {
        Data::Patch::Ptr patch (new Data::Patch (0.0)); // its path is written below
        patch->loopStart.setIntValue (100);
        patch->loopLength.setIntValue (20000);
        sampler.patchList.add (patch);
    }
    auto payload = sampler.writeChunk();
    auto patches = payload["patches"];
    for (int i = 0; i < patches.size(); ++i)
        patches[i]["object"].getDynamicObject()->setProperty ("filepath", juce::String (paths[(size_t) i]));
    return Zelo::ZeLib::chunkToJsonText (Zelo::ZeLib::makeChunk (payload, 3));
}
} // namespace

TEST (ProcessorThreads, BlocksDuringALoadAreSilentAndTheirNotesAreNeverSeen)
{
    SampleFolder samples;
    samples.write ("tone.wav", 1, 44100.0, 44100, sine (441.0, 44100.0));
    samples.folder.getChildFile ("wait.slow").replaceWithText ("slow test data"); // longer than a container tag
    registerSlowFormat();

    Processor processor;
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);
    const auto playable = stateText ({ "tone.wav" });
    processor.setStateInformation (playable.toRawUTF8(), (int) playable.getNumBytesAsUTF8());

    SlowFormat::entered.reset();
    SlowFormat::release.reset();
    const auto slow = stateText ({ "tone.wav", "wait.slow" });
    std::thread loader ([&] { processor.setStateInformation (slow.toRawUTF8(), (int) slow.getNumBytesAsUTF8()); });
    ASSERT_TRUE (SlowFormat::entered.wait (10000));

    // The load holds the state lock: these blocks stay silent at once, and
    // their note-on is dropped.
    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    for (int i = 0; i < 10; ++i)
    {
        block.setSample (0, 3, 1.0f);
        processor.processBlock (block, midi);
        EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);
    }

    SlowFormat::release.signal();
    loader.join();

    juce::MidiBuffer none;
    float loudest = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        processor.processBlock (block, none);
        loudest = std::max (loudest, block.getMagnitude (0, 256));
    }
    EXPECT_EQ (loudest, 0.0f);
    EXPECT_EQ (processor.getSampler()->patchList.size(), 2);
}

TEST (ProcessorThreads, EditsAndLoadsWhileTheAudioThreadRenders)
{
    SampleFolder samples;
    samples.write ("tone.wav", 2, 48000.0, 48000, saw (220.0, 48000.0));
    Processor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    const auto state = stateText ({ "tone.wav" });
    processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());

    std::atomic<bool> running { true };
    std::atomic<int> rendered { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 128);
        juce::MidiBuffer midi;
        int n = 0;
        while (running.load())
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 40, (juce::uint8) 90), 0);
            midi.addEvent (juce::MidiMessage::controllerEvent (1, 1, n % 128), 5);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (n + 20) % 40), 9);
            processor.processBlock (block, midi);
            for (int i = 0; i < 128; ++i)
                if (! std::isfinite (block.getSample (0, i)))
                    finite = false;
            ++n;
            ++rendered;
        }
    });

    for (int round = 0; round < 30; ++round)
    {
        // Edits go to the Sampler the Instance holds; loads replace it.
        auto sampler = processor.getSampler();
        sampler->filterCutoff.setFloatValue (200.0f + 100.0f * round);
        sampler->env1Release.setFloatValue (0.01f * round);
        sampler->delaySend.setFloatValue ((round % 10) / 10.0f);
        sampler->delayEnable.setIntValue (round % 2);
        sampler->addModulation (false, Data::Voice::cc1Source, Data::Voice::pitchDestination, { 0, 0.0, 100.0 }, -1);
        sampler->addModulation (true, 0, Data::Sampler::reverbSendDestination, { 0, 0.0, 1.0 }, -1);
        if (round % 3 == 0)
            sampler->clearModulations (round % 2 == 0);
        sampler.reset();
        if (round % 10 == 9)
            processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
        juce::Thread::sleep (2);
    }

    while (rendered.load() < 50)
        juce::Thread::sleep (1);
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}

TEST (ProcessorThreads, ARateChangeDuringALoadReachesTheLoadedSampler)
{
    SampleFolder samples;
    samples.write ("tone.wav", 1, 44100.0, 2 * 44100, sine (441.0, 44100.0));
    const auto state = stateText ({ "tone.wav" });
    Processor processor;
    processor.setRateAndBufferSizeDetails (44100.0, 256);
    processor.prepareToPlay (44100.0, 256);

    samples.folder.getChildFile ("wait.slow").replaceWithText ("slow test data");
    registerSlowFormat();
    const auto slowState = stateText ({ "tone.wav", "wait.slow" });

    // Loads and device rate changes from two threads: whichever comes first,
    // the Sampler that sounds afterwards plays at the rate last prepared. In
    // odd trials the rate changes while the load is held inside its read of
    // the slow file, after it took the rate it prepares for (a load decodes
    // each file once, at that rate).
    const double rates[] = { 96000.0, 48000.0, 88200.0, 44100.0 };
    for (int trial = 0; trial < 8; ++trial)
    {
        const double rate = rates[trial % 4];
        const bool held = trial % 2 == 1;
        SCOPED_TRACE (testing::Message() << "trial " << trial << " at " << rate);
        const auto& text = held ? slowState : state;
        if (held)
        {
            SlowFormat::entered.reset();
            SlowFormat::release.reset();
            SlowFormat::calls = 0;
            SlowFormat::holdFromCall = 1;
        }
        std::atomic<int> ready { 0 };
        // Started together, or (held) one after the other.
        const auto together = [&] { ++ready; while (! held && ready.load() < 2) std::this_thread::yield(); };
        std::thread loader ([&] { together(); processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8()); });
        if (held)
        {
            EXPECT_TRUE (SlowFormat::entered.wait (10000)); // the threads are joined below either way
        }
        std::thread device ([&] { together(); processor.setRateAndBufferSizeDetails (rate, 256); processor.prepareToPlay (rate, 256); });
        if (held)
        {
            // Time for the change to go through if nothing holds it back; the
            // outcome does not depend on it.
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
            SlowFormat::release.signal();
        }
        loader.join();
        device.join();
        SlowFormat::release.signal(); // later reads of the slow file pass at once
        SlowFormat::holdFromCall = 1;

        EXPECT_EQ (processor.getSampler()->getSampleRate(), rate);
        juce::AudioBuffer<float> out (2, 16384), block (2, 256);
        juce::MidiBuffer midi, none;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        for (int b = 0; b < 64; ++b)
        {
            processor.processBlock (block, b == 0 ? midi : none);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * 256, block, c, 0, 256);
        }
        EXPECT_NEAR (measureFrequency (out.getReadPointer (0), 4096, 8192, rate), 441.0, 1.0);
    }
}

TEST (ProcessorThreads, SamplesReplacedAndPatchesRemovedWhileTheAudioThreadPlaysThem)
{
    SampleFolder samples;
    samples.write ("a.wav", 2, 48000.0, 48000, saw (220.0, 48000.0));
    samples.write ("b.wav", 1, 48000.0, 24000, sine (330.0, 48000.0));
    Processor processor;
    processor.setRateAndBufferSizeDetails (48000.0, 128);
    processor.prepareToPlay (48000.0, 128);
    const auto state = stateText ({ "a.wav", "b.wav" });
    processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
    auto sampler = processor.getSampler();
    ASSERT_EQ (sampler->patchList.size(), 2);

    std::atomic<bool> running { true };
    std::atomic<int> rendered { 0 };
    std::atomic<bool> finite { true };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> block (2, 128);
        juce::MidiBuffer midi;
        for (int n = 0; running.load(); ++n)
        {
            midi.clear();
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + n % 40, (juce::uint8) 90), 0);
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + (n + 7) % 40), 64);
            processor.processBlock (block, midi);
            for (int i = 0; i < 128; ++i)
                if (! std::isfinite (block.getSample (0, i)))
                    finite = false;
            ++rendered;
        }
    });

    for (int round = 0; round < 40; ++round)
    {
        // Every sound change the setting thread makes while notes play.
        sampler->patchList[0]->setSample (Data::loadSample (round % 2 == 0 ? "b.wav" : "a.wav", 48000.0));
        if (round % 4 == 3)
        {
            sampler->patchList.remove (*sampler->patchList[sampler->patchList.size() - 1]);
            sampler->patchList.add (makePatch ("b.wav", 48000.0));
        }
        const int target = rendered.load() + 3;
        while (rendered.load() < target)
            std::this_thread::yield();
    }
    running = false;
    audio.join();
    EXPECT_TRUE (finite.load());
}

TEST (ProcessorThreads, TheReplacedSamplerIsFreedOffTheLoadingThread)
{
    SampleFolder samples;
    samples.write ("tone.wav", 1, 44100.0, 4410, sine (441.0, 44100.0));
    const auto state = stateText ({ "tone.wav" });
    Processor processor;
    processor.prepareToPlay (44100.0, 256);
    processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());

    // Something owned by the old Sampler that notes the thread it dies on.
    struct Witness
    {
        ~Witness() { *diedOn = std::this_thread::get_id(); }
        std::shared_ptr<std::thread::id> diedOn;
    };
    auto diedOn = std::make_shared<std::thread::id>();
    std::weak_ptr<Data::Sampler> old = processor.getSampler();
    auto connection = old.lock()->convolutionChanged.connect ([witness = std::make_shared<Witness> (Witness { diedOn })] {});

    processor.setStateInformation (state.toRawUTF8(), (int) state.getNumBytesAsUTF8());
    Data::waitForBackgroundReleases();
    ASSERT_TRUE (old.expired());
    EXPECT_NE (*diedOn, std::thread::id());
    EXPECT_NE (*diedOn, std::this_thread::get_id());
}
