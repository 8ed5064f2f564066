// Saved sampler state: round trips, the key sets of every version and the
// messages of broken state.

#include <gtest/gtest.h>

#include "Sampler/Processor.h"
#include "Sampler/SamplerState.h"
#include "SamplerTestSupport.h"
#include "TestSupport.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;
using Data::Patch;
using Data::Sampler;
using Data::Voice;

namespace
{
// A failed parse only records a test failure, with the text in it, and hands back whatever value
// holds then. The caller carries on, so its own checks may fail after this one.
juce::var parse (const juce::String& text)
{
    juce::var value;
    EXPECT_TRUE (Zelo::ZeLib::parseJson (text, value)) << text;
    return value;
}

// Writes the value on one line with up to 15 decimals. JSON objects keep their keys in insertion
// order, so comparing two such texts compares key order as well as values.
juce::String toText (const juce::var& value)
{
    return juce::JSON::toString (value, true, 15);
}

// Reads state text as the processor does: enveloped, else a bare version 0 payload.
bool readState (Sampler& sampler, const juce::var& value)
{
    // The second read runs only when the first returns false. An enveloped chunk that was refused
    // is therefore tried once more as a version 0 payload, where the envelope's own keys must fail
    // it too.
    return Zelo::ZeLib::loadChunk (value, sampler) || sampler.readChunk (value, 0);
}

// The value must hold an object, since the pointer is dereferenced unchecked. Object values are
// shared by reference count, so changes made through the result show in the value passed in,
// despite the const. The value has to outlive the reference.
juce::DynamicObject& objectOf (const juce::var& value)
{
    return *value.getDynamicObject();
}

// The payload a fresh Sampler writes, cut down to one version's keys.
juce::var payloadFor (int version)
{
    // Starts from all 34 keys of version 3, and the steps below build on each other, so an older
    // version runs through the removals of the newer ones first. Version 2 loses 2 keys and has
    // 32. Version 1 loses 4 more and gains one, giving 29. Version 0 loses those 4 and a further
    // 18, giving 10.
    auto payload = Sampler().writeChunk();
    auto& o = objectOf (payload);
    if (version < 3)
        for (auto key : { "convolutionEnable", "convolutionFilePath" })
            o.removeProperty (key);
    if (version < 2)
        for (auto key : { "distoInputGain", "distoOutputGain", "distoTone", "outputGain" })
            o.removeProperty (key);
    // Only version 1 has this key, hence the test for equality where the others use less-than:
    // versions 0 and 2 must not get it.
    if (version == 1)
        o.setProperty ("distoDrive", 0.5);
    if (version < 1)
        for (auto key : { "delayEnable", "delayFeedback", "delaySend", "delayTime", "delayLPFFreq", "delayHPFFreq",
                          "delayWidth", "distoEnable", "eqLowGain", "eqHighGain", "eqMidGain", "globalModulations",
                          "modulations", "reverbDamping", "reverbEnable", "reverbRoomSize", "reverbSend", "reverbWidth" })
            o.removeProperty (key);
    return payload;
}

// Builds one element of a modulation list without any checks, so tests can also make entries the
// sampler will not accept. The ranges are doubles, which lets a test pass a bound that no float
// can hold.
juce::var modulationEntry (int source, int destination, int curve, double rangeMin, double rangeMax, int subModSource)
{
    auto* o = new juce::DynamicObject();
    o->setProperty ("source", source);
    o->setProperty ("destination", destination);
    o->setProperty ("curve", curve);
    o->setProperty ("rangeMin", rangeMin);
    o->setProperty ("rangeMax", rangeMax);
    o->setProperty ("subModSource", subModSource);
    // The value takes over the new object by reference count, so nothing has to delete it.
    return juce::var (o);
}

// A default patch's payload for one patch version, with the path put straight into the written
// object. No sample is loaded here, so the path may name a file that does not exist or lies
// outside the sample folders. Versions 0 and 1 come out with the same keys.
juce::var patchPayload (const std::string& path, int version)
{
    Patch patch (0.0);
    auto payload = patch.writeChunk();
    objectOf (payload).setProperty ("filepath", juce::String (path));
    if (version < 3)
        objectOf (payload).removeProperty ("pitchMode");
    if (version < 2)
        objectOf (payload).removeProperty ("chokeGroup");
    return payload;
}
} // namespace

