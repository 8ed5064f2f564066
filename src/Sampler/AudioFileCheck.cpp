/*
 * Opens an audio file for reading once the claims in its headers have been checked against the
 * file's size and the given limits. The first four bytes pick the path: RIFF and FORM files have
 * their chunks walked here, and the framework's reader then gets a freshly written header followed
 * by the original sound data. Other files, apart from the refused RF64, go to the registered
 * formats, and what their reader reports is checked afterwards. The result carries an accepted
 * reader, a refusal with its reason, or the default verdict when nothing could open the file. The
 * input stream's ownership passes from the entry function through the opener to the view and its
 * reader.
 */
#include "Sampler/AudioFileCheck.h"

#include <array>
#include <cstring>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace Zelo::Sampler::Data
{

namespace
{
// More chunks than any real sample file carries; a walk never goes further.
constexpr int maxChunks = 256;
// Compressed audio that claims more samples per byte of file than
// AudioFileLimits::maxSamplesPerByte is lying: even digital silence in FLAC
// or Ogg Vorbis takes a few hundred samples per byte, real sound a handful.
// The framework's readers would otherwise fill every claimed sample with
// silence after the data ends.
// The format chunk of a WAV file is 16 to 40 bytes, the COMM chunk of an AIFF
// 18 to a few dozen: anything far larger is not one.
constexpr std::uint32_t maxFormatChunkBytes = 1024;

using FourCC = std::array<char, 4>;

// Compares exactly four characters, so a tag needs its padding, as in "fmt " with the trailing
// space.
bool isTag (const FourCC& id, const char* tag) noexcept
{
    return id[0] == tag[0] && id[1] == tag[1] && id[2] == tag[2] && id[3] == tag[3];
}

// Exact reads at an offset of the file; false when the bytes are not there.
class ByteReader
{
public:
    // A stream that cannot tell its length reports a negative one; it counts as empty here, so
    // reads from it fail.
    explicit ByteReader (juce::InputStream& in) : stream (in), size (juce::jmax<juce::int64> (0, in.getTotalLength())) {}

    std::uint64_t fileSize() const noexcept { return (std::uint64_t) size; }

    bool read (std::uint64_t offset, void* dest, int bytes)
    {
        // Offsets come from sums of 32-bit sizes, so this 64-bit addition does not wrap.
        if (offset + (std::uint64_t) bytes > fileSize() || ! stream.setPosition ((juce::int64) offset))
            return false;
        // A short read counts as failure, so callers never parse a half-filled buffer.
        return stream.read (dest, bytes) == bytes;
    }

private:
    juce::InputStream& stream;
    const juce::int64 size;
};

// Built from single bytes, so the result does not depend on the machine's byte order: 10 00 00 00
// gives 16.
std::uint32_t littleEndian32 (const unsigned char* p) noexcept
{
    return (std::uint32_t) p[0] | ((std::uint32_t) p[1] << 8) | ((std::uint32_t) p[2] << 16) | ((std::uint32_t) p[3] << 24);
}
std::uint16_t littleEndian16 (const unsigned char* p) noexcept { return (std::uint16_t) (p[0] | (p[1] << 8)); }
std::uint32_t bigEndian32 (const unsigned char* p) noexcept
{
    return ((std::uint32_t) p[0] << 24) | ((std::uint32_t) p[1] << 16) | ((std::uint32_t) p[2] << 8) | (std::uint32_t) p[3];
}
std::uint16_t bigEndian16 (const unsigned char* p) noexcept { return (std::uint16_t) ((p[0] << 8) | p[1]); }

struct Chunk
{
    FourCC id {};
    // Absolute position in the file, just past the chunk's 8-byte header.
    std::uint64_t bodyOffset = 0;
    // The size as the header states it, without the pad byte that follows an odd body.
    std::uint32_t bodySize = 0;
};

// Walks the chunks of a RIFF or FORM container from firstOffset up to end,
// calling visit for each until it returns false. Every chunk must fit inside
// end, even those the reader is not given; at most maxChunks are taken.
template <typename Visit>
std::optional<juce::String> walkChunks (ByteReader& bytes, std::uint64_t firstOffset, std::uint64_t end,
                                        bool bigEndianSizes, Visit&& visit)
{
    auto offset = firstOffset;
    // Fewer than 8 bytes before end cannot hold a chunk header; such a tail is ignored and is no
    // error.
    for (int count = 0; offset + 8 <= end; ++count)
    {
        // 256 chunks are visited; a 257th header ends the walk with a problem.
        if (count == maxChunks)
            return juce::String ("too many chunks");

        unsigned char header[8];
        if (! bytes.read (offset, header, 8))
            return juce::String ("chunk header past the end of the file");

        Chunk chunk;
        std::copy (header, header + 4, chunk.id.begin());
        chunk.bodyOffset = offset + 8;
        chunk.bodySize = bigEndianSizes ? bigEndian32 (header + 4) : littleEndian32 (header + 4);

        // bodyOffset is 64-bit, so a claimed size of 0xFFFFFFFF is compared in full and does not
        // wrap around to a small number.
        if (chunk.bodyOffset + chunk.bodySize > end)
            return juce::String ("a chunk is larger than the file");

        // Stopping early is not a problem in itself, so the visitor has to remember its own reason
        // for stopping.
        if (! visit (chunk))
            return std::nullopt;

        // Chunks start at even distances: a 5-byte body at 20 puts the next header at 26. An empty
        // body still moves the walk on by its 8-byte header, so the loop always advances.
        offset = chunk.bodyOffset + chunk.bodySize + (chunk.bodySize & 1u);
    }
    return std::nullopt;
}

// The two chunks a reader needs (the format and the sound data), each of
// which may appear once. Returns a problem, or nothing with both found.
std::optional<juce::String> findFormatAndData (ByteReader& bytes, std::uint64_t end, bool bigEndianSizes,
                                               const char* formatTag, const char* formatName, const char* dataTag,
                                               std::optional<Chunk>& format, std::optional<Chunk>& data)
{
    bool duplicate = false;
    // The first 12 bytes are the container's tag, its size and the form type; chunks follow. The
    // walk goes on after both chunks are found, so that a later duplicate or an oversized chunk is
    // still noticed.
    auto problem = walkChunks (bytes, 12, end, bigEndianSizes, [&] (const Chunk& chunk)
    {
        const bool isFormat = isTag (chunk.id, formatTag);
        if (isFormat || isTag (chunk.id, dataTag))
        {
            auto& slot = isFormat ? format : data;
            // The slot is overwritten even by a duplicate, which does no harm because the call
            // then ends with a problem.
            duplicate = duplicate || slot.has_value();
            slot = chunk;
        }
        return ! duplicate;
    });
    if (problem)
        return problem;
    if (duplicate)
        return juce::String ("a ") + formatName + " or " + dataTag + " chunk appears twice";
    // Past this test both slots are filled, and the openers dereference them without asking again.
    if (! format || ! data)
        return juce::String ("no ") + formatName + " or no " + dataTag + " chunk";
    return std::nullopt;
}

// A file seen as a synthesised header followed by a stretch of the real file:
// what the framework's reader is given instead of the file itself.
class HeaderThenDataStream final : public juce::InputStream
{
public:
    HeaderThenDataStream (juce::MemoryBlock headerBytes, std::unique_ptr<juce::InputStream> sourceStream,
                          juce::int64 dataStartInSource, juce::int64 dataLength)
        : header (std::move (headerBytes)), source (std::move (sourceStream)), dataStart (dataStartInSource),
          total ((juce::int64) header.getSize() + dataLength)
    {
    }

    juce::int64 getTotalLength() override { return total; }
    bool isExhausted() override { return position >= total; }
    juce::int64 getPosition() override { return position; }

    // A position outside the view is clamped to its nearest end and still reported as success.
    bool setPosition (juce::int64 newPosition) override
    {
        position = juce::jlimit<juce::int64> (0, total, newPosition);
        return true;
    }

    // One call may cross from header to data. With a 44-byte header, 10 bytes wanted at position
    // 40 take 4 from the header and then 6 from dataStart on.
    int read (void* dest, int bytesWanted) override
    {
        auto* out = static_cast<char*> (dest);
        int done = 0;
        const auto headerSize = (juce::int64) header.getSize();

        while (done < bytesWanted && position < total)
        {
            // Limited by total as well, so bytes of the real file behind the chosen stretch never
            // reach the reader.
            const auto left = (int) juce::jmin<juce::int64> (bytesWanted - done, total - position);
            if (position < headerSize)
            {
                const auto n = (int) juce::jmin<juce::int64> (left, headerSize - position);
                std::memcpy (out + done, static_cast<const char*> (header.getData()) + position, (size_t) n);
                done += n;
                position += n;
                continue;
            }

            // The source is positioned anew for each piece: view position 44 behind a 44-byte
            // header maps to dataStart itself.
            if (! source->setPosition (dataStart + position - headerSize))
                break;
            const auto n = source->read (out + done, left);
            // When the source ends early, the caller gets the count read so far, and position has
            // moved by just that much.
            if (n <= 0)
                break;
            done += n;
            position += n;
        }
        return done;
    }

private:
    // Must stay declared before total, whose initialiser asks this member for its size after the
    // constructor's argument has been moved from.
    const juce::MemoryBlock header;
    const std::unique_ptr<juce::InputStream> source;
    const juce::int64 dataStart;
    const juce::int64 total;
    juce::int64 position = 0;
};

// What the format chunk promises, checked once the framework has read it too.
struct Expected
{
    unsigned int channels = 0;
    unsigned int bits = 0;
    // Sample frames, one sample per channel each; derived from the data size for WAV and taken
    // from the COMM chunk for AIFF.
    juce::int64 frames = 0;
};

// These are all whole bytes, so bits / 8 in the openers is exact for each depth that passes.
bool isSupportedDepth (std::uint32_t bits) noexcept { return bits == 8 || bits == 16 || bits == 24 || bits == 32; }

std::optional<juce::String> checkShape (std::uint32_t channels, std::uint32_t bits, std::uint64_t frames,
                                        const AudioFileLimits& limits)
{
    // A limit below 1 is raised to 1, so mono files still pass.
    if (channels < 1 || channels > (std::uint32_t) juce::jmax (1, limits.maxChannels))
        return juce::String ("channel count ") + juce::String (channels) + " out of range";
    if (! isSupportedDepth (bits))
        return juce::String ("bit depth ") + juce::String (bits) + " not supported";
    if (frames < 1)
        return juce::String ("no audio frames");
    // The frame count is tested first. It is then below 2^31, and with 16-bit channel counts the
    // product stays well inside 64 bits.
    if (frames > (std::uint64_t) std::numeric_limits<std::int32_t>::max()
        || frames * channels > (std::uint64_t) juce::jmax<juce::int64> (0, limits.maxTotalSamples))
        return juce::String ("claims more audio than can be held");
    return std::nullopt;
}

// Both ends of the range are allowed. NaN and infinity are caught by isfinite, as comparisons with
// NaN would let it through.
std::optional<juce::String> checkRate (double rate)
{
    if (! std::isfinite (rate) || rate < AudioFileLimits::minSampleRate || rate > AudioFileLimits::maxSampleRate)
        return "sample rate " + juce::String (rate) + " Hz outside " + juce::String (AudioFileLimits::minSampleRate)
               + " to " + juce::String (AudioFileLimits::maxSampleRate) + " Hz";
    return std::nullopt;
}

// Writes the four characters without a terminating zero.
void appendTag (juce::MemoryOutputStream& out, const char* tag) { out.write (tag, 4); }

CheckedAudioReader refuse (juce::String reason)
{
    CheckedAudioReader result;
    result.verdict = AudioFileVerdict::refused;
    result.reason = std::move (reason);
    return result;
}

// Hands the synthesised view to format and checks its reader agrees with what
// the walk found.
CheckedAudioReader openView (juce::AudioFormat& format, juce::MemoryBlock header, std::unique_ptr<juce::InputStream> source,
                             std::uint64_t dataOffset, std::uint64_t dataBytes, const Expected& expected)
{
    // A raw pointer because createReaderFor takes ownership: the true below makes it delete the
    // view when no reader can be made, so deleting it here as well would free it twice.
    auto* view = new HeaderThenDataStream (std::move (header), std::move (source), (juce::int64) dataOffset,
                                           (juce::int64) dataBytes);
    std::unique_ptr<juce::AudioFormatReader> reader (format.createReaderFor (view, true));
    if (reader == nullptr)
        return refuse ("the format reader refused the header");

    // Compares the framework's reading of the header with the values checked by the opener, so a
    // difference between the two parsers ends in a refusal. The negated comparison also catches a
    // NaN rate.
    if (reader->numChannels != expected.channels || reader->bitsPerSample != expected.bits
        || reader->lengthInSamples != expected.frames || ! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate))
        return refuse ("the header does not read back as checked");
    // The accepted rate range is applied to the value the framework decoded. The AIFF opener never
    // decodes the rate itself, and the WAV opener makes just a coarse test.
    if (auto rateProblem = checkRate (reader->sampleRate))
        return refuse (*rateProblem);

    CheckedAudioReader result;
    result.verdict = AudioFileVerdict::accepted;
    result.reader = std::move (reader);
    return result;
}

//==============================================================================
CheckedAudioReader openWav (ByteReader& bytes, std::unique_ptr<juce::InputStream> source, const AudioFileLimits& limits)
{
    unsigned char riff[12];
    if (! bytes.read (0, riff, 12) || std::memcmp (riff + 8, "WAVE", 4) != 0)
        return refuse ("not a RIFF/WAVE file");

    // A RIFF size beyond the file means a truncated or lying file.
    const std::uint64_t riffEnd = 8 + (std::uint64_t) littleEndian32 (riff + 4);
    // One byte of excess is tolerated. In a 100-byte file a stated size of 93 ends at 101 and
    // passes, while 94 ends at 102 and is refused.
    if (riffEnd > bytes.fileSize() + 1)
        return refuse ("the RIFF size is larger than the file");
    // Bytes behind the container's stated end are left out of the walk, and the tolerated excess
    // byte is cut off.
    const auto end = juce::jmin (riffEnd, bytes.fileSize());

    std::optional<Chunk> format, data;
    if (auto problem = findFormatAndData (bytes, end, false, "fmt ", "format", "data", format, data))
        return refuse (*problem);
    // 16 bytes reach to the end of the bit depth at offset 14. The upper bound also keeps the
    // allocation below small.
    if (format->bodySize < 16 || format->bodySize > maxFormatChunkBytes)
        return refuse ("format chunk of a wrong size");

    juce::HeapBlock<unsigned char> fmt (format->bodySize, true);
    if (! bytes.read (format->bodyOffset, fmt.get(), (int) format->bodySize))
        return refuse ("format chunk past the end of the file");

    const auto tag = littleEndian16 (fmt.get());
    const std::uint32_t channels = littleEndian16 (fmt.get() + 2);
    const auto rate = littleEndian32 (fmt.get() + 4);
    const std::uint32_t bits = littleEndian16 (fmt.get() + 14);

    bool isFloat = tag == 3;
    if (tag == 0xfffe)
    {
        // The extensible form names its real encoding further in, at offset 24, so the chunk has
        // to reach that far before it is read.
        if (format->bodySize < 40)
            return refuse ("extensible format chunk too short");
        const auto subFormat = littleEndian32 (fmt.get() + 24);
        if (subFormat != 1 && subFormat != 3)
            return refuse ("unsupported extensible sub-format");
        isFloat = subFormat == 3;
    }
    else if (tag != 1 && tag != 3)
    {
        return refuse ("unsupported WAV encoding");
    }

    // Just makes sure the rate fits a signed 32-bit integer; openView applies the narrower range.
    if (rate < 1 || rate > (std::uint32_t) std::numeric_limits<std::int32_t>::max())
        return refuse ("sample rate out of range");
    if (isFloat && bits != 32)
        return refuse ("floating-point data that is not 32-bit");

    const std::uint64_t bytesPerFrame = (std::uint64_t) channels * (bits / 8);
    // A depth below 8 bits or no channels gives 0 bytes per frame; the frame count becomes 0
    // without a division, and checkShape refuses the file.
    const std::uint64_t frames = bytesPerFrame > 0 ? data->bodySize / bytesPerFrame : 0;
    if (auto shapeProblem = checkShape (channels, bits, frames, limits))
        return refuse (*shapeProblem);

    // RIFF, WAVE, the format chunk as it is, and the data chunk's header.
    const auto dataBytes = frames * bytesPerFrame;
    const auto paddedFormat = format->bodySize + (format->bodySize & 1u);
    juce::MemoryOutputStream header;
    appendTag (header, "RIFF");
    // Counts everything after this field. A 16-byte format chunk with 1000 data bytes gives 4 + 8
    // + 16 + 8 + 1000 = 1036.
    header.writeInt ((int) (4 + 8 + paddedFormat + 8 + dataBytes));
    appendTag (header, "WAVE");
    appendTag (header, "fmt ");
    header.writeInt ((int) format->bodySize);
    // Just this chunk and the data chunk go into the view, so metadata held in other chunks cannot
    // be had from the reader.
    header.write (fmt.get(), format->bodySize);
    if ((format->bodySize & 1u) != 0)
        header.writeByte (0);
    appendTag (header, "data");
    header.writeInt ((int) dataBytes);

    juce::WavAudioFormat wav;
    return openView (wav, header.getMemoryBlock(), std::move (source), data->bodyOffset, dataBytes,
                     { channels, bits, (juce::int64) frames });
}

//==============================================================================
// The sample rate of a COMM chunk: an 80-bit extended float. Only whole rates
// of 1 Hz to 2^29 Hz are taken, which keeps the framework's own decoding of it
// inside the range where it is defined.
bool isSoundAiffRate (const unsigned char* rate) noexcept
{
    // The low 15 bits of the first two bytes are the exponent, biased by 0x3fff. 44100 Hz starts
    // 40 0E AC 44: exponent 0x400e, or 2^15, with the leading mantissa bit set in AC. Negative and
    // unnormalised numbers fail the other tests.
    const int exponent = ((rate[0] & 0x7f) << 8) | rate[1];
    return (rate[0] & 0x80) == 0 && exponent >= 0x3fff && exponent <= 0x401c && (rate[2] & 0x80) != 0;
}

CheckedAudioReader openAiff (ByteReader& bytes, std::unique_ptr<juce::InputStream> source, const AudioFileLimits& limits)
{
    unsigned char form[12];
    if (! bytes.read (0, form, 12))
        return refuse ("not a FORM file");
    const bool isAifc = std::memcmp (form + 8, "AIFC", 4) == 0;
    if (! isAifc && std::memcmp (form + 8, "AIFF", 4) != 0)
        return refuse ("not an AIFF file");

    const std::uint64_t formEnd = 8 + (std::uint64_t) bigEndian32 (form + 4);
    // The same one-byte tolerance as for the RIFF size.
    if (formEnd > bytes.fileSize() + 1)
        return refuse ("the FORM size is larger than the file");
    const auto end = juce::jmin (formEnd, bytes.fileSize());

    std::optional<Chunk> comm, ssnd;
    if (auto problem = findFormatAndData (bytes, end, true, "COMM", "COMM", "SSND", comm, ssnd))
        return refuse (*problem);
    // 18 bytes hold the channels (2), frames (4), bit depth (2) and rate (10). The 8-byte minimum
    // for SSND keeps the subtractions further down from wrapping.
    if (comm->bodySize < 18 || comm->bodySize > maxFormatChunkBytes || ssnd->bodySize < 8)
        return refuse ("COMM or SSND chunk of a wrong size");

    juce::HeapBlock<unsigned char> common (comm->bodySize, true);
    unsigned char ssndHeader[8];
    if (! bytes.read (comm->bodyOffset, common.get(), (int) comm->bodySize) || ! bytes.read (ssnd->bodyOffset, ssndHeader, 8))
        return refuse ("chunk past the end of the file");

    const std::uint32_t channels = bigEndian16 (common.get());
    const std::uint64_t claimedFrames = bigEndian32 (common.get() + 2);
    const std::uint32_t bits = bigEndian16 (common.get() + 6);
    if (! isSoundAiffRate (common.get() + 8))
        return refuse ("sample rate out of range");

    // The framework reads a compression type whenever the chunk has room for one.
    if (comm->bodySize > 18)
    {
        // A chunk of 19 to 21 bytes has room for part of a type but not for all four characters.
        // This applies to plain AIFF files too.
        if (comm->bodySize < 22)
            return refuse ("COMM chunk of a wrong size");
        const auto* type = common.get() + 18;
        const bool isFloat = std::memcmp (type, "fl32", 4) == 0 || std::memcmp (type, "FL32", 4) == 0;
        if (! isFloat && std::memcmp (type, "NONE", 4) != 0 && std::memcmp (type, "twos", 4) != 0
            && std::memcmp (type, "sowt", 4) != 0)
            return refuse ("unsupported AIFF compression");
        if (isFloat && bits != 32)
            return refuse ("floating-point data that is not 32-bit");
    }

    // The sound data starts after the offset field, block size and offset.
    const std::uint64_t offset = bigEndian32 (ssndHeader);
    // Has to come before the next subtraction, which would wrap for a larger offset. A 1008-byte
    // body with offset 8 leaves 992 bytes of sound.
    if (offset > ssnd->bodySize - 8u)
        return refuse ("sound data offset past its chunk");
    const std::uint64_t availableBytes = ssnd->bodySize - 8u - offset;
    const std::uint64_t bytesPerFrame = (std::uint64_t) channels * (bits / 8);

    if (auto shapeProblem = checkShape (channels, bits, claimedFrames, limits))
        return refuse (*shapeProblem);
    // The frame count is the file's own claim here, so it is held against the bytes present;
    // surplus bytes are simply not passed on. checkShape has already bounded the product.
    if (claimedFrames * bytesPerFrame > availableBytes)
        return refuse ("claims more frames than the file holds");

    const auto dataBytes = claimedFrames * bytesPerFrame;
    const auto paddedComm = comm->bodySize + (comm->bodySize & 1u);
    juce::MemoryOutputStream header;
    appendTag (header, "FORM");
    // The 16 is the SSND header with its offset and block size fields. An 18-byte COMM chunk and
    // 1000 data bytes give 4 + 8 + 18 + 16 + 1000 = 1046.
    header.writeIntBigEndian ((int) (4 + 8 + paddedComm + 16 + dataBytes));
    appendTag (header, isAifc ? "AIFC" : "AIFF");
    appendTag (header, "COMM");
    header.writeIntBigEndian ((int) comm->bodySize);
    header.write (common.get(), comm->bodySize);
    if ((comm->bodySize & 1u) != 0)
        header.writeByte (0);
    appendTag (header, "SSND");
    header.writeIntBigEndian ((int) (8 + dataBytes));
    // Offset and block size are written as zero because the view's data begins at the first frame:
    // the original offset is already added to the position given to openView.
    header.writeIntBigEndian (0);
    header.writeIntBigEndian (0);

    juce::AiffAudioFormat aiff;
    return openView (aiff, header.getMemoryBlock(), std::move (source), ssnd->bodyOffset + 8 + offset, dataBytes,
                     { channels, bits, (juce::int64) claimedFrames });
}

//==============================================================================
// Compressed formats are decoded by the system's codec libraries; only what
// their headers claim is checked here.
CheckedAudioReader openCompressed (juce::AudioFormatManager& formats, const juce::File& file, const AudioFileLimits& limits)
{
    const auto fileBytes = (std::uint64_t) juce::jmax<juce::int64> (0, file.getSize());
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (file));
    // An empty result, not a refusal: no format could open the file, which says nothing about its
    // claims.
    if (reader == nullptr)
        return {};

    // Done before the length is cast to unsigned, where a negative one would turn into a huge
    // count.
    if (! (reader->sampleRate > 0.0) || ! std::isfinite (reader->sampleRate) || reader->lengthInSamples < 1)
        return {};

    const auto channels = reader->numChannels;
    const auto frames = (std::uint64_t) reader->lengthInSamples;
    if (channels < 1 || channels > (unsigned int) juce::jmax (1, limits.maxChannels))
        return refuse ("channel count out of range");
    if (frames > (std::uint64_t) std::numeric_limits<std::int32_t>::max()
        || frames * channels > (std::uint64_t) juce::jmax<juce::int64> (0, limits.maxTotalSamples))
        return refuse ("claims more audio than can be held");
    // Samples of all channels are counted together: a 1000-byte file may claim up to 1000 times
    // maxSamplesPerByte of them.
    if (frames * channels > fileBytes * (std::uint64_t) juce::jmax<juce::int64> (0, limits.maxSamplesPerByte))
        return refuse ("claims more audio than the file can hold");
    if (auto rateProblem = checkRate (reader->sampleRate))
        return refuse (*rateProblem);

    CheckedAudioReader result;
    result.verdict = AudioFileVerdict::accepted;
    result.reader = std::move (reader);
    return result;
}
} // namespace

