/*
 * Decides whether a picture file is whole before its bytes go to the decoder. loadCheckedImage
 * limits the size, reads the file into memory and calls readPicture only if the PNG or the JPEG
 * check accepts the bytes. The PNG check walks the chunks with their checksums, then inflates the
 * image data and compares its length with what the header implies. The JPEG check follows the
 * marker segments to the end marker without decoding the scans.
 */
#include "Data/ImageFileCheck.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include <zlib.h>

#include "ZeLib/Log.h"
#include "ZeLib/Utilities/PictureReader.h"

namespace Zelo::Vemo::Data
{

namespace
{
// Needs four readable bytes at p. Widening before the shift keeps a first byte of 0x80 or more out
// of the sign bit of an int.
uint32_t readBigEndian32 (const uint8_t* p)
{
    return (uint32_t (p[0]) << 24) | (uint32_t (p[1]) << 16) | (uint32_t (p[2]) << 8) | uint32_t (p[3]);
}

struct PngHeader
{
    uint32_t width = 0, height = 0;
    int bitDepth = 0, colourType = 0, interlace = 0;
};

int channelsOf (int colourType)
{
    switch (colourType)
    {
        case 0: return 1; // grey
        case 2: return 3; // RGB
        case 3: return 1; // palette
        case 4: return 2; // grey + alpha
        case 6: return 4; // RGBA
        default: return 0;
    }
}

// Also turns away unknown colour types, so the size calculation never works with the 0 that
// channelsOf gives for them.
bool bitDepthFits (int colourType, int depth)
{
    switch (colourType)
    {
        case 0: return depth == 1 || depth == 2 || depth == 4 || depth == 8 || depth == 16;
        case 3: return depth == 1 || depth == 2 || depth == 4 || depth == 8;
        case 2: case 4: case 6: return depth == 8 || depth == 16;
        default: return false;
    }
}

// Bytes of filtered scanlines of a width x height (sub)image.
uint64_t scanlineBytes (uint64_t width, uint64_t height, uint64_t bitsPerPixel)
{
    // An empty Adam7 pass has no rows, so not even filter bytes; without this, a pass of width 0
    // would still count one byte per row.
    if (width == 0 || height == 0)
        return 0;
    // Each row is one filter byte plus its pixels rounded up to whole bytes: 10 pixels of 1 bit
    // take 1 + (10 + 7) / 8 = 3 bytes.
    return height * (1 + (width * bitsPerPixel + 7) / 8);
}

uint64_t expectedInflatedSize (const PngHeader& h)
{
    const uint64_t bpp = uint64_t (channelsOf (h.colourType)) * uint64_t (h.bitDepth);
    if (h.interlace == 0)
        return scanlineBytes (h.width, h.height, bpp);
    // Adam7: seven passes, each a sub-image of its own.
    static const int start[7][2] = { { 0, 0 }, { 4, 0 }, { 0, 4 }, { 2, 0 }, { 0, 2 }, { 1, 0 }, { 0, 1 } };
    static const int step[7][2] = { { 8, 8 }, { 8, 8 }, { 4, 8 }, { 4, 4 }, { 2, 4 }, { 2, 2 }, { 1, 2 } };
    uint64_t total = 0;
    for (int pass = 0; pass < 7; ++pass)
    {
        // Pixels of this pass along x, rounded up. The comparison comes first because the unsigned
        // subtraction would wrap. A width of 5 gives pass 1 (5 - 4 + 8 - 1) / 8 = 1 column; a
        // width of 4 gives it none.
        const uint64_t w = h.width > uint32_t (start[pass][0]) ? (h.width - start[pass][0] + step[pass][0] - 1) / step[pass][0] : 0;
        const uint64_t hh = h.height > uint32_t (start[pass][1]) ? (h.height - start[pass][1] + step[pass][1] - 1) / step[pass][1] : 0;
        total += scanlineBytes (w, hh, bpp);
    }
    return total;
}

// Inflates the concatenated image data and checks that the stream ends where
// the header says the image ends.
bool imageDataInflatesTo (const std::vector<uint8_t>& compressed, uint64_t expected)
{
    z_stream stream {};
    if (inflateInit (&stream) != Z_OK)
        return false;
    stream.next_in = const_cast<Bytef*> (compressed.data());
    stream.avail_in = static_cast<uInt> (compressed.size());
    // The output is only counted, so every round overwrites this buffer and memory use does not
    // grow with the picture.
    uint8_t out[16384];
    uint64_t produced = 0;
    int result = Z_OK;
    while (result == Z_OK)
    {
        stream.next_out = out;
        stream.avail_out = sizeof (out);
        result = inflate (&stream, Z_NO_FLUSH);
        produced += sizeof (out) - stream.avail_out;
        // Ends the work within one buffer of the expected size, however far the data would still
        // expand.
        if (produced > expected)
            break;
        if (result == Z_BUF_ERROR && stream.avail_in == 0)
            break; // the stream stops short
    }
    inflateEnd (&stream);
    return result == Z_STREAM_END && produced == expected;
}
} // namespace

bool isCompletePng (const void* data, size_t size)
{
    static const uint8_t signature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size < 8 || std::memcmp (bytes, signature, 8) != 0)
        return false;

