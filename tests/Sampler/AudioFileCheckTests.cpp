// Hand-built WAV and AIFF files: hostile headers are refused before the
// framework reads them, sound files with any metadata still load.

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "Sampler/AudioFileCheck.h"
#include "Sampler/Patch.h"
#include "SamplerTestSupport.h"
#include "TestSupport.h"

using namespace Zelo::Sampler;
using namespace Zelo::Sampler::Test;

namespace
{
// A RIFF (little-endian sizes) or FORM (big-endian sizes) container built
// chunk by chunk; any size may be declared other than it is.
class ContainerBuilder
{
public:
    // Keeps the two pointers without copying the text, so both must outlive the builder; string
    // literals do.
    ContainerBuilder (const char* container, const char* form, bool bigEndian)
        : outer (container), formType (form), isBigEndian (bigEndian)
    {
    }

    // Appends one chunk and returns the builder for chaining. Without a declared size the true one
    // is written, and an odd body gets the pad byte that RIFF and AIFF require: 3 bytes are stored
    // as size 3 and 4 bytes of body. With a declared size nothing is padded, so the header can lie
    // while the body stays exactly as given.
    ContainerBuilder& chunk (const char* id, const juce::MemoryBlock& body, std::optional<juce::uint32> declared = {})
    {
        // Exactly four characters are written, so shorter ids need their trailing space, as in
        // "fmt " and "cue ".
        body_.write (id, 4);
        writeSize (body_, declared.value_or ((juce::uint32) body.getSize()));
        body_.write (body.getData(), body.getSize());
        if ((body.getSize() & 1) != 0 && ! declared)
            body_.writeByte (0);
        return *this;
    }

    // The container's size counts the 4-byte form type and all chunks, but not its own 8-byte
    // header. A 16-byte format and 16 bytes of audio give 4 + 24 + 24 = 52. A declared size
    // replaces this number only; the bytes stay the same.
    juce::MemoryBlock build (std::optional<juce::uint32> declaredFormSize = {}) const
    {
        juce::MemoryOutputStream out;
        out.write (outer, 4);
        writeSize (out, declaredFormSize.value_or ((juce::uint32) (4 + body_.getDataSize())));
        out.write (formType, 4);
        out.write (body_.getData(), body_.getDataSize());
        return out.getMemoryBlock();
    }

private:
    // Only sizes follow the container's byte order; bodies must come in the right order already.
    // The cast to int keeps the bits, so 0xfffffff0 reaches the file unchanged.
    void writeSize (juce::MemoryOutputStream& out, juce::uint32 size) const
    {
        if (isBigEndian)
            out.writeIntBigEndian ((int) size);
        else
            out.writeInt ((int) size);
    }

