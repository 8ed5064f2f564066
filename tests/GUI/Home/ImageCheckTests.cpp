// Pictures from outside files are checked for a complete PNG or JPEG before
// any decoder sees them: every cut of a real file is refused, and so are
// damaged chunk checksums and lengths, while the complete files load.

#include <gtest/gtest.h>

#include <juce_graphics/juce_graphics.h>

#include "Data/ImageFileCheck.h"
#include "TestSupport.h"

namespace
{
using namespace ::Zelo::Vemo::Data;

juce::MemoryBlock encode (juce::ImageFileFormat& format, int size = 24)
{
    juce::Image image (juce::Image::ARGB, size, size, true);
    juce::Graphics g (image);
    g.setGradientFill (juce::ColourGradient (juce::Colours::red, 0, 0, juce::Colours::blue, float (size), float (size), false));
    g.fillAll();
    juce::MemoryOutputStream out;
    format.writeImageToStream (image, out);
    return out.getMemoryBlock();
}

TEST (ImageFileCheck, CompleteFilesPassAndEveryCutIsRefused)
{
    juce::PNGImageFormat png;
    juce::JPEGImageFormat jpeg;
    const auto pngBytes = encode (png);
    const auto jpegBytes = encode (jpeg);
    ASSERT_TRUE (isCompletePng (pngBytes.getData(), pngBytes.getSize()));
    ASSERT_TRUE (isCompleteJpeg (jpegBytes.getData(), jpegBytes.getSize()));
    EXPECT_FALSE (isCompleteJpeg (pngBytes.getData(), pngBytes.getSize()));
    EXPECT_FALSE (isCompletePng (jpegBytes.getData(), jpegBytes.getSize()));

    for (size_t cut = 0; cut < pngBytes.getSize(); ++cut)
        EXPECT_FALSE (isCompletePng (pngBytes.getData(), cut)) << "PNG cut at " << cut;
    for (size_t cut = 0; cut < jpegBytes.getSize(); ++cut)
        EXPECT_FALSE (isCompleteJpeg (jpegBytes.getData(), cut)) << "JPEG cut at " << cut;
}

TEST (ImageFileCheck, DamagedPngChunksAreRefused)
{
    juce::PNGImageFormat png;
    const auto good = encode (png);
    struct Case
    {
        const char* what;
        size_t offset;
        uint8_t value;
    };
    // Offsets in the file: 8 signature bytes, then IHDR (length 8..11, type
    // 12..15, body 16..28, checksum 29..32), then the next chunk.
    const Case cases[] = {
        { "signature", 1, 'Q' },
        { "header length", 11, 14 },
        { "header body without checksum", 20, 0x7f },
        { "header checksum", 32, 0x00 },
        { "first chunk length beyond the file", 33, 0x7f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        auto bytes = good;
        auto* data = static_cast<uint8_t*> (bytes.getData());
        if (data[c.offset] == c.value)
            data[c.offset] = uint8_t (c.value + 1);
        else
            data[c.offset] = c.value;
        EXPECT_FALSE (isCompletePng (bytes.getData(), bytes.getSize()));
    }
}

TEST (ImageFileCheck, LoadingACutFileGivesNoPictureAndALine)
{
    juce::PNGImageFormat png;
    const auto bytes = encode (png, 64);
    const auto folder = ::Zelo::Test::makeTemporaryFolder ("pictures");
    const auto whole = folder.getChildFile ("whole.png");
    const auto cut = folder.getChildFile ("cut.png");
    ASSERT_TRUE (whole.replaceWithData (bytes.getData(), bytes.getSize()));
    ASSERT_TRUE (cut.replaceWithData (bytes.getData(), bytes.getSize() - 20));

    EXPECT_EQ (loadCheckedImage (whole).getWidth(), 64);
    ::Zelo::Test::CapturedOutput output;
    EXPECT_FALSE (loadCheckedImage (cut).isValid());
    EXPECT_FALSE (loadCheckedImage (folder.getChildFile ("missing.png")).isValid());
    EXPECT_FALSE (loadCheckedImage (whole, 100).isValid()); // larger than allowed
    EXPECT_NE (output.out().find ("not a complete PNG or JPEG"), std::string::npos);
    EXPECT_NE (output.out().find ("too large"), std::string::npos);
}

TEST (ImageFileCheck, CompleteFilesThatBreakTheDecodersOrAskForTooManyPixelsAreRefused)
{
    // Made by tests/fixtures/outside/make_fixtures.py: each one is complete
    // as a file and breaks inside the decoder, or asks for more pixels than a
    // cover may have.
    const std::pair<const char*, const char*> cases[] = {
        { "picture-size-bomb.jpg", "65500 x 65500 pixels" },
        { "picture-missing-table.jpg", "not a readable JPEG" },
        { "picture-bad-filter.png", "not a readable PNG" },
        { "picture-broken-palette.png", "not a readable PNG" },
        { "picture-too-wide.png", "4097 x 1 pixels" },
    };
    const juce::File fixtures (ZELO_OUTSIDE_FIXTURES);
    for (const auto& [name, line] : cases)
    {
        ::Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (loadCheckedImage (fixtures.getChildFile (name)).isValid()) << name;
        EXPECT_NE (output.out().find (line), std::string::npos) << name << ": " << output.out();
    }
    EXPECT_EQ (loadCheckedImage (fixtures.getChildFile ("picture-good.jpg")).getWidth(), 8);
}

} // namespace
