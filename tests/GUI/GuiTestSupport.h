#pragma once

// Helpers of the view tests: views painted into images at a display scale,
// pixels read back in the view's own coordinates, and synthetic clicks.

#include <functional>
#include <string>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Test
{

// The component painted (with its children) into an ARGB image of
// scale x its size, on a transparent background, as the screen would show it
// on a display of that scale (the display scale is overridden meanwhile).
juce::Image paintToImage (juce::Component& component, float scale = 1.0f);

// A painted view with its scale, read in the view's logical coordinates.
struct PaintedView
{
    juce::Image image;
    float scale = 1.0f;

    // The pixel under logical point (x, y) (the centre of the device pixel).
    juce::Colour at (float x, float y) const;
    // True when every device pixel inside the logical rectangle has the colour
    // (within tolerance per channel).
    bool allOf (juce::Rectangle<float> area, juce::Colour colour, int tolerance = 0) const;
    // How many device pixels inside the logical rectangle have the colour.
    int countOf (juce::Rectangle<float> area, juce::Colour colour, int tolerance = 0) const;
    // The smallest logical rectangle holding every pixel that differs from the
    // background colour (empty when none).
    juce::Rectangle<int> boundsOfAllBut (juce::Colour background, int tolerance = 8) const;
};

PaintedView paintView (juce::Component& component, float scale = 1.0f);

// Colours equal within tolerance on each of the four channels.
bool nearColour (juce::Colour a, juce::Colour b, int tolerance);
::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance = 0);

// A press and release at (x, y) in the component's coordinates, delivered to
// the component under the point (the deepest visible child that takes
// clicks; the root must be visible).
void clickAt (juce::Component& root, juce::Point<int> position);

// The component that a click at the point reaches (the root itself when no
// child takes it; null when the point is outside or nothing takes clicks).
juce::Component* componentTakingClickAt (juce::Component& root, juce::Point<int> position);

// Writes the image as PNG (for looking at a view while writing its tests).
void savePng (const juce::Image& image, const juce::File& file);

} // namespace Zelo::Test
