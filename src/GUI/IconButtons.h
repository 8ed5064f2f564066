#pragma once

// Small icon buttons: plain components with one white icon that can be
// recoloured, emitting clicked on a press. Message thread only.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::GUI
{

class IconButton : public juce::Component
{
public:
    std::shared_ptr<ZeLib::GUI::SVGComponent> icon;
    juce::Colour colour { 0xffffffff };
    nod::signal<void()> clicked;

    // Replaces the icon's current colour by c.
    void setColour (juce::Colour c);
    using juce::Component::setColour;

    void mouseDown (const juce::MouseEvent&) override;

protected:
    explicit IconButton (const char* svgText);
};

// A chevron of the preset pages: left-pointing for a non-zero direction.
class PageButton : public IconButton
{
public:
    explicit PageButton (int direction);
    void resized() override;
};

// The erase-recording button of a track: a cross in a circle.
class ClipButton : public IconButton
{
public:
    ClipButton();
    void resized() override;
};

// The undo-recording button of a track: a curved arrow pointing left.
class UndoButton : public IconButton
{
public:
    UndoButton();
    void resized() override;
};

} // namespace Zelo::Vemo::GUI
