/*
 * Tests a slider in both directions: from a drag to the value it emits, and from a value to the
 * pixels it paints. Drags are synthetic events and emitted values are collected through the
 * slider's signal; painting takes its value from a getter instead, so the two halves don't depend
 * on each other. Both use the same geometry: the knob's centre stays 8 from either end, so a
 * slider of 200 has a travel of 184. Expected numbers in the tables follow from that.
 */
#include <cmath>
#include <vector>

#include <gtest/gtest.h>

#include "GuiTestSupport.h"
#include "ZeLib/GUI/Slider.h"

namespace
{
using namespace Zelo::ZeLib::GUI;
using Zelo::Test::dragTo;
using Zelo::Test::isBlank;
using Zelo::Test::paintComponent;
using Zelo::Test::pixelAt;

// One drag and the value it should give. Positions count from the top or the left, whichever way
// the value runs.
struct DragCase
{
    int orientation;
    int length;
    float from, to; // along the main axis
    float expected;
};

// Sends one drag to a new slider and returns what it emitted, so a caller can check the number of
// emissions as well as the value.
std::vector<float> dragValues (const DragCase& c)
{
    Slider slider;
    slider.setOrientation (c.orientation);
    if (c.orientation == Slider::vertical)
        slider.setSize (40, c.length);
    else
        slider.setSize (c.length, 40);

    std::vector<float> emitted;
    slider.valueChanged.connect ([&emitted] (float v) { emitted.push_back (v); });
    const auto point = [&c] (float along) {
        return c.orientation == Slider::vertical ? juce::Point<float> (20.0f, along) : juce::Point<float> (along, 20.0f);
    };
    // No mouseDown comes first, so the slider has to take the press position from the drag event
    // itself.
    dragTo (slider, point (c.from), point (c.to));
    return emitted;
}

// At length 200 the value is (position - 8) / 184, and a vertical slider takes 1 minus that.
// Dragging to 54 gives 1 - 46 / 184 = 0.75; dragging to 3 or -40 passes the end and is held at 1.
// In the fractional case the press at 50.4 counts as 50 and the distance 50.2 as 50, which lands
// on 100 and gives exactly 0.5.
TEST (Slider, DragEmitsThePositionAlongTheTravelInsideTheKnobMargins)
{
    const DragCase cases[] = {
        // A vertical slider reads from the bottom.
        { Slider::vertical, 200, 50.0f, 8.0f, 1.0f },
        { Slider::vertical, 200, 50.0f, 100.0f, 0.5f },
        { Slider::vertical, 200, 50.0f, 192.0f, 0.0f },
        { Slider::vertical, 200, 150.0f, 54.0f, 0.75f },
        { Slider::vertical, 200, 50.0f, 3.0f, 1.0f },
        { Slider::vertical, 200, 50.0f, -40.0f, 1.0f },
        { Slider::vertical, 200, 50.0f, 199.0f, 0.0f },
        { Slider::vertical, 200, 50.0f, 500.0f, 0.0f },
        // Whole pixels: the press and the rounded distance dragged.
        { Slider::vertical, 200, 50.4f, 100.6f, 0.5f },
        // Any orientation but 1 is horizontal and reads from the left.
        { Slider::horizontal, 200, 50.0f, 8.0f, 0.0f },
        { Slider::horizontal, 200, 50.0f, 100.0f, 0.5f },
        { Slider::horizontal, 200, 50.0f, 192.0f, 1.0f },
        { 7, 200, 50.0f, 146.0f, 0.75f },
    };
    for (const auto& c : cases)
    {
        const auto emitted = dragValues (c);
        ASSERT_EQ (emitted.size(), 1u);
        EXPECT_FLOAT_EQ (emitted[0], c.expected) << "orientation " << c.orientation << " from " << c.from << " to " << c.to;
    }
}

// A slider no longer than its knob has no travel: it reads as one end or the
// other, and the one position in between (8) reads 0 instead of 0 / 0.
TEST (Slider, TooShortToMoveEmitsOnlyZeroOrOne)
{
    const DragCase cases[] = {
        { Slider::vertical, 16, 0.0f, 7.0f, 1.0f },    { Slider::vertical, 16, 0.0f, 8.0f, 0.0f },
        { Slider::vertical, 16, 0.0f, 9.0f, 0.0f },    { Slider::vertical, 10, 0.0f, 8.0f, 0.0f },
        { Slider::vertical, 10, 0.0f, 2.0f, 1.0f },    { Slider::vertical, 0, 0.0f, 8.0f, 0.0f },
        { Slider::horizontal, 16, 0.0f, 7.0f, 0.0f },  { Slider::horizontal, 16, 0.0f, 8.0f, 0.0f },
        { Slider::horizontal, 16, 0.0f, 9.0f, 1.0f },  { Slider::horizontal, 12, 20.0f, 8.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        const auto emitted = dragValues (c);
        ASSERT_EQ (emitted.size(), 1u);
        EXPECT_TRUE (std::isfinite (emitted[0]));
        // Compared exactly, without a tolerance, because only a clean 0 or 1 is allowed here.
        EXPECT_EQ (emitted[0], c.expected) << "length " << c.length << " at " << c.to;
    }

    // Painting it stays inside the slider.
    for (const float value : { 0.0f, 0.5f, 1.0f })
    {
        Slider slider;
        slider.setSize (40, 10);
        slider.valueGetter = [value] { return value; };
        const auto image = paintComponent (slider, 2.0f);
        // With a height of 10, 8 from the bottom is y = 2. There is no travel, so the knob is
        // expected there for all three values.
        EXPECT_EQ (pixelAt (image, 2.0f, 20.0f, 2.0f), juce::Colour (0xffffffff)) << "the knob sits 8 from the bottom";
    }
}

// How far the knob reaches towards the far end (the top, or the right), in
// logical pixels: the line runs from the near end (bottom, left) to the knob.
float knobFarEdge (const juce::Image& image, float scale, bool vertical)
{
    const int across = static_cast<int> (20 * scale);
    if (vertical)
    {
        for (int y = 0; y < image.getHeight(); ++y)
            if (image.getPixelAt (across, y).getBrightness() > 0.5f)
                return static_cast<float> (y) / scale;
    }
    else
    {
        // Coming from the right, the edge is the right side of the pixel found, hence x + 1; from
        // the top it is the pixel's upper side, y itself.
        for (int x = image.getWidth() - 1; x >= 0; --x)
            if (image.getPixelAt (x, across).getBrightness() > 0.5f)
                return static_cast<float> (x + 1) / scale;
    }
    return -1.0f;
}

// The centre is 8 + 184 * value from the near end. A vertical slider counts from the bottom, so
// 0.25 lies 8 + 46 = 54 up, which is 146 from the top.
TEST (Slider, PaintsTheKnobAtTheValueOverItsTrackAtBothScales)
{
    struct Case
    {
        bool vertical;
        float value;
        float knobCentre; // along the main axis, from the top or the left
    } cases[] = {
        { true, 1.0f, 8.0f },    { true, 0.5f, 100.0f },   { true, 0.0f, 192.0f }, { true, 0.25f, 146.0f },
        { false, 0.0f, 8.0f },   { false, 0.5f, 100.0f },  { false, 1.0f, 192.0f },
    };
    const juce::Colour lineColour (0xffffffff);
    for (const float scale : { 1.0f, 2.0f })
        for (const auto& c : cases)
        {
            SCOPED_TRACE (testing::Message() << "vertical " << c.vertical << " value " << c.value << " scale " << scale);
            Slider slider;
            slider.setOrientation (c.vertical ? Slider::vertical : Slider::horizontal);
            slider.setSize (c.vertical ? 40 : 200, c.vertical ? 200 : 40);
            slider.valueGetter = [&c] { return c.value; };
            const auto image = paintComponent (slider, scale);

            const auto at = [&] (float along, float across) {
                return c.vertical ? pixelAt (image, scale, across, along) : pixelAt (image, scale, along, across);
            };
            // Gives a point on the near side, 12 from the centre and so 4 past the knob's edge.
            // Neither lambda captures anything, so both convert to one function pointer type and
            // ?: accepts them; a capture would break that.
            const auto valueLine = c.vertical ? [] (float knob) { return knob + 12.0f; } : [] (float knob) { return knob - 12.0f; };

            EXPECT_EQ (at (c.knobCentre, 20.0f), lineColour);
            // The knob reaches 8 from its centre. The tolerance of one logical pixel allows for
            // softened edges.
            EXPECT_NEAR (knobFarEdge (image, scale, c.vertical), c.vertical ? c.knobCentre - 8.0f : c.knobCentre + 8.0f, 1.0f);
            // Skipped when the point falls off the slider: a vertical knob at value 1 has its
            // centre at 8, and 8 - 12 is -4.
            if (const float beyond = c.vertical ? c.knobCentre - 12.0f : c.knobCentre + 12.0f; beyond > 0 && beyond < 200)
            {
                const auto track = at (beyond, 20.0f);
                EXPECT_EQ (track.getAlpha(), 255);
                EXPECT_GE (track.getRed(), 0x19);
                EXPECT_LE (track.getRed(), 0x26) << "the track's gradient beyond the knob";
            }
            // Skipped likewise at the near end, where a vertical knob at value 0 gives 192 + 12 =
            // 204.
            if (const float behind = valueLine (c.knobCentre); behind > 0 && behind < 200)
            {
                EXPECT_EQ (at (behind, 20.0f), lineColour) << "the value line behind the knob";
            }

            // The 28-wide track in the middle; nothing outside it.
            EXPECT_EQ (at (c.knobCentre, 2.0f).getAlpha(), 0);
            EXPECT_EQ (at (c.knobCentre, 37.0f).getAlpha(), 0);
            // A track 28 wide in a slider of 40 runs from 6 to 34 across, so 8 lies on it, while 2
            // and 37 above lie outside.
            EXPECT_EQ (at (100.0f, 8.0f).getAlpha(), 255);
        }
}

// Only painting needs the getter. A drag works its value out from the mouse position, and two drag
// events give two emissions.
TEST (Slider, WithoutAGetterPaintsNothingButStillEmits)
{
    Slider slider;
    slider.setSize (40, 200);
    EXPECT_TRUE (isBlank (paintComponent (slider, 1.0f)));

    int emits = 0;
    slider.valueChanged.connect ([&emits] (float) { ++emits; });
    dragTo (slider, { 20.0f, 50.0f }, { 20.0f, 60.0f });
    dragTo (slider, { 20.0f, 50.0f }, { 20.0f, 70.0f });
    EXPECT_EQ (emits, 2);
}

TEST (Slider, DrawsInItsColourAndKeepsEnclosingViewportsFromScrolling)
{
    Slider slider;
    // The flag tells an enclosing viewport that scrolls on drag to leave drags starting on this
    // slider alone, so moving the knob doesn't scroll the page.
    EXPECT_TRUE (slider.getViewportIgnoreDragFlag());
    // Other tests here rely on this default, as they size a slider upright without setting an
    // orientation.
    EXPECT_EQ (slider.getOrientation(), Slider::vertical);
    EXPECT_EQ (slider.getColour(), juce::Colour (0xffffffff));

    slider.setSize (40, 200);
    slider.valueGetter = [] { return 0.5f; };
    slider.setColour (juce::Colour (0xff60c5b4));
    // Value 0.5 puts the knob's centre at 100, so this pixel shows the colour that was set.
    EXPECT_EQ (pixelAt (paintComponent (slider, 1.0f), 1.0f, 20.0f, 100.0f), juce::Colour (0xff60c5b4));
}

} // namespace
