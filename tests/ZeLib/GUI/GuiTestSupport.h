#pragma once

// Painting components into images and driving them with synthetic mouse
// events, without a display.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Test
{

// The component and its children painted into an image of its size times the
// scale (device pixels), as a display of that scale would show it.
inline juce::Image paintComponent (juce::Component& component, float scale)
{
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// The device pixel under a point in the component's own coordinates.
inline juce::Colour pixelAt (const juce::Image& image, float scale, float x, float y)
{
    return image.getPixelAt (static_cast<int> (x * scale), static_cast<int> (y * scale));
}

inline bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// A mouse event on the component at a point, the button having gone down at
// another (the same point for a press).
inline juce::MouseEvent mouseEventAt (juce::Component& component, juce::Point<float> position, juce::Point<float> downPosition)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(),
                             position,
                             juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier),
                             juce::MouseInputSource::defaultPressure,
                             juce::MouseInputSource::defaultOrientation,
                             juce::MouseInputSource::defaultRotation,
                             juce::MouseInputSource::defaultTiltX,
                             juce::MouseInputSource::defaultTiltY,
                             &component,
                             &component,
                             now,
                             downPosition,
                             now,
                             1,
                             position != downPosition);
}

inline void pressAt (juce::Component& component, juce::Point<float> position)
{
    component.mouseDown (mouseEventAt (component, position, position));
}

inline void dragTo (juce::Component& component, juce::Point<float> from, juce::Point<float> to)
{
    component.mouseDrag (mouseEventAt (component, to, from));
}

} // namespace Zelo::Test