// Sets values away from the defaults in each area of the state, sends them through JSON text into
// a second sampler, and compares the text that one writes. The later checks cover what equal text
// cannot show, such as samples being loaded.
TEST (SamplerState, WrittenStateReadsBackIntoAnEqualSampler)
{
    SampleFolder samples;
    // The files have to be on disk before the patches and the convolution file refer to them, and
    // they must still be there when the copy reads the state, because it loads them again by path.
    samples.write ("drums/kick.wav", 1, 44100.0, 4410, sine (60.0, 44100.0));
    samples.write ("keys/pad.wav", 2, 48000.0, 9600, saw (220.0, 48000.0));
    samples.write ("rooms/hall.wav", 1, 44100.0, 2000, noise (0.3f));

    Sampler original;
    original.env1Attack.setFloatValue (0.1f);
    original.filterCutoff.setFloatValue (1234.5f);
    original.lfo3Freq.setFloatValue (0.37f);
    original.reverbEnable.setIntValue (0);
    original.eqMidGain.setFloatValue (0.8f);
    original.delayWidth.setFloatValue (0.25f);
    original.distoTone.setFloatValue (5000.0f);
    original.convolutionEnable.setIntValue (1);
    original.outputGain.setFloatValue (-6.0f);
    original.setConvolutionFile (samples.folder.getChildFile ("rooms/hall.wav"));
    ASSERT_TRUE (original.addModulation (false, Voice::lfo1Source, Voice::pitchDestination, { 1, -100.0, 100.0 }, Voice::cc1Source));
    ASSERT_TRUE (original.addModulation (true, Sampler::globalCc12Source, Sampler::delaySendDestination, { 3, 0.0, 0.75 }, -1));

    auto kick = makePatch ("drums/kick.wav", 0.0);
    kick->noteMax.setIntValue (40);
    kick->chokeGroup.setIntValue (2);
    auto pad = makePatch ("keys/pad.wav", 0.0);
    pad->pitchMode.setIntValue (2);
    pad->loopStart.setIntValue (100);
    original.patchList.add (kick);
    original.patchList.add (pad);

    const auto text = toText (Zelo::ZeLib::makeChunk (original.writeChunk(), 3));
    Sampler copy;
    ASSERT_TRUE (readState (copy, parse (text)));
    // Both sides are wrapped with the same version, so any difference comes from the payload: a
    // lost value, a changed number or another key order.
    EXPECT_EQ (toText (Zelo::ZeLib::makeChunk (copy.writeChunk(), 3)), text);

    ASSERT_EQ (copy.patchList.size(), 2);
    EXPECT_EQ (copy.patchList[0]->chokeGroup.getValue(), 2);
    EXPECT_EQ (copy.patchList[1]->pitchMode.getValue(), 2);
    // The pad was written with two channels, so this holds only if the copy loaded the real file
    // and did not just keep its path.
    EXPECT_EQ (copy.patchList[1]->getSample()->buffer.getNumChannels(), 2);
    EXPECT_EQ (copy.getNumSounds(), 2);
    EXPECT_EQ (copy.convolutionFile, samples.folder.getChildFile ("rooms/hall.wav"));
    EXPECT_FLOAT_EQ (copy.filterCutoff.getValue(), 1234.5f);
    EXPECT_FALSE (copy.reverbEnable.getValue());
    // A reader that added the list to its own default envelope instead of replacing it would end
    // at 3 here.
    copy.forEachVoice ([] (Voice& voice) { EXPECT_EQ (voice.modulationCount(), 2); }); // with the amplitude envelope
    EXPECT_EQ (copy.globalGraph.connectionCount(), 1);
}

