// Samples, the sample loader's paths and the zones of a Patch.

#include <gtest/gtest.h>

#include "SamplerTestSupport.h"
#include "TestSupport.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;

namespace
{
// A WAV header (PCM) whose data chunk claims dataBytes, followed by only a few
// real bytes of audio.
juce::File writeLyingWav (const juce::File& file, int channels, int bits, juce::uint32 dataBytes)
{
    juce::MemoryOutputStream out;
    // The widest case gives 9729 * 24 / 8 = 29187 bytes, which still fits the header's 16-bit
    // field.
    const auto bytesPerFrame = (juce::uint16) (channels * bits / 8);
    out.write ("RIFF", 4);
    // The RIFF size covers what follows it: 4 bytes of "WAVE", 24 of the format chunk and 8 of the
    // data chunk's header make 36. The cast keeps the bit pattern, so a claim above 2^31 still
    // reads back as the same unsigned number.
    out.writeInt ((int) (36 + dataBytes));
    out.write ("WAVEfmt ", 8);
    out.writeInt (16);
    out.writeShort (1);
    out.writeShort ((short) channels);
    out.writeInt (44100);
    // Bytes per second. For the widest case 44100 * 29187 is about 1.29 billion, still within an
    // int.
    out.writeInt (44100 * bytesPerFrame);
    out.writeShort ((short) bytesPerFrame);
    out.writeShort ((short) bits);
    out.write ("data", 4);
    out.writeInt ((int) dataBytes);
    // With the 44 bytes of header the file is 108 bytes long, whatever dataBytes claims.
    for (int i = 0; i < 64; ++i)
        out.writeByte (0);
    file.replaceWithData (out.getData(), out.getDataSize());
    return file;
}
} // namespace

TEST (SampleLoading, KeepsFramesAtFileRateAndConvertsToOtherRates)
{
    SampleFolder samples;
    // Exactly one second of sound, so the expected frame count of each case equals its rate.
    const auto file = samples.write ("tone.wav", 1, 44100.0, 44100, sine (441.0, 44100.0));

    struct Case
    {
        // 0.0 asks for the file's own rate, which is why that case expects the same as 44100.0.
        double rate;
        int expectedFrames;
        bool storedAtFileRate;
    };
    for (const auto& c : { Case { 0.0, 44100, true }, Case { 44100.0, 44100, true }, Case { 48000.0, 48000, false },
                           Case { 22050.0, 22050, false }, Case { 96000.0, 96000, false } })
    {
        SCOPED_TRACE (c.rate);
        // makeSample takes a File and makes a Sample of its own for each case, with no lookup in
        // the sample folders.
        auto sample = Data::makeSample (Data::sampleLoader(), file, c.rate);
        ASSERT_FALSE (sample->isEmpty());
        EXPECT_EQ (sample->buffer.getNumSamples(), c.expectedFrames);
        EXPECT_EQ (sample->storedAtFileRate, c.storedAtFileRate);
        EXPECT_EQ (sample->fileSampleRate, 44100.0);

        // The converted sine keeps its pitch in Hz.
        const double frequency = measureFrequency (sample->buffer.getReadPointer (0), 100, c.expectedFrames / 2,
                                                   c.rate > 0.0 ? c.rate : 44100.0);
        // Frames left unconverted but played at 48000 Hz would measure 441 * 48000 / 44100 = 480
        // Hz, far outside this tolerance.
        EXPECT_NEAR (frequency, 441.0, 0.5);
    }

    // Unchanged frames at the file's rate, and no second read for the same rate.
    auto sample = Data::makeSample (Data::sampleLoader(), file, 44100.0);
    // Frame 25 is a quarter of the sine's 100-frame period, so the expected value is the peak,
    // 0.5.
    EXPECT_FLOAT_EQ (sample->buffer.getSample (0, 25), 0.5f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * 25 / 44100.0));
    EXPECT_EQ (sample->load (Data::sampleLoader().formatManager, 44100.0), Data::Sample::LoadResult::unchanged);
    // A rate of 0.0 means the file's rate, and the frames are already stored at it.
    EXPECT_EQ (sample->load (Data::sampleLoader().formatManager, 0.0), Data::Sample::LoadResult::unchanged);
    // A new rate reads the file again and replaces the buffer in this same object, so load is not
    // for a Sample that others share.
    EXPECT_EQ (sample->load (Data::sampleLoader().formatManager, 48000.0), Data::Sample::LoadResult::loaded);
    EXPECT_EQ (sample->buffer.getNumSamples(), 48000);
}

