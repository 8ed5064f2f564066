// The pictures of the four playing surfaces are what the focus view draws its
// cursors and hit-tests its buttons on. These tests hold the pictures to the
// normalised positions of the pads' areas and cursor layouts: every place a
// cursor can stand or a button can be pressed is on a white (recolourable)
// key, pad or button, and neighbouring keys and pads are apart.

#include <gtest/gtest.h>

#include "Data/Pads/Pad.h"
#include "GUI/Resources.h"
#include "GuiTestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{
using Data::Module;

// A rendered module picture, read by fractions of its width and height so that the checks do not
// depend on the render scale.
struct Picture
{
    juce::Image image;

    // The pixel at normalised (x, y) of the picture.
    juce::Colour at (double x, double y) const
    {
        // The cast cuts off the fraction, so 0 is the first column or row and 1 is already one
        // past the last, where JUCE reads transparent black.
        return image.getPixelAt (static_cast<int> (x * image.getWidth()), static_cast<int> (y * image.getHeight()));
    }
    // Only opaque, pure white counts. An antialiased edge pixel is a mix and fails, so the points
    // tested as white must lie fully inside a shape.
    bool whiteAt (double x, double y) const { return at (x, y) == juce::Colour (0xffffffff); }
};

Picture render (Module module, float scale = 2.0f)
{
    auto drawable = createDrawable (getModulePictureData (module));
    EXPECT_NE (drawable, nullptr);
    const auto bounds = drawable->getDrawableBounds();
    const auto w = juce::roundToInt (bounds.getWidth() * scale);
    const auto h = juce::roundToInt (bounds.getHeight() * scale);
    // The image starts cleared, so whatever the drawable leaves out stays transparent and cannot
    // pass for white. The software type keeps the pixels independent of the platform's own
    // renderer.
    juce::Image image (juce::Image::ARGB, w, h, true, juce::SoftwareImageType());
    juce::Graphics g (image);
    // Stretching the drawable's bounds over the whole image makes 0 to 1 span exactly what is
    // drawn, even after the size was rounded to whole pixels.
    drawable->drawWithin (g, { 0.0f, 0.0f, (float) w, (float) h }, juce::RectanglePlacement::stretchToFit, 1.0f);
    return { image };
}

// A top left corner and a size as fractions of the picture. Width and height have different
// scales: on 481 x 187, 0.0444 across is about 21 pixels and 0.1333 down is about 25.
struct Area
{
    double x, y, w, h;
    double cx() const { return x + w / 2; }
    double cy() const { return y + h / 2; }
};

struct Buttons
{
    Module module;
    Area octaveDown, octaveUp, play, record;
};

// Two tests share these numbers: one compares them with the pad's hit areas, the other with the
// pixels. A button that moves has to move in the pad, the picture and this table together.
const Buttons buttonCases[] = {
    { Module::VemoKeys, { 0.149, 0.0448, 0.0444, 0.1333 }, { 0.2219, 0.0448, 0.0444, 0.1333 },
      { 0.7927, 0.0448, 0.0444, 0.1333 }, { 0.867, 0.0448, 0.0444, 0.1333 } },
    { Module::VemoTonvex, { 0.149, 0.0613, 0.0444, 0.1335 }, { 0.2219, 0.0613, 0.0444, 0.1335 },
      { 0.7905, 0.0613, 0.0444, 0.1335 }, { 0.8645, 0.0613, 0.0444, 0.1335 } },
    { Module::VemoLirado, { 0.024, 0.7319, 0.0448, 0.1335 }, { 0.0969, 0.7319, 0.0448, 0.1335 },
      { 0.023, 0.1357, 0.0448, 0.1335 }, { 0.0969, 0.1357, 0.0448, 0.1335 } },
    { Module::VemoPads, { 0.0361, 0.7352, 0.0448, 0.1344 }, { 0.109, 0.7352, 0.0448, 0.1344 },
      { 0.035, 0.1402, 0.0448, 0.1344 }, { 0.109, 0.1402, 0.0448, 0.1344 } },
};

TEST (ModulePictures, TheButtonAreasAreTheOnesThePadsHitTest)
{
    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE (static_cast<int> (c.module));
        const auto pad = Data::createPad (c.module);
        ASSERT_NE (pad, nullptr);
        // The table has four decimals and the pad gives floats, so they are compared within 1e-4,
        // about a twentieth of a pixel on a width of 481.
        auto same = [] (juce::Rectangle<float> r, const Area& a) {
            return std::abs (r.getX() - a.x) < 1e-4 && std::abs (r.getY() - a.y) < 1e-4 && std::abs (r.getWidth() - a.w) < 1e-4
                   && std::abs (r.getHeight() - a.h) < 1e-4;
        };
        EXPECT_TRUE (same (pad->getOctaveDownArea(), c.octaveDown));
        EXPECT_TRUE (same (pad->getOctaveUpArea(), c.octaveUp));
        EXPECT_TRUE (same (pad->getPlayArea(), c.play));
        EXPECT_TRUE (same (pad->getRecordArea(), c.record));
    }
}