    const char* outer;
    const char* formType;
    bool isBigEndian;
    // juce::MemoryOutputStream cannot be copied, so neither can the builder. The wav and aiff
    // lambdas work because they return a new object directly.
    juce::MemoryOutputStream body_;
};

// Takes the first byte of each int in memory, which is its low byte on a little-endian machine.
// Values must lie between 0 and 255.
juce::MemoryBlock bytes (std::initializer_list<int> values)
{
    juce::MemoryBlock block;
    for (auto v : values)
        block.append (&v, 1);
    return block;
}

// The fill matters: a new MemoryBlock is not cleared unless asked to be.
juce::MemoryBlock repeated (size_t size, char value = 0)
{
    juce::MemoryBlock block (size);
    block.fillWith ((juce::uint8) value);
    return block;
}

// Builds the 16-byte body of a "fmt " chunk: tag, channels, rate, bytes per second, bytes per
// frame, bits. Mono 16-bit at 44100 gives 88200 and 2. Two channels of 0xfff0 bits give a product
// of 5778864000, which no longer fits 32 bits and wraps before the division. Tag 1 is PCM, 3 is
// float and 0xfffe the extensible form.
juce::MemoryBlock wavFormat (int tag, int channels, int rate, int bits)
{
    juce::MemoryOutputStream out;
    out.writeShort ((short) tag);
    out.writeShort ((short) channels);
    out.writeInt (rate);
    // Wrapped as a 32-bit field would be: hostile headers may not add up.
    out.writeInt ((int) ((juce::uint32) rate * (juce::uint32) channels * (juce::uint32) bits / 8u));
    out.writeShort ((short) (channels * bits / 8));
    out.writeShort ((short) bits);
    return out.getMemoryBlock();
}

// Signed 16-bit frames counting 0, 1, 2, ... on every channel.
juce::MemoryBlock ramp16 (int channels, int frames)
{
    // Steps of 64 fit a signed 16-bit value up to frame 511 (32704); later frames wrap. The tests
    // that compare sample values use 50 frames, while the longer ramps serve only for their
    // length.
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.writeShort ((short) (i * 64));
    return out.getMemoryBlock();
}

// The same ramp in the byte order of plain AIFF. A "sowt" AIFC file holds little-endian samples
// and takes ramp16 instead.
juce::MemoryBlock ramp16BigEndian (int channels, int frames)
{
    juce::MemoryOutputStream out;
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            out.writeShortBigEndian ((short) (i * 64));
    return out.getMemoryBlock();
}

// 44100 Hz as an 80-bit extended float.
const juce::MemoryBlock rate44100 = bytes ({ 0x40, 0x0e, 0xac, 0x44, 0, 0, 0, 0, 0, 0 });

// Builds a COMM body of 18 bytes: channels, frames, bits and a 10-byte rate. The frame count
// stands here on its own, so it can contradict the length of the sound chunk. AIFC adds a
// four-character compression id and a name, which makes 24 bytes.
juce::MemoryBlock aiffCommon (int channels, juce::uint32 frames, int bits, const juce::MemoryBlock& rate = rate44100,
                              const char* compression = nullptr)
{
    juce::MemoryOutputStream out;
    out.writeShortBigEndian ((short) channels);
    out.writeIntBigEndian ((int) frames);
    // A depth of -16 is stored as 0xfff0, which reads back as -16 if taken as signed and as 65520
    // if not.
    out.writeShortBigEndian ((short) bits);
    out.write (rate.getData(), rate.getSize());
    if (compression != nullptr)
    {
        out.write (compression, 4);
        out.writeShort (0);  // an empty name
    }
    return out.getMemoryBlock();
}

// An SSND body; the offset's bytes are there only when padOffset says so.
juce::MemoryBlock soundData (const juce::MemoryBlock& frames, juce::uint32 offset = 0, bool padOffset = false)
{
    // An SSND body starts with two 4-byte fields, offset and block size, before the audio. With an
    // offset of 2 and padding, two 0x55 bytes come first; a reader that ignored the offset would
    // return 0x5555 as its first sample.
    juce::MemoryOutputStream out;
    out.writeIntBigEndian ((int) offset);
    out.writeIntBigEndian (0);
    if (padOffset)
        out.writeRepeatedByte (0x55, offset);
    out.write (frames.getData(), frames.getSize());
    return out.getMemoryBlock();
}

// A smpl chunk that announces numLoops loops and carries `carried` of them.
juce::MemoryBlock sampleLoops (juce::uint32 numLoops, int carried)
{
    // The fixed part is 36 bytes, nine 32-bit values with the loop count as the eighth. Each loop
    // takes six more values, 24 bytes, so 20000 loops make a chunk of 480036 bytes.
    juce::MemoryOutputStream out;
    for (int i = 0; i < 7; ++i)
        out.writeInt (0);
    out.writeInt ((int) numLoops);
    out.writeInt (0);
    for (int i = 0; i < carried * 6; ++i)
        out.writeInt (i);
    return out.getMemoryBlock();
}

// A LIST body with one name entry. The entry's size is 5, the text and its closing zero, and a
// sixth byte pads it to an even length.
juce::MemoryBlock listInfo()
{
    juce::MemoryOutputStream out;
    out.write ("INFOINAM", 8);
    out.writeInt (5);
    out.write ("name\0\0", 6);
    return out.getMemoryBlock();
}

// The name doubles as the file name on disk and as the trace text of a failure.
struct FileCase
{
    const char* name;
    juce::MemoryBlock data;
};

// A failed ASSERT leaves only this helper, not the test that called it: the test records the
// failure and goes on.
void writeFile (const juce::File& file, const juce::MemoryBlock& data)
{
    ASSERT_TRUE (file.replaceWithData (data.getData(), data.getSize()));
}

// Files whose headers are false, impossible or outside what is accepted. Where a bad format is the
// point, the sizes are kept true, so the refusal must come from that value: wide.wav really holds
// four frames of 9729 * 3 bytes. A new case needs the same care, or another check may refuse it
// first.
std::vector<FileCase> hostileFiles()
{
    // Gives a new builder on each call. chunk() changes its builder, so a shared one would carry
    // chunks from one case into the next.
    const auto wav = [] { return ContainerBuilder ("RIFF", "WAVE", false); };
    const auto aiff = [] { return ContainerBuilder ("FORM", "AIFF", true); };
    const auto monoFormat = wavFormat (1, 1, 44100, 16);

    // The smpl chunk of an 80-byte file claiming 4 GiB: the framework allocates for it.
    auto claims4GiB = wav().chunk ("fmt ", monoFormat).chunk ("smpl", repeated (36), 0xfffffff0u).build();
    // An odd size as well: rounding 0xffffffff up to the next even number in 32 bits gives 0, so a
    // check that pads first and compares later would let it pass.
    auto bext4GiB = wav().chunk ("fmt ", monoFormat).chunk ("bext", repeated (36), 0xffffffffu).build();

    // 7999 and 192001 lie one step outside the accepted rates, whose ends are tested as taken
    // further down. The 4 Hz rate is an 80-bit float: exponent 0x4001 - 0x3fff = 2 and mantissa
    // 1.0 give 2 to the power 2.
    std::vector<FileCase> cases {
        { "claims-4GiB-smpl.wav", claims4GiB },
        { "claims-4GiB-bext.wav", bext4GiB },
        { "cue-past-end.wav", wav().chunk ("fmt ", monoFormat).chunk ("data", ramp16 (1, 8)).chunk ("cue ", repeated (24), 0x10000000u).build() },
        { "data-past-end.wav", wav().chunk ("fmt ", monoFormat).chunk ("data", ramp16 (1, 8), 0xfffffff0u).build() },
        { "riff-size-past-end.wav", wav().chunk ("fmt ", monoFormat).chunk ("data", ramp16 (1, 8)).build (0x7ffffff0u) },
        { "wide.wav", wav().chunk ("fmt ", wavFormat (1, 9729, 44100, 24)).chunk ("data", repeated (9729 * 3 * 4)).build() },
        { "depth-12.wav", wav().chunk ("fmt ", wavFormat (1, 1, 44100, 12)).chunk ("data", repeated (64)).build() },
        { "depth-huge.wav", wav().chunk ("fmt ", wavFormat (1, 2, 44100, 0xfff0)).chunk ("data", repeated (64)).build() },
        { "float-16.wav", wav().chunk ("fmt ", wavFormat (3, 1, 44100, 16)).chunk ("data", repeated (64)).build() },
        { "rate-0.wav", wav().chunk ("fmt ", wavFormat (1, 1, 0, 16)).chunk ("data", repeated (64)).build() },
        // Rates no sound is played at: 173 MHz asked a preview for thousands
        // of file frames per output frame.
        { "rate-173MHz.wav", wav().chunk ("fmt ", wavFormat (1, 1, 173000000, 16)).chunk ("data", repeated (64)).build() },
        { "rate-7999.wav", wav().chunk ("fmt ", wavFormat (1, 1, 7999, 16)).chunk ("data", repeated (64)).build() },
        { "rate-192001.wav", wav().chunk ("fmt ", wavFormat (1, 1, 192001, 16)).chunk ("data", repeated (64)).build() },
        { "rate-4Hz.aiff", aiff().chunk ("COMM", aiffCommon (1, 4, 16, bytes ({ 0x40, 0x01, 0x80, 0, 0, 0, 0, 0, 0, 0 }))).chunk ("SSND", soundData (repeated (8))).build() },
        { "vorbis-in-wav.wav", wav().chunk ("fmt ", wavFormat (0x674f, 1, 44100, 16)).chunk ("data", repeated (64)).build() },
        { "two-formats.wav", wav().chunk ("fmt ", monoFormat).chunk ("fmt ", wavFormat (1, 2, 44100, 16)).chunk ("data", repeated (64)).build() },
        { "no-data.wav", wav().chunk ("fmt ", monoFormat).build() },
        { "empty-data.wav", wav().chunk ("fmt ", monoFormat).chunk ("data", {}).build() },
        { "short-format.wav", wav().chunk ("fmt ", repeated (8)).chunk ("data", repeated (64)).build() },
        { "rf64.wav", [] { auto b = ContainerBuilder ("RF64", "WAVE", false).chunk ("ds64", repeated (28)).build(); return b; }() },
        // The 136-byte AIFF whose bit depth reads back negative as a short: a
        // frame wider than the framework's read buffer, and a sound chunk
        // claiming 4 GiB, made its reader loop for ever.
        { "negative-depth.aiff", aiff().chunk ("COMM", aiffCommon (1, 8, -16)).chunk ("SSND", soundData (repeated (82)), 0xffffffffu).build() },
        { "negative-depth-honest.aiff", aiff().chunk ("COMM", aiffCommon (1, 8, -16)).chunk ("SSND", soundData (repeated (82))).build() },
        { "frames-past-end.aiff", aiff().chunk ("COMM", aiffCommon (1, 0x7fffffff, 16)).chunk ("SSND", soundData (repeated (82))).build() },
        { "offset-past-end.aiff", aiff().chunk ("COMM", aiffCommon (1, 4, 16)).chunk ("SSND", soundData (repeated (8), 0x7ffffff0u)).build() },
        { "rate-exponent.aiff", aiff().chunk ("COMM", aiffCommon (1, 4, 16, bytes ({ 0x3f, 0x00, 0xac, 0x44, 0, 0, 0, 0, 0, 0 }))).chunk ("SSND", soundData (repeated (8))).build() },
        { "compressed.aiff", ContainerBuilder ("FORM", "AIFC", true).chunk ("COMM", aiffCommon (1, 4, 16, rate44100, "ima4")).chunk ("SSND", soundData (repeated (8))).build() },
        { "comm-past-end.aiff", aiff().chunk ("COMM", aiffCommon (1, 4, 16), 0x40000000u).build() },
    };

    // More chunks than a sample file has, before the audio.
    auto many = wav();
    // The format and audio that follow are in order, so only the 300 small chunks before them can
    // cause the refusal.
    for (int i = 0; i < 300; ++i)
        many.chunk ("junk", repeated (2));
    many.chunk ("fmt ", monoFormat).chunk ("data", ramp16 (1, 8));
    cases.push_back ({ "many-chunks.wav", many.build() });
    return cases;
}
} // namespace

