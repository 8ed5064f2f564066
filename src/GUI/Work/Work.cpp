/*
 * Builds the page's widgets, wires them to the project and the workspace, lays them out and
 * animates the move between panes. Clicks change the project or the workspace, and the workspace's
 * changed signal comes back to workspaceDidChange, which works out from the workspace's state what
 * is to be visible. Pane 2 is the tracks pie with the transport buttons, 1 the presets, 3 the
 * options and 0 the focus view. The floating panels get their bounds in resized only while they
 * are visible, so showing one has to be followed by a layout. Without a root the page still builds
 * and lays out, but nothing is connected.
 */
#include "GUI/Work/Work.h"

#include <algorithm>

#include "Data/Zelo.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// The overlay that dims the page behind an open panel.
// Its clicks go to the page, which closes the open panel.
class BlackComponent : public juce::Component
{
public:
    explicit BlackComponent (Work& pageToUse) : page (pageToUse) {}
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colour (0xff000000)); }
    // The event's position is still relative to the overlay here; Work::mouseDown converts it to
    // page coordinates itself.
    void mouseDown (const juce::MouseEvent& e) override { page.mouseDown (e); }

private:
    // Not owned: the page holds the overlay. The reference is taken while the page is still being
    // constructed, so the constructor may only store it.
    Work& page;
};

// Maps a point q to c + s * (q - c), so c stays put. With s = 0.0001 a component 1000 pixels wide
// shrinks to 0.1 pixel at c, yet the transform can still be inverted, which a scale of 0 would not
// allow.
juce::AffineTransform scaleAbout (float s, juce::Point<float> c)
{
    return juce::AffineTransform::scale (s, s, c.x, c.y);
}
} // namespace

