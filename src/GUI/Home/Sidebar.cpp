/*
 * Builds the column of buttons once, then changes which of them show as the model changes. A click
 * acts on the project, the workspace or the settings page rather than on the bar's layout; when
 * the project or workspace signals a change, refresh() works out the state anew and schedules
 * visibility, highlights and scaling on the animator. resized() gives buttons that are not shown
 * together the same slot, so it depends on the table of targets in refresh(). The beat light runs
 * beside this: a new beat lights it and each fadeBeatLed() call dims it.
 */
#include "GUI/Home/Sidebar.h"

#include <fmt/format.h>

#include "GUI/DialogRename.h"
#include "GUI/Home/HomeView.h"
#include "GUI/KioskSettings.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
using Components = ZeLib::Utilities::ComponentAnimator::Components;

// The pivot is in the parent's coordinates, as getBounds() gives it, so a button shrinks and grows
// in place instead of sliding towards the bar's origin.
juce::AffineTransform scaledAbout (float scale, juce::Point<float> centre)
{
    return juce::AffineTransform::scale (scale, scale, centre.x, centre.y);
}
} // namespace

// A negative icon gives a button without a picture, as for the tempo button, whose face is the
// text set by bpmDidChange(). An icon that yields no picture also leaves the button bare.
std::shared_ptr<ZeLib::GUI::CircularButton> Sidebar::makeButton (int icon)
{
    auto button = std::make_shared<ZeLib::GUI::CircularButton>();
    if (icon >= 0)
        if (auto picture = createIcon (static_cast<Icon> (icon)))
            button->setComponent (picture);
    return button;
}

// The root is kept as a plain pointer and used without a check here, in refresh() and in
// resized(), so it must be non-null and outlive the bar. The home view may be null.
Sidebar::Sidebar (Data::Zelo* rootToUse, std::shared_ptr<HomeView> home, ZeLib::Utilities::ComponentAnimator::Clock clock)
    : root (rootToUse), homeView (std::move (home))
{
    animator = clock ? std::make_unique<ZeLib::Utilities::ComponentAnimator> (clock)
                     : std::make_unique<ZeLib::Utilities::ComponentAnimator>();
    logo = createIcon (Icon::Mark);
    homeButton = makeButton (int (Icon::Grid));
    metronomeButton = makeButton (int (Icon::Metronome));
    mixerButton = makeButton (int (Icon::Speaker));
    tempoButton = makeButton (-1);
    settingsButton = makeButton (int (Icon::Gear));
    homeSettingsButton = makeButton (int (Icon::Gear));
    backButton = makeButton (int (Icon::Back));
    presetsButton = makeButton (int (Icon::Pulse));
    optionsButton = makeButton (int (Icon::TuningFork));
    surfaceButton = makeButton (int (Icon::Eye));
    beatLed = std::make_shared<LedView>();
    beatLed->setColour (juce::Colour (0xff59e087));

    // These two are what refresh() shows for the home page, so the bar starts in that look. The
    // other children are added hidden and stay so until a refresh() shows them.
    logo->setVisible (true);
    homeSettingsButton->setVisible (true);
    addAndMakeVisible (*logo);
    addAndMakeVisible (*homeSettingsButton);
    for (juce::Component* child : { static_cast<juce::Component*> (homeButton.get()), static_cast<juce::Component*> (metronomeButton.get()),
                                    static_cast<juce::Component*> (beatLed.get()), static_cast<juce::Component*> (mixerButton.get()),
                                    static_cast<juce::Component*> (settingsButton.get()), static_cast<juce::Component*> (tempoButton.get()),
                                    static_cast<juce::Component*> (backButton.get()), static_cast<juce::Component*> (presetsButton.get()),
                                    static_cast<juce::Component*> (optionsButton.get()), static_cast<juce::Component*> (surfaceButton.get()) })
        addChildComponent (child);
    // Comes last because it dereferences the buttons made above.
    connectSignals();
}

// Disconnects first, so that no signal can call a slot holding this or a button pointer while the
// members go, then stops the animator's timer.
Sidebar::~Sidebar()
{
    connections.clear();
    animator->stopTimer();
}