TEST (AudioFileCheck, HostileHeadersAreRefusedWithTheNotLoadedLine)
{
    SampleFolder samples;
    for (const auto& c : hostileFiles())
    {
        SCOPED_TRACE (c.name);
        const auto file = samples.folder.getChildFile (c.name);
        writeFile (file, c.data);

        auto checked = Data::openCheckedAudioReader (Data::sampleLoader().formatManager, file);
        // Refused is a different verdict from unreadable: the file was recognised and turned down,
        // so there must be a reason to show, and no reader may come with it.
        EXPECT_EQ (checked.verdict, Data::AudioFileVerdict::refused);
        EXPECT_EQ (checked.reader, nullptr);
        EXPECT_FALSE (checked.reason.isEmpty());

        // The way a stored state takes: the patch stays, its sample does not.
        Data::Patch patch (44100.0);
        // Starts from the state of an empty patch, so that every other property is valid. The
        // juce::var holds a reference to its object, so setting the property changes the payload
        // itself.
        auto payload = Data::Patch (0.0).writeChunk();
        payload.getDynamicObject()->setProperty ("filepath", juce::String (c.name));
        // Capturing starts here, so output from the direct open above cannot satisfy the search
        // for the message.
        Zelo::Test::CapturedOutput cap;
        // Reading the state succeeds although its sample is refused; the failure shows only in the
        // printed line and in the empty patch.
        EXPECT_TRUE (patch.readChunk (payload, Data::Patch::chunkVersion));
        EXPECT_NE (cap.out().find ("Sample " + std::string (c.name) + " was not loaded"), std::string::npos);
        EXPECT_TRUE (patch.isEmpty());
    }
}

