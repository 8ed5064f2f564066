#pragma once

// Pictures that come from outside files (artist-pack covers and portraits)
// are checked for a complete structure, then decoded by the foundation
// library's picture reader, never by the framework's loaders (whose error
// handlers let libpng and libjpeg run on after a fatal error). A PNG must
// have its signature, chunks that fit the file with matching checksums, IHDR
// first, IEND last, and image data that inflates to exactly the size its
// header promises; a JPEG must be a complete run of marker segments with a
// frame header and end with its end marker after the scan.

#include <cstddef>

#include <juce_graphics/juce_graphics.h>

namespace Zelo::Vemo::Data
{

bool isCompletePng (const void* data, size_t size);
bool isCompleteJpeg (const void* data, size_t size);

// The picture of the file, or an invalid image (with a line) when the file is
// missing, larger than maxBytes, not a complete PNG or JPEG, larger than the
// picture reader's pixel limits or damaged.
juce::Image loadCheckedImage (const juce::File& file, juce::int64 maxBytes = 32 * 1024 * 1024);

} // namespace Zelo::Vemo::Data
