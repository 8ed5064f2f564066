#pragma once

// The quantize panel of the work page: a four-stop slider (no quantization,
// then full quantization to a grid of a quarter, a half and a whole beat)
// that sets the selected track's grid and strength through the
// project. The slider reads the track through the project at every paint and
// drag and holds no track pointer. Any size paints and takes drags: a slider
// too narrow for its four circles has no gaps and sets full strength.
// Message thread only.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Vemo::Data
{
class Zelo;
}

namespace Zelo::Vemo::GUI
{

class QuantizeSlider : public juce::Component
{
public:
    static constexpr int divisions[3] = { 4, 2, 1 };

    explicit QuantizeSlider (Data::Zelo* root);

    int trackIndex = -1;
    juce::Colour colour { 0x00000000 };

    struct Geometry
    {
        int radius = 0, barLength = 0, gap = 0;
    };
    static Geometry geometryFor (int width, int height);
    // The (division, level) a drag at x sets on a slider of that size.
    static std::pair<int, float> valueAt (int x, int width, int height);

    void paint (juce::Graphics& g) override;
    void mouseDrag (const juce::MouseEvent& e) override;

private:
    Data::Zelo* root;
};

class QuantizeView : public juce::Component
{
public:
    explicit QuantizeView (Data::Zelo* root);

    void setTrackIndex (int index);
    void setColour (juce::Colour colour);
    using juce::Component::setColour;
    QuantizeSlider& getSlider() { return *slider; }

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Zelo* root;
    std::shared_ptr<QuantizeSlider> slider;
};

} // namespace Zelo::Vemo::GUI