// The counterpart of the hostile files: unusual but harmless content must not cost the user a
// sample. Each file is loaded and its audio compared, since a parser that lost its place among the
// chunks could still return the right number of frames.
TEST (AudioFileCheck, SoundFilesLoadWhateverMetadataTheyCarry)
{
    SampleFolder samples;
    const auto wav = [] { return ContainerBuilder ("RIFF", "WAVE", false); };
    const auto monoFormat = wavFormat (1, 1, 44100, 16);
    const auto stereoRamp = ramp16 (2, 50);

    struct Case
    {
        const char* name;
        juce::MemoryBlock data;
        int channels, frames;
    };
    const std::vector<Case> cases {
        // Metadata the framework would parse at length, or allocate for.
        { "many-loops.wav", wav().chunk ("fmt ", monoFormat).chunk ("smpl", sampleLoops (0xffffffffu, 20000)).chunk ("data", ramp16 (1, 50)).build(), 1, 50 },
        { "list-and-junk.wav", wav().chunk ("LIST", listInfo()).chunk ("junk", repeated (3)).chunk ("fmt ", wavFormat (1, 2, 44100, 16)).chunk ("data", stereoRamp).chunk ("cue ", repeated (4)).build(), 2, 50 },
        // A data chunk of odd length: the last incomplete frame is dropped.
        { "odd-data.wav", wav().chunk ("fmt ", monoFormat).chunk ("data", [] { auto b = ramp16 (1, 50); b.append ("x", 1); return b; }()).build(), 1, 50 },
        // Trailing bytes after the RIFF container are ignored.
        { "trailing.wav", [&] { auto b = wav().chunk ("fmt ", monoFormat).chunk ("data", ramp16 (1, 50)).build(); b.append ("tail", 4); return b; }(), 1, 50 },
        { "extensible.wav", [] {
              // The extensible form lengthens the 16-byte format to 40 bytes: a 2-byte extension
              // size of 22, then valid bits (2), channel mask (4) and the sub-format id (16).
              auto format = wavFormat (0xfffe, 1, 44100, 16);
              juce::MemoryOutputStream ext;
              ext.write (format.getData(), format.getSize());
              ext.writeShort (22);
              ext.writeShort (16);
              ext.writeInt (4);
              const unsigned char pcm[16] = { 1, 0, 0, 0, 0, 0, 0x10, 0, 0x80, 0, 0, 0xaa, 0, 0x38, 0x9b, 0x71 };
              ext.write (pcm, 16);
              return ContainerBuilder ("RIFF", "WAVE", false).chunk ("fmt ", ext.getMemoryBlock()).chunk ("data", ramp16 (1, 50)).build();
          }(), 1, 50 },
        { "marked.aiff", ContainerBuilder ("FORM", "AIFF", true).chunk ("MARK", bytes ({ 0xff, 0xff })).chunk ("COMM", aiffCommon (1, 50, 16)).chunk ("SSND", soundData (ramp16BigEndian (1, 50), 2, true)).build(), 1, 50 },
        { "little.aifc", ContainerBuilder ("FORM", "AIFC", true).chunk ("FVER", bytes ({ 0xa2, 0x80, 0x51, 0x40 })).chunk ("COMM", aiffCommon (2, 50, 16, rate44100, "sowt")).chunk ("SSND", soundData (stereoRamp)).build(), 2, 50 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        writeFile (samples.folder.getChildFile (c.name), c.data);
        // A target rate of 0.0 asks for no conversion, so frame counts and values can be compared
        // directly with the file.
        auto sample = Data::loadSample (c.name, 0.0);
        // Must be an ASSERT, as the lines below use the pointer. The channel and frame checks
        // guard the sample reads in the same way.
        ASSERT_NE (sample, nullptr);
        ASSERT_EQ (sample->buffer.getNumChannels(), c.channels);
        ASSERT_EQ (sample->buffer.getNumSamples(), c.frames);
        EXPECT_EQ (sample->fileSampleRate, 44100.0);
        // Every channel carries the same ramp. Frame 7 holds 448, which is read as 448 / 32768 =
        // 0.013671875; a wrong byte order or a shift by one byte would show at once.
        for (int ch = 0; ch < c.channels; ++ch)
            for (int i = 0; i < c.frames; i += 7)
                EXPECT_FLOAT_EQ (sample->buffer.getSample (ch, i), (float) (i * 64) / 32768.0f) << ch << " " << i;
    }
}

TEST (AudioFileCheck, LimitsAreTheCallersAndNonAudioIsUnreadable)
{
    SampleFolder samples;
    // Two channels of 1000 frames are 2000 samples in total.
    const auto file = samples.write ("tone.wav", 2, 44100.0, 1000, constant (0.25f));
    auto& formats = Data::sampleLoader().formatManager;

    struct Case
    {
        int maxChannels;
        juce::int64 maxTotalSamples;
        Data::AudioFileVerdict verdict;
    };
    // The sample limit counts frames times channels and includes its end: 2000 is accepted and
    // 1999 refused. The middle case fails on the channel limit alone.
    for (const auto& c : { Case { 2, 2000, Data::AudioFileVerdict::accepted }, Case { 1, 2000, Data::AudioFileVerdict::refused },
                           Case { 2, 1999, Data::AudioFileVerdict::refused } })
    {
        SCOPED_TRACE (c.maxChannels);
        SCOPED_TRACE (c.maxTotalSamples);
        auto checked = Data::openCheckedAudioReader (formats, file, { c.maxChannels, c.maxTotalSamples });
        EXPECT_EQ (checked.verdict, c.verdict);
        EXPECT_EQ (checked.reader != nullptr, c.verdict == Data::AudioFileVerdict::accepted);
    }

    for (const char* text : { "", "not audio at all", "RIFF", "FORM\0\0" })
    {
        // The name promises FLAC while the content is something else, so the extension alone must
        // not lead to acceptance.
        const auto other = samples.folder.getChildFile ("other.flac");
        other.replaceWithText (text);
        const auto verdict = Data::openCheckedAudioReader (formats, other).verdict;
        // Either refused or unreadable will do for such content. A missing file, below, must give
        // exactly unreadable.
        EXPECT_NE (verdict, Data::AudioFileVerdict::accepted) << text;
    }
    EXPECT_EQ (Data::openCheckedAudioReader (formats, samples.folder.getChildFile ("missing.wav")).verdict,
               Data::AudioFileVerdict::unreadable);
}

TEST (AudioFileCheck, CompressedFilesClaimingFarMoreThanTheyHoldAreRefused)
{
    SampleFolder samples;
    const auto file = samples.folder.getChildFile ("short.flac");
    {
        // The tone moves between 0.05 and 0.45, and the block around it closes the file before it
        // is read back.
        juce::AudioBuffer<float> source (1, 2000);
        for (int i = 0; i < 2000; ++i)
            source.setSample (0, i, 0.25f + 0.2f * (float) std::sin (i * 0.05));
        juce::FlacAudioFormat flac;
        auto stream = file.createOutputStream();
        // A writer that was created takes over the stream and deletes it. The unique_ptr therefore
        // lets go only after the null check; releasing earlier would leak the stream on failure,
        // and not releasing would delete it twice.
        std::unique_ptr<juce::AudioFormatWriter> writer (flac.createWriterFor (stream.get(), 44100.0, 1, 16, {}, 0));
        ASSERT_NE (writer, nullptr);
        stream.release();
        writer->writeFromAudioSampleBuffer (source, 0, 2000);
    }
    juce::MemoryBlock bytes;
    ASSERT_TRUE (file.loadFileAsData (bytes));
    // Confirms the marker at the start, on which the fixed byte positions below depend.
    ASSERT_EQ (juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), 4), "fLaC");

    // The stream's total sample count: the low 36 bits of bytes 21 to 25.
    const auto claimTotal = [&] (juce::uint64 frames) {
        // Only the low four bits of byte 21 belong to the count, so its upper half is kept.
        // 5000000 is 0x4C4B40, which leaves bytes 21 (low half) and 22 at zero and puts 4C, 4B and
        // 40 in bytes 23 to 25.
        auto* p = static_cast<juce::uint8*> (bytes.getData());
        p[21] = (juce::uint8) ((p[21] & 0xf0) | ((frames >> 32) & 0x0f));
        for (int i = 0; i < 4; ++i)
            p[22 + i] = (juce::uint8) (frames >> (24 - 8 * i));
        // The file keeps its length, so the limit worked out from the size below holds for every
        // claim.
        file.replaceWithData (bytes.getData(), bytes.getSize());
    };

    struct Case
    {
        juce::uint64 claimed;
        int loadedFrames;  // 0: refused
    };
    // A few hundred bytes that claim millions of frames would be read as
    // seconds of silence after the real data ends. (A claim of 0 makes the
    // framework count the frames by decoding them.)
    const auto mostTaken = (int) (Data::Sample::maxSamplesPerFileByte * (juce::int64) bytes.getSize());
    // The largest claim allowed is taken whole, so the sample has that many frames although only
    // 2000 were encoded; one frame more is refused. With one channel, frames and samples are the
    // same number.
    for (const auto& c : { Case { 2000, 2000 }, Case { 0, 2000 }, Case { (juce::uint64) mostTaken, mostTaken },
                           Case { (juce::uint64) mostTaken + 1, 0 }, Case { 5000000, 0 }, Case { 0xffffffffu, 0 } })
    {
        SCOPED_TRACE (c.claimed);
        claimTotal (c.claimed);
        auto sample = Data::loadSample ("short.flac", 0.0);
        ASSERT_EQ (sample != nullptr, c.loadedFrames > 0);
        if (sample != nullptr)
        {
            EXPECT_EQ (sample->buffer.getNumSamples(), c.loadedFrames);
        }
    }
}

