// The sampler processor: state loading and swapping, its failures, bus layouts.

#include <gtest/gtest.h>

#include "Sampler/BackgroundRelease.h"
#include "Sampler/Processor.h"
#include "SamplerTestSupport.h"
#include "TestSupport.h"
#include "ZeLib/ChunkEnvelope.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;

namespace
{
// Each test gets its own folder holding tone.wav and a processor prepared at 48000 Hz with blocks
// of 256. The tests load state text naming that file, send notes through processBlock and look at
// the sound, the Sampler held by the processor or the text it writes back. The file is at 44100 Hz
// on purpose different from the playback rate, so loading it involves a conversion.
class ProcessorTest : public testing::Test
{
protected:
    ProcessorTest()
    {
        samples.write ("tone.wav", 2, 44100.0, 44100, sine (441.0, 44100.0));
        // The JUCE base class keeps the rate and block size given here for getSampleRate() and
        // getBlockSize(); calling prepareToPlay alone does not set them.
        processor.setRateAndBufferSizeDetails (48000.0, 256);
        processor.prepareToPlay (48000.0, 256);
    }

    // State text of a sampler with one looping patch.
    static juce::MemoryBlock stateWithTone()
    {
        // Built from a separate Sampler, so the text does not depend on the processor under test.
        Data::Sampler sampler;
        auto patch = makePatch ("tone.wav", 0.0);
        patch->loopStart.setIntValue (1000);
        // At the file's own rate one period of 441 Hz is 100 samples, so 30000 is 300 whole
        // periods and the tone continues evenly across the loop. The loop ends at 31000, inside
        // the 44100 samples of the file.
        patch->loopLength.setIntValue (30000);
        sampler.patchList.add (patch);
        // Differs from the default of 800, so the state carries a value that a new Sampler would
        // not have by itself.
        sampler.filterCutoff.setFloatValue (5000.0f);
        const auto text = Zelo::ZeLib::chunkToJsonText (Zelo::ZeLib::makeChunk (sampler.writeChunk(), 3));
        // The byte count leaves out the terminating zero, and the block holds its own copy, so the
        // local text may go away.
        return { text.toRawUTF8(), text.getNumBytesAsUTF8() };
    }

    // Renders the given number of blocks of 256 and joins them into one buffer. The MIDI events
    // reach the first block only.
    juce::AudioBuffer<float> process (int blocks, juce::MidiBuffer midi = {})
    {
        juce::AudioBuffer<float> out (2, blocks * 256);
        juce::AudioBuffer<float> block (2, 256);
        for (int b = 0; b < blocks; ++b)
        {
            // Left in place, this value would make the exact silence check in
            // ANewLoadStopsTheOldSoundAtOnce see 123 instead of 0.
            block.setSample (0, 0, 123.0f); // the processor clears what it is given
            processor.processBlock (block, midi);
            // Without this the note-on at sample 0 would start again in every block.
            midi.clear();
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, b * 256, block, c, 0, 256);
        }
        return out;
    }

    // Declared before the processor and so destroyed after it: the folder outlives whatever the
    // processor holds.
    SampleFolder samples;
    Processor processor;
};
} // namespace

TEST_F (ProcessorTest, DescribesItselfAsASamplerInstrument)
{
    EXPECT_EQ (processor.getName(), "Sampler");
    EXPECT_TRUE (processor.acceptsMidi());
    EXPECT_FALSE (processor.producesMidi());
    EXPECT_FALSE (processor.hasEditor());
    EXPECT_EQ (processor.createEditor(), nullptr);
    EXPECT_EQ (processor.getTotalNumInputChannels(), 0);
    EXPECT_EQ (processor.getTotalNumOutputChannels(), 2);
    EXPECT_EQ (processor.getNumPrograms(), 1);
    EXPECT_EQ (processor.getProgramName (0), "");

    using Set = juce::AudioChannelSet;
    struct Case
    {
        Set input, output;
        bool supported;
    };
    // In these cases a layout passes only if input and output are the same and mono or stereo.
    // Being equal is not enough, as 5.1 to 5.1 is refused.
    for (const auto& c : { Case { Set::disabled(), Set::stereo(), false }, Case { Set::stereo(), Set::stereo(), true },
                           Case { Set::mono(), Set::mono(), true }, Case { Set::mono(), Set::stereo(), false },
                           Case { Set::create5point1(), Set::create5point1(), false } })
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (c.input);
        layout.outputBuses.add (c.output);
        EXPECT_EQ (processor.isBusesLayoutSupported (layout), c.supported) << c.input.getDescription() << " -> " << c.output.getDescription();
    }
}