// An empty clock selects the default one, which counts seconds from JUCE's high-resolution
// millisecond counter; a caller can pass its own clock to drive the animations by hand.
Work::Work (Data::Zelo* rootToUse, ZeLib::Utilities::ComponentAnimator::Clock animationClock)
    : root (rootToUse), blackOverlay (std::make_shared<BlackComponent> (*this)),
      animator (animationClock ? std::move (animationClock)
                               : ZeLib::Utilities::ComponentAnimator::Clock ([] {
                                     return juce::Time::getMillisecondCounterHiRes() / 1000.0;
                                 }))
{
    credits = std::make_shared<Credits> (root != nullptr ? root->getWorkspace().get() : nullptr);
    mixer = std::make_shared<Mixer> (root);
    playButton = std::make_shared<PlayButton>();
    recordButton = std::make_shared<RecordButton>();
    recordButton->setCountInText ({});
    presetSelector = std::make_shared<SelectorView>();
    previousPageButton = std::make_shared<PageButton> (1);
    nextPageButton = std::make_shared<PageButton> (0);
    innerOptionSelector = std::make_shared<SelectorView>();
    optionSelector = std::make_shared<SelectorView>();
    settings = std::make_shared<Settings> (root);
    tempoSlider = std::make_shared<TempoSlider> (root);
    timeline = std::make_shared<TimelineView> (root);
    tracksPie = std::make_shared<TracksPie> (root);
    quantizeButton = std::make_shared<ZeLib::GUI::CircularButton>();
    quantizeView = std::make_shared<QuantizeView> (root);
    focus = std::make_shared<Focus> (root);

    // The order of these calls is the stacking order, back to front. The overlay comes after the
    // timeline, the choosers, the pie and the transport buttons, so it covers them, and before the
    // panels and the quantize button, which stay bright and clickable above it. What is made
    // visible here matches pane 2, the state that awayFromTracks = false stands for.
    addAndMakeVisible (*timeline);
    addChildComponent (*focus);
    addChildComponent (*presetSelector);
    addChildComponent (*previousPageButton);
    addChildComponent (*nextPageButton);
    addChildComponent (*optionSelector);
    addAndMakeVisible (*tracksPie);
    addAndMakeVisible (*playButton);
    addAndMakeVisible (*recordButton);
    addChildComponent (*blackOverlay);
    addChildComponent (*credits);
    addChildComponent (*mixer);
    addChildComponent (*tempoSlider);
    addChildComponent (*settings);

    quantizeButton->setComponent (createIcon (Icon::MagnetOutline));
    addChildComponent (*quantizeButton);
    addChildComponent (*quantizeView);

    // The key is the workspace selection that shows the view: workspaceDidChange compares it with
    // getSelection, and resized places the view by the same key.
    selectionViews[1] = std::make_shared<ClipLengthPieView> (root);
    for (auto& [key, view] : selectionViews)
        addChildComponent (*view);

    // The overlay paints opaque black; this component alpha is what lets the page show through.
    blackOverlay->setAlpha (0.4f);

    if (root != nullptr)
    {
        // The callbacks below capture this project as a raw pointer, so it must outlive the
        // timeline and the buttons that hold them, and they keep using it even if the root were to
        // return another project later.
        auto project = root->getProject();
        auto* p = project.get();
        timeline->getTrackCount = [p] { return p->getTrackCount(); };
        // An index past the last track gives a null pointer instead of reading beyond the vector.
        timeline->getTrack = [p] (size_t i) { return i < p->getTrackCount() ? p->tracks[i].get() : nullptr; };
        timeline->getTrackSequenceState = [p] (size_t i, double& length, bool& empty, float& position) {
            return p->getTrackSequenceState (i, length, empty, position);
        };
        timeline->getParts = [p] { return p->getParts(); };
        timeline->getLoopRegion = [p] (uint32_t& start, uint32_t& length) { p->getLoopRegion (start, length); };
        timeline->setLoopRegion = [p] (uint32_t start, uint32_t length) { p->setLoopRegion (start, length); };
        timeline->isRecording = [p] { return p->isRecording(); };
        timeline->isPlaying = [p] { return p->isPlaying(); };

        auto workspace = root->getWorkspace();
        subscriptions.push_back (p->trackAdded.connect ([this] (std::shared_ptr<Data::Track> t) { trackAdded (t); }));
        subscriptions.push_back (workspace->changed.connect ([this] { workspaceDidChange(); }));
        subscriptions.push_back (p->playerReady.connect ([this] { onPlayerInitialised(); }));
        // The timeline's height and the pie's top edge both depend on the number of tracks, so a
        // change of tracks needs a new layout even though the page's size is the same.
        subscriptions.push_back (p->tracksChanged.connect ([this] { resized(); }));
        subscriptions.push_back (
            p->songPositionChanged.connect ([this] (int bar, int beat, int sub) { songPositionDidChange (bar, beat, sub); }));
        subscriptions.push_back (p->playOnlyChanged.connect ([this] (bool flag) { onPlayOnlyChanged (flag); }));
        // The transport also starts and stops from the board and the keys:
        // the buttons show what it does, not only what they were clicked to.
        subscriptions.push_back (p->playingChanged.connect ([this] (bool) { playButton->repaint(); }));
        subscriptions.push_back (p->recordingChanged.connect ([this] (bool) { recordButton->repaint(); }));
        subscriptions.push_back (tracksPie->trackSelected.connect ([this] (size_t i) { selectTrack (i); }));
        subscriptions.push_back (presetSelector->itemSelected.connect ([this] (size_t i) { presetSelected (i); }));
        subscriptions.push_back (presetSelector->backgroundClicked.connect ([this] { root->getWorkspace()->reset(); }));
        // The first argument is the option row: 1 for the inner chooser, 0 for the outer one.
        subscriptions.push_back (innerOptionSelector->itemSelected.connect ([this] (size_t i) { setTrackOption (1, i); }));
        subscriptions.push_back (optionSelector->itemSelected.connect ([this] (size_t i) { setTrackOption (0, i); }));
        subscriptions.push_back (optionSelector->backgroundClicked.connect ([this] { root->getWorkspace()->reset(); }));
        previousPageConnection = previousPageButton->clicked.connect ([this] { previousPresetPage(); });
        nextPageConnection = nextPageButton->clicked.connect ([this] { nextPresetPage(); });
        playButton->stateGetter = [p] { return p->isPlaying(); };
        playConnection = playButton->clicked.connect ([p] { p->togglePlay(); });
        recordButton->stateGetter = [p] { return p->isRecording(); };
        recordConnection = recordButton->clicked.connect ([p] { p->toggleRecord(); });
        auto* w = workspace.get();
        quantizeButton->stateGetter = [w] { return w->isPanel5Open(); };
        quantizeConnection = quantizeButton->clicked.connect ([w] { w->togglePanel5(); });
        subscriptions.push_back (p->trackQuantizationChanged.connect (
            [this] (int index, int division, float level) { trackQuantizationDidChange (index, division, level); }));
        // The inner option chooser ignores clicks on itself so that a click on
        // its background reaches the outer one.
        innerOptionSelector->setInterceptsMouseClicks (false, true);
    }
}

