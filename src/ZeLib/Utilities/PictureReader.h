#pragma once

// Decodes PNG and JPEG pictures that come from outside files. The framework's
// own loaders drive libpng and libjpeg with error handlers that return where
// they must jump out, so a broken file makes the libraries run on over freed
// or foreign memory. Here libpng's simplified reader (which handles its own
// errors) and libjpeg with an error handler that leaves the decoder decode,
// the size is read from the header and checked before any pixel is decoded,
// and what comes out is a framework image.

#include <cstddef>
#include <string>

#include <juce_graphics/juce_graphics.h>

namespace Zelo::ZeLib::Utilities
{

struct PictureLimits
{
    // Larger pictures are refused before decoding: 4096 x 4096 ARGB is 64 MB.
    int maxWidth = 4096;
    int maxHeight = 4096;
};

// The picture in the bytes (PNG or JPEG, told by their signature) as an ARGB
// image, or an invalid image and a line naming the picture (nameForLog) and
// why: not a PNG or JPEG, larger than the limits, or damaged.
juce::Image readPicture (const void* data, size_t size, const std::string& nameForLog, PictureLimits limits = {});

} // namespace Zelo::ZeLib::Utilities
