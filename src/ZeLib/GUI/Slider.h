#pragma once

// A linear slider that shows a model value and reports drags. It stores no
// value of its own: the owner's slot writes the model on valueChanged and the
// getter reads it back for the next paint. The knob's centre lies
// 8 + v * (length - 16) pixels from the bottom (vertical) or the left
// (horizontal). Message thread only.

#include <functional>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/Signal.h"

namespace Zelo::ZeLib::GUI
{

class Slider : public juce::Component
{
public:
    static constexpr int vertical = 1;
    static constexpr int horizontal = 0;

    Slider();

    // The value to show, 0..1; nothing is drawn while it is not set.
    std::function<float()> valueGetter;

    // Emitted with the dragged-to position (0..1) on every drag step.
    nod::signal_type<nod::singlethread_policy, void (float)> valueChanged;

    void setColour (juce::Colour newColour);
    using juce::Component::setColour;
    juce::Colour getColour() const { return colour; }

    // 1 is vertical (0 at the bottom); any other value horizontal (0 at the left).
    void setOrientation (int newOrientation);
    int getOrientation() const { return orientation; }

    // The value a press at this many pixels along the main axis (from the top
    // or the left) stands for, on a slider of the given length.
    static float positionToValue (int position, int length, bool isVertical);

    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& e) override;

    static constexpr int knobSize = 16;
    static constexpr int trackWidth = 28;

private:
    bool isVertical() const { return orientation == vertical; }

    int orientation = vertical;
    juce::Colour colour { 0xffffffff };
    juce::ColourGradient trackGradient;
};

} // namespace Zelo::ZeLib::GUI