TEST_F (ProcessorTest, LoadsStateIntoANewSamplerAndPlaysIt)
{
    // Holding the old Sampler keeps its address in use, so the comparison after the load cannot be
    // fooled by a new one at the same place.
    const auto before = processor.getSampler();
    int changes = 0;
    processor.getInstance().samplerChanged.connect ([&] { ++changes; });

    const auto state = stateWithTone();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // Read without waiting, so the signal has to be sent before setStateInformation returns, once
    // for each load.
    EXPECT_EQ (changes, 1);
    ASSERT_NE (processor.getSampler(), before);
    EXPECT_TRUE (processor.getSampler()->isPrepared());
    EXPECT_EQ (processor.getSampler()->getSampleRate(), 48000.0);
    // The sample was converted to the playback rate.
    EXPECT_EQ (processor.getSampler()->patchList[0]->getSample()->buffer.getNumSamples(), 48000);

    juce::MidiBuffer midi;
    // Note 72 lies an octave above the default base note of 60, which doubles 441 Hz to the 882 Hz
    // measured below.
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    const auto out = process (40, midi);
    EXPECT_NEAR (measureFrequency (out.getReadPointer (0), 2048, 6000, 48000.0), 882.0, 1.0);

    // What it writes reads back into the same state.
    juce::MemoryBlock written;
    processor.getStateInformation (written);
    processor.setStateInformation (written.getData(), (int) written.getSize());
    juce::MemoryBlock again;
    processor.getStateInformation (again);
    EXPECT_EQ (written, again);
    EXPECT_EQ (changes, 2);
    EXPECT_TRUE (written.toString().contains ("\r\n"));
    // The last byte belongs to the text; a terminating zero must not be part of the saved state.
    EXPECT_NE (written[(size_t) written.getSize() - 1], 0);
}

TEST_F (ProcessorTest, ANewLoadStopsTheOldSoundAtOnce)
{
    const auto state = stateWithTone();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    // Looks at the second half of the 5120 samples, where the note still sounds because the patch
    // loops and no note-off was sent.
    EXPECT_GT (process (20, midi).getMagnitude (0, 2560, 2560), 0.1f);

    // Has to be weak: a shared pointer here would keep the old Sampler alive and expired() would
    // stay false.
    std::weak_ptr<Data::Sampler> old = processor.getSampler();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_NE (processor.getSampler(), old.lock());
    Data::waitForBackgroundReleases(); // the old one is freed off the loading thread
    EXPECT_TRUE (old.expired());
    // Exactly zero across all 1024 samples, so the held note neither carries over nor fades out
    // into the new Sampler.
    EXPECT_EQ (process (4).getMagnitude (0, 1024), 0.0f);
}

TEST_F (ProcessorTest, UnreadableStateKeepsTheCurrentSound)
{
    const auto state = stateWithTone();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto current = processor.getSampler();
    int changes = 0;
    processor.getInstance().samplerChanged.connect ([&] { ++changes; });

    // From no text at all to well-formed JSON: an array where an object is expected, an object
    // with nothing in it, and a version number of 9.
    const std::string broken[] = { "", "not json at all", "[1, 2, 3]", "{\"object\": {}, \"version\": 3}",
                                   "{\"object\": {}, \"version\": 9}" };
    for (const auto& text : broken)
    {
        SCOPED_TRACE (text);
        // A new capture for each text, so every failure has to report its own error.
        Zelo::Test::CapturedOutput cap;
        processor.setStateInformation (text.data(), (int) text.size());
        EXPECT_NE (cap.out().find ("ERROR: Failure when deserialising chunk"), std::string::npos);
        EXPECT_EQ (processor.getSampler(), current);
    }
    processor.setStateInformation (nullptr, 0);
    EXPECT_EQ (processor.getSampler(), current);
    // A failed load must not send the signal, since the Sampler has not changed.
    EXPECT_EQ (changes, 0);
}

