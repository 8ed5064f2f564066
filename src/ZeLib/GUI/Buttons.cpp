/*
 * Turns a mouse press into a signal followed by a repaint, so the paint shows what the slots
 * changed. The text button keeps its label stretched over its whole area, and the switch derives
 * its picture from the getter at each paint.
 */
#include "ZeLib/GUI/Buttons.h"

namespace Zelo::ZeLib::GUI
{

void ToggleButton::mouseDown (const juce::MouseEvent&)
{
    // A slot may delete this button (a dialog that closes itself on a click);
    // only repaint when it is still there.
    juce::Component::SafePointer<ToggleButton> self (this);
    clicked();
    if (self != nullptr)
        repaint();
}

TextButton::TextButton() : label (std::make_shared<juce::Label>())
{
    addAndMakeVisible (*label);
}

void TextButton::resized()
{
    label->setBounds (0, 0, getWidth(), getHeight());
}

void SwitchButton::paint (juce::Graphics& g)
{
    if (! stateGetter)
        return;

    // Asked once per paint, so knob, colour and word agree.
    const bool on = stateGetter();
    const float bodyX = static_cast<float> (getWidth()) / 2.0f - bodyWidth / 2.0f;
    const float bodyY = static_cast<float> (getHeight()) / 2.0f - bodyHeight / 2.0f;

    g.setColour (juce::Colour (0xff020202));
    g.fillRoundedRectangle (bodyX, bodyY, bodyWidth, bodyHeight, 14.0f);

    constexpr float knobSize = 23.0f;
    // The 23 high knob leaves 3 above and below in the 29 high body; when on, it spans 30 to 53 of
    // 56, again leaving 3.
    const float knobY = bodyY + 3.0f;
    g.setColour (on ? juce::Colour (0xff60c5b4) : juce::Colour (0xffffffff));
    g.fillEllipse (on ? bodyX + 30.0f : bodyX + 3.0f, knobY, knobSize, knobSize);

    const auto textArea = juce::Rectangle<float> (on ? bodyX : bodyX + 26.0f, knobY, 30.0f, knobSize).toNearestInt();
    g.setColour (juce::Colour (0xffffffff));
    g.drawText (on ? "on" : "off", textArea, juce::Justification::centred, true);
}

} // namespace Zelo::ZeLib::GUI
