/*
 * Checks three GUI containers by building them in memory, sizing them and reading back bounds,
 * visibility flags and painted pixels. The picture tests turn SVG or PNG bytes into a drawing and
 * compare the reported draw area with the pixels painted there. The page tests fill a public page
 * list by hand, since showing and sizing work on that list. The list-view tests go through a
 * fixture whose callbacks read a small model: a test changes the model, calls resized() and looks
 * at the items, the content size and the logged text.
 */
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "TestSupport.h"
#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/GUI/Stack.h"
#include "ZeLib/GUI/VectorView.h"

namespace
{
using namespace Zelo::ZeLib::GUI;
using Zelo::Test::isBlank;
using Zelo::Test::paintComponent;
using Zelo::Test::pixelAt;
using Zelo::Test::pressAt;

// The generated drawings fill with this same opaque colour, so it serves both as the expected
// pixel and as the colour that replaceColour has to find.
const juce::Colour white (0xffffffff);

// The rectangle covers the whole view box, so the painted white area is exactly the area the
// drawing was fitted into.
std::string whiteRectangleSvg (int width, int height)
{
    return "<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 " + std::to_string (width) + " " + std::to_string (height)
         + "\"><rect x=\"0\" y=\"0\" width=\"" + std::to_string (width) + "\" height=\"" + std::to_string (height)
         + "\" fill=\"#ffffff\"/></svg>";
}

// Data that can't be read leaves drawable null instead of failing here, so callers check drawable
// before relying on a picture.
std::shared_ptr<SVGComponent> svgOf (const std::string& text)
{
    auto svg = std::make_shared<SVGComponent>();
    svg->setImageData (text.data(), text.size());
    return svg;
}

TEST (SVGComponent, FitsAndCentresItsDrawingKeepingTheAspectRatio)
{
    // The fit takes the smaller of the two ratios and halves what is left over. For 20x10 in
    // 100x100 that is min(5, 10) = 5, giving 100x50 with 25 above and below. For 10x20 in 100x50
    // it is min(10, 2.5) = 2.5, giving 25x50 with 37.5 on either side.
    struct Case
    {
        int drawingWidth, drawingHeight, width, height;
        juce::Rectangle<float> area;
    } cases[] = {
        { 20, 10, 100, 100, { 0.0f, 25.0f, 100.0f, 50.0f } },
        { 10, 20, 100, 50, { 37.5f, 0.0f, 25.0f, 50.0f } },
        { 10, 10, 60, 60, { 0.0f, 0.0f, 60.0f, 60.0f } },
    };
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << c.drawingWidth << "x" << c.drawingHeight << " in " << c.width << "x" << c.height);
            auto svg = svgOf (whiteRectangleSvg (c.drawingWidth, c.drawingHeight));
            ASSERT_NE (svg->drawable, nullptr);
            svg->setSize (c.width, c.height);
            // The draw area is in logical pixels, so the same value is expected at both paint
            // scales.
            EXPECT_EQ (svg->getDrawArea(), c.area);

            const auto image = paintComponent (*svg, scale);
            // The probes keep one pixel away from the edge because an edge may fall inside a
            // pixel. With the left edge at 37.5 and scale 1, pixel 37 is only half covered, while
            // 38.5 reads pixel 38, which is covered in full.
            const auto inside = c.area.reduced (1.0f);
            EXPECT_EQ (pixelAt (image, scale, inside.getX(), inside.getY()), white);
            EXPECT_EQ (pixelAt (image, scale, inside.getRight() - 0.5f, inside.getBottom() - 0.5f), white);
            EXPECT_EQ (pixelAt (image, scale, inside.getCentreX(), inside.getCentreY()), white);
            // A margin exists on one axis at most. Without this test the cases that start at 0
            // would probe at -1, outside the image.
            if (c.area.getX() > 1.0f)
            {
                EXPECT_EQ (pixelAt (image, scale, c.area.getX() - 1.0f, c.area.getCentreY()).getAlpha(), 0);
            }
            if (c.area.getY() > 1.0f)
            {
                EXPECT_EQ (pixelAt (image, scale, c.area.getCentreX(), c.area.getY() - 1.0f).getAlpha(), 0);
            }
        }
}