TEST (SampleLoading, ReadsEveryFormatTheFrameworkOffers)
{
    SampleFolder samples;
    // Kept above zero: the framework's FLAC reader shifts negative samples
    // left, which the undefined-behaviour sanitizer stops on.
    juce::AudioBuffer<float> source (2, 44100);
    // Channel 0 gets 441 Hz and channel 1 gets 882 Hz, so swapped or merged channels show in the
    // measured pitch. The values run from 0 to 0.5.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 44100; ++i)
            source.setSample (c, i, 0.25f + 0.25f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * 441.0 * (c + 1) * i / 44100.0));

    juce::WavAudioFormat wav;
    juce::AiffAudioFormat aiff;
    juce::FlacAudioFormat flac;
    juce::OggVorbisAudioFormat ogg;
    struct Case
    {
        juce::AudioFormat* format;
        const char* name;
        // quality is passed on as an index into the format's own list of quality options.
        int bits, quality;
    };
    for (const auto& c : { Case { &wav, "s.wav", 16, 0 }, Case { &aiff, "s.aiff", 24, 0 }, Case { &flac, "s.flac", 24, 0 },
                           Case { &ogg, "s.ogg", 16, 8 } })
    {
        SCOPED_TRACE (c.name);
        const auto file = samples.folder.getChildFile (c.name);
        {
            // The inner scope ends the writer before the file is loaded: its destructor completes
            // the header and flushes the data.
            auto stream = file.createOutputStream();
            std::unique_ptr<juce::AudioFormatWriter> writer (c.format->createWriterFor (stream.get(), 44100.0, 2, c.bits, {}, c.quality));
            // The check has to precede the release. The writer owns the stream only if it was
            // created; on failure the stream still belongs to the unique_ptr.
            ASSERT_NE (writer, nullptr);
            stream.release();
            writer->writeFromAudioSampleBuffer (source, 0, 44100);
        }
        // 48000 differs from the file's rate, so each format goes through decoding and rate
        // conversion.
        auto sample = Data::loadSample (c.name, 48000.0);
        ASSERT_NE (sample, nullptr);
        ASSERT_FALSE (sample->isEmpty());
        EXPECT_EQ (sample->fileSampleRate, 44100.0);
        // One second at 48000 Hz, give or take 4 frames.
        EXPECT_NEAR (sample->buffer.getNumSamples(), 48000, 4);
        EXPECT_EQ (sample->buffer.getNumChannels(), 2);
        // A copy of channel 1 with the 0.25 offset taken off again, so that the wave swings around
        // zero for the measurement.
        std::vector<float> centred (sample->buffer.getReadPointer (1), sample->buffer.getReadPointer (1) + 44000);
        for (auto& x : centred)
            x -= 0.25f;
        EXPECT_NEAR (measureFrequency (centred.data(), 2000, 40000, 48000.0), 882.0, 1.0);
    }
}

TEST (SampleLoading, UnreadableFileGivesAnEmptySampleWithItsMessage)
{
    SampleFolder samples;
    samples.folder.getChildFile ("broken.wav").replaceWithText ("this is not audio");

    // Must exist before the load, or the message would be printed uncaptured.
    Zelo::Test::CapturedOutput cap;
    auto sample = Data::loadSample ("broken.wav", 44100.0);
    // A file that is there but cannot be decoded gives an empty Sample, whereas a missing file or
    // a refused header gives nullptr. Callers therefore need both checks.
    ASSERT_NE (sample, nullptr);
    EXPECT_TRUE (sample->isEmpty());
    EXPECT_NE (cap.out().find ("Couldn't read sample"), std::string::npos);

    auto patch = makePatch ("broken.wav", 44100.0);
    EXPECT_TRUE (patch->isEmpty());
}

