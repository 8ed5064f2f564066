#pragma once

// The buttons the views share: the dialogs' outlined button, the settings
// rows, the transport's play and record discs, the framework-based text button
// and the round image button. Message thread only.

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/GUI/Buttons.h"

namespace Zelo::Vemo::GUI
{

// A black rounded button outlined in white with a centred text; emits
// clicked on a press.
class DialogButton : public ZeLib::GUI::ToggleButton
{
public:
    explicit DialogButton (const std::string& text);

    juce::Label& getLabel() { return label; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Label label;
};

// A settings row: a title on the left, a grey value on the right, outlined
// while its state is on.
class SettingsButton : public ZeLib::GUI::ToggleButton
{
public:
    SettingsButton();

    void setTitle (const std::string& text);
    void setValueText (const std::string& text);

    juce::Label titleLabel, valueLabel;

    void paint (juce::Graphics& g) override;
    void resized() override;
};

// The transport's play disc: a triangle when stopped, a pause sign and an
// outline while playing. Without a state getter it draws nothing.
class PlayButton : public ZeLib::GUI::ToggleButton
{
public:
    void paint (juce::Graphics& g) override;
};

// The transport's record disc: a red dot, or the count-in text in its place.
// Without a state getter it draws nothing.
class RecordButton : public ZeLib::GUI::ToggleButton
{
public:
    void setCountInText (const std::string& text);
    const std::string& getCountInText() const { return countInText; }

    void paint (juce::Graphics& g) override;

private:
    std::string countInText;
};

// A dark rounded text button on the framework's button (click listeners,
// onClick); dimmed when disabled.
class ZButton : public juce::TextButton
{
public:
    explicit ZButton (int fontSize);

    juce::Font font;

    void paintButton (juce::Graphics& g, bool over, bool down) override;
};

// A framework drawable button with an optional dark disc under its image.
class CircularClickableButton : public juce::DrawableButton
{
public:
    explicit CircularClickableButton (const juce::Drawable& image);

    void hideCircle() { drawsCircle = false; }
    bool isCircleShown() const { return drawsCircle; }

    juce::Rectangle<float> getImageBounds() const override;
    void paintButton (juce::Graphics& g, bool over, bool down) override;

private:
    bool drawsCircle = true;
};

} // namespace Zelo::Vemo::GUI
