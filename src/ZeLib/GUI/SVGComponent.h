#pragma once

// Shows one vector drawing (icons, module pictures) fitted and centred in its
// bounds, keeping its aspect ratio, and reports presses. Message thread only.

#include <cstddef>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/Signal.h"

namespace Zelo::ZeLib::GUI
{

class SVGComponent : public juce::Component
{
public:
    SVGComponent() = default;

    // Empty until image data decoded; owners may recolour it directly.
    std::shared_ptr<juce::Drawable> drawable;

    // Emitted on every mouse press (no repaint).
    nod::signal_type<nod::singlethread_policy, void()> clicked;

    // Builds the drawing from image data in memory (SVG text, or a bitmap
    // format); data that does not decode leaves no drawing. The new drawing is
    // laid out by the next resize.
    void setImageData (const void* data, std::size_t size);

    // Replaces one colour of the drawing by another; nothing without one.
    void replaceColour (juce::Colour oldColour, juce::Colour newColour);

    // Where the drawing goes, set by resized.
    juce::Rectangle<float> getDrawArea() const { return drawArea; }

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    // A drawing whose bounds are empty has no shape to fit or draw.
    bool hasDrawableArea() const;

    juce::Rectangle<float> drawArea;
};

} // namespace Zelo::ZeLib::GUI
