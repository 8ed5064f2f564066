/*
 * Checks the resources built into the program: icons, pictures and fonts. Icon data is read twice,
 * once as XML to compare its size attributes and once as a drawable that is painted into an image
 * and judged by its pixels. Values outside the icon table must give empty data and null objects
 * instead of failing. The font tests watch a build counter to see that a face is shared between
 * sizes, then draw text to see that glyphs really appear.
 */
#include <gtest/gtest.h>

#include "GUI/Resources.h"
#include "GuiTestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

// The length is passed along, so the data needs no terminating zero.
juce::String textOf (EmbeddedData data) { return juce::String::fromUTF8 (static_cast<const char*> (data.data), static_cast<int> (data.size)); }

// Gives null when the text is not well-formed XML, so callers assert on the result before reading
// attributes.
std::unique_ptr<juce::XmlElement> svgOf (EmbeddedData data)
{
    return juce::XmlDocument::parse (textOf (data));
}

// Sizes are kept as text and compared letter for letter, so "32.74514" and "32.745159" stay
// distinct and no rounding can hide a changed file.
struct IconCase
{
    Icon icon;
    const char* width;
    const char* height;
    const char* viewBox;
};

// The sizes the views lay the icons out by.
const IconCase iconCases[] = {
    { Icon::Plus, "90", "90", "0 0 90 90" },
    { Icon::Back, "60", "60", "0 0 60 60" },
    { Icon::Grid, "18", "18", "0 0 4.7625 4.7625" },
    { Icon::Duplicate, "60", "60", "0 0 60 60" },
    { Icon::Close, "32.74514", "32.745159", "0 0 32.74514 32.74516" },
    { Icon::Dot, "3.7958858", "3.7958858", "0 0 3.7958858 3.7958858" },
    { Icon::Delete, "60", "60", "0 0 60 60" },
    { Icon::Eye, "60", "61", "0 0 60 61" },
    { Icon::ProjectFolder, "102", "102", "0 0 102 102" },
    { Icon::Person, "76", "78", "0 0 76 78" },
    { Icon::Mark, "60", "60", "0 0 60 60" },
    { Icon::Metronome, "60", "60", "0 0 60 60" },
    { Icon::Play, "23", "23", "0 0 23 23" },
    { Icon::MagnetOutline, "60", "60", "0 0 60 60" },
    { Icon::MagnetFilled, "60", "60", "0 0 60 60" },
    { Icon::MoreDots, "25", "5", "0 0 25 5" },
    { Icon::Pencil, "60", "60", "0 0 60 60" },
    { Icon::Gear, "60", "60", "0 0 60 60" },
    { Icon::Share, "60", "60", "0 0 60 60" },
    { Icon::Pulse, "60", "60", "0 0 60 60" },
    { Icon::Speaker, "60", "60", "0 0 60 60" },
    { Icon::TuningFork, "60", "60", "0 0 60 60" },
    { Icon::VideoBadge, "33", "24", "0 0 33 24" },
    { Icon::Waveform, "102", "102", "0 0 102 102" },
};

// Paints the drawable at 4 device pixels per unit on transparent and sorts its
// pixels: opaque-enough ones must be white (or the black an icon may carry).
struct Coverage
{
    // The four counts cover the nearly opaque pixels only, so they need not add up to the 9216
    // pixels of the image.
    int white = 0, black = 0, grey = 0, other = 0;
};

