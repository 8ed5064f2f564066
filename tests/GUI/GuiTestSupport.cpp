/*
 * Paints components into software images without a window, reads the pixels back in logical
 * coordinates and sends synthetic clicks straight to components. A PaintedView keeps the image
 * together with the scale it was painted at, and its methods use that scale to turn logical
 * positions into device pixels and back. Colour checks all go through nearColour(), so a tolerance
 * means the same everywhere. Clicks bypass the system's event queue: the handlers have run by the
 * time clickAt() returns.
 */
#include "GuiTestSupport.h"

#include <cmath>

#include "ZeLib/Utilities/Drawing.h"

namespace Zelo::Test
{

juce::Image paintToImage (juce::Component& component, float scale)
{
    // At least one pixel each way, so that a component of size zero still gives a valid image to
    // draw into. A width of 101 at scale 1.25 is 126.25 and becomes 126 pixels.
    const auto width = std::max (1, juce::roundToInt (component.getWidth() * scale));
    const auto height = std::max (1, juce::roundToInt (component.getHeight() * scale));
    // The image is cleared on creation, so what the component leaves unpainted reads as
    // transparent black. The software type keeps the pixels in plain memory.
    juce::Image image (juce::Image::ARGB, width, height, true, juce::SoftwareImageType());
    // Views that size images by the display's scale see the one painted for.
    ZeLib::Utilities::ScopedDisplayScaleOverride display (scale);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // The flag makes the component's own alpha be ignored, so a faded component is painted at full
    // strength.
    component.paintEntireComponent (g, true);
    return image;
}

PaintedView paintView (juce::Component& component, float scale)
{
    return { paintToImage (component, scale), scale };
}

bool nearColour (juce::Colour a, juce::Colour b, int tolerance)
{
    // Alpha is compared like the other channels, so transparent black and opaque black differ.
    // With a tolerance of 2, 200 matches 202 but not 203.
    auto close = [tolerance] (int x, int y) { return std::abs (x - y) <= tolerance; };
    return close (a.getAlpha(), b.getAlpha()) && close (a.getRed(), b.getRed()) && close (a.getGreen(), b.getGreen())
           && close (a.getBlue(), b.getBlue());
}

::testing::AssertionResult coloursNear (juce::Colour actual, juce::Colour expected, int tolerance)
{
    if (nearColour (actual, expected, tolerance))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "colour " << actual.toDisplayString (true) << " is not "
                                         << expected.toDisplayString (true) << " (tolerance " << tolerance << ")";
}

juce::Colour PaintedView::at (float x, float y) const
{
    // Rounds down rather than towards zero: -0.5 becomes -1 and is refused below, where a plain
    // cast would read pixel 0.
    const auto px = static_cast<int> (std::floor (x * scale));
    const auto py = static_cast<int> (std::floor (y * scale));
    // Outside the image the result is transparent black, the same as for an unpainted pixel.
    if (px < 0 || py < 0 || px >= image.getWidth() || py >= image.getHeight())
        return {};
    return image.getPixelAt (px, py);
}

namespace
{
template <typename Visit>
void forEachPixel (const juce::Image& image, float scale, juce::Rectangle<float> area, Visit&& visit)
{
    // A pixel counts when its centre lies in the area, with the left and top edges included and
    // the right and bottom ones not. From 2 to 182 at scale 1 this gives ceil (1.5) = 2 up to ceil
    // (181.5) = 182, exclusive: 180 pixels. Parts outside the image are clipped away.
    const auto x0 = std::max (0, static_cast<int> (std::ceil (area.getX() * scale - 0.5f)));
    const auto y0 = std::max (0, static_cast<int> (std::ceil (area.getY() * scale - 0.5f)));
    const auto x1 = std::min (image.getWidth(), static_cast<int> (std::ceil (area.getRight() * scale - 0.5f)));
    const auto y1 = std::min (image.getHeight(), static_cast<int> (std::ceil (area.getBottom() * scale - 0.5f)));
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            visit (image.getPixelAt (x, y));
}
} // namespace

bool PaintedView::allOf (juce::Rectangle<float> area, juce::Colour colour, int tolerance) const
{
    // Stays true when the area covers no pixel at all.
    bool all = true;
    forEachPixel (image, scale, area, [&] (juce::Colour c) { all = all && nearColour (c, colour, tolerance); });
    return all;
}

int PaintedView::countOf (juce::Rectangle<float> area, juce::Colour colour, int tolerance) const
{
    // Counts device pixels, so the number grows with the square of the scale: a filled 10 x 10
    // area gives 400 at scale 2.
    int count = 0;
    forEachPixel (image, scale, area, [&] (juce::Colour c) { count += nearColour (c, colour, tolerance) ? 1 : 0; });
    return count;
}

juce::Rectangle<int> PaintedView::boundsOfAllBut (juce::Colour background, int tolerance) const
{
    // The bounds start inside out, so the first differing pixel sets all four, and right stays at
    // -1 when there is none.
    int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (! nearColour (image.getPixelAt (x, y), background, tolerance))
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    if (right < 0)
        return {};
    // right and bottom are the last pixels found, hence the + 1 for the edge behind them. The
    // result is widened to whole logical units: pixels 3 to 6 at scale 2 span 1.5 to 3.5 and give
    // x = 1 with width 3.
    return juce::Rectangle<float> (left / scale, top / scale, (right + 1 - left) / scale, (bottom + 1 - top) / scale)
        .getSmallestIntegerContainer();
}

juce::Component* componentTakingClickAt (juce::Component& root, juce::Point<int> position)
{
    return root.getComponentAt (position);
}

void clickAt (juce::Component& root, juce::Point<int> position)
{
    auto* target = componentTakingClickAt (root, position);
    if (target == nullptr)
        return;
    // The press may delete the component it lands on, for example by closing a page; the release
    // is then left out.
    juce::Component::SafePointer<juce::Component> safe (target);
    // Mouse events carry positions relative to the component that receives them, not to the root.
    const auto local = target->getLocalPoint (&root, position).toFloat();
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    // One time and one position serve both events, so the pair reads as a single click without any
    // drag.
    const auto now = juce::Time::getCurrentTime();
    const juce::MouseEvent down (source, local, juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                                 juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f,
                                 target, target, now, local, now, 1, false);
    target->mouseDown (down);
    if (safe == nullptr)
        return;
    const juce::MouseEvent up (source, local, juce::ModifierKeys(), juce::MouseInputSource::defaultPressure, 0.0f,
                               0.0f, 0.0f, 0.0f, target, target, now, local, now, 1, false);
    target->mouseUp (up);
}

void savePng (const juce::Image& image, const juce::File& file)
{
    // FileOutputStream appends to an existing file, so the old picture has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    juce::PNGImageFormat().writeImageToStream (image, out);
}

} // namespace Zelo::Test
