#include "ZeLib/GUI/CircularButton.h"

#include <cmath>

#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/Utilities/Drawing.h"

namespace Zelo::ZeLib::GUI
{

void CircularButton::setText (const std::string& newText, const juce::Font& newFont)
{
    image = juce::Image();
    removeChild();
    text = newText;
    font = newFont;
}

void CircularButton::setImage (const juce::Image& newImage)
{
    text.clear();
    removeChild();
    image = newImage;
}

void CircularButton::setComponent (std::shared_ptr<juce::Component> component)
{
    text.clear();
    image = juce::Image();
    removeChild();

    child = std::move (component);
    if (child != nullptr)
    {
        addAndMakeVisible (*child);
        child->setInterceptsMouseClicks (false, false);
    }
    resized();
}

void CircularButton::setColour (juce::Colour newColour)
{
    if (auto* svg = dynamic_cast<SVGComponent*> (child.get()))
        svg->replaceColour (colour, newColour);
    colour = newColour;
}

void CircularButton::removeChild()
{
    if (child != nullptr)
        removeChildComponent (child.get());
    child.reset();
}

void CircularButton::resized()
{
    const int width = getWidth();
    const int height = getHeight();
    if (width <= 0 || height <= 0)
        return;

    const int shortest = std::min (width, height);
    int diameter = shortest - static_cast<int> (std::ceil (shortest / 4.0));
    if (diameter < 1)
        diameter = 0;

    circle = { width / 2 - diameter / 2, height / 2 - diameter / 2, diameter, diameter };
    circlePath.clear();
    circlePath.addEllipse (circle.toFloat());

    rebuildShadow();

    if (child != nullptr)
        child->setBounds (circle);
}

void CircularButton::rebuildShadow()
{
    const float scale = Utilities::getMainDisplayScale();
    shadowScale = scale;

    shadow = juce::Image (juce::Image::ARGB,
                          juce::roundToInt (static_cast<float> (getWidth()) * scale),
                          juce::roundToInt (static_cast<float> (getHeight()) * scale),
                          true);
    juce::Graphics g (shadow);
    g.addTransform (juce::AffineTransform::scale (scale));
    juce::DropShadow (juce::Colour (0x80000000), static_cast<int> (5.0f * scale), {}).drawForPath (g, circlePath);
}

void CircularButton::paint (juce::Graphics& g)
{
    const int width = getWidth();
    const int height = getHeight();
    if (width <= 0 || height <= 0)
        return;

    // The shadow holds device pixels of the scale it was drawn at; once the
    // display scale changes it would be drawn at the wrong size.
    if (shadowScale != Utilities::getMainDisplayScale())
        rebuildShadow();

    Utilities::drawImageAt (g, shadow, { 0.0f, 0.0f }, 1.0f);

    g.setColour (juce::Colour (0xff292929));
    g.fillPath (circlePath);

    if (isOn())
    {
        g.setColour (colour);
        g.drawEllipse (circle.toFloat(), 1.0f);
    }

    if (image.isValid())
        Utilities::drawImageCentred (g,
                                     image,
                                     { static_cast<float> (width) / 2.0f, static_cast<float> (height) / 2.0f },
                                     Utilities::imageFitScale (image, circle.getWidth(), circle.getHeight()));

    if (! text.empty())
    {
        const juce::Rectangle<int> textArea (width / 2 - circle.getWidth() / 2,
                                             height / 2 + 1 - circle.getHeight() / 2,
                                             circle.getWidth(),
                                             circle.getHeight());
        g.setFont (font);
        g.setColour (colour);
        g.drawText (juce::String::fromUTF8 (text.c_str()), textArea, juce::Justification::centred, true);
    }
}

} // namespace Zelo::ZeLib::GUI