// The same setter takes a bitmap format as well as SVG, and the test follows one component through
// a recolour and then through a failed load.
TEST (SVGComponent, ReadsBitmapsTooAndRecoloursItsDrawing)
{
    juce::Image bitmap (juce::Image::ARGB, 8, 4, true);
    bitmap.clear (bitmap.getBounds(), juce::Colour (0xff00ff00));
    juce::MemoryOutputStream png;
    // The bitmap is encoded to PNG in memory, so the component gets file bytes and no file is
    // needed.
    ASSERT_TRUE (juce::PNGImageFormat().writeImageToStream (bitmap, png));
    SVGComponent picture;
    picture.setImageData (png.getData(), png.getDataSize());
    ASSERT_NE (picture.drawable, nullptr);
    picture.setSize (80, 80);
    // 8x4 in 80x80 scales by min(10, 20) = 10 to 80x40, which leaves 20 above and below. The probe
    // at (40, 40) is its centre.
    EXPECT_EQ (picture.getDrawArea(), juce::Rectangle<float> (0.0f, 20.0f, 80.0f, 40.0f));
    EXPECT_EQ (pixelAt (paintComponent (picture, 1.0f), 1.0f, 40.0f, 40.0f), juce::Colour (0xff00ff00));

    auto icon = svgOf (whiteRectangleSvg (10, 10));
    icon->setSize (40, 40);
    icon->replaceColour (white, juce::Colour (0xffff0000));
    EXPECT_EQ (pixelAt (paintComponent (*icon, 1.0f), 1.0f, 20.0f, 20.0f), juce::Colour (0xffff0000));

    // New data replaces the drawing, bad data leaves none.
    icon->setImageData ("not an image", 12);
    EXPECT_EQ (icon->drawable, nullptr);
    // Nothing is asserted after this call: it has to get through with a null drawable.
    icon->replaceColour (white, juce::Colour (0xffff0000));
}

TEST (SVGComponent, WithoutADrawingPaintsNothingAndStillReportsPresses)
{
    // The second entry passes its length explicitly, so its size does not depend on a search for a
    // terminating NUL.
    const std::string badData[] = { "not an image at all", std::string ("\x01\x02\x03\x04\x05", 5), std::string() };
    for (const auto& data : badData)
    {
        auto svg = svgOf (data);
        EXPECT_EQ (svg->drawable, nullptr) << data;
        svg->setSize (50, 50);
        EXPECT_TRUE (isBlank (paintComponent (*svg, 2.0f)));
        int clicks = 0;
        svg->clicked.connect ([&clicks] { ++clicks; });
        pressAt (*svg, { 10.0f, 10.0f });
        // pressAt sends mouseDown alone, so the signal has to fire on the press without waiting
        // for a release.
        EXPECT_EQ (clicks, 1);
    }
    SVGComponent none;
    // The pointer is null although the length says 10, so a length above zero is not enough reason
    // to read.
    none.setImageData (nullptr, 10);
    EXPECT_EQ (none.drawable, nullptr);
}

// A drawing whose bounds are empty has no aspect ratio: nothing is laid out or
// painted (instead of a draw area of 0 / 0).
TEST (SVGComponent, DrawingWithEmptyBoundsIsSkipped)
{
    const std::string empties[] = {
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 0 0"></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 0"><rect x="0" y="0" width="10" height="0" fill="#ffffff"/></svg>)",
        R"(<svg xmlns="http://www.w3.org/2000/svg" width="10" height="10"><g/></svg>)",
    };
    // Counts the drawings that were really made. If each text were refused, the loop would check
    // nothing and still pass, which the check after it rules out.
    int drawn = 0;
    for (const auto& text : empties)
    {
        auto svg = svgOf (text);
        if (svg->drawable == nullptr)
            continue; // the framework refused it outright, which is also fine
        ++drawn;
        // Confirms the premise first: the drawing exists and its bounds are empty, so the checks
        // below exercise the division by a zero extent.
        ASSERT_TRUE (svg->drawable->getDrawableBounds().isEmpty()) << text;
        svg->setSize (50, 50);
        const auto area = svg->getDrawArea();
        EXPECT_TRUE (std::isfinite (area.getX()) && std::isfinite (area.getWidth()));
        EXPECT_TRUE (area.isEmpty());
        EXPECT_TRUE (isBlank (paintComponent (*svg, 1.0f)));
    }
    EXPECT_GT (drawn, 0) << "no empty drawing was made";

    // A component of no size fits nothing either.
    auto svg = svgOf (whiteRectangleSvg (10, 10));
    // One zero side is enough: the ratios are 0 / 10 and 20 / 10, and the smaller one gives an
    // empty area.
    svg->setSize (0, 20);
    EXPECT_TRUE (svg->getDrawArea().isEmpty());
}