TEST (SampleLoading, RefusesHeadersThatClaimAbsurdSizes)
{
    SampleFolder samples;
    struct Case
    {
        const char* name;
        int channels;
        int bits;
        juce::uint32 dataBytes;
    };
    // The last case claims only 9729 * 3 * 4 = 116748 bytes, which is 4 frames, so its length is
    // harmless and the channel count alone must get it refused.
    for (const auto& c : { Case { "billions.wav", 2, 16, 0xf0000000u },      // about a billion frames
                           Case { "liar.wav", 1, 16, 200u * 1000u * 1000u }, // 100 million frames in a 108-byte file
                           Case { "wide.wav", 9729, 24, 9729u * 3u * 4u } }) // more channels than any sample has
    {
        SCOPED_TRACE (c.name);
        writeLyingWav (samples.folder.getChildFile (c.name), c.channels, c.bits, c.dataBytes);
        // loadSample turns the refusal into nullptr. The reason can be seen only on the object
        // that makeSample returns, which is why the file is read a second time below.
        EXPECT_EQ (Data::loadSample (c.name, 44100.0), nullptr);

        auto sample = Data::makeSample (Data::sampleLoader(), samples.folder.getChildFile (c.name), 0.0);
        EXPECT_TRUE (sample->wasRefusedAsTooLarge());
        EXPECT_TRUE (sample->isEmpty());
        // No frames may be set aside on the strength of the header's claim.
        EXPECT_EQ (sample->buffer.getNumSamples(), 0);
    }
}

TEST (SamplePaths, ResolveInFolderOrderAndStoreRelativeToTheFirstHolder)
{
    const auto a = Zelo::Test::makeTemporaryFolder ("A");
    const auto b = Zelo::Test::makeTemporaryFolder ("B");
    // The two files share a relative path but hold 0.1 and 0.2, so the loaded value tells which
    // folder won.
    writeWav (a.getChildFile ("both/x.wav"), 1, 44100.0, 100, constant (0.1f));
    writeWav (b.getChildFile ("both/x.wav"), 1, 44100.0, 100, constant (0.2f));
    const auto onlyB = writeWav (b.getChildFile ("deep/er/y.wav"), 1, 44100.0, 100, constant (0.3f));
    // A directory with a sample's name: it exists, but must not be found as a file.
    a.getChildFile ("folder.wav").createDirectory();

    Data::setSampleFolders ({ a, b });
    EXPECT_EQ (Data::findSampleFile ("both/x.wav"), a.getChildFile ("both/x.wav"));
    // Backslashes count as separators on every platform, so paths stored on Windows resolve
    // elsewhere too.
    EXPECT_EQ (Data::findSampleFile ("both\\x.wav"), a.getChildFile ("both/x.wav"));
    EXPECT_EQ (Data::findSampleFile ("deep/er/y.wav"), onlyB);
    EXPECT_EQ (Data::findSampleFile ("folder.wav"), juce::File());
    EXPECT_EQ (Data::findSampleFile ("missing.wav"), juce::File());
    EXPECT_EQ (Data::relativeSamplePath (onlyB), "deep/er/y.wav");
    EXPECT_EQ (Data::relativeSamplePath (a.getChildFile ("both/x.wav")), "both/x.wav");
    // The path lies inside a sample folder, but no such file exists, so there is nothing to store.
    EXPECT_EQ (Data::relativeSamplePath (a.getChildFile ("nothing-here.wav")), "");
    EXPECT_EQ (Data::relativeSamplePath (juce::File()), "");

    auto sample = Data::loadSample ("both/x.wav", 0.0);
    ASSERT_NE (sample, nullptr);
    EXPECT_FLOAT_EQ (sample->buffer.getSample (0, 10), 0.1f);
    EXPECT_EQ (Data::loadSample ("missing.wav", 0.0), nullptr);

    // While held, the same file at the same rate is shared, not decoded
    // anew; another rate is a Sample of its own.
    EXPECT_EQ (Data::loadSample ("both/x.wav", 0.0), sample);
    // Both spellings lead to the same file, so they share one Sample.
    EXPECT_EQ (Data::loadSample ("both\\x.wav", 0.0), sample);
    EXPECT_NE (Data::loadSample ("both/x.wav", 48000.0), sample);

    // The folder list is global to the program, so it is emptied before the next test. Without
    // folders even a path that resolved a moment ago finds nothing.
    Data::setSampleFolders ({});
    EXPECT_EQ (Data::findSampleFile ("both/x.wav"), juce::File());
    EXPECT_EQ (Data::relativeSamplePath (onlyB), "");
}

