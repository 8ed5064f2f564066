#pragma once

// The main playing page: the timeline, the tracks pie with the transport
// buttons, the playing surface of the selected track, the preset chooser
// with its page arrows, the option choosers, and the mixer, tempo, quantize,
// settings and credits panels over a translucent overlay. The page lays them
// out, shows, hides and animates them as the workspace changes, and turns a
// click outside an open panel into closing that panel. The handlers (track
// selection, presets, options, the project's signals) are in
// WorkHandlers.cpp.
//
// Message thread only; every signal the page follows is emitted there.

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Buttons.h"
#include "GUI/Credits.h"
#include "GUI/IconButtons.h"
#include "GUI/Work/ClipLengthPieView.h"
#include "GUI/Work/Focus.h"
#include "GUI/Work/Mixer.h"
#include "GUI/Work/QuantizeView.h"
#include "GUI/Work/SelectorView.h"
#include "GUI/Work/Settings.h"
#include "GUI/Work/TempoSlider.h"
#include "GUI/Work/TimelineView.h"
#include "GUI/Work/TracksPie.h"
#include "ZeLib/GUI/CircularButton.h"
#include "ZeLib/GUI/ComponentAnimator.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
class Track;
}

namespace Zelo::Vemo::GUI
{

class Work : public juce::Component
{
public:
    static constexpr size_t presetsPerPage = 10;

    explicit Work (Data::Zelo* root, ZeLib::Utilities::ComponentAnimator::Clock animationClock = {});
    ~Work() override;

    void resized() override;
    // The page stack shows and hides this page; the Focus view drains at its
    // fast rate only while it can be seen.
    void visibilityChanged() override;
    void mouseDown (const juce::MouseEvent& e) override;
    void workspaceDidChange();

    // ---- handlers (WorkHandlers.cpp)
    void selectTrack (size_t index);
    void showPresetPage (size_t page, bool updateButtons);
    void nextPresetPage();
    void previousPresetPage();
    void presetSelected (size_t index);
    void setTrackOption (size_t row, size_t column);
    size_t getOptionIndex (size_t row) const;
    void trackQuantizationDidChange (int trackIndex, int division, float level);
    void trackAdded (const std::shared_ptr<Data::Track>& track);
    void songPositionDidChange (int bar, int beat, int sub);
    void onPlayOnlyChanged (bool playOnly);
    void onPlayerInitialised();

    size_t presetPageCount() const { return (presetNames.size() + presetsPerPage - 1) / presetsPerPage; }

    // What the page shows, for its owner and its tests.
    int64_t getSelectedTrack() const { return selectedTrack; }
    const std::vector<std::vector<std::string>>& getOptionRows() const { return optionRows; }
    const std::vector<std::string>& getPresetNames() const { return presetNames; }
    size_t getPresetPage() const { return presetPage; }
    int getCurrentPreset() const { return currentPreset; }
    ZeLib::Utilities::ComponentAnimator& getAnimator() { return animator; }
    juce::Component& getBlackOverlay() { return *blackOverlay; }

    std::shared_ptr<Credits> credits;
    std::shared_ptr<Mixer> mixer;
    std::shared_ptr<PlayButton> playButton;
    std::shared_ptr<RecordButton> recordButton;
    std::shared_ptr<SelectorView> presetSelector;
    std::shared_ptr<PageButton> previousPageButton, nextPageButton;
    std::shared_ptr<SelectorView> innerOptionSelector, optionSelector;
    std::shared_ptr<Settings> settings;
    std::unordered_map<int, std::shared_ptr<juce::Component>> selectionViews;
    std::shared_ptr<TempoSlider> tempoSlider;
    std::shared_ptr<TimelineView> timeline;
    std::shared_ptr<TracksPie> tracksPie;
    std::shared_ptr<ZeLib::GUI::CircularButton> quantizeButton;
    std::shared_ptr<QuantizeView> quantizeView;
    std::shared_ptr<Focus> focus;

private:
    Data::Track* track (int64_t index) const;
    std::shared_ptr<juce::Component> makeTrackPicture (const Data::Track& track, juce::Colour colour) const;
    void hideOverlay();
    void animateScale (const std::vector<std::shared_ptr<juce::Component>>& group, bool target);

    Data::Zelo* root;
    int64_t selectedTrack = -1;
    std::vector<std::vector<std::string>> optionRows;
    std::shared_ptr<juce::Component> blackOverlay;
    ZeLib::Utilities::ComponentAnimator animator;
    bool awayFromTracks = false;
    int lastBeat = 0;
    std::vector<std::string> presetNames;
    size_t presetPage = 0;
    int currentPreset = -1;
    std::vector<nod::scoped_connection> subscriptions;
    nod::scoped_connection previousPageConnection, nextPageConnection, quantizeConnection, playConnection, recordConnection;
};

} // namespace Zelo::Vemo::GUI
