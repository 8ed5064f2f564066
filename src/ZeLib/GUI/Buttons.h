#pragma once

// The foundation library's buttons: plain components with a click signal
// instead of the framework's button classes. A button never changes its own
// state on a click; the owner's slot does what the click means and the next
// paint reads the new state (through the getter when one is bound).
// Message thread only.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/Signal.h"

namespace Zelo::ZeLib::GUI
{

class ToggleButton : public juce::Component
{
public:
    ToggleButton() = default;

    // When set, tells whether the button is on (owners bind a model getter).
    std::function<bool()> stateGetter;

    // Emitted on every mouse press. A slot may destroy the button (a dialog
    // closing itself): the button touches nothing of itself afterwards.
    nod::signal_type<nod::singlethread_policy, void()> clicked;

    // The button's own state, used only while no getter is set; no repaint.
    void setState (bool on) { state = on; }

    // The getter's answer when a getter is set, else the own state.
    bool isOn() const { return stateGetter ? stateGetter() : state; }

    void mouseDown (const juce::MouseEvent&) override;

private:
    bool state = false;
};

// A toggle button filled by a label; the owner sets the label's text and look.
class TextButton : public ToggleButton
{
public:
    TextButton();

    // Fills the button; the owner styles it and sets its text.
    std::shared_ptr<juce::Label> label;

    void resized() override;
};

// An on/off switch: a dark rounded body 56 x 29 centred in the button, the knob
// on the right in teal when on and on the left in white when off, the words
// "on"/"off" on the side away from the knob. Only a bound getter decides what
// it shows: without one it stays blank.
class SwitchButton : public ToggleButton
{
public:
    void paint (juce::Graphics& g) override;

    static constexpr float bodyWidth = 56.0f;
    static constexpr float bodyHeight = 29.0f;
};

} // namespace Zelo::ZeLib::GUI
