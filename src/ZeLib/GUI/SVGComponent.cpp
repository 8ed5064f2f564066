/*
 * Decodes image data into a drawing, fits it to the component and paints it. The rectangle is
 * computed only in resized and reused by each paint, so both start from the same check for a
 * drawing with an area.
 */
#include "ZeLib/GUI/SVGComponent.h"

namespace Zelo::ZeLib::GUI
{

void SVGComponent::setImageData (const void* data, std::size_t size)
{
    drawable.reset();
    if (data == nullptr || size == 0)
        return;
    drawable = juce::Drawable::createFromImageData (data, size);
}

void SVGComponent::replaceColour (juce::Colour oldColour, juce::Colour newColour)
{
    if (drawable != nullptr)
        drawable->replaceColour (oldColour, newColour);
}

bool SVGComponent::hasDrawableArea() const
{
    return drawable != nullptr && ! drawable->getDrawableBounds().isEmpty();
}

void SVGComponent::resized()
{
    // Non-empty bounds also keep dw and dh above zero, as both are divisors below.
    if (! hasDrawableArea())
        return;

    const auto bounds = drawable->getDrawableBounds();
    const float dw = bounds.getWidth();
    const float dh = bounds.getHeight();
    const float width = static_cast<float> (getWidth());
    const float height = static_cast<float> (getHeight());
    if (width <= 0.0f || height <= 0.0f)
    {
        drawArea = {};
        return;
    }

    // The tighter side sets the scale: a 200 x 100 drawing in 100 x 100 gets 0.5 and the area (0,
    // 25, 100, 50).
    const float scale = (dw / dh > width / height) ? width / dw : height / dh;
    drawArea = { width / 2.0f - dw * scale / 2.0f, height / 2.0f - dh * scale / 2.0f, dw * scale, dh * scale };
}

void SVGComponent::paint (juce::Graphics& g)
{
    if (! hasDrawableArea() || drawArea.isEmpty())
        return;
    drawable->drawWithin (g, drawArea, juce::RectanglePlacement::centred, 1.0f);
}

void SVGComponent::mouseDown (const juce::MouseEvent&)
{
    clicked();
}

} // namespace Zelo::ZeLib::GUI
