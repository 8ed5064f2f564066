/*
 * Turns drags into values from 0 to 1 and paints the value its owner reports. mouseDrag converts
 * the pointer position, emits the result and asks for a repaint; paint then reads the getter and
 * applies the inverse mapping. Both leave half a knob free at each end, so a change to one mapping
 * has to be made in the other.
 */
#include "ZeLib/GUI/Slider.h"

#include <algorithm>

namespace Zelo::ZeLib::GUI
{

namespace
{
constexpr int knobHalf = Slider::knobSize / 2;

juce::ColourGradient makeTrackGradient()
{
    // Dark at both edges, a little lighter in the middle.
    juce::ColourGradient gradient (juce::Colour (0xff191919), 0.0f, 0.0f, juce::Colour (0xff191919), 1.0f, 0.0f, false);
    gradient.addColour (0.1, juce::Colour (0xff191919));
    gradient.addColour (0.5, juce::Colour (0xff262626));
    gradient.addColour (0.9, juce::Colour (0xff191919));
    return gradient;
}
} // namespace

Slider::Slider() : trackGradient (makeTrackGradient())
{
    // A drag on the slider moves the slider, never an enclosing viewport.
    setViewportIgnoreDragFlag (true);
}

void Slider::setColour (juce::Colour newColour)
{
    colour = newColour;
    repaint();
}

void Slider::setOrientation (int newOrientation)
{
    orientation = newOrientation;
    repaint();
}

float Slider::positionToValue (int position, int length, bool isVertical)
{
    // The knob's centre travels this far. With length 116 it is 100: position 83 gives 0.75, or
    // 0.25 when vertical, where pixels count down from the top.
    const int usable = std::max (length - knobSize, 0);

    float value = 0.0f;
    if (position > usable + knobHalf)
        value = 1.0f;
    else if (position < knobHalf)
        value = 0.0f;
    else if (usable == 0)
        // The one position left on a slider no longer than its knob: there is
        // no travel to divide by, and it reads as the bottom (or left) end.
        return 0.0f;
    else
        value = static_cast<float> (position - knobHalf) / static_cast<float> (usable);

    return isVertical ? 1.0f - value : value;
}

void Slider::mouseDrag (const juce::MouseEvent& e)
{
    // The pointer can leave the slider during a drag; positionToValue turns positions beyond the
    // travel into 0 or 1.
    const int position = isVertical() ? e.getMouseDownY() + e.getDistanceFromDragStartY()
                                      : e.getMouseDownX() + e.getDistanceFromDragStartX();
    const int length = isVertical() ? getHeight() : getWidth();

    // A slot may delete this slider; the pointer is then null and repaint is skipped.
    juce::Component::SafePointer<Slider> self (this);
    valueChanged (positionToValue (position, length, isVertical()));
    if (self != nullptr)
        repaint();
}

void Slider::paint (juce::Graphics& g)
{
    if (! valueGetter)
        return;

    const float value = valueGetter();
    const int w = getWidth();
    const int h = getHeight();
    const float halfW = static_cast<float> (w / 2);
    const float halfH = static_cast<float> (h / 2);
    const float halfTrack = trackWidth / 2.0f;
    const float length = static_cast<float> (isVertical() ? h : w);
    // Distance of the knob's centre from the zero end: 0.25 at length 116 gives 8 + 25 = 33, drawn
    // at y = 83 when vertical.
    const float position = knobHalf + value * std::max (length - knobSize, 0.0f);

    if (isVertical())
    {
        // The stops are proportions, so moving the two end points on each paint is enough to lay
        // the gradient across the track at its current place and orientation.
        trackGradient.point1 = { halfW - halfTrack, 0.0f };
        trackGradient.point2 = { halfW + halfTrack, 0.0f };
        g.setGradientFill (trackGradient);
        g.fillRoundedRectangle (halfW - halfTrack, 0.0f, static_cast<float> (trackWidth), static_cast<float> (h), 7.0f);

        g.setColour (colour);
        g.drawLine (halfW, length, halfW, length - position, 2.0f);
        g.fillEllipse (juce::Rectangle<float> (knobSize, knobSize).withCentre ({ halfW, length - position }));
    }
    else
    {
        trackGradient.point1 = { 0.0f, halfH - halfTrack };
        trackGradient.point2 = { 0.0f, halfH + halfTrack };
        g.setGradientFill (trackGradient);
        g.fillRoundedRectangle (0.0f, halfH - halfTrack, static_cast<float> (w), static_cast<float> (trackWidth), 7.0f);

        g.setColour (colour);
        // Measured from the left, position needs no flip here, unlike the vertical case.
        g.drawLine (0.0f, halfH, position, halfH, 2.0f);
        g.fillEllipse (juce::Rectangle<float> (knobSize, knobSize).withCentre ({ position, halfH }));
    }
}

} // namespace Zelo::ZeLib::GUI