Work::~Work()
{
    // Connections first (reverse order), then the animator, then the children.
    while (! subscriptions.empty())
        subscriptions.pop_back();
    // The callback that workspaceDidChange queues captures this page, so the animator has to be
    // stopped while the page is still whole.
    animator.stop();
}

void Work::visibilityChanged()
{
    if (focus != nullptr)
        focus->updateDrainRate();
}

// Also called directly when tracks, panels or the pane change, so it must give the same result
// however often it runs. The lower bounds of 0 keep widths and heights from going negative while
// the page is tiny or has no size yet.
void Work::resized()
{
    const int W = getWidth(), H = getHeight();
    blackOverlay->setBounds (0, 0, W, H);
    // The quantize button spans x 16 to 73, so the timeline starts at 76 beside it, or at the
    // plain margin of 16 when the button is hidden.
    const int L = quantizeButton->isVisible() ? 76 : 16;
    const int timelineHeight
        = std::max (0, std::min (H - 16, (int) TimelineView::getPreferredHeight (timeline->getRowCount())));
    timeline->setBounds (juce::Rectangle<int> (L, 16, std::max (W - L - 16, 0), timelineHeight)
                             .getIntersection (getLocalBounds()));
    // Centred on the timeline's height, so the timeline must be placed first: with its top at 16
    // and a height of 97, the button's top is 16 + (97 - 57) / 2 = 36.
    quantizeButton->setBounds (16, std::min (timeline->getY() + (timeline->getHeight() - 57) / 2, H), 57, 57);
    if (quantizeView->isVisible())
        quantizeView->setBounds (18, quantizeButton->getY() + 57, 360, 60);
    if (mixer->isVisible())
        mixer->setBounds (15, H - 527, std::max (0, std::min (mixer->getPreferredWidth(), W - 30)), 512);
    if (tempoSlider->isVisible())
        tempoSlider->setBounds (15, H - 470, 107, 400);
    if (credits->isVisible())
        credits->setBounds (W / 2 - 325, H / 2 - 262, 650, 525);
    if (settings->isVisible())
    {
        settings->setBounds (15, 15, 280, 540);
        // Selection views sit against the right edge of the settings panel, 15 + 280 = 295. The
        // loop can stop at the first visible one because workspaceDidChange shows only the view
        // whose key equals the current selection.
        for (auto& [key, view] : selectionViews)
            if (view->isVisible())
            {
                if (key == 1)
                {
                    view->setBounds (295, 15, 240, 240);
                    if (auto* pie = dynamic_cast<ClipLengthPieView*> (view.get()))
                        pie->refresh();
                }
                break;
            }
    }
    // Uses the project's track count rather than the timeline's current row count, so the pie and
    // the transport buttons keep their place whatever rows the timeline is showing.
    const size_t trackCount = root != nullptr ? root->getProject()->getTrackCount() : 0;
    const int T = std::max (0, std::min (H - 16, (int) TimelineView::getPreferredHeight (trackCount)));
    tracksPie->setBounds (0, T, W, std::max (H - 16 - T, 0));
    // Unlike the pie, these three views start at the timeline's actual bottom edge, so they must
    // be placed after the timeline.
    const int B = std::max (0, std::min (H - 16, timeline->getBottom()));
    for (juce::Component* view : { (juce::Component*) presetSelector.get(), (juce::Component*) optionSelector.get(),
                                   (juce::Component*) focus.get() })
        view->setBounds (0, B, W, std::max (H - 16 - B, 0));
    previousPageButton->setBounds (34, H / 2 - 25, 50, 50);
    nextPageButton->setBounds (W - 84, H / 2 - 25, 50, 50);
    // Centres the 60 pixel buttons on the pie: with H = 616 and T = 100 the pie spans 100 to 600,
    // and y = 250 + 100 - 30 = 320 puts the buttons' middle at 350.
    const int y = (int) ((float) (H - 16 - T) * 0.5f + (float) T - 30.0f);
    const bool playOnly = root != nullptr && root->getProject()->isPlayOnly();
    if (playOnly)
        playButton->setBounds ((int) ((float) W * 0.5f - 30.0f), y, 60, 60);
    else
    {
        // The pair is centred with a gap of 16: play ends 8 pixels left of the middle and record
        // starts 8 pixels right of it.
        playButton->setBounds ((int) ((float) W * 0.5f - 68.0f), y, 60, 60);
        recordButton->setBounds ((int) ((float) W * 0.5f + 8.0f), y, 60, 60);
    }
}

