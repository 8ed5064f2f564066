#include <cmath>

#include <gtest/gtest.h>

#include "GUI/PieView.h"
#include "GuiTestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

// A point at radius rho and screen angle (degrees counterclockwise from 3
// o'clock) about the centre of a w x h component.
juce::Point<int> at (float rho, float degrees, int w = 500, int h = 500)
{
    const auto a = degrees * juce::MathConstants<float>::pi / 180.0f;
    return { juce::roundToInt (w / 2.0f + rho * std::cos (a)), juce::roundToInt (h / 2.0f - rho * std::sin (a)) };
}

struct AngleCase
{
    size_t index, count;
    float gap, start, end;
};

TEST (PieItem, SlicesAreCentredCounterclockwiseFromTheTopWithTheirGaps)
{
    const AngleCase cases[] = {
        { 0, 1, 1.8f, -89.1f, 269.1f },   // one slice, its gap at the bottom
        { 0, 5, 1.8f, 54.9f, 125.1f },    // centred on 90
        { 1, 5, 1.8f, 126.9f, 197.1f },   // centred on 162
        { 3, 4, 3.0f, 316.5f, 403.5f },   // centred on 360
        { 2, 12, 1.0f, 135.5f, 164.5f },  // centred on 150
    };
    for (const auto& c : cases)
    {
        PieItem item (20, 100, c.gap);
        item.index = c.index;
        item.count = c.count;
        const auto [start, end] = item.getSliceAngles();
        EXPECT_NEAR (start, c.start, 1e-3) << c.index << "/" << c.count;
        EXPECT_NEAR (end, c.end, 1e-3) << c.index << "/" << c.count;
    }
}

// Five white slices in a 500 x 500 pie: margin 20, hole 100, so the ring
// runs from radius 100 to 230.
struct FivePie : ::testing::Test
{
    std::shared_ptr<PieView> pie = std::make_shared<PieView>();
    int made = 0, bound = 0;
    size_t wanted = 5;
    std::vector<std::weak_ptr<PieItem>> madeItems;

    void SetUp() override
    {
        pie->setBounds (0, 0, 500, 500);
        pie->setVisible (true);
        pie->setCallbacks ([this] { return wanted; },
                           [this] {
                               ++made;
                               auto item = std::make_shared<PieItem> (20.0f, 100.0f, 1.8f);
                               madeItems.push_back (item);
                               return item;
                           },
                           [this] (size_t i, PieItem& item) {
                               ++bound;
                               item.setIndex (i, wanted);
                               item.filled = true;
                               item.fillColour = juce::Colours::white;
                               item.outlined = false;
                           });
    }
};

TEST_F (FivePie, AClickReachesTheItemWhoseSliceHoldsIt)
{
    ASSERT_EQ (pie->getItemCount(), 5u);
    for (size_t i = 0; i < 5; ++i)
    {
        SCOPED_TRACE (i);
        const auto middle = 90.0f + 72.0f * i;
        EXPECT_EQ (Zelo::Test::componentTakingClickAt (*pie, at (165, middle)), pie->getItem (i));
        EXPECT_EQ (Zelo::Test::componentTakingClickAt (*pie, at (225, middle)), pie->getItem (i)) << "near the rim";
        EXPECT_EQ (Zelo::Test::componentTakingClickAt (*pie, at (106, middle)), pie->getItem (i)) << "near the hole";
        // The gap after it, the hole and beyond the rim belong to no slice.
        EXPECT_EQ (Zelo::Test::componentTakingClickAt (*pie, at (165, middle + 36)), pie.get());
    }
    EXPECT_EQ (Zelo::Test::componentTakingClickAt (*pie, { 250, 250 }), pie.get());
    EXPECT_EQ (Zelo::Test::componentTakingClickAt (*pie, at (236, 90)), pie.get());
    EXPECT_EQ (Zelo::Test::componentTakingClickAt (*pie, at (94, 90)), pie.get());
}

