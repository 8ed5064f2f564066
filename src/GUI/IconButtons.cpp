/*
 * Each button is one SVG child stretched by resized(), while the base class handles recolouring
 * and presses. The drawings must be pure white, because the first setColour() looks for the
 * initial value of the colour field.
 */
#include "GUI/IconButtons.h"

#include <cstring>

namespace Zelo::Vemo::GUI
{

namespace
{
const char* leftChevron = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="30" viewBox="0 0 16 30">
  <path d="M14.5 1.5 L1.5 15 L14.5 28.5 L14.5 23 L7 15 L14.5 7 Z" fill="#ffffff"/>
</svg>)";

const char* rightChevron = R"(<svg xmlns="http://www.w3.org/2000/svg" width="16" height="30" viewBox="0 0 16 30">
  <path d="M1.5 1.5 L14.5 15 L1.5 28.5 L1.5 23 L9 15 L1.5 7 Z" fill="#ffffff"/>
</svg>)";

const char* crossInCircle = R"(<svg xmlns="http://www.w3.org/2000/svg" width="70" height="70" viewBox="0 0 70 70">
  <circle cx="35" cy="35" r="34" fill="none" stroke="#ffffff" stroke-width="2"/>
  <path d="M24.5 24.5 L45.5 45.5 M45.5 24.5 L24.5 45.5" fill="none" stroke="#ffffff" stroke-width="2" stroke-linecap="round"/>
</svg>)";

const char* curvedArrow = R"(<svg xmlns="http://www.w3.org/2000/svg" width="29" height="22" viewBox="0 0 29 22">
  <path d="M10 1 L0.5 8.5 L10 16 L10 11 Q21 10.5 24 21 Q29 5 10 5.5 Z" fill="#ffffff"/>
</svg>)";
} // namespace

IconButton::IconButton (const char* svgText) : icon (std::make_shared<ZeLib::GUI::SVGComponent>())
{
    icon->setImageData (svgText, std::strlen (svgText));
    // The icon covers much of the button, so it must let the mouse through for mouseDown() to
    // reach the button.
    icon->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*icon);
}

void IconButton::setColour (juce::Colour c)
{
    // Replaces by matching the old colour, so it has to run before the field is overwritten;
    // otherwise the next change would search for the wrong colour.
    icon->replaceColour (colour, c);
    colour = c;
    icon->repaint();
}

void IconButton::mouseDown (const juce::MouseEvent&) { clicked(); }

PageButton::PageButton (int direction) : IconButton (direction != 0 ? leftChevron : rightChevron) {}

void PageButton::resized()
{
    // A 10 pixel margin: a button of 36 by 50 shows the chevron at its drawn size, 16 by 30. Below
    // 20 pixels the size stops at 0 instead of going negative.
    icon->setBounds (10, 10, std::max (0, getWidth() - 20), std::max (0, getHeight() - 20));
}

ClipButton::ClipButton() : IconButton (crossInCircle) {}
void ClipButton::resized() { icon->setBounds (getLocalBounds()); }

UndoButton::UndoButton() : IconButton (curvedArrow) {}
void UndoButton::resized() { icon->setBounds (getLocalBounds()); }

} // namespace Zelo::Vemo::GUI