// Queues a shrink or a grow for the whole group, which must not be empty. All members scale about
// the centre of the first one, so the transport buttons collapse into the middle of the pie
// instead of each into itself.
void Work::animateScale (const std::vector<std::shared_ptr<juce::Component>>& group, bool target)
{
    const auto bounds = group.front()->getBounds().toFloat();
    const auto c = bounds.getCentre();
    // A visible group that is to go shrinks by 300 and stays tiny. Any other group stays tiny
    // until 300, overshoots to 1.05 at 600 and settles at 1 by 800, so the old view is gone before
    // the new one grows. A hidden group that stays hidden takes the second path too and ends at
    // full scale unseen.
    const bool leaving = group.front()->isVisible() && ! target;
    const std::vector<std::pair<int, juce::AffineTransform>> keys
        = leaving ? std::vector<std::pair<int, juce::AffineTransform>> { { 0, scaleAbout (1.0f, c) },
                                                                        { 300, scaleAbout (0.0001f, c) },
                                                                        { 600, scaleAbout (0.0001f, c) },
                                                                        { 800, scaleAbout (0.0001f, c) } }
                  : std::vector<std::pair<int, juce::AffineTransform>> { { 0, scaleAbout (0.0001f, c) },
                                                                        { 300, scaleAbout (0.0001f, c) },
                                                                        { 600, scaleAbout (1.05f, c) },
                                                                        { 800, scaleAbout (1.0f, c) } };
    animator.addTransform (group, keys);
}