// The pages have to be in the list before setSize, because the resize is what gives them their
// bounds. The test adds them as children itself.
TEST (Stack, ShowsOnlyTheChosenPageEachSizedToTheStack)
{
    Stack stack;
    for (int i = 0; i < 3; ++i)
    {
        stack.pages.push_back (std::make_shared<juce::Component>());
        stack.addAndMakeVisible (*stack.pages.back());
    }
    stack.setSize (300, 200);
    for (const auto& page : stack.pages)
        EXPECT_EQ (page->getBounds(), juce::Rectangle<int> (0, 0, 300, 200));

    const auto visibility = [&stack] {
        std::vector<bool> shown;
        for (const auto& page : stack.pages)
            shown.push_back (page->isVisible());
        return shown;
    };

    stack.show (stack.pages[1]);
    EXPECT_EQ (visibility(), (std::vector<bool> { false, true, false }));
    stack.show (stack.pages[2]);
    EXPECT_EQ (visibility(), (std::vector<bool> { false, false, true }));

    // Pages are matched by identity, so a new component is unknown even though it looks like the
    // others. Both calls must leave page 2 showing and not hide it on the way.
    stack.show (std::make_shared<juce::Component>());
    stack.show (nullptr);
    EXPECT_EQ (visibility(), (std::vector<bool> { false, false, true })) << "a page not in the list changes nothing";

    stack.setSize (120, 80);
    // Page 0 is hidden at this point and still follows the new size, so it has the right bounds
    // when it is shown later.
    EXPECT_EQ (stack.pages[0]->getBounds(), juce::Rectangle<int> (0, 0, 120, 80));
}

TEST (Stack, AHiddenPageEndsThePressFlashOfItsButtons)
{
    // A click the button never painted (the one that leaves the page) shows
    // as a flash of its pressed look, held until the button paints.
    Stack stack;
    stack.pages = { std::make_shared<juce::Component>(), std::make_shared<juce::Component>() };
    // The holder puts the button two levels below the stack's page list, so ending the flash has
    // to reach descendants and not just a page's direct children.
    auto holder = std::make_unique<juce::Component>();
    juce::TextButton button ("Leave");
    holder->addAndMakeVisible (button);
    stack.pages[0]->addAndMakeVisible (*holder);
    for (const auto& page : stack.pages)
        stack.addAndMakeVisible (*page);
    stack.setSize (300, 200);
    button.setBounds (10, 10, 80, 30);
    stack.show (stack.pages[0]);

    int clicks = 0;
    button.onClick = [&] { ++clicks; };
    // triggerClick only posts a message. The click and the flash happen once the message loop
    // runs, hence the pumping below.
    button.triggerClick();
    ASSERT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return clicks == 1; }, 1000));
    // The button must still look pressed here, otherwise the check after the page change would
    // prove nothing.
    ASSERT_EQ (button.getState(), juce::Button::buttonDown);

    stack.show (stack.pages[1]);
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
    ::Zelo::Test::pumpMessagesFor (250);
    // Checked again after 250 ms of messages, so a late timer or message that brings the pressed
    // look back would be noticed.
    EXPECT_EQ (button.getState(), juce::Button::buttonNormal);
    // isVisible gives the button's own flag, whatever its parents do. It must stay true, or the
    // button would be missing when its page comes back.
    EXPECT_TRUE (button.isVisible()) << "shown again with its page";
    EXPECT_EQ (clicks, 1);
}

