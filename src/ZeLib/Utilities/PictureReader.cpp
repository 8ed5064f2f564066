/*
 * Picks a decoder by the first bytes of the data and decodes into a framework image of four bytes
 * a pixel. Both decoders read the header, compare the size with the limits, and only then is the
 * image allocated and filled in place, row by row. A JPEG error jumps back to the setjmp of the
 * function at work, and readJpeg then destroys the decoder in one place for every outcome. The PNG
 * side gets its errors as return values and leaves through one lambda that frees, logs and returns
 * an invalid image.
 */
#include "ZeLib/Utilities/PictureReader.h"

#include <csetjmp>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include <jpeglib.h>
#include <png.h>

#include "ZeLib/Log.h"

namespace Zelo::ZeLib::Utilities
{

namespace
{
// ---- JPEG

// Progressive files can hold any number of scans, each a full pass over the
// picture: a small file of many scans takes minutes.
constexpr int maxJpegScans = 500;

// manager has to stay the first member: the handlers get only libjpeg's pointer to it and cast
// that back to the whole struct.
struct JpegErrorExit
{
    jpeg_error_mgr manager {};
    std::jmp_buf jumpBack {};
    char message[JMSG_LENGTH_MAX] {};
};

// libjpeg requires that error_exit does not return. The text is formatted before the jump, while
// the decoder's state still describes the error, and is kept in the struct for readJpeg to log.
[[noreturn]] void leaveJpegDecoder (j_common_ptr info)
{
    auto* error = reinterpret_cast<JpegErrorExit*> (info->err);
    (*info->err->format_message) (info, error->message);
    std::longjmp (error->jumpBack, 1);
}

void ignoreJpegMessage (j_common_ptr, int) {}

// libjpeg calls this as its progress monitor while it decodes. With the limit of 500, a file whose
// scan 501 begins is given up like any other decoding error.
void limitJpegScans (j_common_ptr info)
{
    const auto* decoder = reinterpret_cast<j_decompress_ptr> (info);
    if (decoder->input_scan_number > maxJpegScans)
    {
        auto* error = reinterpret_cast<JpegErrorExit*> (info->err);
        std::snprintf (error->message, sizeof (error->message), "more than %d scans", maxJpegScans);
        std::longjmp (error->jumpBack, 1);
    }
}

struct JpegDecoding
{
    const unsigned char* bytes = nullptr;
    unsigned long size = 0;
    PictureLimits limits;
    JpegErrorExit error;
    jpeg_progress_mgr progress {};
};

// libjpeg leaves through longjmp: the two functions that call it hold no
// object with a destructor in their frames, and their state lives in the
// caller's JpegDecoding and decoder.

// Reads the header, checks the size and starts decoding to ARGB pixels.
bool startJpeg (JpegDecoding& job, jpeg_decompress_struct& decoder)
{
    decoder.err = jpeg_std_error (&job.error.manager);
    job.error.manager.error_exit = leaveJpegDecoder;
    job.error.manager.emit_message = ignoreJpegMessage;
    // The jump target is set before the first library call that can fail, which is already
    // jpeg_create_decompress.
    if (setjmp (job.error.jumpBack) != 0)
        return false;

    jpeg_create_decompress (&decoder);
    job.progress.progress_monitor = limitJpegScans;
    // Set after jpeg_create_decompress, which clears the struct apart from err and client_data.
    decoder.progress = &job.progress;
    jpeg_mem_src (&decoder, job.bytes, job.size);
    jpeg_read_header (&decoder, TRUE);
    if (decoder.image_width == 0 || decoder.image_height == 0 || decoder.image_width > (JDIMENSION) job.limits.maxWidth
        || decoder.image_height > (JDIMENSION) job.limits.maxHeight)
    {
        std::snprintf (job.error.message, sizeof (job.error.message), "it is %u x %u pixels", decoder.image_width,
                       decoder.image_height);
        return false;
    }
    // The framework's ARGB pixels lie in memory as B, G, R, A.
    decoder.out_color_space = JCS_EXT_BGRA;
    // For a file of several scans this call reads them all, so the scan limit mostly takes effect
    // here.
    jpeg_start_decompress (&decoder);
    if (decoder.output_components != 4 || decoder.output_width != decoder.image_width
        || decoder.output_height != decoder.image_height)
    {
        std::snprintf (job.error.message, sizeof (job.error.message), "its colours cannot be converted");
        return false;
    }
    return true;
}

// Decodes every row into the pixels, lineStride bytes apart.
bool finishJpeg (JpegDecoding& job, jpeg_decompress_struct& decoder, uint8_t* pixels, int lineStride)
{
    // A new target is needed, since startJpeg has returned and jumping into its dead frame would
    // be undefined.
    if (setjmp (job.error.jumpBack) != 0)
        return false;
    while (decoder.output_scanline < decoder.output_height)
    {
        // The row's place follows from the stride, not the width: at 16384 bytes a line, row 3
        // starts at byte 49152.
        JSAMPROW row = pixels + (size_t) decoder.output_scanline * (size_t) lineStride;
        if (jpeg_read_scanlines (&decoder, &row, 1) != 1)
        {
            std::snprintf (job.error.message, sizeof (job.error.message), "it ends early");
            return false;
        }
    }
    jpeg_finish_decompress (&decoder);
    return true;
}

juce::Image readJpeg (const void* data, size_t size, const std::string& name, PictureLimits limits)
{
    JpegDecoding job;
    job.bytes = static_cast<const unsigned char*> (data);
    job.size = static_cast<unsigned long> (size);
    job.limits = limits;
    jpeg_decompress_struct decoder {};
    juce::Image image;
    bool decoded = startJpeg (job, decoder);
    if (decoded)
    {
        image = juce::Image (juce::Image::ARGB, (int) decoder.output_width, (int) decoder.output_height, false);
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        decoded = pixels.pixelStride == 4 && finishJpeg (job, decoder, pixels.data, pixels.lineStride);
    }
    // Runs after success and failure alike. A decoder whose creation failed has no memory manager
    // yet, which jpeg_destroy_decompress accepts.
    jpeg_destroy_decompress (&decoder);
    if (decoded)
        return image;
    log ("Picture {} is not a readable JPEG: {}", name, job.error.message);
    return {};
}

// ---- PNG

juce::Image readPng (const void* data, size_t size, const std::string& name, PictureLimits limits)
{
    png_image png {};
    png.version = PNG_IMAGE_VERSION;
    // Takes the reason as a string, so png.message is copied before png_image_free touches the
    // struct.
    const auto refuse = [&png, &name] (const std::string& why) {
        png_image_free (&png);
        log ("Picture {} is not a readable PNG: {}", name, why);
        return juce::Image();
    };
    if (! png_image_begin_read_from_memory (&png, data, size))
        return refuse (png.message);
    if (png.width == 0 || png.height == 0 || png.width > (png_uint_32) limits.maxWidth
        || png.height > (png_uint_32) limits.maxHeight)
        return refuse ("it is " + std::to_string (png.width) + " x " + std::to_string (png.height) + " pixels");

    // Changing the format after the header is read makes libpng convert, so grey, palette and RGB
    // pictures also arrive as four bytes a pixel.
    png.format = PNG_FORMAT_BGRA; // the framework's ARGB order in memory, not yet premultiplied
    juce::Image image (juce::Image::ARGB, (int) png.width, (int) png.height, false);
    {
        juce::Image::BitmapData pixels (image, juce::Image::BitmapData::writeOnly);
        if (pixels.pixelStride != 4)
            return refuse ("no image of its size");
        // The row stride counts components, here one byte each.
        if (! png_image_finish_read (&png, nullptr, pixels.data, pixels.lineStride, nullptr))
            return refuse (png.message);
        // PNG stores colours independent of alpha, while PixelARGB expects them multiplied by it:
        // red 255 at alpha 128 becomes about 128. JPEG pixels are opaque and need no such pass.
        for (int y = 0; y < pixels.height; ++y)
        {
            auto* line = reinterpret_cast<juce::PixelARGB*> (pixels.getLinePointer (y));
            for (int x = 0; x < pixels.width; ++x)
                line[x].premultiply();
        }
    }
    png_image_free (&png);
    return image;
}

// The length is compared first, so memcmp never reads beyond a short input.
bool startsWith (const void* data, size_t size, const void* signature, size_t length)
{
    return size >= length && std::memcmp (data, signature, length) == 0;
}
} // namespace

juce::Image readPicture (const void* data, size_t size, const std::string& nameForLog, PictureLimits limits)
{
    static const uint8_t pngSignature[8] = { 0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n' };
    static const uint8_t jpegSignature[3] = { 0xFF, 0xD8, 0xFF };
    if (data != nullptr && startsWith (data, size, pngSignature, sizeof (pngSignature)))
        return readPng (data, size, nameForLog, limits);
    if (data != nullptr && startsWith (data, size, jpegSignature, sizeof (jpegSignature)))
        return readJpeg (data, size, nameForLog, limits);
    log ("Picture {} is neither PNG nor JPEG", nameForLog);
    return {};
}

} // namespace Zelo::ZeLib::Utilities