// Brings the page in line with the workspace. Panels and the overlay switch at once; the views
// that belong to a pane go through the animator, with the full transition only when the page
// enters or leaves pane 2.
void Work::workspaceDidChange()
{
    if (root == nullptr)
        return;
    const auto& workspace = *root->getWorkspace();
    const int p = workspace.getPane();
    bool changed = false;
    // Records whether any panel really changed, since a newly shown panel has no valid bounds
    // until resized runs.
    auto show = [&] (juce::Component& view, bool visible) {
        if (view.isVisible() != visible)
        {
            view.setVisible (visible);
            changed = true;
        }
    };
    show (*mixer, workspace.isPanel2Open());
    show (*tempoSlider, workspace.isPanel4Open());
    show (*credits, p == 2 && workspace.isPanel1Open());
    show (*settings, p == 2 && workspace.isPanel3Open());
    show (*quantizeView, p != 2 && workspace.isPanel5Open());
    for (auto& [key, view] : selectionViews)
        show (*view, p == 2 && key == workspace.getSelection());
    // Has to follow the show calls, because it reads the visibility they have just set.
    blackOverlay->setVisible (mixer->isVisible() || tempoSlider->isVisible() || credits->isVisible() || settings->isVisible()
                              || quantizeView->isVisible());

    // On the tracks pane no single track is singled out, so the timeline is given -1.
    const int t = p == 2 ? -1 : (int) selectedTrack;
    const bool playOnly = root->getProject()->isPlayOnly();
    // Ends a transition still running from an earlier change before new keys are queued; the keys
    // below read the visibility as it stands after this.
    animator.stop();

    using Group = std::vector<std::shared_ptr<juce::Component>>;
    const bool hasPrevious = p == 1 && presetPage > 0;
    // The page count rounds up: 23 presets at 10 a page give (23 + 9) / 10 = 3 pages, so page 1
    // has a next page and page 2 has none. With no presets the count is 0 and there is no next
    // page.
    const bool hasNext = p == 1 && presetPage + 1 < presetPageCount();
    const std::vector<std::pair<Group, bool>> visibilityGroups {
        { { tracksPie, playButton }, p == 2 },
        { { recordButton }, p == 2 && ! playOnly },
        { { quantizeButton }, p != 2 },
        { { optionSelector }, p == 3 },
        { { presetSelector }, p == 1 },
        { { previousPageButton }, hasPrevious },
        { { nextPageButton }, hasNext },
        { { focus }, p == 0 },
    };
    // Each group keeps its present visibility until 300, the moment a leaving group has finished
    // shrinking, and then takes the target. The first member's visibility stands for the group;
    // the record button has its own entry because play-only mode hides it alone.
    for (const auto& [group, target] : visibilityGroups)
        animator.addVisibility (group, { { 0, group.front()->isVisible() }, { 300, target } });

    const bool away = p != 2;
    // The page stays on the same side of pane 2, for example going from presets to options, so the
    // scaling and fading are left out and the timeline and layout are updated directly.
    if (away == awayFromTracks)
    {
        animator.stop();
        timeline->showTrack (t);
        awayFromTracks = away;
        resized();
        return;
    }
    animateScale ({ tracksPie, playButton, recordButton }, p == 2);
    // This chooser, the option chooser and the focus view all grow when the page leaves pane 2,
    // though only the current pane's view is visible. A later switch among them runs no scaling,
    // so each must already be at full size.
    animateScale ({ presetSelector }, p != 2);
    animateScale ({ previousPageButton }, hasPrevious);
    animateScale ({ nextPageButton }, hasNext);
    animateScale ({ optionSelector }, p != 2);
    animateScale ({ focus }, p != 2);
    animator.addAlpha ({ timeline }, { { 0, 1.0 }, { 300, 0.0 }, { 600, 1.0 } });
    animator.addAlpha ({ quantizeButton }, { { 0, 1.0 }, { 300, 0.0 }, { 600, 1.0 } });
    // Runs when the timeline has faded to 0, so its change of rows and the jump in layout are not
    // seen; it then fades back in by 600.
    animator.addCallback (300, [this, t] {
        timeline->showTrack (t);
        resized();
    });
    animator.start();
    awayFromTracks = away;
    // Newly opened panels need their bounds now, not when the callback at 300 lays out the page.
    if (changed)
        resized();
}

// Takes effect at once; the next workspaceDidChange sets the overlay again from the panels'
// visibility.
void Work::hideOverlay() { blackOverlay->setVisible (false); }

// Receives clicks on the page itself and those the overlay passes on. Panels are tested in a fixed
// order and one click closes at most one of them. The workspace calls are toggles, so each is made
// only when its panel is visible; otherwise the click would open it.
void Work::mouseDown (const juce::MouseEvent& e)
{
    if (root == nullptr)
        return;
    // Panel bounds are in page coordinates, so a position relative to the overlay or another
    // component has to be converted before the tests.
    const auto position = e.getEventRelativeTo (this).getPosition();
    auto& workspace = *root->getWorkspace();
    auto inside = [&] (const juce::Component& view) { return view.getBounds().contains (position); };
    if (settings->isVisible())
    {
        if (inside (*settings))
            return;
        // A selection view lies outside the settings panel's bounds but belongs with it, so a
        // click there must not close the settings.
        bool inSelection = false;
        for (auto& [key, view] : selectionViews)
            inSelection = inSelection || (view->isVisible() && inside (*view));
        if (! inSelection)
        {
            workspace.togglePanel3();
            hideOverlay();
            return;
        }
    }
    if (tempoSlider->isVisible() && ! inside (*tempoSlider))
    {
        workspace.togglePanel4();
        hideOverlay();
        return;
    }
    if (mixer->isVisible() && ! inside (*mixer))
    {
        workspace.togglePanel2();
        hideOverlay();
        return;
    }
    if (credits->isVisible() && ! inside (*credits))
    {
        workspace.togglePanel1();
        hideOverlay();
        return;
    }
    if (quantizeView->isVisible() && ! inside (*quantizeView))
    {
        workspace.togglePanel5();
        hideOverlay();
    }
}

} // namespace Zelo::Vemo::GUI