// Pins the exact set and order of the written keys. A key added, dropped or moved fails here and
// calls for a matching change in payloadFor and in the key counts per version.
TEST (SamplerState, WrittenTextHasTheKeysOfVersionThreeInOrder)
{
    Sampler sampler;
    const auto payload = sampler.writeChunk();
    const auto& properties = objectOf (payload).getProperties();
    EXPECT_EQ (properties.size(), 34);

    const char* order[] = { "env1Attack", "env1Decay", "env1Sustain", "env1Release", "filterCutoff", "filterResonance",
                            "lfo1Freq", "lfo2Freq", "lfo3Freq", "eqLowGain", "eqMidGain", "eqHighGain", "reverbEnable",
                            "reverbRoomSize", "reverbDamping", "reverbWidth", "reverbSend", "delayEnable", "delayTime",
                            "delayFeedback", "delaySend", "delayWidth", "delayLPFFreq", "delayHPFFreq", "distoEnable",
                            "distoInputGain", "distoOutputGain", "distoTone", "convolutionEnable", "convolutionFilePath",
                            "outputGain", "modulations", "globalModulations", "patches" };
    for (int i = 0; i < 34; ++i)
        EXPECT_EQ (properties.getName (i).toString(), order[i]) << i;

    const auto text = toText (Zelo::ZeLib::makeChunk (payload, 3));
    const auto first = text.indexOf ("\"delayWidth\"");
    // Searching again from one character past the first hit finds a second occurrence if there is
    // one; -1 means the key is written once.
    EXPECT_EQ (text.indexOf (first + 1, "\"delayWidth\""), -1);
    EXPECT_LT (text.indexOf ("\"delaySend\""), first);
    EXPECT_GT (text.indexOf ("\"delayLPFFreq\""), first);
    // The decimal point and the word true matter, because the reader checks types: an integer
    // where a double belongs, or a number where a bool belongs, is refused.
    EXPECT_TRUE (text.contains ("\"env1Sustain\": 1.0"));
    EXPECT_TRUE (text.contains ("\"reverbEnable\": true"));

    // The default amplitude envelope is the one voice modulation.
    const auto modulations = properties["modulations"];
    ASSERT_EQ (modulations.size(), 1);
    EXPECT_EQ ((int) modulations[0]["source"], Voice::envelopeSource);
    EXPECT_EQ ((int) modulations[0]["destination"], Voice::gainDestination);
    EXPECT_EQ ((int) modulations[0]["subModSource"], -1);
}

// For each version, reads a payload with exactly its keys, then one with a key too many, then the
// next version's payload under this version's number. Only the first may load.
TEST (SamplerState, EveryVersionNeedsExactlyItsKeys)
{
    struct Case
    {
        int version, keys;
    };
    for (const auto& c : { Case { 0, 10 }, Case { 1, 29 }, Case { 2, 32 }, Case { 3, 34 } })
    {
        SCOPED_TRACE (c.version);
        const auto payload = payloadFor (c.version);
        EXPECT_EQ (objectOf (payload).getProperties().size(), c.keys);

        Sampler reader;
        EXPECT_TRUE (Zelo::ZeLib::loadChunk (Zelo::ZeLib::makeChunk (payload, c.version), reader));
        if (c.version == 1)
        {
            // This payload carries distoDrive at 0.5 and has neither distoInputGain nor
            // outputGain, so both expected values are what the version 1 reader supplies by
            // itself.
            EXPECT_FLOAT_EQ (reader.distoInputGain.getValue(), 20.0f);
            EXPECT_FLOAT_EQ (reader.outputGain.getValue(), 0.0f);
        }

        // One key more than the version asks for: refused, naming no key.
        auto extra = payloadFor (c.version);
        objectOf (extra).setProperty ("somethingElse", 1.0);
        Zelo::Test::CapturedOutput cap;
        Sampler refused;
        EXPECT_FALSE (Zelo::ZeLib::loadChunk (Zelo::ZeLib::makeChunk (extra, c.version), refused));
        // The capture is created before the read so that it sees all its output, and it must stay
        // empty: a surplus key is refused silently, unlike a missing one, which is named.
        EXPECT_EQ (cap.out(), "");

        // The next version's payload is refused by this version's reader.
        if (c.version < 3)
        {
            Sampler newer;
            // Calls readChunk directly, without an envelope, so that the stated version and the
            // keys can disagree. For example, 34 keys are read as version 2, which has 32.
            EXPECT_FALSE (newer.readChunk (payloadFor (c.version + 1), c.version));
        }
    }

    // A version 1 payload needs "distoDrive".
    auto noDrive = payloadFor (1);
    // Leaves 28 keys, one short of version 1's 29. The refusal has to name the missing key, not
    // merely report a wrong count.
    objectOf (noDrive).removeProperty ("distoDrive");
    Zelo::Test::CapturedOutput cap;
    Sampler reader;
    EXPECT_FALSE (reader.readChunk (noDrive, 1));
    EXPECT_NE (cap.out().find ("Property: distoDrive was expected but not found"), std::string::npos);
}