CheckedAudioReader openCheckedAudioReader (juce::AudioFormatManager& formats, const juce::File& file,
                                           const AudioFileLimits& limits)
{
    auto stream = file.createInputStream();
    if (stream == nullptr)
        return {};

    // The container decides, whatever the file's name says; anything else
    // (shorter files included) goes to the formats that know its name.
    ByteReader bytes (*stream);
    char magic[4] = {};
    if (bytes.read (0, magic, 4))
    {
        // Moving the pointer leaves the stream object where it is, so the reference inside bytes
        // stays valid while the opener holds the stream. Once the opener returns, bytes must not
        // be used again.
        if (std::memcmp (magic, "RIFF", 4) == 0)
            return openWav (bytes, std::move (stream), limits);
        if (std::memcmp (magic, "FORM", 4) == 0)
            return openAiff (bytes, std::move (stream), limits);
        // Without this test such a file would go on to openCompressed, which does not walk chunks.
        if (std::memcmp (magic, "RF64", 4) == 0)
            return refuse ("64-bit WAV files are not taken");
    }

    // Closes this handle first, since the formats open the file again by themselves; bytes refers
    // to a deleted stream from here on.
    stream.reset();
    return openCompressed (formats, file, limits);
}

} // namespace Zelo::Sampler::Data
