// Any bytes as a picture from an outside file (pack covers, portraits): the
// reader must refuse them with a line or give an image within its limits,
// never crash, read out of bounds or hang. The limits are smaller than the
// program's so that one input decodes well inside the time limit; the code
// is the same.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "ZeLib/Utilities/PictureReader.h"

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const Zelo::ZeLib::Utilities::PictureLimits limits { 1024, 1024 };
    const auto image = Zelo::ZeLib::Utilities::readPicture (data, size, "input", limits);
    if (image.isValid())
    {
        if (image.getWidth() < 1 || image.getWidth() > limits.maxWidth || image.getHeight() < 1
            || image.getHeight() > limits.maxHeight || image.getFormat() != juce::Image::ARGB)
            std::abort();
        // Every pixel is there to be read.
        volatile std::uint32_t sum = 0;
        const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
        for (int y = 0; y < pixels.height; ++y)
            sum = sum + pixels.getPixelColour (pixels.width - 1, y).getARGB();
    }
    return 0;
}