// Gives buttons their state getters and ties clicks and model signals to actions. It appends to
// connections, so it is meant to run once. Presets, options and surface get no getter here;
// refresh() sets their state itself.
void Sidebar::connectSignals()
{
    auto project = root->getProject();
    auto workspace = root->getWorkspace();
    // The lambdas below hold these plain pointers, taken once: they do not keep the objects alive,
    // and they stay with this project and workspace even if the root later returns others.
    auto* projectPtr = project.get();
    auto* workspacePtr = workspace.get();

    homeButton->stateGetter = [] { return false; };
    metronomeButton->stateGetter = [projectPtr] { return projectPtr->isMetronomeEnabled(); };
    tempoButton->stateGetter = [workspacePtr] { return workspacePtr->isPanel4Open(); };
    mixerButton->stateGetter = [workspacePtr] { return workspacePtr->isPanel2Open(); };
    settingsButton->stateGetter = [workspacePtr] { return workspacePtr->isPanel3Open(); };
    backButton->stateGetter = [] { return false; };
    // Held weakly so that the button's functions do not keep the home view alive; once it is gone
    // the button reads as off and a click does nothing.
    std::weak_ptr<HomeView> weakHome = homeView;
    homeSettingsButton->stateGetter = [weakHome] {
        auto home = weakHome.lock();
        return home != nullptr && home->getSettingsHome()->isVisible();
    };

    connections.push_back (homeButton->clicked.connect ([this] { homeButtonClicked(); }));
    connections.push_back (metronomeButton->clicked.connect ([projectPtr] { projectPtr->toggleMetronome(); }));
    connections.push_back (tempoButton->clicked.connect ([workspacePtr] { workspacePtr->togglePanel4(); }));
    connections.push_back (mixerButton->clicked.connect ([workspacePtr] { workspacePtr->togglePanel2(); }));
    connections.push_back (settingsButton->clicked.connect ([workspacePtr] { workspacePtr->togglePanel3(); }));
    connections.push_back (homeSettingsButton->clicked.connect ([weakHome] {
        if (auto home = weakHome.lock())
        {
            auto page = home->getSettingsHome();
            page->setVisible (! page->isVisible());
        }
    }));
    // Pane 2 is the overview to currentState(), so going back means choosing it; panes 0, 1 and 3
    // are the surface, presets and options panes of a track.
    connections.push_back (backButton->clicked.connect ([workspacePtr] { workspacePtr->setPane (2); }));
    connections.push_back (presetsButton->clicked.connect ([workspacePtr] { workspacePtr->setPane (1); }));
    connections.push_back (optionsButton->clicked.connect ([workspacePtr] { workspacePtr->setPane (3); }));
    connections.push_back (surfaceButton->clicked.connect ([workspacePtr] { workspacePtr->setPane (0); }));

    connections.push_back (project->tracksChanged.connect ([this] { refresh(); }));
    connections.push_back (workspace->changed.connect ([this] { refresh(); }));
    connections.push_back (project->bpmChanged.connect ([this] (float bpm) { bpmDidChange (bpm); }));
    connections.push_back (project->songPositionChanged.connect ([this] (int bar, int beat, int sub) {
        songPositionDidChange (bar, beat, sub);
    }));
    connections.push_back (project->boardConnected.connect ([this] { refresh(); }));
    connections.push_back (project->boardDisconnected.connect ([this] { refresh(); }));
    if (homeView != nullptr)
    {
        auto* button = homeSettingsButton.get();
        // The button's state is read from the page's visibility, so it is redrawn whenever the
        // page reports a change, whatever caused it.
        connections.push_back (homeView->getSettingsHome()->shownChanged.connect ([button] { button->repaint(); }));
    }
}

// The order of the tests matters: the home page wins over everything, and a project without tracks
// counts as empty whatever pane is set. Only then does the pane decide, 2 being the overview and
// every other value a track pane.
Sidebar::State Sidebar::currentState() const
{
    const auto& workspace = *root->getWorkspace();
    if (workspace.isHome())
        return State::homePage;
    if (root->getProject()->getTrackCount() == 0)
        return State::emptyProject;
    return workspace.getPane() == 2 ? State::tracksOverview : State::trackPane;
}

