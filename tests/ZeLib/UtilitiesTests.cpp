/*
 * Pins down the edge behaviour of small helpers: a stream over a byte range, folder creation,
 * rectangle fitting, image drawing, display scale, easing and exact silence. Each test builds its
 * own input. The drawing tests judge by pixels: whiteImage supplies a white source, the helper
 * paints it on a black canvas, and paintedArea reads back the box it covered. Where a result
 * depends on the display scale, a ScopedDisplayScaleOverride is alive around the call.
 */
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/Utilities/ByteArrayStream.h"
#include "ZeLib/Utilities/Drawing.h"
#include "ZeLib/Utilities/Silence.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/Timing.h"

namespace
{
using namespace Zelo::ZeLib::Utilities;

TEST (ByteArrayStream, ReadsWordsAndNumbersUntilTheEndOfItsRange)
{
    const std::string empty;
    ByteArrayStream none (empty.data(), empty.data());
    char c = 0;
    EXPECT_FALSE (none.get (c));
    EXPECT_TRUE (none.eof());

    const std::string text = "d10 1 and beyond";
    // The range ends five characters into a longer text, so a stream that ran past its end pointer
    // would find further words to read.
    ByteArrayStream stream (std::make_pair (text.data(), text.data() + 5)); // "d10 1"
    std::string word;
    int number = 0;
    stream >> word >> number;
    EXPECT_EQ (word, "d10");
    EXPECT_EQ (number, 1);
    // Reading the number ran into the end of the range, which sets eof but still succeeds; only
    // the next extraction fails.
    EXPECT_FALSE (stream >> word);
    EXPECT_TRUE (stream.eof());

    // Neither seeking nor putting back past the start is possible.
    ByteArrayStream other (text.data(), text.data() + 3);
    EXPECT_EQ (other.tellg(), std::streampos (-1));
    EXPECT_FALSE (other.unget());
}

TEST (EnsureDirectory, CreatesMissingFoldersAndAcceptsWhatExists)
{
    const auto root = Zelo::Test::makeTemporaryFolder ("dirs");

    EXPECT_FALSE (ensureDirectory (juce::File()));

    const auto nested = root.getChildFile ("a/b/c");
    EXPECT_TRUE (ensureDirectory (nested));
    EXPECT_TRUE (nested.isDirectory());
    EXPECT_TRUE (ensureDirectory (nested));

    const auto file = root.getChildFile ("plain.txt");
    ASSERT_TRUE (file.replaceWithText ("x"));
    EXPECT_TRUE (ensureDirectory (file)) << "an existing file counts";

    // Must exist before the failing call, whose message is compared below. The path lies under a
    // plain file, so no folder can be made there.
    Zelo::Test::CapturedOutput output;
    const auto impossible = file.getChildFile ("below");
    EXPECT_FALSE (ensureDirectory (impossible));
    const auto line = output.out();
    // rfind with position 0 matches only at the start, so this is a prefix test; the error text
    // after it is left open.
    EXPECT_EQ (line.rfind ("Could not create directory with path \"" + impossible.getFullPathName().toStdString() + "\" (Error: ", 0), 0u) << line;
    EXPECT_EQ (line.back(), '\n');
}

TEST (FitRectangleInPath, KeepsFittingRectanglesAndShrinksOthersAboutTheirCentre)
{
    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);

    const juce::Rectangle<float> inside (40.0f, 40.0f, 20.0f, 10.0f);
    EXPECT_TRUE (rectangleFitsInPath (circle, inside));
    EXPECT_EQ (fitRectangleInPath (circle, inside), inside);

    // The corner (0, 25) is 55.9 from the centre (50, 50), outside the radius of 50. Keeping the
    // 2:1 shape, 89 by 45 has its corners at 49.9 and fits, while 90 by 45 has them at 50.3 and
    // does not.
    const juce::Rectangle<float> large (0.0f, 25.0f, 100.0f, 50.0f);
    EXPECT_FALSE (rectangleFitsInPath (circle, large));
    const auto fitted = fitRectangleInPath (circle, large);
    EXPECT_TRUE (rectangleFitsInPath (circle, fitted));
    EXPECT_LT (fitted.getWidth(), 100.0f);
    // The tolerance leaves room for a height rounded to whole pixels: 89 / 45 is 1.98, not 2.
    EXPECT_NEAR (fitted.getWidth() / fitted.getHeight(), 2.0f, 0.1f);
    EXPECT_NEAR (fitted.getCentreX(), 50.0f, 0.01f);
    EXPECT_NEAR (fitted.getCentreY(), 50.0f, 0.01f);
    // One pixel wider would no longer fit (the loop stops at the first fit).
    const auto wider = fitted.withSizeKeepingCentre (fitted.getWidth() + 1.0f, std::round ((fitted.getWidth() + 1.0f) / 2.0f));
    EXPECT_FALSE (rectangleFitsInPath (circle, wider));