// A list item that records the index it was last bound to. The starting value is the largest
// size_t, which no index in these tests equals, so an unbound item can be told apart from one
// bound to 0.
struct Item : juce::Component
{
    std::size_t boundTo = static_cast<std::size_t> (-1);
};

// A vector view over a model of items of a given size.
struct ListFixture
{
    // The callbacks capture this, so a fixture must stay where it was built: a copy's view would
    // still read the first fixture's model.
    explicit ListFixture (int orientation = VectorView<Item>::vertical)
    {
        view.orientation = orientation;
        // Read at the time of the call, so a test changes modelCount and then calls resized() to
        // have the view follow it.
        view.count = [this] { return modelCount; };
        view.make = [this] {
            ++made;
            auto item = std::make_shared<Item>();
            item->setSize (itemSize, itemSize);
            return item;
        };
        // Sets the size again on each bind, so a later change of itemSize also reaches items that
        // already exist.
        view.bind = [this] (std::size_t index, Item& item) {
            EXPECT_LT (index, modelCount) << "bound past the model's end";
            item.boundTo = index;
            item.setSize (itemSize, itemSize);
        };
    }

    VectorView<Item> view;
    std::size_t modelCount = 0;
    int itemSize = 50;
    // Counts calls of make, which shows whether items were created or kept.
    int made = 0;
};

// Four items of 50 need 200 along the main axis. A view of 150 overflows and loses the bar's
// thickness on the other axis; a view of exactly 200 still fits and keeps its full size.
TEST (VectorView, LaysOutOneItemPerModelEntryAndNarrowsForTheScrollBar)
{
    struct Case
    {
        int orientation;
        int width, height;
        juce::Rectangle<int> content; // before the scroll bar is taken off
        bool overflows;
    } cases[] = {
        { VectorView<Item>::vertical, 100, 150, { 0, 0, 100, 200 }, true },
        { VectorView<Item>::vertical, 100, 250, { 0, 0, 100, 200 }, false },
        { VectorView<Item>::horizontal, 150, 100, { 0, 0, 200, 100 }, true },
        { VectorView<Item>::horizontal, 200, 100, { 0, 0, 200, 100 }, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << "orientation " << c.orientation << " " << c.width << "x" << c.height);
        ListFixture list (c.orientation);
        list.modelCount = 4;
        list.view.setSize (c.width, c.height);

        const bool vertical = c.orientation == VectorView<Item>::vertical;
        // Asked of the viewport, since the thickness can depend on the look and feel.
        const int scrollBar = list.view.getViewport().getScrollBarThickness();
        auto expectedContent = c.content;
        if (c.overflows)
            expectedContent = vertical ? expectedContent.withTrimmedRight (scrollBar) : expectedContent.withTrimmedBottom (scrollBar);

        EXPECT_EQ (list.view.getItemSize(), 50);
        EXPECT_EQ (list.view.getItemCount(), 4u);
        EXPECT_EQ (list.view.getContent().getBounds(), expectedContent);
        EXPECT_EQ (list.view.getViewport().getBounds(), juce::Rectangle<int> (0, 0, c.width, c.height));
        ASSERT_EQ (list.view.getItems().size(), 4u);
        for (std::size_t i = 0; i < 4; ++i)
        {
            const auto& item = list.view.getItems()[i];
            EXPECT_EQ (item->boundTo, i);
            EXPECT_EQ (item->getParentComponent(), &list.view.getContent());
            EXPECT_TRUE (item->isVisible());
            const int offset = static_cast<int> (i) * 50;
            // Items are made 50x50. The layout keeps 50 along the main axis, so item 3 starts at
            // 150, and stretches the other side to the content, already narrowed for the bar.
            EXPECT_EQ (item->getBounds(), vertical ? juce::Rectangle<int> (0, offset, expectedContent.getWidth(), 50)
                                                   : juce::Rectangle<int> (offset, 0, 50, expectedContent.getHeight()));
        }
    }
}

