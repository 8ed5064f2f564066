#include "ZeLib/GUI/CircularButton.h"

#include <cmath>
#include <cstdint>

#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/Utilities/Drawing.h"

namespace Zelo::ZeLib::GUI
{

namespace
{
// One key per size and scale, apart from the keys of files and memory
// blocks the cache may also hold (those are hashes of their names).
juce::int64 shadowCacheKey (int width, int height, float scale)
{
    // Unsigned: the mixing wraps around by design.
    uint64_t key = 0x5a5348414457ULL; // a tag of this button's shadows
    for (auto part : { width, height, juce::roundToInt (scale * 1000.0f) })
        key = key * 1000003ULL + static_cast<uint32_t> (part);
    return static_cast<juce::int64> (key);
}
} // namespace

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

    // The shadow depends only on the button's size (the circle follows from
    // it) and the scale, and blurring it is the dearest part of making a
    // button: buttons of one size share one image, which nobody draws into
    // once it is made, so a row of hundreds of tiles is built with one blur.
    // The framework's image cache keeps it while a button uses it, lets it go
    // a while after the last one does and empties itself at shutdown.
    const int imageWidth = juce::roundToInt (static_cast<float> (getWidth()) * scale);
    const int imageHeight = juce::roundToInt (static_cast<float> (getHeight()) * scale);
    const auto key = shadowCacheKey (getWidth(), getHeight(), scale);
    shadow = juce::ImageCache::getFromHashCode (key);
    // The size check keeps an unlikely clash with another cached image's key
    // from showing a wrong picture.
    if (shadow.isValid() && shadow.getWidth() == imageWidth && shadow.getHeight() == imageHeight)
        return;

    shadow = juce::Image (juce::Image::ARGB, imageWidth, imageHeight, true);
    {
        juce::Graphics g (shadow);
        g.addTransform (juce::AffineTransform::scale (scale));
        juce::DropShadow (juce::Colour (0x80000000), static_cast<int> (5.0f * scale), {}).drawForPath (g, circlePath);
    }
    juce::ImageCache::addImageToCache (shadow, key);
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
