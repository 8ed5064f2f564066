/*
 * Steps a LedView by hand through light and decay and checks its level after each step, then
 * paints it at set levels and reads the alpha back from the pixels. A FadeView is painted in the
 * same way, then clicked once to see that its signal arrives. Both views get their bounds before
 * they are painted or clicked.
 */
#include <gtest/gtest.h>

#include "GUI/LedView.h"
#include "GuiTestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

TEST (LedView, ALightHoldsOneStepThenFadesInTenthsToDark)
{
    LedView led;
    led.setBounds (0, 0, 20, 20);
    led.light();
    EXPECT_EQ (led.getLevel(), 1.0f);
    led.decay();
    EXPECT_EQ (led.getLevel(), 1.0f) << "held for the first step";
    EXPECT_FALSE (led.wasJustLit());
    // The hold has used up one step, so levels[i] is 1 - (i + 1) / 10: 0.5 at i = 4 and 0 at i =
    // 9. The eleventh step shows that the level does not go below zero.
    std::vector<float> levels;
    for (int i = 0; i < 11; ++i)
    {
        led.decay();
        levels.push_back (led.getLevel());
    }
    EXPECT_NEAR (levels[0], 0.9f, 1e-6);
    EXPECT_NEAR (levels[4], 0.5f, 1e-6);
    EXPECT_GT (levels[8], 0.0f);
    EXPECT_EQ (levels[9], 0.0f) << "dark after ten steps";
    EXPECT_EQ (levels[10], 0.0f);

    // A light on a LED that is already full still holds it through a step.
    led.light();
    led.decay();
    led.light();
    EXPECT_TRUE (led.wasJustLit());
    led.decay();
    EXPECT_EQ (led.getLevel(), 1.0f);
}

TEST (LedView, TheLevelBecomesTheColoursAlpha)
{
    struct Case
    {
        float level;
        int alpha;
    };
    // Levels are clamped to 0 to 1, and 0.5 * 255 = 127.5 rounds up to 128.
    for (const auto& c : { Case { 0.0f, 0 }, Case { -1.0f, 0 }, Case { 0.5f, 128 }, Case { 1.0f, 255 }, Case { 3.0f, 255 } })
    {
        LedView led;
        led.setBounds (0, 0, 40, 40);
        // The level replaces the colour's own alpha of 0x22, so full level gives 255 and not 34.
        led.setColour (juce::Colour (0x2259e087));
        led.setLevel (c.level);
        const auto view = Zelo::Test::paintView (led, 2.0f);
        const auto centre = view.at (20, 20);
        EXPECT_EQ (centre.getAlpha(), c.alpha) << c.level;
        if (c.alpha > 0)
        {
            // Premultiplied pixels lose a little of the colour at low alpha.
            EXPECT_TRUE (Zelo::Test::coloursNear (centre.withAlpha ((juce::uint8) 255), juce::Colour (0xff59e087), 3));
        }
        EXPECT_EQ (view.at (1, 1).getAlpha(), 0) << "a disc: the corners stay clear";
    }
}

TEST (FadeView, FillsItsBoundsAndReportsAPress)
{
    FadeView fade;
    fade.colour = juce::Colour (0x80102030);
    fade.setBounds (0, 0, 30, 10);
    fade.setVisible (true);
    int clicks = 0;
    auto connection = fade.clicked.connect ([&] { ++clicks; });
    const auto view = Zelo::Test::paintView (fade, 1.0f);
    EXPECT_TRUE (view.allOf ({ 0, 0, 30, 10 }, juce::Colour (0x80102030), 1));
    Zelo::Test::clickAt (fade, { 5, 5 });
    EXPECT_EQ (clicks, 1);
}

} // namespace
} // namespace Zelo::Vemo::GUI