TEST_F (FivePie, PaintsTheRingWithRoundedCornersAndParallelGaps)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto view = Zelo::Test::paintView (*pie, scale);
        auto whiteAt = [&] (juce::Point<int> p) { return view.at ((float) p.x, (float) p.y) == juce::Colour (0xffffffff); };
        EXPECT_TRUE (whiteAt (at (165, 90)));
        EXPECT_TRUE (whiteAt (at (165, 162)));
        EXPECT_FALSE (whiteAt (at (165, 126))) << "gap";
        EXPECT_FALSE (whiteAt ({ 250, 250 })) << "hole";
        EXPECT_FALSE (whiteAt (at (233, 90))) << "outside";
        // The corners are rounded: the outer corner point itself is left out.
        EXPECT_FALSE (whiteAt (at (229.5f, 54.9f + 0.1f)));
        // Parallel sides: the gap is as wide near the hole as near the rim
        // (a radial gap would be more than twice as wide at the rim).
        auto gapWidth = [&] (float rho) {
            int clear = 0;
            for (float a = 120.0f; a < 132.0f; a += 0.02f)
                clear += whiteAt (at (rho, a)) ? 0 : 1;
            return clear * 0.02f * juce::MathConstants<float>::pi / 180.0f * rho;
        };
        EXPECT_NEAR (gapWidth (120), gapWidth (210), 1.5);
    }
}

TEST_F (FivePie, UpdatesReuseItemsAndMakeOrDropOnlyTheDifference)
{
    EXPECT_EQ (made, 5);
    std::vector<PieItem*> firstThree { pie->getItem (0), pie->getItem (1), pie->getItem (2) };

    wanted = 3;
    bound = 0;
    pie->updateItems();
    EXPECT_EQ (made, 5);
    EXPECT_EQ (bound, 3);
    ASSERT_EQ (pie->getItemCount(), 3u);
    ASSERT_EQ (pie->getNumChildComponents(), 3);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ (pie->getItem (i), firstThree[i]) << "kept and re-bound";
        EXPECT_EQ (pie->getChildComponent ((int) i), firstThree[i]);
        EXPECT_EQ (pie->getItem (i)->count, 3u);
    }
    EXPECT_EQ (pie->getItem (3), nullptr);
    EXPECT_TRUE (madeItems[3].expired() && madeItems[4].expired()) << "dropped items are destroyed";

    wanted = 6;
    pie->updateItems();
    EXPECT_EQ (made, 8) << "three new items";
    EXPECT_EQ (pie->getItem (0), firstThree[0]);

    wanted = 0;
    pie->updateItems();
    EXPECT_EQ (pie->getItemCount(), 0u);
    EXPECT_EQ (pie->getNumChildComponents(), 0);
    bound = 0;
    pie->updateItems(); // nothing to do: no items and none wanted
    EXPECT_EQ (bound, 0);
}

TEST (PieItem, AnItemWithoutAPositionIsEmptyAndKeepsItsLastOutline)
{
    PieItem item (20, 100, 1.8f);
    item.setBounds (0, 0, 500, 500);
    item.setVisible (true);
    EXPECT_TRUE (item.getSlicePath().isEmpty());
    EXPECT_FALSE (item.hitTest (250, 85));
    EXPECT_TRUE (Zelo::Test::paintToImage (item).isValid());

    item.setIndex (0, 5);
    ASSERT_TRUE (item.hitTest (250, 85));
    item.setIndex (7, 5);
    EXPECT_TRUE (item.hitTest (250, 85)) << "an invalid position keeps the last outline";
    item.setIndex (PieItem::noPosition, 5);
    EXPECT_TRUE (item.hitTest (250, 85));
}

TEST (PieItem, AnEdgeThatMissesTheHoleEndsAtItsOuterCorner)
{
    // A hole so small that the parallel edges of a wide gap pass beside it.
    PieItem item (20, 2, 10.0f);
    item.setBounds (0, 0, 500, 500);
    item.setIndex (0, 3);
    const auto bounds = item.getSlicePath().getBounds();
    EXPECT_FALSE (bounds.isEmpty());
    EXPECT_TRUE (std::isfinite (bounds.getX()) && std::isfinite (bounds.getBottom()));
    EXPECT_TRUE (item.hitTest (250, 100));
}