TEST (VectorView, FollowsTheModelCountUpAndDown)
{
    ListFixture list;
    list.view.setSize (100, 150);
    EXPECT_EQ (list.made, 0) << "no item for an empty model";
    EXPECT_TRUE (list.view.getItems().empty());

    list.modelCount = 5;
    // Called directly because setSize with an unchanged size would not trigger it.
    list.view.resized();
    ASSERT_EQ (list.view.getItems().size(), 5u);
    // A copy of the shared pointers, which keeps the two items dropped below alive so that their
    // parent and visibility can still be checked.
    const auto before = list.view.getItems();

    list.modelCount = 3;
    list.view.resized();
    ASSERT_EQ (list.view.getItems().size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ (list.view.getItems()[i], before[i]) << "the first items stay";
    for (std::size_t i = 3; i < 5; ++i)
    {
        EXPECT_EQ (before[i]->getParentComponent(), nullptr);
        EXPECT_FALSE (before[i]->isVisible());
    }
    EXPECT_EQ (list.view.getContent().getHeight(), 150);
    // Still the five made for the larger model: shrinking to three creates nothing.
    EXPECT_EQ (list.made, 5);

    // Emptying the model removes every item without binding one it lacks.
    list.modelCount = 0;
    list.view.resized();
    EXPECT_TRUE (list.view.getItems().empty());
    EXPECT_EQ (list.view.getContent().getHeight(), 0);
    EXPECT_EQ (list.view.getContent().getNumChildComponents(), 0);

    list.modelCount = 2;
    list.view.resized();
    EXPECT_EQ (list.view.getItems().size(), 2u);
    EXPECT_EQ (list.view.getContent().getHeight(), 100);
}

// A size of 0 can't be laid out, so the view keeps its last good layout and logs one line per
// update, not one per item.
TEST (VectorView, AnItemOfNoSizeKeepsTheLayoutAndSaysSoOncePerUpdate)
{
    ListFixture list;
    list.modelCount = 3;
    list.view.setSize (100, 150);
    ASSERT_EQ (list.view.getItemCount(), 3u);

    Zelo::Test::CapturedOutput output;
    list.itemSize = 0;
    list.modelCount = 4;
    list.view.resized();
    EXPECT_EQ (output.out(), "VectorView::resized - Item size can't be 0\n");
    EXPECT_EQ (list.view.getItemSize(), 50);
    // The model already says 4, but the refused update leaves the count at 3 and the height at 3 *
    // 50 = 150.
    EXPECT_EQ (list.view.getItemCount(), 3u);
    EXPECT_EQ (list.view.getContent().getHeight(), 150);

    // A fresh view whose first item measures 0 lays nothing out.
    ListFixture fresh;
    fresh.itemSize = 0;
    fresh.modelCount = 2;
    output.clear();
    fresh.view.setSize (100, 150);
    fresh.view.resized();
    // Two lines for two updates: setSize changes the size and so runs resized() once, and the
    // direct call runs it again.
    EXPECT_EQ (output.out(), "VectorView::resized - Item size can't be 0\nVectorView::resized - Item size can't be 0\n");
    EXPECT_EQ (fresh.view.getItemCount(), 0u);
    EXPECT_EQ (fresh.view.getContent().getHeight(), 0);
}

TEST (VectorView, WaitsForAllThreeCallbacksAndScrollsByDragging)
{
    VectorView<Item> view;
    int made = 0;
    view.count = [] { return std::size_t (3); };
    view.make = [&made] { ++made; return std::make_shared<Item>(); };
    view.setSize (100, 100);
    // count and make are set and the size has changed, yet nothing may be made until bind is there
    // too.
    EXPECT_EQ (made, 0) << "no bind callback yet";
    EXPECT_TRUE (view.getItems().empty());

    EXPECT_EQ (view.getViewport().getViewedComponent(), &view.getContent());
    EXPECT_EQ (view.getViewport().getScrollOnDragMode(), juce::Viewport::ScrollOnDragMode::all);
    // Both start as the opposite of what is expected, so a call that left them untouched would
    // fail the checks.
    bool selfClicks = true, childClicks = false;
    view.getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_TRUE (childClicks);
}

} // namespace