Coverage coverageOf (juce::Drawable& drawable, juce::Rectangle<float> box)
{
    juce::Image image (juce::Image::ARGB, 96, 96, true, juce::SoftwareImageType());
    {
        // The graphics context ends with this block, so the drawing is finished before pixels are
        // read. The placement scales the icon to fit the 96 pixel square and keeps its
        // proportions, so small and large icons give comparable counts.
        juce::Graphics g (image);
        drawable.drawWithin (g, { 0.0f, 0.0f, 96.0f, 96.0f }, juce::RectanglePlacement::centred, 1.0f);
    }
    Coverage c;
    for (int y = 0; y < 96; ++y)
        for (int x = 0; x < 96; ++x)
        {
            const auto p = image.getPixelAt (x, y);
            // Soft edge pixels are a mix of icon and transparent background, so they say nothing
            // reliable about the fill colour.
            if (p.getAlpha() < 250)
                continue;
            // White and black come before the grey test because their channels are equal too; in
            // the other order both would be counted as grey.
            if (p.getRed() == 255 && p.getGreen() == 255 && p.getBlue() == 255)
                ++c.white;
            else if (p.getRed() == 0 && p.getGreen() == 0 && p.getBlue() == 0)
                ++c.black;
            else if (p.getRed() == p.getGreen() && p.getGreen() == p.getBlue())
                ++c.grey; // the edge between a white outline and a black fill
            else
                ++c.other;
        }
    return c;
}

TEST (Icons, EveryIconHasItsSizeAndDrawsInWhiteOnly)
{
    // A new icon without a row in the table fails here, so none goes unchecked.
    ASSERT_EQ (std::size (iconCases), static_cast<size_t> (iconCount));
    for (const auto& c : iconCases)
    {
        SCOPED_TRACE (static_cast<int> (c.icon));
        const auto data = getIconData (c.icon);
        ASSERT_NE (data.data, nullptr);
        auto svg = svgOf (data);
        ASSERT_NE (svg, nullptr);
        EXPECT_EQ (svg->getStringAttribute ("width"), c.width);
        EXPECT_EQ (svg->getStringAttribute ("height"), c.height);
        EXPECT_EQ (svg->getStringAttribute ("viewBox"), c.viewBox);

        auto drawable = createDrawable (data);
        ASSERT_NE (drawable, nullptr);
        const auto coverage = coverageOf (*drawable, drawable->getDrawableBounds());
        EXPECT_GT (coverage.white, 20) << "an icon shows something white";
        EXPECT_EQ (coverage.other, 0) << "only white (and black where the magnet is filled)";
        if (c.icon != Icon::MagnetFilled)
        {
            // Grey arises where white meets black, so an icon without black must have neither.
            EXPECT_EQ (coverage.black + coverage.grey, 0);
        }
        else
        {
            EXPECT_GT (coverage.black, 100);
        }
    }
}

TEST (Icons, RecolouringWhiteRecoloursTheWholeIcon)
{
    auto drawable = createDrawable (getIconData (Icon::Gear));
    ASSERT_NE (drawable, nullptr);
    // The new colour has unequal channels (0x59, 0xe0, 0x87), so recoloured pixels land in the
    // "other" count. Any shape not drawn in plain white would keep its colour, and a white one
    // that was missed would show in the white count.
    drawable->replaceColour (juce::Colours::white, juce::Colour (0xff59e087));
    const auto coverage = coverageOf (*drawable, drawable->getDrawableBounds());
    EXPECT_EQ (coverage.white, 0);
    EXPECT_GT (coverage.other, 20);
}

TEST (Icons, ValuesOutsideTheTableHaveNoData)
{
    // The table has 24 entries, 0 to 23, so -1 and 24 are the nearest values outside it on either
    // side.
    for (int value : { -1, 24, 1000 })
    {
        const auto data = getIconData (static_cast<Icon> (value));
        EXPECT_EQ (data.data, nullptr);
        EXPECT_EQ (data.size, 0u);
        // Empty data must pass through to a null drawable, so callers can chain the two calls and
        // test once.
        EXPECT_EQ (createDrawable (data), nullptr);
    }
}

