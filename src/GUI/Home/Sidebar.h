#pragma once

// The narrow bar on the window's left edge: a column of round icon buttons
// whose set follows the model's state (home page, empty project, tracks
// overview, one of the per-track panes), a beat light and the tempo. Its home
// button saves the project before going home, asking a new project for its
// name first. It changes only the project and the workspace of the data root
// and the home view's settings page; the pages show what the workspace says.
// Message thread only. Made with std::make_shared by the root view.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/Zelo.h"
#include "GUI/LedView.h"
#include "ZeLib/GUI/CircularButton.h"
#include "ZeLib/GUI/ComponentAnimator.h"
#include "ZeLib/GUI/SVGComponent.h"

namespace Zelo::Vemo::GUI
{

class HomeView;

class Sidebar : public juce::Component
{
public:
    static constexpr int slotHeight = 57;
    static constexpr int maximumWidth = 57;

    enum class State
    {
        homePage,
        emptyProject,
        tracksOverview,
        trackPane
    };

    // The animator's clock may be given (tests step their own).
    Sidebar (Data::Zelo* root, std::shared_ptr<HomeView> homeView,
             ZeLib::Utilities::ComponentAnimator::Clock clock = {});
    ~Sidebar() override;

    void refresh();
    void homeButtonClicked();
    void songPositionDidChange (int bar, int beat, int subdivision);
    void bpmDidChange (float bpm);
    void fadeBeatLed();

    State currentState() const;

    std::shared_ptr<ZeLib::GUI::SVGComponent> logo;
    std::shared_ptr<ZeLib::GUI::CircularButton> homeButton, metronomeButton, mixerButton, tempoButton, settingsButton,
        homeSettingsButton, backButton, presetsButton, optionsButton, surfaceButton;
    std::shared_ptr<LedView> beatLed;
    std::unique_ptr<ZeLib::Utilities::ComponentAnimator> animator;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    std::shared_ptr<ZeLib::GUI::CircularButton> makeButton (int icon);
    void connectSignals();

    Data::Zelo* root;
    std::shared_ptr<HomeView> homeView;
    int lastBeat = 0;
    bool trackPaneShown = false;
    bool optionsShown = false;
    std::vector<nod::scoped_connection> connections;
};

} // namespace Zelo::Vemo::GUI