// Recomputes the whole bar from the model, so it can be called after any change without knowing
// what changed. trackPaneShown and optionsShown remember the previous call and decide whether to
// animate and whether to lay out again.
void Sidebar::refresh()
{
    const auto& workspace = *root->getWorkspace();
    const auto state = currentState();
    const int pane = workspace.getPane();
    const bool hasOptions = workspace.getPaneFlag();
    const bool inTrackPane = state == State::trackPane;
    const bool overview = state == State::tracksOverview;

    const juce::Colour trackColour (workspace.getAccentColour());
    presetsButton->setColour (trackColour);
    optionsButton->setColour (trackColour);
    surfaceButton->setColour (trackColour);

    // Ends the previous run before new steps are added, so that two refreshes in quick succession
    // do not run into each other.
    animator->stop();
    // resized() spaces the middle group for two or three buttons by the same flag. It must run
    // before the transforms below, which take their centres from the buttons' bounds.
    if (hasOptions != optionsShown)
    {
        optionsShown = hasOptions;
        resized();
    }

    const bool home = state == State::homePage;
    const bool empty = state == State::emptyProject;
    // Exactly one of logo, home and back is wanted in each state, which lets them share the top
    // slot; the two settings buttons likewise exclude each other.
    const std::pair<std::shared_ptr<juce::Component>, bool> targets[] = {
        { logo, home },
        { homeSettingsButton, home },
        { homeButton, empty || overview },
        { settingsButton, overview },
        { metronomeButton, overview || inTrackPane },
        { tempoButton, overview || inTrackPane },
        { mixerButton, overview || inTrackPane },
        { backButton, inTrackPane },
        { presetsButton, inTrackPane },
        { surfaceButton, inTrackPane },
        { optionsButton, inTrackPane && hasOptions },
    };
    // Each child keeps its present visibility until 300 ms, the moment the scaling below reaches
    // its smallest, so the swap of buttons is not seen.
    for (const auto& [child, visible] : targets)
        animator->addVisibility ({ child }, { { 0, child->isVisible() }, { 300, visible } });
    // The light goes at once when the overview is left and comes 800 ms
    // after it is entered.
    if (! overview)
        beatLed->setVisible (false);
    // If the light is already showing in the overview, both steps say visible and a further
    // refresh does not make it blink.
    animator->addVisibility ({ beatLed }, { { 0, overview && beatLed->isVisible() }, { 800, overview } });

    auto* presets = presetsButton.get();
    auto* options = optionsButton.get();
    auto* surface = surfaceButton.get();
    // The highlights change at 300 ms too, together with the swap. The captured pointers stay
    // valid because the animator is declared after the buttons and so is destroyed before them.
    animator->addCallback (300, [presets, options, surface, inTrackPane, pane] {
        presets->setState (inTrackPane && pane == 1);
        options->setState (inTrackPane && pane == 3);
        surface->setState (inTrackPane && pane == 0);
        presets->repaint();
        options->repaint();
        surface->repaint();
    });

    // The scaling plays only on crossing into or out of the track panes. Going from pane 1 to pane
    // 3 leaves inTrackPane true and takes the other branch, as does going to the home page or an
    // empty project.
    if ((overview || inTrackPane) && inTrackPane != trackPaneShown)
    {
        for (const auto& button : { homeButton, mixerButton, metronomeButton, settingsButton, tempoButton, backButton,
                                    presetsButton, optionsButton, surfaceButton })
        {
            const auto centre = button->getBounds().toFloat().getCentre();
            // Shrinks to almost nothing by 300 ms, overshoots to 1.1 at 600 ms and settles at 800
            // ms. The smallest scale is 0.0001 rather than 0 because a zero scale has no inverse.
            animator->addTransform ({ button }, { { 0, juce::AffineTransform() },
                                                  { 300, scaledAbout (0.0001f, centre) },
                                                  { 600, scaledAbout (1.1f, centre) },
                                                  { 800, juce::AffineTransform() } });
        }
        animator->start();
    }
    else
    {
        animator->stop();
    }
    // Stored after the comparison above, which needs the previous value.
    trackPaneShown = inTrackPane;
    optionsShown = hasOptions;
    repaint();
}