TEST (ModulePictures, TheFourButtonsOfEachSurfaceAreWhiteInsideTheirAreasAndApart)
{
    for (const auto& c : buttonCases)
    {
        SCOPED_TRACE (static_cast<int> (c.module));
        const auto picture = render (c.module);
        for (const auto* a : { &c.octaveDown, &c.octaveUp, &c.play, &c.record })
        {
            // The inner three quarters of each area are button, so a press
            // anywhere near the middle lands on it.
            for (double fx : { 0.15, 0.5, 0.85 })
                for (double fy : { 0.15, 0.5, 0.85 })
                    EXPECT_TRUE (picture.whiteAt (a->x + fx * a->w, a->y + fy * a->h)) << fx << ", " << fy;
        }
        // Between octave down and up, and between play and record, the
        // body shows.
        EXPECT_FALSE (picture.whiteAt ((c.octaveDown.x + c.octaveDown.w + c.octaveUp.x) / 2, c.octaveDown.cy()));
        // For VemoKeys, play ends at 0.7927 + 0.0444 = 0.8371 and record starts at 0.867, so the
        // point tested is 0.85205.
        EXPECT_FALSE (picture.whiteAt ((c.play.x + c.play.w + c.record.x) / 2, c.play.cy()));
    }
}

TEST (ModulePictures, PianoKeysLieUnderTheKeyCursors)
{
    const auto picture = render (Module::VemoKeys);
    // One octave in 14 equal slots: 0 is a white key, 1 a black key and 2 an empty slot where two
    // white keys meet with no black one between them.
    const int pattern[14] = { 0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 2 };
    std::vector<double> whites;
    int keys = 0;
    for (int i = 0; i < 29; ++i)
    {
        const auto t = pattern[i % 14];
        if (t == 2)
            continue;
        ++keys;
        // 28 steps span two octaves, from 0.0354 for the first key to 0.9649 for the last.
        const auto x = i / 28.0 * 0.9295 + 0.0354;
        if (t == 0)
        {
            whites.push_back (x);
            // The whole stroke of the key's pressure controller stays on it.
            for (double y : { 0.6093 - 0.3741 + 0.02, 0.6093, 0.6093 + 0.3741 - 0.02 })
                EXPECT_TRUE (picture.whiteAt (x, y)) << "white key " << i << " at " << y;
        }
        else
        {
            // A black key's stroke ends at about 0.57, while a white key's runs on to about 0.96.
            // The 0.02 taken off each end keeps the samples away from the key's edges.
            for (double y : { 0.41135 - 0.1772 + 0.02, 0.41135, 0.41135 + 0.1772 - 0.02 })
                EXPECT_TRUE (picture.at (x, y).getBrightness() < 0.2f) << "black key " << i << " at " << y;
        }
    }
    // Of the 29 slots, 5, 13, 19 and 27 are empty, which leaves two octaves and the closing key.
    EXPECT_EQ (keys, 25);
    // White keys are two slots apart, so each midpoint is on an odd slot, where a black key may
    // be. At 0.9 the sample is well below the black keys and meets the gap itself.
    for (size_t k = 1; k < whites.size(); ++k)
        EXPECT_FALSE (picture.whiteAt ((whites[k - 1] + whites[k]) / 2, 0.9)) << "a gap between white keys " << k;
    // The touch strip under the strip cursor, from end to end.
    for (double x : { 0.3284 + 0.005, 0.5, 0.7283 - 0.005 })
        EXPECT_TRUE (picture.whiteAt (x, 0.11255)) << x;
}

TEST (ModulePictures, ScaleKeysLieUnderTheKeyCursors)
{
    const auto picture = render (Module::VemoTonvex);
    for (int i = 0; i < 17; ++i)
    {
        // All 17 keys are the same width apart, 1/16 of the span, with centres from 0.03205 to
        // 0.96825.
        const auto x = i * 0.0625 * 0.9362 + 0.03205;
        for (double y : { 0.61925 - 0.36335 + 0.02, 0.61925, 0.61925 + 0.36335 - 0.02 })
            EXPECT_TRUE (picture.whiteAt (x, y)) << "key " << i << " at " << y;
        if (i > 0)
        {
            // Half a step back from a key's centre is midway to its left neighbour; the first key
            // has none.
            EXPECT_FALSE (picture.whiteAt (x - 0.0625 * 0.9362 / 2, 0.61925)) << "gap before key " << i;
        }
    }
    for (double x : { 0.3284 + 0.005, 0.5, 0.7283 - 0.005 })
        EXPECT_TRUE (picture.whiteAt (x, 0.1277)) << x;
}

