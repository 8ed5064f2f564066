#pragma once

// The mixer panel of the work page: a master column and one column per track
// (instrument name in the track's colour, the module picture that mutes the
// track when clicked, a volume slider). Columns keep only their track's index
// and read the track through the project each time; every volume and mute
// change goes through the project. Message thread only.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/GUI/Slider.h"
#include "ZeLib/GUI/VectorView.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
class Track;
}

namespace Zelo::Vemo::GUI
{

class TrackSlider : public juce::Component
{
public:
    static constexpr int columnWidth = 92;
    static constexpr uint32_t mutedColour = 0xff6d6d6d;

    explicit TrackSlider (Data::Zelo* root);

    void setTrack (size_t index);
    void toggleMute();
    void refreshColour();

    size_t getTrackIndex() const { return trackIndex; }
    juce::Colour getColour() const { return juce::Colour (colour); }

    std::shared_ptr<juce::Label> label;
    std::shared_ptr<ZeLib::GUI::SVGComponent> picture;
    std::shared_ptr<ZeLib::GUI::Slider> slider;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    Data::Track* track() const;

    Data::Zelo* root;
    uint32_t colour = 0;
    size_t trackIndex = (size_t) -1;
    nod::scoped_connection valueConnection, pictureConnection;
};

class MasterSlider : public juce::Component
{
public:
    explicit MasterSlider (Data::Zelo* root);

    std::shared_ptr<juce::Label> label;
    std::shared_ptr<ZeLib::GUI::SVGComponent> picture;
    std::shared_ptr<ZeLib::GUI::Slider> slider;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    Data::Zelo* root;
    nod::scoped_connection valueConnection;
};

class Mixer : public juce::Component
{
public:
    explicit Mixer (Data::Zelo* root);

    int getPreferredWidth() const;

    std::shared_ptr<MasterSlider> masterSlider;
    std::shared_ptr<ZeLib::GUI::VectorView<TrackSlider>> list;

    void resized() override;
    void paint (juce::Graphics& g) override;

private:
    Data::Zelo* root;
    nod::scoped_connection tracksChangedConnection;
};

// Lays a column out: the label at the bottom, the picture above it, the
// slider filling the rest.
void layOutSliderColumn (juce::Component& column, juce::Label& label, juce::Component* picture, int pictureHeight,
                         juce::Component& slider);

} // namespace Zelo::Vemo::GUI