// Each case spoils one thing in an otherwise valid version 3 payload. Wrong keys, types or
// parameter values fail the whole load, while unusable modulations and samples that cannot be
// loaded still let the rest load.
TEST (SamplerState, BrokenStateIsRefusedWithItsMessage)
{
    SampleFolder samples;
    struct Case
    {
        const char* what;
        std::function<void (juce::DynamicObject&)> mutate;
        bool loads;
        // Matched as a part of the captured output. When empty, the output is not checked at all,
        // which does not mean that nothing was printed.
        std::string message;
    };
    // The lower bound of -1.0e39 used below is finite as a double but beyond the largest float,
    // about 3.4e38, so it gets past the JSON types and is caught only as a modulation range.
    const std::vector<Case> cases {
        { "integer for a double", [] (auto& o) { o.setProperty ("env1Attack", 1); }, false, "Property: env1Attack has inconsistent type" },
        { "missing key", [] (auto& o) { o.removeProperty ("lfo2Freq"); }, false, "Property: lfo2Freq was expected but not found" },
        { "out of range", [] (auto& o) { o.setProperty ("filterCutoff", 50000.0); }, false,
          "Param \"FilterCutoff\" value out of range : 50000 instead of [20 - 19000]" },
        { "not finite", [] (auto& o) { o.setProperty ("delayTime", std::numeric_limits<double>::infinity()); }, false, "" },
        { "bool as number", [] (auto& o) { o.setProperty ("reverbEnable", 1.0); }, false, "Property: reverbEnable has inconsistent type" },
        { "voice entry out of range", [] (auto& o) { o.setProperty ("modulations", juce::Array<juce::var> { modulationEntry (0, 11, 0, 0.0, 1.0, -1) }); }, true, "" },
        { "voice entry curve out of range", [] (auto& o) { o.setProperty ("modulations", juce::Array<juce::var> { modulationEntry (0, 3, 4, 0.0, 1.0, -1) }); }, true, "" },
        { "entry without subModSource", [] (auto& o)
          {
              // The entry's values are all usable, so the missing key is the only reason left to
              // refuse it.
              auto entry = modulationEntry (0, 3, 0, 0.0, 1.0, -1);
              entry.getDynamicObject()->removeProperty ("subModSource");
              o.setProperty ("modulations", juce::Array<juce::var> { entry });
          }, false, "Property: subModSource was expected but not found" },
        { "entry not an object", [] (auto& o) { o.setProperty ("globalModulations", juce::Array<juce::var> { 3 }); }, false, "" },
        { "range too large for a float", [] (auto& o) { o.setProperty ("globalModulations", juce::Array<juce::var> { modulationEntry (0, 0, 0, -1.0e39, 1.0, -1) }); },
          true, "Modulation from 0 to 0 skipped: its range is not finite" },
        { "empty patch list", [] (auto& o) { o.setProperty ("patches", juce::Array<juce::var>()); }, true, "" },
        { "missing sample", [] (auto& o) { o.setProperty ("patches", juce::Array<juce::var> { Zelo::ZeLib::makeChunk (patchPayload ("missing.wav", 3), 3) }); },
          true, "Sample missing.wav was not loaded" },
        { "sample outside the folders", [] (auto& o) { o.setProperty ("patches", juce::Array<juce::var> { Zelo::ZeLib::makeChunk (patchPayload ("../outside.wav", 3), 3) }); },
          true, "Sample ../outside.wav was not loaded" },
        { "patch out of range", [] (auto& o)
          {
              auto patch = patchPayload ("", 3);
              // One past the top of the range. An invalid patch parameter fails the whole sampler
              // state, whereas a missing sample does not.
              patch.getDynamicObject()->setProperty ("baseNote", 128);
              o.setProperty ("patches", juce::Array<juce::var> { Zelo::ZeLib::makeChunk (patch, 3) });
          }, false, "Param \"BaseNote\" value out of range : 128 instead of [0 - 127]" },
        { "version 0 patch needs no choke group", [] (auto& o) { o.setProperty ("patches", juce::Array<juce::var> { Zelo::ZeLib::makeChunk (patchPayload ("", 0), 0) }); }, true, "" },
        { "bare version 0 patch", [] (auto& o) { o.setProperty ("patches", juce::Array<juce::var> { patchPayload ("", 0) }); }, true, "" },
        { "version 2 patch with a pitch mode", [] (auto& o)
          {
              auto patch = patchPayload ("", 2);
              // The pitch mode belongs to version 3 patches, so this is one key too many for
              // version 2. The patch envelope has its own version, separate from the sampler's 3
              // around it.
              patch.getDynamicObject()->setProperty ("pitchMode", 0);
              o.setProperty ("patches", juce::Array<juce::var> { Zelo::ZeLib::makeChunk (patch, 2) });
          }, false, "" },
        { "version 2 patch without choke group", [] (auto& o)
          {
              auto patch = patchPayload ("", 2);
              patch.getDynamicObject()->removeProperty ("chokeGroup");
              o.setProperty ("patches", juce::Array<juce::var> { Zelo::ZeLib::makeChunk (patch, 2) });
          }, false, "Property: chokeGroup was expected but not found" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // A fresh payload for every case: the mutation changes the shared object in place and
        // would otherwise carry over into the next case.
        auto payload = payloadFor (3);
        c.mutate (objectOf (payload));
        Zelo::Test::CapturedOutput cap;
        Sampler reader;
        EXPECT_EQ (Zelo::ZeLib::loadChunk (Zelo::ZeLib::makeChunk (payload, 3), reader), c.loads);
        if (! c.message.empty())
        {
            EXPECT_NE (cap.out().find (c.message), std::string::npos) << cap.out();
        }
    }
}

// Each list mixes entries that can be used with some that cannot. The read must succeed, keep only
// the usable ones, and drop the default envelope modulation.
TEST (SamplerState, ModulationListsReplaceTheDefaultsAndSkipWhatTheyCannotUse)
{
    auto payload = payloadFor (3);
    objectOf (payload).setProperty ("modulations", juce::Array<juce::var> {
        modulationEntry (Voice::velocitySource, Voice::gainDestination, 0, 0.0, 1.0, -1),
        modulationEntry (9, Voice::gainDestination, 0, 0.0, 1.0, -1),
        modulationEntry (Voice::cc1Source, Voice::pitchDestination, 2, -50.0, 50.0, Voice::cc12Source) });
    objectOf (payload).setProperty ("globalModulations", juce::Array<juce::var> {
        modulationEntry (3, 0, 0, 0.0, 1.0, -1),
        modulationEntry (0, 0, 0, 0.0, 1.0, -1),
        modulationEntry (0, 6, 0, 0.0, 1.0, -1) });

    Sampler reader;
    int voiceSignals = 0, globalSignals = 0;
    // Connected before the read, since the signals counted are those sent while the state is being
    // read.
    reader.modulationsChanged.connect ([&] { ++voiceSignals; });
    reader.globalModulationsChanged.connect ([&] { ++globalSignals; });
    ASSERT_TRUE (reader.readChunk (payload, 3));

    reader.forEachVoice ([] (Voice& voice)
    {
        // The entry with source 9 is skipped, leaving 2 of 3. A fatal check inside a lambda leaves
        // only that lambda, so the remaining voices are still visited and the test goes on.
        ASSERT_EQ (voice.modulationCount(), 2);
        int source, destination, sub;
        Data::CurveAndRange mapping;
        // The index follows the destinations, not the order in the payload, so index 0 returns the
        // entry that was listed last.
        ASSERT_TRUE (voice.getModulation (0, source, destination, mapping, sub)); // Pitch is listed before Gain
        EXPECT_EQ (source, Voice::cc1Source);
        EXPECT_EQ (sub, Voice::cc12Source);
        EXPECT_EQ (mapping.curve, 2);
    });
    // The first entry fails on its source 3 and the last on its destination 6, which leaves the
    // middle one.
    EXPECT_EQ (reader.globalGraph.connectionCount(), 1);
    EXPECT_EQ (voiceSignals, 2);  // cleared, then filled
    EXPECT_EQ (globalSignals, 5); // cleared, one per element, one more for the one accepted
}

TEST (SamplerState, BarePayloadsAreReadAsVersionZero)
{
    Zelo::Test::CapturedOutput cap;
    Sampler bareZero;
    EXPECT_TRUE (readState (bareZero, payloadFor (0)));
    Sampler bareThree;
    // Without an envelope there is no version to go by, so the 34 keys are held against version
    // 0's 10 and refused.
    EXPECT_FALSE (readState (bareThree, payloadFor (3)));

    Sampler newer;
    // Drops what the earlier reads printed, so the message found below can only come from this
    // one. Version 4 is one above the newest the sampler reads.
    cap.clear();
    EXPECT_FALSE (readState (newer, Zelo::ZeLib::makeChunk (payloadFor (3), 4)));
    EXPECT_NE (cap.out().find ("ERROR: Trying to load chunk with invalid or newer version"), std::string::npos);
}

// A path that does not resolve is no error: the state still loads, the change is signalled once,
// and no file is set.
TEST (SamplerState, ConvolutionPathsResolveInTheSampleFolders)
{
    SampleFolder samples;
    samples.write ("ir/room.wav", 1, 44100.0, 512, noise (0.2f));
    // A directory with a sample's name shows that it is not enough for the path to exist; it has
    // to be a file.
    samples.folder.getChildFile ("ir/folder.wav").createDirectory();

    struct Case
    {
        const char* path;
        bool resolved;
    };
    for (const auto& c : { Case { "ir/room.wav", true }, Case { "", false }, Case { "ir/folder.wav", false },
                           Case { "ir/none.wav", false }, Case { "../../room.wav", false } })
    {
        SCOPED_TRACE (c.path);
        auto payload = payloadFor (3);
        objectOf (payload).setProperty ("convolutionFilePath", juce::String (c.path));
        Sampler reader;
        int signals = 0;
        reader.convolutionChanged.connect ([&] { ++signals; });
        ASSERT_TRUE (reader.readChunk (payload, 3));
        EXPECT_EQ (signals, 1);
        EXPECT_EQ (reader.convolutionFile != juce::File(), c.resolved);
        // A resolved path is written back relative, just as it was read. An unresolved one is
        // written as empty, so saving again loses it.
        EXPECT_EQ (objectOf (reader.writeChunk()).getProperty ("convolutionFilePath").toString(), c.resolved ? c.path : "");
    }
}

// Builds a small WAV file whose header claims far more audio than follows, and expects the sample
// to be turned down while the state still loads.
TEST (SamplerState, HugeSampleHeadersAreNotLoaded)
{
    SampleFolder samples;
    juce::MemoryOutputStream out;
    out.write ("RIFF", 4);
    out.writeInt (0x7ffffff0);
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort (2);
    out.writeInt (44100);
    out.writeInt (44100 * 4);
    out.writeShort (4);
    out.writeShort (16);
    out.write ("data", 4);
    // Claims 2147483584 bytes of data, which at 4 bytes a frame is 536870896 frames. The loop
    // after it writes only 64 bytes, or 16 frames.
    out.writeInt (0x7fffffc0);
    for (int i = 0; i < 16; ++i)
        out.writeInt (0);
    samples.folder.getChildFile ("huge.wav").replaceWithData (out.getData(), out.getDataSize());

    auto payload = payloadFor (3);
    objectOf (payload).setProperty ("patches", juce::Array<juce::var> { Zelo::ZeLib::makeChunk (patchPayload ("huge.wav", 3), 3) });
    Zelo::Test::CapturedOutput cap;
    Sampler reader;
    ASSERT_TRUE (reader.readChunk (payload, 3));
    EXPECT_NE (cap.out().find ("Sample huge.wav was not loaded"), std::string::npos);
    // The patch keeps its place in the list without a sample, so a file that fails to load does
    // not remove the patch that names it.
    ASSERT_EQ (reader.patchList.size(), 1);
    EXPECT_TRUE (reader.patchList[0]->isEmpty());
}
