#pragma once

// A toggle button drawn as a dark filled circle with a soft drop shadow, its
// outline drawn in the button's colour while it is on. It shows one of three
// contents: a text in a font, an image, or one child component laid over the
// circle (usually an SVGComponent icon, which setColour recolours). Each
// content setter clears the other two. Message thread only.

#include <memory>
#include <string>

#include "ZeLib/GUI/Buttons.h"

namespace Zelo::ZeLib::GUI
{

class CircularButton : public ToggleButton
{
public:
    CircularButton() = default;

    void setText (const std::string& text, const juce::Font& font);
    void setImage (const juce::Image& image);

    // The child is shown over the circle and ignores the mouse, so presses
    // reach the button.
    void setComponent (std::shared_ptr<juce::Component> component);

    // Recolours the child's drawable (the previous colour becomes the new one)
    // and keeps the colour for the outline and the text.
    void setColour (juce::Colour newColour);
    using juce::Component::setColour;

    const std::string& getText() const { return text; }
    const juce::Image& getImage() const { return image; }
    const std::shared_ptr<juce::Component>& getComponent() const { return child; }
    juce::Colour getColour() const { return colour; }
    juce::Rectangle<int> getCircle() const { return circle; }
    const juce::Image& getShadow() const { return shadow; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void removeChild();
    void rebuildShadow();

    juce::Font font;
    juce::Image image;
    std::string text;
    std::shared_ptr<juce::Component> child;
    juce::Rectangle<int> circle;
    juce::Path circlePath;
    juce::Image shadow;
    float shadowScale = 0.0f; // display scale the shadow was drawn for
    juce::Colour colour { 0xffffffff };
};

} // namespace Zelo::ZeLib::GUI