TEST (ModulePictures, FretsOfTheSixStringsAndTheXYAreaLieUnderTheirCursors)
{
    const auto picture = render (Module::VemoLirado);
    for (int j = 0; j < 6; ++j)
        for (int f = 0; f < 8; ++f)
        {
            const auto x = f / 7.0 * 0.5048 + 0.2121;
            // String 0 is the lowest in the picture, at 0.83515, and string 5 the highest, at
            // 0.16965, because y grows downwards.
            const auto y = (1 - j / 5.0) * 0.6655 + 0.16965;
            EXPECT_TRUE (picture.whiteAt (x, y)) << "string " << j << " fret " << f;
            if (f > 0)
            {
                // Frets are 0.5048 / 7 apart, so a fourteenth is half the distance to the fret on
                // the left.
                EXPECT_FALSE (picture.whiteAt (x - 0.5048 / 14, y)) << "gap before fret " << f;
            }
            if (j > 0)
            {
                // Strings are 0.6655 / 5 apart. Adding half of that goes down towards string j -
                // 1, which is why string 0 is left out.
                EXPECT_FALSE (picture.whiteAt (x, y + 0.6655 / 10)) << "gap below string " << j;
            }
        }
    // Nine points cover the corners, edge middles and centre of the XY area, each outer one 0.005
    // inside its limit.
    for (double x : { 0.8066 + 0.005, 0.8696, 0.9326 - 0.005 })
        for (double y : { 0.0882 + 0.005, 0.5, 0.9113 - 0.005 })
            EXPECT_TRUE (picture.whiteAt (x, y)) << x << ", " << y;
}

TEST (ModulePictures, TwelvePadsAndTheXYAreaLieUnderTheirCursors)
{
    const auto picture = render (Module::VemoPads);
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const auto x = c / 3.0 * 0.31625 + 0.23575;
            // Row 0 is at the bottom, at 0.81845, row 1 near the middle and row 2 at the top, at
            // 0.1842.
            const auto y = (1 - r / 2.0) * 0.63425 + 0.1842;
            EXPECT_TRUE (picture.whiteAt (x, y)) << "pad " << r << ", " << c;
            if (c > 0)
            {
                EXPECT_FALSE (picture.whiteAt (x - 0.31625 / 6, y)) << "gap left of pad " << r << ", " << c;
            }
            if (r > 0)
            {
                // Rows are 0.63425 / 2 apart, so a quarter of the span reaches halfway down to row
                // r - 1.
                EXPECT_FALSE (picture.whiteAt (x, y + 0.63425 / 4)) << "gap below pad " << r << ", " << c;
            }
        }
    for (double x : { 0.6579 + 0.005, 0.795, 0.9319 - 0.005 })
        for (double y : { 0.0937 + 0.005, 0.5, 0.9155 - 0.005 })
            EXPECT_TRUE (picture.whiteAt (x, y)) << x << ", " << y;
}

struct SizeCase
{
    Module module;
    int width, height;
};

TEST (ModulePictures, EveryPictureHasItsSizeAndTypesWithoutOneGiveNone)
{
    const SizeCase cases[] = {
        { Module::Pads, 148, 148 },       { Module::Lirado, 295, 148 },     { Module::GrandLirado, 442, 148 },
        { Module::Synth, 295, 148 },      { Module::Tonvex, 442, 148 },     { Module::GrandKeyvo, 442, 148 },
        { Module::VemoKeys, 481, 187 },   { Module::VemoTonvex, 481, 187 }, { Module::VemoLirado, 481, 187 },
        { Module::VemoPads, 481, 187 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.module));
        const auto data = getModulePictureData (c.module);
        // The length is passed along with the pointer, so the data does not have to end in a zero
        // byte.
        auto svg = juce::XmlDocument::parse (juce::String::fromUTF8 (static_cast<const char*> (data.data), (int) data.size));
        ASSERT_NE (svg, nullptr);
        EXPECT_EQ (svg->getIntAttribute ("width"), c.width);
        EXPECT_EQ (svg->getIntAttribute ("height"), c.height);
        EXPECT_EQ (svg->getStringAttribute ("viewBox"), juce::String ("0 0 ") + juce::String (c.width) + " " + juce::String (c.height));
        // Some of it is white, for the module colour.
        const auto picture = render (c.module, 1.0f);
        int white = 0;
        for (int y = 0; y < picture.image.getHeight(); ++y)
            for (int x = 0; x < picture.image.getWidth(); ++x)
                white += picture.image.getPixelAt (x, y) == juce::Colour (0xffffffff) ? 1 : 0;
        // At least a twenty-fifth must be white: more than 876 pixels for 148 x 148 and more than
        // 3597 for 481 x 187.
        EXPECT_GT (white, c.width * c.height / 25);
    }
    // The raw values 0 and 26 must give the same empty result as the named types, a null pointer
    // with size 0.
    for (auto module : { Module::Area, Module::Orbelle, Module::Lanetto, Module::Cirvo, static_cast<Module> (0),
                         static_cast<Module> (26) })
    {
        EXPECT_EQ (getModulePictureData (module).data, nullptr);
        EXPECT_EQ (getModulePictureData (module).size, 0u);
    }
}

} // namespace
} // namespace Zelo::Vemo::GUI
