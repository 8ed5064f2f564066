/*
 * Draws images at their logical size and shrinks rectangles until they fit a path. The drawing and
 * fitting functions turn an image's pixels into logical units through logicalBounds, which divides
 * by getMainDisplayScale, so a live ScopedDisplayScaleOverride changes them all through one shared
 * variable. Both draw functions work out a destination rectangle first and leave the drawing to
 * drawStretched.
 */
#include "ZeLib/Utilities/Drawing.h"

#include <cmath>

namespace Zelo::ZeLib::Utilities
{

namespace
{
// Zero or less means no override, and the real display is asked.
float displayScaleOverride = 0.0f;

juce::Rectangle<float> logicalBounds (const juce::Image& image)
{
    const float scale = getMainDisplayScale();
    return { 0.0f, 0.0f, static_cast<float> (image.getWidth()) / scale, static_cast<float> (image.getHeight()) / scale };
}

void drawStretched (juce::Graphics& g, const juce::Image& image, juce::Rectangle<float> destination)
{
    // Stretching ignores proportions, so callers must pass a destination that already has the
    // image's own.
    const auto transform = juce::RectanglePlacement (juce::RectanglePlacement::stretchToFit)
                               .getTransformToFit (image.getBounds().toFloat(), destination);
    g.drawImageTransformed (image, transform, false);
}
} // namespace

bool rectangleFitsInPath (const juce::Path& path, juce::Rectangle<float> r)
{
    // The tolerance is how closely curves are flattened to lines for the test, not a margin around
    // the corners.
    constexpr float tolerance = 1.0f;
    return path.contains (r.getTopLeft(), tolerance) && path.contains (r.getTopRight(), tolerance)
        && path.contains (r.getBottomLeft(), tolerance) && path.contains (r.getBottomRight(), tolerance);
}

juce::Rectangle<float> fitRectangleInPath (const juce::Path& path, juce::Rectangle<float> r)
{
    if (r.isEmpty())
        return r;

    // Taken once from the original size, so that the rounding of each step does not build up: 100
    // x 50 goes to 99 x 50, then 98 x 49.
    const float aspect = r.getWidth() / r.getHeight();

    while (! r.isEmpty() && ! rectangleFitsInPath (path, r))
    {
        // A pixel at a time while a pixel is a small part of the width; for
        // huge widths (where width - 1 rounds back to width in single
        // precision) a fixed part of it, so every step shrinks the rectangle.
        const float step = std::max (1.0f, std::trunc (r.getWidth() / 4096.0f));
        const float newWidth = std::max (0.0f, std::trunc (r.getWidth() - step));
        const float newHeight = std::trunc (std::round (newWidth / aspect));
        r = juce::Rectangle<float> (r.getX() + (r.getWidth() - newWidth) / 2.0f,
                                    r.getY() + (r.getHeight() - newHeight) / 2.0f,
                                    newWidth,
                                    newHeight);
    }
    return r;
}

float getMainDisplayScale()
{
    if (displayScaleOverride > 0.0f)
        return displayScaleOverride;

    const auto& displays = juce::Desktop::getInstance().getDisplays();

    const juce::Displays::Display* chosen = nullptr;
    for (const auto& display : displays.displays)
    {
        if (display.isMain)
        {
            chosen = &display;
            break;
        }
    }
    if (chosen == nullptr)
        chosen = displays.getPrimaryDisplay();

    // Callers divide by this result, so a zero or non-finite scale must not get through.
    if (chosen == nullptr || chosen->scale == 0.0 || ! std::isfinite (chosen->scale))
        return 1.0f;
    return static_cast<float> (chosen->scale);
}

void drawImageAt (juce::Graphics& g, const juce::Image& image, juce::Point<float> topLeft, float scaleFactor)
{
    if (! image.isValid())
        return;

    auto destination = logicalBounds (image) + topLeft;
    // Scaling about topLeft keeps that corner in place: 200 x 100 pixels on a display of scale 2
    // are 100 x 50, and a factor of 1.5 makes them 150 x 75 from the same corner.
    if (scaleFactor != 1.0f)
        destination = destination.transformedBy (juce::AffineTransform::scale (scaleFactor, scaleFactor, topLeft.x, topLeft.y));

    drawStretched (g, image, destination);
}

void drawImageCentred (juce::Graphics& g, const juce::Image& image, juce::Point<float> centre, float scaleFactor)
{
    if (! image.isValid())
        return;

    auto size = logicalBounds (image);
    if (scaleFactor != 1.0f)
        size = size.withSize (size.getWidth() * scaleFactor, size.getHeight() * scaleFactor);

    drawStretched (g, image, size.withCentre (centre));
}

float imageFitScale (const juce::Image& image, int width, int height)
{
    const auto bounds = image.isValid() ? logicalBounds (image) : juce::Rectangle<float>();
    const float iw = bounds.getWidth();
    const float ih = bounds.getHeight();
    if (iw <= 0.0f || ih <= 0.0f)
        return 0.0f;

    const float w = static_cast<float> (width);
    const float h = static_cast<float> (height);
    // The side that runs out first decides: 200 x 100 into 100 x 100 compares 2 with 1 and gives
    // 100 / 200 = 0.5. A height of 0 takes the second branch and gives 0.
    return (iw / ih > w / h) ? w / iw : h / ih;
}

ScopedDisplayScaleOverride::ScopedDisplayScaleOverride (float scale) : previous (displayScaleOverride)
{
    displayScaleOverride = scale;
}

ScopedDisplayScaleOverride::~ScopedDisplayScaleOverride()
{
    // Overrides nest, provided they end in the reverse order of their making.
    displayScaleOverride = previous;
}

} // namespace Zelo::ZeLib::Utilities
