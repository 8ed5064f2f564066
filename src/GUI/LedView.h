#pragma once

// Two single-colour views: a round indicator whose brightness fades in steps
// (the beat light), and a plain overlay that reports a press. Message thread
// only.

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/Signal.h"

namespace Zelo::Vemo::GUI
{

class LedView : public juce::Component
{
public:
    // The colour's own alpha is replaced by the level when painting.
    void setColour (juce::Colour newColour) { colour = newColour; }
    void setLevel (float newLevel);
    // Full brightness, held through the next fading step.
    void light();
    // One fading step of 0.1, skipped right after a light().
    void decay();

    float getLevel() const { return level; }
    bool wasJustLit() const { return justLit; }

    void paint (juce::Graphics& g) override;

private:
    juce::Colour colour;
    float level = 0.0f;
    bool justLit = false;
};

class FadeView : public juce::Component
{
public:
    juce::Colour colour;
    nod::signal<void()> clicked;

    void paint (juce::Graphics& g) override;
    void mouseDown (const juce::MouseEvent&) override;
};

} // namespace Zelo::Vemo::GUI