    juce::Path empty;
    // No rectangle fits in an empty path, so shrinking has to end with an empty result.
    EXPECT_TRUE (fitRectangleInPath (empty, large).isEmpty());
}

TEST (FitRectangleInPath, EndsForWidthsBeyondSinglePrecisionPixels)
{
    juce::Path circle;
    circle.addEllipse (0.0f, 0.0f, 100.0f, 100.0f);
    juce::Path empty;

    // From 2^24 on, width - 1 is no longer below width in single precision.
    for (const float width : { 16777216.0f, 16777218.0f, 33554432.0f, 1.0e9f, 3.0e38f,
                               std::numeric_limits<float>::infinity() })
    {
        SCOPED_TRACE (width);
        // Centred on the circle horizontally. At 33554432 (2^25), width - 1 rounds back to the
        // same float, so a loop relying on that step alone would never end. For infinity, x is
        // minus infinity and the right edge is NaN.
        const juce::Rectangle<float> huge (50.0f - width / 2.0f, 40.0f, width, 20.0f);
        const auto fitted = fitRectangleInPath (circle, huge);
        // Either outcome will do at these sizes; what counts is that the call returns and never
        // hands back a rectangle that sticks out.
        EXPECT_TRUE (fitted.isEmpty() || rectangleFitsInPath (circle, fitted));
        EXPECT_TRUE (fitRectangleInPath (empty, huge).isEmpty());
    }

    // Still a pixel at a time for any width a screen has.
    const juce::Rectangle<float> wide (-1950.0f, -950.0f, 4000.0f, 2000.0f);
    // The centre is again (50, 50), so the answer is about 89 wide as before. A coarser step could
    // jump past it, and then the rectangle one pixel wider would still fit.
    const auto fitted = fitRectangleInPath (circle, wide);
    ASSERT_TRUE (rectangleFitsInPath (circle, fitted));
    EXPECT_FALSE (rectangleFitsInPath (circle, fitted.withSizeKeepingCentre (fitted.getWidth() + 1.0f, std::round ((fitted.getWidth() + 1.0f) / 2.0f))));
}

// Bounding box of the pixels brighter than half, empty if there are none. It grows by union, so
// gaps inside a drawing go unnoticed, and edge pixels blended to half or less do not count.
juce::Rectangle<int> paintedArea (const juce::Image& canvas)
{
    juce::Rectangle<int> area;
    for (int y = 0; y < canvas.getHeight(); ++y)
        for (int x = 0; x < canvas.getWidth(); ++x)
            if (canvas.getPixelAt (x, y).getBrightness() > 0.5f)
                area = area.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1) : area.getUnion ({ x, y, 1, 1 });
    return area;
}

juce::Image whiteImage (int w, int h)
{
    juce::Image image (juce::Image::RGB, w, h, true);
    image.clear (image.getBounds(), juce::Colours::white);
    return image;
}

TEST (DrawImage, PlacesTheImageAtItsLogicalSize)
{
    struct Case
    {
        // The expected size is the image's size / displayScale * factor: 100 by 50 at scale 2 and
        // factor 1 covers 50 by 25. Centred on (100, 100.5), that starts at 100 - 25 = 75 and
        // 100.5 - 12.5 = 88, which is why the point has a half: the edges land on whole pixels.
        float displayScale, factor;
        bool centred;
        juce::Point<float> point; // top-left, or centre when centred
        juce::Rectangle<int> expected;
    } cases[] = {
        { 2.0f, 1.0f, false, { 10.0f, 10.0f }, { 10, 10, 50, 25 } },
        { 1.0f, 1.0f, false, { 10.0f, 10.0f }, { 10, 10, 100, 50 } },
        { 1.0f, 0.5f, false, { 10.0f, 10.0f }, { 10, 10, 50, 25 } },
        { 2.0f, 1.0f, true, { 100.0f, 100.5f }, { 75, 88, 50, 25 } },
        { 1.0f, 2.0f, true, { 100.0f, 100.0f }, { 0, 50, 200, 100 } },
    };
    for (const auto& c : cases)
    {
        ScopedDisplayScaleOverride scale (c.displayScale);
        juce::Image canvas (juce::Image::RGB, 220, 220, true);
        {
            // The context is destroyed at the end of this block, before the canvas is read.
            juce::Graphics g (canvas);
            if (c.centred)
                drawImageCentred (g, whiteImage (100, 50), c.point, c.factor);
            else
                drawImageAt (g, whiteImage (100, 50), c.point, c.factor);
        }
        EXPECT_EQ (paintedArea (canvas), c.expected) << c.displayScale << " " << c.factor << " " << c.centred;
    }

    juce::Image canvas (juce::Image::RGB, 20, 20, true);
    juce::Graphics g (canvas);
    // A null image must be accepted and paint nothing.
    drawImageAt (g, juce::Image(), { 0.0f, 0.0f });
    drawImageCentred (g, juce::Image(), { 10.0f, 10.0f }, 1.0f);
    EXPECT_TRUE (paintedArea (canvas).isEmpty());
}