TEST (SamplePaths, PathsLeavingTheSampleFoldersAreRefused)
{
    const auto root = Zelo::Test::makeTemporaryFolder ("Root");
    const auto folder = root.getChildFile ("Samples");
    folder.createDirectory();
    // The file really exists, one level above the sample folder, so the first paths below fail
    // because they leave the folder and not because nothing is there.
    const auto outside = writeWav (root.getChildFile ("secret.wav"), 1, 44100.0, 100, constant (0.5f));
    writeWav (folder.getChildFile ("sub/ok.wav"), 1, 44100.0, 100, constant (0.5f));
    Data::setSampleFolders ({ folder });

    // The ways out: straight up, up through a subfolder, with backslashes, by absolute path and
    // through the home directory. Each gives the same result as a missing file.
    for (const std::string& path : { std::string ("../secret.wav"), std::string ("sub/../../secret.wav"),
                                    std::string ("..\\secret.wav"), outside.getFullPathName().toStdString(),
                                    std::string ("~/secret.wav") })
    {
        SCOPED_TRACE (path);
        EXPECT_EQ (Data::findSampleFile (path), juce::File());
        EXPECT_EQ (Data::loadSample (path, 0.0), nullptr);
    }

    // Going up and back down inside the folder is still inside it.
    EXPECT_EQ (Data::findSampleFile ("sub/../sub/ok.wav"), folder.getChildFile ("sub/ok.wav"));
    Data::setSampleFolders ({});
}

TEST (PatchZones, NotesChannelsAndVelocities)
{
    Data::Patch patch (44100.0);
    struct Case
    {
        int pitchMode, noteMin, noteMax;
        std::vector<int> accepted, refused;
    };
    // Mode 2 accepts a note when some octave of it lies in the zone: for 60 to 62, note 86 = 62 +
    // 24 and note 0 = 60 - 60 pass, while 63 does not. Modes 0 and 1 take the zone literally. A
    // zone with its minimum above its maximum accepts nothing in either mode tested, and 0 to 11
    // in mode 2 spans a whole octave and so takes every note.
    const std::vector<Case> cases {
        { 2, 60, 62, { 48, 60, 61, 62, 72, 73, 74, 86, 0, 2, 122 }, { 63, 71, 59, 47, 127 } },
        { 0, 60, 62, { 60, 61, 62 }, { 48, 59, 63, 72 } },
        { 1, 60, 62, { 60, 62 }, { 72, 59 } },
        { 0, 70, 60, {}, { 60, 65, 70 } },
        { 2, 70, 60, {}, { 60, 65, 70, 82 } },
        { 2, 0, 11, { 0, 5, 11, 12, 64, 127 }, {} },
        { 2, 0, 127, { 0, 127 }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "mode " << c.pitchMode << " " << c.noteMin << ".." << c.noteMax);
        // One patch serves all cases. Each case sets all three fields, so none depends on the one
        // before.
        patch.pitchMode.setIntValue (c.pitchMode);
        patch.noteMin.setIntValue (c.noteMin);
        patch.noteMax.setIntValue (c.noteMax);
        for (int note : c.accepted)
            EXPECT_TRUE (patch.appliesToNote (note)) << note;
        for (int note : c.refused)
            EXPECT_FALSE (patch.appliesToNote (note)) << note;
    }

    // A new patch listens to channels 1 to 15; channel 16 is left out by default.
    for (int channel = 1; channel <= 15; ++channel)
        EXPECT_TRUE (patch.appliesToChannel (channel)) << channel;
    EXPECT_FALSE (patch.appliesToChannel (16));

    patch.velocityMin.setIntValue (64);
    // Velocities arrive as fractions of 127 while the limit is a whole number. The limit itself
    // belongs to the zone, so rounding 64 / 127 must not push it out.
    EXPECT_TRUE (patch.appliesToVelocity (64.0f / 127.0f));
    EXPECT_FALSE (patch.appliesToVelocity (63.0f / 127.0f));
    EXPECT_TRUE (patch.appliesToVelocity (1.0f));
}

