/*
 * Presses the buttons through a helper and paints them into images whose pixels are compared with
 * worked-out positions and colours. A press reports through the `clicked` signal, while the state
 * shown comes from `setState` or a bound `stateGetter`. Painting is checked at scales 1 and 2,
 * with points given in component units so that one set serves both. The circular button's shadow
 * depends on the display scale, so a ScopedDisplayScaleOverride has to be alive before the sizing
 * or painting that should see it.
 */
#include <cstring>
#include <memory>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "ZeLib/GUI/Buttons.h"
#include "ZeLib/GUI/CircularButton.h"
#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/Utilities/Drawing.h"

namespace
{
using namespace Zelo::ZeLib::GUI;
using Zelo::Test::isBlank;
using Zelo::Test::paintComponent;
using Zelo::Test::pixelAt;
using Zelo::Test::pressAt;
using Zelo::ZeLib::Utilities::ScopedDisplayScaleOverride;

// Compared exactly with painted pixels, so these have to change together with the drawing code.
const juce::Colour switchBody (0xff020202);
const juce::Colour switchKnobOn (0xff60c5b4);
const juce::Colour white (0xffffffff);
const juce::Colour circleFill (0xff292929);

TEST (ToggleButton, EveryPressEmitsClickedOnceAndChangesNothingByItself)
{
    std::unique_ptr<ToggleButton> buttons[] = { std::make_unique<ToggleButton>(),
                                                std::make_unique<TextButton>(),
                                                std::make_unique<SwitchButton>(),
                                                std::make_unique<CircularButton>() };
    for (auto& button : buttons)
    {
        button->setSize (100, 60);
        int clicks = 0;
        button->clicked.connect ([&clicks] { ++clicks; });

        pressAt (*button, { 50.0f, 30.0f });
        EXPECT_EQ (clicks, 1);
        EXPECT_FALSE (button->isOn()) << "a press does not toggle the button";

        button->setState (true);
        // (1, 1) lies outside the circular button's circle, which starts at x 28 for this size,
        // and outside the switch's body, which starts at x 22. The press still counts, so the
        // whole component is the target.
        pressAt (*button, { 1.0f, 1.0f });
        EXPECT_EQ (clicks, 2);
        EXPECT_TRUE (button->isOn());

        bool modelOn = false;
        // The own state is true at this point, so the false below can only come from the getter,
        // which is asked again on each isOn() call.
        button->stateGetter = [&modelOn] { return modelOn; };
        EXPECT_FALSE (button->isOn()) << "a bound getter decides over the own state";
        modelOn = true;
        EXPECT_TRUE (button->isOn());
    }
}

// A dialog that closes itself from its button's click slot: the slot destroys
// the button while its press is still being handled.
TEST (ToggleButton, SurvivesItsOwnerBeingDestroyedByTheClick)
{
    // Holds the button as a plain member, so destroying the dialog destroys the button and its
    // signal while that signal is still calling slots.
    struct Dialog : juce::Component
    {
        Dialog()
        {
            addAndMakeVisible (closeButton);
            closeButton.setBounds (0, 0, 40, 40);
        }
        CircularButton closeButton;
    };

    // The first pass has only the destroying slot. In the second another slot follows it, so the
    // emission has to carry on after its signal is gone.
    for (int slotsAfter = 0; slotsAfter < 2; ++slotsAfter)
    {
        juce::Component window;
        window.setSize (200, 200);
        auto dialog = std::make_unique<Dialog>();
        window.addAndMakeVisible (*dialog);
        dialog->setBounds (10, 10, 100, 100);

        int laterSlots = 0;
        dialog->closeButton.clicked.connect ([&dialog] { dialog.reset(); });
        if (slotsAfter == 1)
            dialog->closeButton.clicked.connect ([&laterSlots] { ++laterSlots; });

        // Dangles once the slot has run, so the checks after the press read only the window, the
        // dialog pointer and the counter.
        auto& button = dialog->closeButton;
        pressAt (button, { 20.0f, 20.0f });
        EXPECT_EQ (dialog, nullptr);
        EXPECT_EQ (window.getNumChildComponents(), 0);
        EXPECT_EQ (laterSlots, slotsAfter) << "the slots connected at the press still run";
    }
}

TEST (TextButton, ItsLabelFillsTheButton)
{
    TextButton button;
    ASSERT_NE (button.label, nullptr);
    EXPECT_EQ (button.label->getParentComponent(), &button);
    EXPECT_TRUE (button.label->isVisible());
    button.setSize (120, 30);
    EXPECT_EQ (button.label->getBounds(), juce::Rectangle<int> (0, 0, 120, 30));
}

TEST (SwitchButton, DrawsItsBodyAndKnobOnEachSideAtBothScales)
{
    // The 81 x 45 cases put the body's left edge on a half unit, 81 / 2 - 28 = 12.5, with its top
    // at 45 / 2 - 14.5 = 8. For 100 x 60 these are 22 and 15.5.
    struct Case
    {
        int width, height;
        bool on;
        float scale;
    } cases[] = {
        { 100, 60, true, 1.0f },  { 100, 60, false, 1.0f }, { 100, 60, true, 2.0f },
        { 100, 60, false, 2.0f }, { 81, 45, true, 2.0f },   { 81, 45, false, 1.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.width << "x" << c.height << " on " << c.on << " scale " << c.scale);
        SwitchButton button;
        button.setSize (c.width, c.height);
        button.stateGetter = [&c] { return c.on; };
        const auto image = paintComponent (button, c.scale);
        ASSERT_EQ (image.getWidth(), static_cast<int> (c.width * c.scale));

        // The body is 56 x 29 and centred. The knob is 23 across and starts 3 in from the left
        // when off, 30 in when on, which leaves 3 on the right: 30 + 23 + 3 = 56. For 100 x 60 its
        // centre is at x 36.5 off or 63.5 on, at y 30.
        const float bodyX = c.width / 2.0f - 28.0f;
        const float bodyY = c.height / 2.0f - 14.5f;
        const float knobCentreY = bodyY + 3.0f + 11.5f;
        const float onKnobX = bodyX + 30.0f + 11.5f;
        const float offKnobX = bodyX + 3.0f + 11.5f;
        const auto at = [&] (float x, float y) { return pixelAt (image, c.scale, x, y); };

        // The body's top edge, above the knob and the word.
        EXPECT_EQ (at (bodyX + 28.0f, bodyY + 1.5f), switchBody);
        // Only opacity is checked at the ends: the knob covers bodyX + 3 to + 26 or + 30 to + 53,
        // so the colour at + 5 and + 51 depends on the state.
        EXPECT_EQ (at (bodyX + 5.0f, c.height / 2.0f).getAlpha(), 255) << "body left end";
        EXPECT_EQ (at (bodyX + 51.0f, c.height / 2.0f).getAlpha(), 255) << "body right end";

        // The knob (its centre and a point near its top, clear of the word),
        // and the bare body where the knob of the other state would be.
        const float knobX = c.on ? onKnobX : offKnobX;
        const float otherX = c.on ? offKnobX : onKnobX;
        const auto knobColour = c.on ? switchKnobOn : white;
        EXPECT_EQ (at (knobX, knobCentreY), knobColour);
        EXPECT_EQ (at (knobX, bodyY + 5.0f), knobColour);
        EXPECT_EQ (at (otherX, bodyY + 5.0f), switchBody);

        // Nothing outside the body.
        EXPECT_EQ (at (bodyX - 2.0f, c.height / 2.0f).getAlpha(), 0);
        EXPECT_EQ (at (bodyX + 28.0f, bodyY - 1.0f).getAlpha(), 0);
        EXPECT_EQ (at (bodyX + 28.0f, bodyY + 30.0f).getAlpha(), 0);
    }
}

TEST (SwitchButton, StaysBlankWithoutAGetter)
{
    SwitchButton button;
    button.setSize (100, 60);
    // The own state is on, yet nothing may be painted: setState does not stand in for a missing
    // getter here.
    button.setState (true);
    EXPECT_TRUE (isBlank (paintComponent (button, 1.0f)));
    EXPECT_TRUE (isBlank (paintComponent (button, 2.0f)));
}

// The diameter is three quarters of the shorter side, cut to a whole number: 60 gives 45, 61 gives
// 45.75 and so 45, 3 gives 2.25 and so 2, 1 gives 0. For 100 x 60 the left edge (100 - 45) / 2 =
// 27.5 becomes 28 and the top 7.5 becomes 8.
TEST (CircularButton, CircleIsTheShortSideLessAQuarterCentred)
{
    struct Case
    {
        int width, height;
        juce::Rectangle<int> circle;
    } cases[] = {
        { 100, 60, { 28, 8, 45, 45 } }, { 60, 100, { 8, 28, 45, 45 } }, { 60, 60, { 8, 8, 45, 45 } },
        { 61, 61, { 8, 8, 45, 45 } },   { 3, 3, { 0, 0, 2, 2 } },       { 1, 1, { 0, 0, 0, 0 } },
    };
    for (const auto& c : cases)
    {
        auto button = std::make_shared<CircularButton>();
        button->setSize (c.width, c.height);
        EXPECT_EQ (button->getCircle(), c.circle) << c.width << "x" << c.height;
    }

    // Without any width there is no circle, and no shadow image may be made for it.
    auto empty = std::make_shared<CircularButton>();
    empty->setSize (0, 50);
    EXPECT_TRUE (empty->getCircle().isEmpty());
    EXPECT_FALSE (empty->getShadow().isValid());
}

// Where the circle's outline, fill and shadow land, at both scales, on and off.
TEST (CircularButton, PaintsShadowCircleAndOutlineAtBothScales)
{
    const juce::Colour outline (0xffff0000);
    for (const float scale : { 1.0f, 2.0f })
    {
        // Has to come before setSize: the shadow is checked ahead of the first paint and must
        // already be in device pixels, 200 x 120 at scale 2.
        ScopedDisplayScaleOverride display (scale);
        for (const bool on : { false, true })
        {
            SCOPED_TRACE (testing::Message() << "scale " << scale << " on " << on);
            auto button = std::make_shared<CircularButton>();
            button->setColour (outline);
            button->setState (on);
            button->setSize (100, 60);

            ASSERT_EQ (button->getShadow().getWidth(), static_cast<int> (100 * scale));
            ASSERT_EQ (button->getShadow().getHeight(), static_cast<int> (60 * scale));

            const auto image = paintComponent (*button, scale);
            const auto at = [&] (float x, float y) { return pixelAt (image, scale, x, y); };

            // Filled circle of diameter 45 at (28, 8).
            EXPECT_EQ (at (50.0f, 30.0f), circleFill);
            EXPECT_EQ (at (30.5f, 30.5f), circleFill);
            EXPECT_EQ (at (50.5f, 10.5f), circleFill);
            EXPECT_EQ (at (50.5f, 50.5f), circleFill);

            // The shadow fades out around it; far away nothing.
            const auto nearShadow = at (26.0f, 30.0f);
            EXPECT_GT (nearShadow.getAlpha(), 0);
            EXPECT_LT (nearShadow.getAlpha(), 0x80);
            EXPECT_LT (nearShadow.getRed(), 8);
            EXPECT_EQ (at (2.0f, 2.0f).getAlpha(), 0);
            EXPECT_EQ (at (98.0f, 30.0f).getAlpha(), 0);

            // The outline in the button's colour at the circle's left edge, on only.
            bool outlineFound = false;
            // The edge is smoothed, so the scan covers a few device columns, 27 to 29 or 54 to 58
            // at scale 2, instead of one exact pixel. The fill is a pure grey and the shadow
            // nearly black, so only the outline can lift red more than 60 above green.
            for (int x = static_cast<int> (27 * scale); x <= static_cast<int> (29 * scale); ++x)
            {
                const auto p = image.getPixelAt (x, static_cast<int> (30 * scale));
                outlineFound = outlineFound || (p.getRed() > p.getGreen() + 60);
            }
            EXPECT_EQ (outlineFound, on);
        }
    }
}

TEST (CircularButton, RebuildsItsShadowWhenTheDisplayScaleChanges)
{
    // Sized before the override, so the first shadow is 100 wide and then goes stale. No resize
    // follows, which leaves it to the paint to notice the new scale.
    auto button = std::make_shared<CircularButton>();
    button->setSize (100, 60);
    ASSERT_EQ (button->getShadow().getWidth(), 100);

    ScopedDisplayScaleOverride display (2.0f);
    const auto image = paintComponent (*button, 2.0f);
    EXPECT_EQ (button->getShadow().getWidth(), 200) << "blur radius 10 at this scale";
    EXPECT_EQ (button->getShadow().getHeight(), 120);
    // The shadow covers the whole button, not its top-left quarter.
    EXPECT_GT (pixelAt (image, 2.0f, 74.0f, 30.0f).getAlpha(), 0);
}

// Text, image and child are alternatives: each setter clears the other two.
TEST (CircularButton, EachContentReplacesTheOthers)
{
    auto button = std::make_shared<CircularButton>();
    button->setSize (100, 60);
    juce::Image picture (juce::Image::ARGB, 10, 10, true);

    auto child = std::make_shared<juce::Component>();
    button->setComponent (child);
    EXPECT_EQ (child->getParentComponent(), button.get());
    EXPECT_TRUE (child->isVisible());
    EXPECT_EQ (child->getBounds(), button->getCircle());
    // Both start as true, so a false must come from the call. The child covers the circle but
    // ignores the mouse, leaving presses there to the button.
    bool selfClicks = true, childClicks = true;
    child->getInterceptsMouseClicks (selfClicks, childClicks);
    EXPECT_FALSE (selfClicks);
    EXPECT_FALSE (childClicks);

    button->setText ("60", juce::Font (13.0f));
    EXPECT_EQ (button->getText(), "60");
    EXPECT_EQ (button->getComponent(), nullptr);
    EXPECT_EQ (button->getNumChildComponents(), 0);
    EXPECT_EQ (child.use_count(), 1) << "the button let the child go";

    button->setImage (picture);
    EXPECT_TRUE (button->getText().empty());
    EXPECT_TRUE (button->getImage().isValid());

    // With the two swaps above, the four from here on cover all six ordered pairs of text, image
    // and child.
    button->setComponent (child);
    EXPECT_FALSE (button->getImage().isValid());
    button->setImage (picture);
    EXPECT_EQ (button->getComponent(), nullptr);
    EXPECT_EQ (button->getNumChildComponents(), 0);

    button->setText ("x", juce::Font (13.0f));
    EXPECT_FALSE (button->getImage().isValid());
    button->setComponent (child);
    EXPECT_TRUE (button->getText().empty());
}

TEST (CircularButton, DrawsTextAndImageInsideTheCircle)
{
    for (const float scale : { 1.0f, 2.0f })
    {
        ScopedDisplayScaleOverride display (scale);

        auto textButton = std::make_shared<CircularButton>();
        textButton->setSize (100, 60);
        textButton->setText ("888", juce::Font (20.0f, juce::Font::bold));
        const auto withText = paintComponent (*textButton, scale);
        // Grows into the bounding box of the glyph pixels. The fill's 0x29 is a brightness of
        // about 0.16 and unpainted pixels have 0, so the limit of 0.6 picks out the text alone.
        juce::Rectangle<int> textPixels;
        for (int y = 0; y < withText.getHeight(); ++y)
            for (int x = 0; x < withText.getWidth(); ++x)
                if (withText.getPixelAt (x, y).getBrightness() > 0.6f)
                    textPixels = textPixels.isEmpty() ? juce::Rectangle<int> (x, y, 1, 1)
                                                      : textPixels.getUnion ({ x, y, 1, 1 });
        ASSERT_FALSE (textPixels.isEmpty()) << "the text is drawn in white";
        EXPECT_TRUE ((textButton->getCircle().toFloat() * scale).toNearestInt().contains (textPixels));
        EXPECT_NEAR (textPixels.getCentreX() / scale, 50.0f, 2.0f);

        // A 90 x 90 white picture is fitted into the 45 x 45 circle, centred.
        juce::Image picture (juce::Image::ARGB, static_cast<int> (90 * scale), static_cast<int> (90 * scale), true);
        picture.clear (picture.getBounds(), white);
        auto imageButton = std::make_shared<CircularButton>();
        imageButton->setSize (100, 60);
        imageButton->setImage (picture);
        const auto withImage = paintComponent (*imageButton, scale);
        const auto at = [&] (float x, float y) { return pixelAt (withImage, scale, x, y); };
        EXPECT_EQ (at (50.0f, 30.0f), white);
        // This point and the next sit in corners of the square around the circle, so the picture
        // fills that square and is not cut to the round shape.
        EXPECT_EQ (at (28.5f, 8.5f), white);
        EXPECT_EQ (at (71.5f, 51.5f), white);
        EXPECT_NE (at (26.0f, 30.0f), white);
        EXPECT_NE (at (74.0f, 30.0f), white);
    }
}

const char* const whiteSquare = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 10 10">)"
                                R"(<rect x="0" y="0" width="10" height="10" fill="#ffffff"/></svg>)";

TEST (CircularButton, SetColourRecoloursTheIconFromTheLastColour)
{
    auto icon = std::make_shared<SVGComponent>();
    icon->setImageData (whiteSquare, std::strlen (whiteSquare));
    ASSERT_NE (icon->drawable, nullptr);

    auto button = std::make_shared<CircularButton>();
    button->setSize (100, 60);
    button->setComponent (icon);

    const auto centreColour = [&] { return pixelAt (paintComponent (*button, 1.0f), 1.0f, 50.0f, 30.0f); };
    EXPECT_EQ (centreColour(), white);

    button->setColour (juce::Colour (0xffff0000));
    EXPECT_EQ (centreColour(), juce::Colour (0xffff0000));
    // The icon is red by now, so this call has to look for red; a search for the white it was
    // loaded with would find nothing and leave it red.
    button->setColour (juce::Colour (0xff0000ff));
    EXPECT_EQ (centreColour(), juce::Colour (0xff0000ff)) << "the previous colour is the one replaced";
    EXPECT_EQ (button->getColour(), juce::Colour (0xff0000ff));

    // Without an icon the colour is only kept.
    auto plain = std::make_shared<CircularButton>();
    plain->setColour (juce::Colour (0xff00ff00));
    EXPECT_EQ (plain->getColour(), juce::Colour (0xff00ff00));
}

} // namespace

// Blurring a shadow is the dearest part of making a button: buttons of one
// size and scale share one drawn image; another size or scale draws its own.
TEST (CircularButton, ButtonsOfOneSizeShareOneShadow)
{
    // 50 x 50 and 50 x 51 have the same short side, and so circles of the same diameter, 37, yet
    // they must not share. Comparing getPixelData() compares the identity of the pixel storage,
    // not its content.
    CircularButton first, second, other;
    first.setSize (50, 50);
    second.setSize (50, 50);
    other.setSize (50, 51);
    EXPECT_EQ (first.getShadow().getPixelData(), second.getShadow().getPixelData());
    EXPECT_NE (first.getShadow().getPixelData(), other.getShadow().getPixelData());

    ScopedDisplayScaleOverride display (2.0f);
    CircularButton sharper;
    sharper.setSize (50, 50);
    EXPECT_EQ (sharper.getShadow().getWidth(), 100);
    EXPECT_NE (sharper.getShadow().getPixelData(), first.getShadow().getPixelData());
}
