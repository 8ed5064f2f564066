/*
 * Checks the custom buttons by painting them off screen and comparing single pixels, or counts of
 * pixels near a colour. The transport and settings buttons ask a state getter how to look, so a
 * test changes the getter and paints again instead of clicking. The other buttons are judged by
 * their fill, their image and their transparency.
 */
#include <gtest/gtest.h>

#include "GUI/Buttons.h"
#include "GUI/Resources.h"
#include <optional>

#include "GuiTestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{
const juce::Colour disc (0xff1b1b1b), teal (0xff60c5b4), red (0xfff25d3a);

// Paints the button in the given state, or without a getter for nullopt. The getter holds its own
// copy of the state and stays installed after the return, so each call sets it afresh.
template <typename Button>
Zelo::Test::PaintedView paintWithState (Button& button, std::optional<bool> state, float scale = 1.0f)
{
    button.setBounds (0, 0, 80, 80);
    if (state)
        button.stateGetter = [on = *state] { return on; };
    else
        button.stateGetter = nullptr;
    return Zelo::Test::paintView (button, scale);
}

TEST (TransportButtons, PlayShowsATriangleOrAPauseSignOnItsDisc)
{
    PlayButton play;
    EXPECT_EQ (paintWithState (play, std::nullopt).countOf ({ 0, 0, 80, 80 }, disc, 2), 0) << "no getter, nothing drawn";

    for (float scale : { 1.0f, 2.0f })
    {
        const auto stopped = paintWithState (play, false, scale);
        EXPECT_TRUE (Zelo::Test::coloursNear (stopped.at (14, 40), disc, 2));
        EXPECT_TRUE (Zelo::Test::coloursNear (stopped.at (36, 40), teal, 2)) << "triangle, moved right";
        EXPECT_TRUE (Zelo::Test::coloursNear (stopped.at (40, 40), teal, 2));
        EXPECT_TRUE (Zelo::Test::coloursNear (stopped.at (40, 14), disc, 2)) << "no outline while stopped";

        const auto playing = paintWithState (play, true, scale);
        // The bars are sampled 7 pixels to either side of the centre. The centre itself, teal
        // inside the triangle, must now show the disc.
        EXPECT_TRUE (Zelo::Test::coloursNear (playing.at (33, 40), teal, 2)) << "left bar of the pause sign";
        EXPECT_TRUE (Zelo::Test::coloursNear (playing.at (47, 40), teal, 2)) << "right bar";
        EXPECT_TRUE (Zelo::Test::coloursNear (playing.at (40, 40), disc, 2)) << "between the bars";
        EXPECT_GT (playing.countOf ({ 38, 10.5f, 4, 1.5f }, teal, 90), 0) << "outline at the disc's top";
    }
}

TEST (TransportButtons, RecordShowsADotOrTheCountIn)
{
    RecordButton record;
    EXPECT_EQ (paintWithState (record, std::nullopt).countOf ({ 0, 0, 80, 80 }, disc, 2), 0);
    const auto dot = paintWithState (record, false);
    EXPECT_TRUE (Zelo::Test::coloursNear (dot.at (40, 40), red, 2));
    // The disc shows again 12 pixels above the centre, so the dot's radius stays below 12.
    EXPECT_TRUE (Zelo::Test::coloursNear (dot.at (40, 28), disc, 2));

    record.setCountInText ("3");
    const auto count = paintWithState (record, true);
    EXPECT_GT (count.countOf ({ 30, 28, 20, 26 }, red, 10), 10) << "the digit in red";
    // The square holds 144 pixels at scale 1. A solid fill would count them all, while a digit's
    // strokes leave gaps.
    EXPECT_LT (count.countOf ({ 34, 34, 12, 12 }, red, 10), 100) << "not the dot";
    record.setCountInText ("");
    EXPECT_TRUE (Zelo::Test::coloursNear (paintWithState (record, false).at (40, 40), red, 2));
}

TEST (FrameworkButtons, ZButtonDimsWhenDisabledAndCircularButtonCanDropItsDisc)
{
    ZButton button (16);
    button.setButtonText ("Credits");
    button.setBounds (0, 0, 120, 50);
    EXPECT_TRUE (Zelo::Test::coloursNear (Zelo::Test::paintView (button).at (4, 25), juce::Colour (0xff222222)));
    button.setEnabled (false);
    const auto disabled = Zelo::Test::paintView (button);
    // Only the alpha drops, from ff to 88. The point lies near the left edge, clear of the text.
    EXPECT_TRUE (Zelo::Test::coloursNear (disabled.at (4, 25), juce::Colour (0x88222222), 1));
    EXPECT_EQ (disabled.countOf ({ 20, 10, 80, 30 }, juce::Colours::white, 10), 0) << "no opaque white text";

    auto icon = createDrawable (getIconData (Icon::Plus));
    CircularClickableButton round (*icon);
    round.setBounds (0, 0, 80, 80);
    EXPECT_EQ (round.getImageBounds(), juce::Rectangle<float> (20, 20, 40, 40));
    const auto withDisc = Zelo::Test::paintView (round);
    EXPECT_TRUE (Zelo::Test::coloursNear (withDisc.at (12, 40), juce::Colour (0xff222222)));
    EXPECT_TRUE (Zelo::Test::coloursNear (withDisc.at (40, 40), juce::Colours::white, 2)) << "the image above the disc";
    round.hideCircle();
    const auto imageOnly = Zelo::Test::paintView (round);
    // Alpha 0 means that nothing at all is painted where the disc was.
    EXPECT_EQ (imageOnly.at (12, 40).getAlpha(), 0);
    EXPECT_TRUE (Zelo::Test::coloursNear (imageOnly.at (40, 40), juce::Colours::white, 2));
}

TEST (SettingsButton, OutlinedWhileOnWithTitleAndValueApart)
{
    SettingsButton row;
    row.setTitle ("Audio output");
    row.setValueText ("System");
    row.setBounds (0, 0, 300, 50);
    EXPECT_EQ (row.titleLabel.getBounds(), juce::Rectangle<int> (10, 0, 280, 50));
    EXPECT_EQ (row.valueLabel.getText(), "System");
    row.stateGetter = [] { return false; };
    EXPECT_TRUE (Zelo::Test::coloursNear (Zelo::Test::paintView (row).at (150, 0.5f), juce::Colour (0xff222222), 40));
    row.stateGetter = [] { return true; };
    // A white line covering half a pixel over 0x22 gives about 144 per channel, 111 short of white
    // and within 130. The bare fill is 221 short and would fail.
    EXPECT_TRUE (Zelo::Test::coloursNear (Zelo::Test::paintView (row).at (150, 0.5f), juce::Colours::white, 130));
}

} // namespace
} // namespace Zelo::Vemo::GUI