TEST (AudioFileCheck, ConversionMayNotMakeFarMoreAudioThanTheFileHolds)
{
    // 1000 frames at 8 Hz would become 6 million at 48 kHz: no sample has
    // such a rate, and rendering it would take seconds. Rates below 8 kHz are
    // refused at any target; 8 kHz and 192 kHz, the ends, are taken.
    SampleFolder samples;
    const auto monoFormat = [] (int rate) { return wavFormat (1, 1, rate, 16); };
    struct Case
    {
        int fileRate;
        double targetRate;
        int frames;  // 0: refused
    };
    // Frames scale with target over file rate: 1000 * 48000 / 8000 = 6000, and 1000 * 48000 /
    // 44100 = 1088.4, which comes out as 1088. A target of 0.0 keeps all 1000, so those rows test
    // the file's rate alone.
    for (const auto& c : { Case { 8, 0.0, 0 }, Case { 8, 48000.0, 0 }, Case { 7999, 0.0, 0 }, Case { 8000, 0.0, 1000 },
                          Case { 8000, 48000.0, 6000 }, Case { 44100, 48000.0, 1088 }, Case { 192000, 0.0, 1000 },
                          Case { 192001, 0.0, 0 } })
    {
        SCOPED_TRACE (c.fileRate);
        SCOPED_TRACE (c.targetRate);
        // The same name is written anew for each case, so loadSample has to read the file each
        // time; a result kept from the case before would give the wrong count.
        writeFile (samples.folder.getChildFile ("slow.wav"),
                   ContainerBuilder ("RIFF", "WAVE", false).chunk ("fmt ", monoFormat (c.fileRate)).chunk ("data", ramp16 (1, 1000)).build());
        auto sample = Data::loadSample ("slow.wav", c.targetRate);
        ASSERT_EQ (sample != nullptr, c.frames > 0);
        if (sample != nullptr)
        {
            EXPECT_EQ (sample->buffer.getNumSamples(), c.frames);
        }
    }
}