TEST (PatchSamples, FollowTheSamplersRateAndReleaseOldSamples)
{
    SampleFolder samples;
    samples.write ("a.wav", 2, 44100.0, 4410, sine (441.0, 44100.0));

    Data::Patch::Ptr patch (new Data::Patch (0.0));
    EXPECT_TRUE (patch->isEmpty());
    EXPECT_EQ (patch->baseNote.getValue(), 60);
    EXPECT_EQ (patch->loopCrossfadeDuration.getValue(), 16384);

    auto sample = Data::loadSample ("a.wav", 0.0);
    std::weak_ptr<Data::Sample> watch = sample;
    patch->setSample (sample);
    // From here the patch holds the only reference the test knows of; watch sees the Sample
    // without owning it.
    sample.reset();
    EXPECT_FALSE (patch->isEmpty());
    EXPECT_EQ (patch->getSample()->buffer.getNumSamples(), 4410);

    patch->setSampleRate (48000.0);
    // 4410 frames at 44100 Hz last 0.1 s, which is 4800 frames at 48000 Hz.
    EXPECT_EQ (patch->getSample()->buffer.getNumSamples(), 4800);
    EXPECT_EQ (patch->getSample()->buffer.getNumChannels(), 2);

    patch->setSample (Data::loadSample ("a.wav", 48000.0));
    // Expiry shows that neither the patch nor the loader still owns the first Sample. The loader
    // may share a Sample, but must not keep it alive by itself.
    EXPECT_TRUE (watch.expired());
}

TEST (PatchSamples, HeldSamplesOutliveTheirPatchesUntilTheHoldEnds)
{
    SampleFolder samples;
    samples.write ("kept.wav", 1, 44100.0, 4410, constant (0.25f));
    samples.write ("dropped.wav", 1, 44100.0, 4410, constant (0.5f));

    auto patch = makePatch ("kept.wav", 44100.0);
    auto other = makePatch ("dropped.wav", 44100.0);
    const std::weak_ptr<Data::Sample> kept = patch->getSample();
    const std::weak_ptr<Data::Sample> dropped = other->getSample();
    ASSERT_FALSE (kept.expired());

    // A song replaced by another: its patches go while the hold keeps their
    // samples, and the new song's patch takes the decoded one.
    auto held = Data::holdSharedSamples();
    // At least two, since the hold takes in whatever shared Samples are alive and not just those
    // of this test.
    EXPECT_GE (held.size(), 2u);
    // With both patches gone the hold is the only owner left.
    patch.reset();
    other.reset();
    EXPECT_FALSE (kept.expired());
    EXPECT_FALSE (dropped.expired());
    auto again = makePatch ("kept.wav", 44100.0);
    // Same file and same rate while the Sample is still held: the patch gets the very same object,
    // not an equal copy.
    EXPECT_EQ (again->getSample(), kept.lock());

    // What the new song did not take goes with the hold.
    held.clear();
    // Nobody but the hold owned this one, while the other lives on through its new patch.
    EXPECT_TRUE (dropped.expired());
    EXPECT_FALSE (kept.expired());
    again.reset();
    EXPECT_TRUE (kept.expired());
}

TEST (PatchSamples, SharedAudioIsReplacedNotChangedAndARewrittenFileIsReadAnew)
{
    SampleFolder samples;
    const auto file = samples.write ("a.wav", 1, 44100.0, 4410, constant (0.25f));

    // Two patches of the same file at the same rate play one decoded Sample.
    auto first = makePatch ("a.wav", 44100.0);
    auto second = makePatch ("a.wav", 44100.0);
    // Without this check two patches that failed to load would compare equal as null pointers.
    ASSERT_NE (first->getSample(), nullptr);
    EXPECT_EQ (first->getSample(), second->getSample());

    // One patch moving to another rate leaves the other's audio as it was.
    first->setSampleRate (48000.0);
    EXPECT_EQ (first->getSample()->buffer.getNumSamples(), 4800);
    // The rate change must give the first patch another Sample. Converting the shared one in place
    // would change this count to 4800 as well.
    EXPECT_EQ (second->getSample()->buffer.getNumSamples(), 4410);

    // A file written again (other content and size) is not served from what
    // was decoded before, even while that is still held.
    file.setLastModificationTime (file.getLastModificationTime() - juce::RelativeTime::seconds (10));
    // The old file was dated 10 seconds back, so this write gets a clearly different time even
    // where file times are coarse. The length halves too.
    samples.write ("a.wav", 1, 44100.0, 2205, constant (-0.5f));
    auto third = makePatch ("a.wav", 44100.0);
    EXPECT_NE (third->getSample(), second->getSample());
    EXPECT_EQ (third->getSample()->buffer.getNumSamples(), 2205);
    EXPECT_FLOAT_EQ (third->getSample()->buffer.getSample (0, 100), -0.5f);
    // The second patch still plays the audio decoded before the rewrite.
    EXPECT_FLOAT_EQ (second->getSample()->buffer.getSample (0, 100), 0.25f);
}
