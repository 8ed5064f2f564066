#pragma once

// Drawing and display helpers shared by the circular button and the views.
// Images hold device pixels: their logical size is their pixel size divided by
// the main display's scale.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::ZeLib::Utilities
{

bool rectangleFitsInPath (const juce::Path& path, juce::Rectangle<float> rectangle);

// Shrinks the rectangle about its centre, keeping its aspect ratio, until its
// four corners lie inside the path (or it is empty).
juce::Rectangle<float> fitRectangleInPath (const juce::Path& path, juce::Rectangle<float> rectangle);

// Scale of the main display; 1 when there is no display or its scale is 0.
float getMainDisplayScale();

void drawImageAt (juce::Graphics& g, const juce::Image& image, juce::Point<float> topLeft, float scaleFactor = 1.0f);
void drawImageCentred (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float scaleFactor = 1.0f);

// The factor that fits the image's logical size into width x height keeping
// its aspect ratio (0 for a null image).
float imageFitScale (const juce::Image& image, int width, int height);

// Replaces the display scale while it lives, for machines (and tests) where
// no display can report one.
class ScopedDisplayScaleOverride
{
public:
    explicit ScopedDisplayScaleOverride (float scale);
    ~ScopedDisplayScaleOverride();

    ScopedDisplayScaleOverride (const ScopedDisplayScaleOverride&) = delete;
    ScopedDisplayScaleOverride& operator= (const ScopedDisplayScaleOverride&) = delete;

private:
    float previous;
};

} // namespace Zelo::ZeLib::Utilities