TEST (Icons, ComponentsAreMadeFreshForKnownValuesOnly)
{
    auto first = createIcon (Icon::Speaker);
    auto second = createIcon (Icon::Speaker);
    ASSERT_NE (first, nullptr);
    ASSERT_NE (first->drawable, nullptr);
    EXPECT_NE (first, second);
    EXPECT_NE (first->drawable, second->drawable) << "each call parses anew, so recolouring one leaves the other";
    EXPECT_EQ (createIcon (static_cast<Icon> (24)), nullptr);
    EXPECT_EQ (createIcon (static_cast<Icon> (-1)), nullptr);

    auto picture = createModulePicture (Data::Module::VemoPads);
    ASSERT_NE (picture, nullptr);
    EXPECT_NE (picture->drawable, nullptr);
    // A module without a picture gives null, which callers have to allow for.
    EXPECT_EQ (createModulePicture (Data::Module::Orbelle), nullptr);
}

TEST (Pictures, LogoAndBoardDecode)
{
    const auto logoData = getLogoData();
    // The false makes the stream read the embedded bytes in place without copying them.
    juce::MemoryInputStream in (logoData.data, logoData.size, false);
    const auto logo = juce::ImageFileFormat::loadFrom (in);
    ASSERT_TRUE (logo.isValid());
    EXPECT_EQ (logo.getWidth(), 155);
    EXPECT_EQ (logo.getHeight(), 91);
    EXPECT_TRUE (logo.hasAlphaChannel());

    auto board = svgOf (getBoardPictureData());
    ASSERT_NE (board, nullptr);
    EXPECT_EQ (board->getStringAttribute ("viewBox"), "0 0 499 183");
    EXPECT_NE (createDrawable (getBoardPictureData()), nullptr);
}

TEST (Fonts, EachFaceIsBuiltOnceAndEachSizeCachedWithItsPointHeight)
{
    const auto bold20 = getBoldFont (20);
    // Taken after the bold face exists, so the later check counts only what the normal face adds.
    const auto buildsAfterFirst = fontFaceBuildCount();
    EXPECT_EQ (getBoldFont (20), bold20);
    const auto normal20 = getNormalFont (20);
    const auto normal20Again = getNormalFont (20);
    const auto normal27 = getNormalFont (27);
    EXPECT_EQ (normal20, normal20Again);
    // Three requests for the normal face at two sizes add one build: 27 reuses the face that 20
    // loaded.
    EXPECT_EQ (fontFaceBuildCount(), buildsAfterFirst + 1) << "the second face is built once, whatever the sizes";

    // Sizes share one typeface object, while normal and bold are separate ones.
    EXPECT_EQ (normal20.getTypefacePtr(), normal27.getTypefacePtr());
    EXPECT_NE (normal20.getTypefacePtr(), bold20.getTypefacePtr());
    EXPECT_EQ (normal20.getTypefaceName(), "Inter");
    EXPECT_TRUE (bold20.getTypefaceStyle().containsIgnoreCase ("Bold"));
    // The requested size is a point height: setting 27 points on the font again leaves its height
    // as it was. The plain height is a different measure, so it is not compared with 27 itself.
    EXPECT_NEAR (normal27.withPointHeight (27.0f).getHeight(), normal27.getHeight(), 1e-4);
    EXPECT_GT (normal27.getHeight(), normal20.getHeight());
}

TEST (Fonts, TextDrawnInTheEmbeddedFacesLeavesInk)
{
    // A text drawn in the face must leave ink: the glyphs come from the
    // embedded file, not an empty fallback.
    juce::Image image (juce::Image::ARGB, 120, 40, true, juce::SoftwareImageType());
    {
        // Scoped so that the drawing is complete before the pixels are counted.
        juce::Graphics g (image);
        g.setColour (juce::Colours::white);
        g.setFont (getBoldFont (24));
        g.drawText ("Zelo", 0, 0, 120, 40, juce::Justification::centred);
    }
    int ink = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 120; ++x)
            ink += image.getPixelAt (x, y).getAlpha() > 128 ? 1 : 0;
    // 100 of the 4800 pixels must be more than half opaque; a blank image gives 0.
    EXPECT_GT (ink, 100);
}

} // namespace
} // namespace Zelo::Vemo::GUI