TEST_F (ProcessorTest, MonoOutputCarriesBothChannels)
{
    const auto state = stateWithTone();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    // One channel, although the processor reports two outputs: rendering has to go by the buffer
    // it is given.
    juce::AudioBuffer<float> mono (1, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    juce::AudioBuffer<float> out (1, 256 * 30);
    for (int b = 0; b < 30; ++b)
    {
        processor.processBlock (mono, midi);
        midi.clear();
        out.copyFrom (0, b * 256, mono, 0, 0, 256);
    }
    EXPECT_NEAR (measureFrequency (out.getReadPointer (0), 2048, 5000, 48000.0), 441.0, 1.0);
    EXPECT_GT (out.getMagnitude (0, 2048, 5000), 0.1f);
}

TEST_F (ProcessorTest, StateLoadedBeforeAnyRateIsPreparedLater)
{
    Processor fresh;
    const auto state = stateWithTone();
    fresh.setStateInformation (state.getData(), (int) state.getSize());
    // Without a rate the load still puts the Sampler in place but leaves it unprepared.
    EXPECT_FALSE (fresh.getSampler()->isPrepared());

    juce::AudioBuffer<float> block (2, 256);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
    fresh.processBlock (block, midi);
    // JUCE does not clear a new buffer, so silence here means the processor wrote the zeros
    // itself.
    EXPECT_EQ (block.getMagnitude (0, 256), 0.0f);

    fresh.prepareToPlay (44100.0, 256);
    EXPECT_TRUE (fresh.getSampler()->isPrepared());
    float loudest = 0.0f;
    for (int i = 0; i < 20; ++i)
    {
        // The test has not cleared midi since the silent block, so the first pass delivers the
        // note-on again, now to a prepared Sampler.
        fresh.processBlock (block, midi);
        midi.clear();
        loudest = std::max (loudest, block.getMagnitude (0, 256));
    }
    EXPECT_GT (loudest, 0.1f);
}

TEST_F (ProcessorTest, PresetFileWrittenAtOneRateRebuildsTheSameStateAtAnother)
{
    const auto state = stateWithTone();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    juce::MemoryBlock written;
    processor.getStateInformation (written);

    const auto preset = Zelo::Test::makeTemporaryFolder ("Presets").getChildFile ("Tone.samplerpreset");
    ASSERT_TRUE (preset.replaceWithData (written.getData(), written.getSize()));

    Processor other;
    other.setRateAndBufferSizeDetails (44100.0, 256);
    other.prepareToPlay (44100.0, 256);
    juce::MemoryBlock fromFile;
    ASSERT_TRUE (preset.loadFileAsData (fromFile));
    Zelo::Test::CapturedOutput cap;
    other.setStateInformation (fromFile.getData(), (int) fromFile.getSize());
    EXPECT_EQ (cap.out().find ("ERROR"), std::string::npos) << cap.out();

    // Written again it is the same text, sample path included, whatever the rate.
    juce::MemoryBlock again;
    other.getStateInformation (again);
    // The first processor ran at 48000 Hz and this one runs at 44100 Hz, so nothing that depends
    // on the playback rate may enter the text.
    EXPECT_EQ (again, fromFile);
    EXPECT_TRUE (again.toString().contains ("\"filepath\": \"tone.wav\""));
    // The file is already at this rate, so its length stays as it was.
    EXPECT_EQ (other.getSampler()->patchList[0]->getSample()->buffer.getNumSamples(), 44100);

    juce::AudioBuffer<float> block (2, 256), out (2, 256 * 40);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 72, (juce::uint8) 100), 0);
    for (int b = 0; b < 40; ++b)
    {
        other.processBlock (block, midi);
        midi.clear();
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, b * 256, block, c, 0, 256);
    }
    EXPECT_NEAR (measureFrequency (out.getReadPointer (0), 2048, 6000, 44100.0), 882.0, 1.0);
}

TEST_F (ProcessorTest, TruncatedOrBinaryStateFailsCleanly)
{
    const auto state = stateWithTone();
    processor.setStateInformation (state.getData(), (int) state.getSize());
    const auto current = processor.getSampler();

    // Cut short at every tenth byte (mid-key, mid-number, mid-array), and
    // bytes that are no text at all.
    std::vector<std::vector<char>> broken;
    const auto* text = static_cast<const char*> (state.getData());
    // For a state of 2000 bytes the cuts fall at 1, 201, 401 and so on up to 1801. The condition
    // leaves at least the last two bytes off, so the whole text is never among the broken ones.
    for (size_t cut = 1; cut + 1 < state.getSize(); cut += state.getSize() / 10)
        broken.emplace_back (text, text + cut);
    // 0xF0 announces a four-byte UTF-8 character, but the data ends there; a decoder that goes by
    // the first byte alone would read three bytes too far.
    broken.push_back ({ '{', '"', 'o', '"', ':', (char) 0xF0 });
    // The fixed seed gives the same noise in every run, so a failure can be repeated.
    juce::Random random (7);
    std::vector<char> noise (4096);
    for (auto& byte : noise)
        byte = (char) random.nextInt (256);
    broken.push_back (noise);

    for (const auto& bytes : broken)
    {
        SCOPED_TRACE (bytes.size());
        Zelo::Test::CapturedOutput cap;
        // An exact-size heap copy, so that any read past the end shows.
        auto copy = std::make_unique<char[]> (bytes.size());
        std::copy (bytes.begin(), bytes.end(), copy.get());
        processor.setStateInformation (copy.get(), (int) bytes.size());
        EXPECT_NE (cap.out().find ("ERROR: Failure when deserialising chunk"), std::string::npos);
        EXPECT_EQ (processor.getSampler(), current);
    }
}