TEST (PieItem, TheOutlineLiesOnOrInsideTheEdgeAndCanBeDashed)
{
    auto outlinePixels = [] (int placement, bool dashed, float rho) {
        PieItem item (20, 100, 1.8f);
        item.setBounds (0, 0, 500, 500);
        item.outlinePlacement = placement;
        item.outlineThickness = 4.0f;
        item.dashed = dashed;
        item.setIndex (0, 1);
        const auto view = Zelo::Test::paintView (item);
        int white = 0;
        for (float a = 100.0f; a < 260.0f; a += 0.25f)
        {
            const auto p = at (rho, a);
            white += view.at ((float) p.x, (float) p.y).getAlpha() > 200 ? 1 : 0;
        }
        return white;
    };
    // Centred on the rim at 230: it shows just outside; inside only, it
    // does not, but shows deeper inside.
    EXPECT_GT (outlinePixels (0, false, 231.5f), 500);
    EXPECT_EQ (outlinePixels (1, false, 231.5f), 0);
    EXPECT_GT (outlinePixels (1, false, 227.5f), 500);
    EXPECT_EQ (outlinePixels (0, false, 225.0f), 0);
    // Dashes of 4 drawn, 6 skipped: well under half of the rim is drawn.
    const auto dashed = outlinePixels (0, true, 230.0f), solid = outlinePixels (0, false, 230.0f);
    EXPECT_GT (dashed, solid / 5);
    EXPECT_LT (dashed, solid / 2);
}

// The slice as it was first drawn: its fill, then the stroke twice the
// outline's width clipped to the slice. A slice with its outline inside
// paints that picture, at full size and shrunk by its level, at display
// scales 1 and 2, on every pie size: the same but for the rounding of the
// edges' antialiasing (a level or two on a few edge pixels).
TEST (PieItem, AnInsideOutlinePaintsTheSamePixelsAsTheClippedWideStroke)
{
    auto reference = [] (juce::Graphics& g, const PieItem& item) {
        juce::Path stroke;
        juce::PathStrokeType (2.0f * item.outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt)
            .createStrokedPath (stroke, item.getSlicePath(), {}, 1.0f);
        g.setColour (item.fillColour);
        g.fillPath (item.getSlicePath());
        juce::Graphics::ScopedSaveState inside (g);
        g.reduceClipRegion (item.getSlicePath());
        g.setColour (item.outlineColour);
        g.fillPath (stroke);
    };
    struct Case
    {
        size_t index, count;
        float thickness;
    };
    const Case cases[] = { { 0, 1, 6.0f }, { 0, 4, 6.0f }, { 1, 4, 6.0f }, { 2, 4, 6.0f }, { 3, 5, 6.0f }, { 2, 3, 2.0f } };
    for (const auto& c : cases)
        for (float display : { 1.0f, 2.0f })
            for (double level : { 1.0, 0.97, 0.9444 })
            {
                SCOPED_TRACE (testing::Message() << c.index << "/" << c.count << " display " << display << " level " << level);
                PieItem item (20.0f, 100.0f, 1.8f);
                item.setBounds (0, 0, 900, 560);
                item.outlinePlacement = 1;
                item.outlineThickness = c.thickness;
                item.filled = true;
                item.fillColour = juce::Colour (0xff151515);
                item.outlineColour = juce::Colour (0xff3fa9f5);
                item.setIndex (c.index, c.count);
                const auto centre = item.getSlicePath().getBounds().getCentre();
                const auto shrink = juce::AffineTransform::scale ((float) level, (float) level, centre.x, centre.y);
                auto draw = [&] (auto&& paint) {
                    juce::Image image (juce::Image::ARGB, (int) (900 * display), (int) (560 * display), true);
                    juce::Graphics g (image);
                    g.addTransform (juce::AffineTransform::scale (display));
                    g.addTransform (shrink);
                    paint (g);
                    return image;
                };
                const auto now = draw ([&] (juce::Graphics& g) { item.paint (g); });
                const auto before = draw ([&] (juce::Graphics& g) { reference (g, item); });
                int differing = 0, painted = 0, most = 0;
                for (int y = 0; y < now.getHeight(); ++y)
                    for (int x = 0; x < now.getWidth(); ++x)
                    {
                        const auto a = now.getPixelAt (x, y), b = before.getPixelAt (x, y);
                        most = std::max ({ most, std::abs (a.getRed() - b.getRed()), std::abs (a.getGreen() - b.getGreen()),
                                           std::abs (a.getBlue() - b.getBlue()), std::abs (a.getAlpha() - b.getAlpha()) });
                        differing += now.getPixelAt (x, y) != before.getPixelAt (x, y) ? 1 : 0;
                        painted += before.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
                    }
                EXPECT_GT (painted, 10000);
                EXPECT_LE (most, 2);
                EXPECT_LT (differing, painted / 100);
            }
}

} // namespace
} // namespace Zelo::Vemo::GUI