TEST (DrawImage, FitScaleKeepsTheAspectRatio)
{
    const auto image = whiteImage (100, 50);
    // The smaller ratio wins: 50 / 100 = 0.5 against 50 / 50 = 1. Below, 400 / 100 = 4 loses to
    // 100 / 50 = 2.
    EXPECT_FLOAT_EQ (imageFitScale (image, 50, 50), 0.5f);
    EXPECT_FLOAT_EQ (imageFitScale (image, 400, 100), 2.0f);
    {
        ScopedDisplayScaleOverride scale (2.0f);
        // At display scale 2 the image counts as 50 by 25, so the ratios are 2 and 4.
        EXPECT_FLOAT_EQ (imageFitScale (image, 100, 100), 2.0f);
    }
    // A null image has no width or height to divide by; the answer is 0 rather than infinity or
    // NaN.
    EXPECT_FLOAT_EQ (imageFitScale (juce::Image(), 100, 100), 0.0f);
}

TEST (DisplayScale, FallsBackToOneWithoutADisplay)
{
    // The real scale depends on the machine, so only its sign is checked unless there is no
    // display.
    const float scale = getMainDisplayScale();
    EXPECT_GT (scale, 0.0f);
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        EXPECT_EQ (scale, 1.0f);
    }
}

TEST (Timing, CosineEaseAndSeconds)
{
    EXPECT_NEAR (easeInOutCosine (0.0), 0.0, 1e-12);
    EXPECT_NEAR (easeInOutCosine (0.5), 0.5, 1e-12);
    EXPECT_NEAR (easeInOutCosine (1.0), 1.0, 1e-12);
    EXPECT_NEAR (easeInOutCosine (0.25), (1.0 - std::cos (juce::MathConstants<double>::pi * 0.25)) / 2.0, 1e-12);

    // Read before the call so that the two can be ordered. The upper bound of one second would
    // expose a result in another unit or from another clock.
    const double before = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    const double now = hiResSeconds();
    EXPECT_GE (now, before);
    EXPECT_LT (now - before, 1.0);
}

} // namespace

// Exact silence is +0 and -0 only: any other value, at any place of a block of
// any length (the four-sample steps and the samples after them), is sound.
TEST (Silence, OnlySignedZerosAreSilentAtEveryPlaceOfEveryLength)
{
    // The smallest values guard against a threshold or flushing to zero, and NaN against a range
    // comparison, which is false for it.
    const float denormal = std::numeric_limits<float>::denorm_min();
    const float notSilent[] = { denormal, -denormal, 1.0e-30f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                std::numeric_limits<float>::infinity() };
    // Lengths on both sides of a multiple of four exercise the steps, the remainder and the change
    // between them. Length 0 is silent, and data() may then be null.
    for (size_t length : { 0, 1, 3, 4, 5, 8, 255, 256, 257 })
    {
        std::vector<float> block (length, 0.0f);
        for (size_t i = 0; i < length; i += 3)  // in both halves of a 64-bit word
            block[i] = -0.0f;
        EXPECT_TRUE (Zelo::ZeLib::Utilities::isSilent (block.data(), length)) << length;
        for (size_t place = 0; place < length; ++place)
            for (const auto value : notSilent)
            {
                // A fresh copy keeps the changed sample the only sound one, so a place that is
                // skipped cannot be hidden by another.
                auto sounding = block;
                sounding[place] = value;
                EXPECT_FALSE (Zelo::ZeLib::Utilities::isSilent (sounding.data(), length)) << length << " " << place << " " << value;
            }
    }
}