// Playback stops first on every path. A saved project is stored again before going home, a new one
// needs a name, and in kiosk mode or without tracks the bar goes home without saving or asking.
void Sidebar::homeButtonClicked()
{
    auto project = root->getProject();
    auto workspace = root->getWorkspace();
    project->stopPlay();
    if (workspace->isHome())
    {
        workspace->reset();
        return;
    }
    if (! KioskSettings::getInstance().isEnabled() && project->getTrackCount() > 0)
    {
        if (! project->isNewProject)
        {
            root->saveProject();
            workspace->toggleHome();
            return;
        }
        auto name = project->name;
        // The dialog edits a copy of the name. Answer 0 takes it over and saves before leaving, 1
        // leaves without saving, and any other value stays in the project with its name unchanged.
        const int answer = askNewProjectName (getParentComponent() != nullptr ? getParentComponent() : this, "Delete", true, name);
        if (answer == 0)
        {
            project->name = name;
            root->saveProject();
            workspace->toggleHome();
        }
        else if (answer == 1)
        {
            workspace->toggleHome();
        }
        return;
    }
    workspace->toggleHome();
}

// Positions arrive for subdivisions too, so only a change of beat lights the lamp: beats 1, 1, 2
// light it on the first and third report.
void Sidebar::songPositionDidChange (int, int beat, int)
{
    if (beat == lastBeat)
        return;
    beatLed->light();
    lastBeat = beat;
}

// One fading step per call; the bar has no timer of its own for this, so the caller's rate sets
// how fast the light fades.
void Sidebar::fadeBeatLed() { beatLed->decay(); }

// The fraction is cut off, not rounded: 119.9 shows as 119.
void Sidebar::bpmDidChange (float bpm)
{
    tempoButton->setText (fmt::format ("{}", static_cast<int> (bpm)), getNormalFont (13));
    tempoButton->repaint();
}

void Sidebar::paint (juce::Graphics& g)
{
    const int w = getWidth(), h = getHeight();
    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (0.0f, 0.0f, float (w), float (h), 10.0f);
    // Squares off the left corners by covering all but the last 10 pixels, so only the right side
    // looks rounded. At 57 wide this fills 47; at 10 or less it fills nothing.
    g.fillRect (0, 0, w - std::min (w, 10), h);
}

// Slots are cut from copies of the same area, so the upper, lower and middle groups do not push
// each other; in a low window they can overlap.
void Sidebar::resized()
{
    const int w = getWidth();
    auto area = getLocalBounds();
    area.removeFromTop (4);
    area.removeFromBottom (4);
    const auto top = area.removeFromTop (slotHeight);
    logo->setBounds (top);
    homeButton->setBounds (top);
    backButton->setBounds (top);

    auto below = area;
    {
        auto upper = below;
        upper.removeFromTop (4);
        settingsButton->setBounds (upper.removeFromTop (slotHeight));
        homeSettingsButton->setBounds (settingsButton->getBounds());
    }
    {
        auto lower = below;
        mixerButton->setBounds (lower.removeFromBottom (slotHeight));
        lower.removeFromBottom (4);
        tempoButton->setBounds (lower.removeFromBottom (slotHeight));
        lower.removeFromBottom (4);
        const auto ledStrip = lower.removeFromBottom (11);
        // Centres the 11 pixel light: at width 57 it starts at 23, leaving 23 on both sides.
        beatLed->setBounds (w / 2 - 5, ledStrip.getY(), 11, ledStrip.getHeight());
        lower.removeFromBottom (4);
        metronomeButton->setBounds (lower.removeFromBottom (slotHeight));
    }
    auto middle = below;
    middle.removeFromBottom (slotHeight);
    middle.removeFromTop (171);
    middle.removeFromBottom (171);
    const int n = root->getWorkspace()->getPaneFlag() ? 3 : 2;
    // Shares the free height equally around the n buttons. At a bar height of 800 the middle is
    // 336 high, so two buttons get gaps of (336 - 114) / 3 = 74 and three get 41. Too little room
    // gives gap 0, and the last buttons are cut short.
    const int gap = std::max (0, static_cast<int> ((float (middle.getHeight()) - float (slotHeight * n)) / float (n + 1)));
    middle.removeFromTop (gap);
    surfaceButton->setBounds (middle.removeFromTop (slotHeight));
    middle.removeFromTop (gap);
    presetsButton->setBounds (middle.removeFromTop (slotHeight));
    if (n == 3)
    {
        middle.removeFromTop (gap);
        optionsButton->setBounds (middle.removeFromTop (slotHeight));
    }
}

} // namespace Zelo::Vemo::GUI