    PngHeader header;
    std::vector<uint8_t> imageData;
    bool sawHeader = false, sawData = false, dataEnded = false, sawPalette = false;
    size_t pos = 8;
    while (pos < size)
    {
        // Length, type and checksum take 4 bytes each, so even an empty chunk needs 12.
        if (size - pos < 12)
            return false;
        const uint32_t length = readBigEndian32 (bytes + pos);
        const uint8_t* type = bytes + pos + 4;
        // Compared by subtraction, as pos + 12 + length could wrap with a 32-bit size_t; the check
        // above keeps the difference from going below zero.
        if (length > size - pos - 12)
            return false;
        const uint8_t* body = bytes + pos + 8;
        const uint32_t storedCrc = readBigEndian32 (body + length);
        // The checksum covers the type and the body but not the length field, hence 4 + length
        // bytes.
        const uLong crc = crc32 (crc32 (0L, Z_NULL, 0), type, 4 + length);
        if (crc != storedCrc)
            return false;

        const bool isHeader = std::memcmp (type, "IHDR", 4) == 0;
        // The two are equal when the first chunk is not IHDR (both false) or when a second IHDR
        // turns up (both true).
        if (sawHeader == isHeader) // IHDR first, and only once
            return false;
        if (isHeader)
        {
            if (length != 13)
                return false;
            header.width = readBigEndian32 (body);
            header.height = readBigEndian32 (body + 4);
            header.bitDepth = body[8];
            header.colourType = body[9];
            header.interlace = body[12];
            if (header.width == 0 || header.height == 0 || header.width > 0x7fffffffu || header.height > 0x7fffffffu
                || ! bitDepthFits (header.colourType, header.bitDepth) || body[10] != 0 || body[11] != 0
                || header.interlace > 1)
                return false;
            sawHeader = true;
        }
        else if (std::memcmp (type, "PLTE", 4) == 0)
        {
            sawPalette = true;
        }
        else if (std::memcmp (type, "IDAT", 4) == 0)
        {
            if (dataEnded) // image data chunks must follow one another
                return false;
            sawData = true;
            imageData.insert (imageData.end(), body, body + length);
        }
        else if (std::memcmp (type, "IEND", 4) == 0)
        {
            // IEND has to finish exactly at the end of the file, so trailing bytes are refused
            // here, unlike after a JPEG's end marker.
            if (length != 0 || pos + 12 != size)
                return false;
            if (! sawData || (header.colourType == 3 && ! sawPalette))
                return false;
            return imageDataInflatesTo (imageData, expectedInflatedSize (header));
        }
        else if (sawData)
        {
            dataEnded = true;
        }
        pos += 12 + length;
    }
    return false; // no IEND
}

bool isCompleteJpeg (const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*> (data);
    if (bytes == nullptr || size < 4 || bytes[0] != 0xFF || bytes[1] != 0xD8)
        return false;
    size_t pos = 2;
    bool sawFrame = false;
    while (pos < size)
    {
        if (bytes[pos] != 0xFF)
            return false;
        while (pos < size && bytes[pos] == 0xFF) // fill bytes
            ++pos;
        if (pos >= size)
            return false;
        const uint8_t marker = bytes[pos++];
        if (marker == 0xD9)
            return false; // end before any scan
        // These markers stand alone; reading a length here would swallow the start of the next
        // marker.
        if (marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7))
            continue; // no length
        if (size - pos < 2)
            return false;
        // The length counts its own two bytes, and pos still points at them: 00 10 moves pos on by
        // 16, over 14 bytes of content.
        const size_t length = (size_t (bytes[pos]) << 8) | bytes[pos + 1];
        if (length < 2 || length > size - pos)
            return false;
        // Frame headers share this range with C4 (Huffman tables), C8 (reserved) and CC
        // (arithmetic coding conditions), which describe no frame.
        if ((marker >= 0xC0 && marker <= 0xCF) && marker != 0xC4 && marker != 0xC8 && marker != 0xCC)
            sawFrame = true;
        pos += length;
        if (marker != 0xDA)
            continue;
        if (! sawFrame)
            return false;
        // Entropy-coded data up to the next marker that is neither a stuffed
        // zero nor a restart marker.
        while (pos + 1 < size)
        {
            // A 0xFF followed by another is fill, so the search moves on one byte: in FF FF D9 it
            // stops at the second FF.
            if (bytes[pos] == 0xFF && bytes[pos + 1] != 0x00 && ! (bytes[pos + 1] >= 0xD0 && bytes[pos + 1] <= 0xD7)
                && bytes[pos + 1] != 0xFF)
                break;
            ++pos;
        }
        if (pos + 1 >= size)
            return false; // the scan runs to the end of the file
        // Any other marker, such as the next scan of a progressive picture, goes back to the outer
        // loop with pos on its 0xFF.
        if (bytes[pos + 1] == 0xD9)
            return true; // decoders ignore what follows the end marker
    }
    return false;
}

juce::Image loadCheckedImage (const juce::File& file, juce::int64 maxBytes)
{
    if (! file.existsAsFile())
        return {};
    // Checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > maxBytes)
    {
        ZeLib::log ("Picture {} is too large", file.getFullPathName().toStdString());
        return {};
    }
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        ZeLib::log ("Could not read picture {}", file.getFullPathName().toStdString());
        return {};
    }
    if (! isCompletePng (bytes.getData(), bytes.getSize()) && ! isCompleteJpeg (bytes.getData(), bytes.getSize()))
    {
        ZeLib::log ("Picture {} is not a complete PNG or JPEG file", file.getFullPathName().toStdString());
        return {};
    }
    return ZeLib::Utilities::readPicture (bytes.getData(), bytes.getSize(), file.getFullPathName().toStdString());
}

} // namespace Zelo::Vemo::Data
