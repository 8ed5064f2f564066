#pragma once

// The tempo panel of the work page: a tall slider over 50 to 220 beats per
// minute, a read-out of the player's tempo, and for a demo project (one
// opened from outside the user's projects folder) the buttons "Reset" and
// "Half" with marks beside the slider at the tempos they set. The panel sets
// the tempo through the project and shows what the player reports back.
// Message thread only.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/GUI/Slider.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
}

namespace Zelo::Vemo::GUI
{

class TempoSlider : public juce::Component
{
public:
    static constexpr float lowestTempo = 50.0f;
    static constexpr float tempoSpan = 170.0f;

    explicit TempoSlider (Data::Zelo* root);

    // Slider position (0..1) of a tempo, and the whole tempo a position sets.
    static float positionOfTempo (float tempo);
    static float tempoAtPosition (float position);
    // The top edge of a mark for the tempo beside a slider with these bounds.
    static int markY (juce::Rectangle<int> sliderBounds, float tempo);

    float getSliderValue() const;
    void sliderValueChanged (float position);
    void bpmDidChange();
    void workspaceDidChange();
    void reset();
    void half();

    bool isDemo() const { return isDemoProject; }
    float getFileTempo() const { return fileTempo; }

    void paint (juce::Graphics& g) override;
    void resized() override;

    std::shared_ptr<ZeLib::GUI::Slider> slider;
    std::shared_ptr<juce::Label> label;
    juce::TextButton resetButton { "Reset" }, halfButton { "Half" };

private:
    Data::Zelo* root;
    float fileTempo = 120.0f;
    bool isDemoProject = false;
    nod::scoped_connection bpmConnection, workspaceConnection, valueConnection;
};

} // namespace Zelo::Vemo::GUI
