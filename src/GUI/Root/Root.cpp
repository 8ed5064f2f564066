/*
 * Chooses the page to show, runs the level timer and drives the kiosk cycle. Signals from the
 * project and workspace arrive through the connections made in the constructor: some choose the
 * page anew and count as kiosk activity, the others only wake the levels. The kiosk cycle goes
 * from armed to starting to running and back to armed, with one delayed idle check that re-arms
 * itself while time is left. Time, delays and kiosk settings come through Environment alone.
 */
#include "GUI/Root/Root.h"

#include "Data/Zelo.h"
#include "GUI/KioskSettings.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

Root::Environment Root::Environment::standard()
{
    Environment e;
    e.now = [] { return juce::Time::getMillisecondCounterHiRes(); };
    e.callAfter = [] (int delayMs, std::function<void()> call) { juce::Timer::callAfterDelay (delayMs, std::move (call)); };
    // The settings are asked again at each call, so mouseBecameActive goes by the present kiosk
    // mode.
    e.kioskEnabled = [] { return KioskSettings::getInstance().isEnabled(); };
    e.kioskVideoFile = [] { return KioskSettings::getInstance().getKioskFileUrl().getLocalFile(); };
    return e;
}

Root::Root (Data::Zelo& root, RootPageFactory makePages, Environment env)
    : dataRoot (&root),
      environment (std::move (env)),
      pages (makePages (root)),
      stack (std::make_shared<ZeLib::GUI::Stack>()),
      boardUpdate (&root.getProject()->getDeviceManager()),
      inactivityDetector (*this)
{
    // Children from the bottom up: the pages, the board-update dialog over
    // them, the video over everything (hidden until the kiosk shows it).
    for (const auto& page : { pages.home, pages.connect, pages.empty, pages.work })
        if (page != nullptr)
        {
            // A factory may leave pages out; null ones are skipped. Pages join the stack hidden,
            // until updateVisibleView picks one.
            stack->pages.push_back (page);
            stack->addChildComponent (*page);
        }
    addAndMakeVisible (*stack);
    if (pages.sidebar != nullptr)
        addAndMakeVisible (*pages.sidebar);
    // The dialog shows and hides itself as the board's updates go.
    addChildComponent (boardUpdate);
    addChildComponent (video);

    inactivityDetector.addListener (this);

    auto project = root.getProject();
    auto workspace = root.getWorkspace();
    // A change of page content also counts as kiosk activity, so a board being plugged in can end
    // the video.
    auto pageHandler = [this] {
        updateVisibleView();
        mouseBecameActive();
    };
    connections.emplace_back (workspace->changed.connect (pageHandler));
    connections.emplace_back (project->tracksChanged.connect (pageHandler));
    connections.emplace_back (project->boardConnected.connect (pageHandler));
    connections.emplace_back (project->boardDisconnected.connect (pageHandler));
    // Playing the board counts as activity for the kiosk cycle.
    connections.emplace_back (project->midiActivity.connect ([this] {
        mouseBecameActive();
        wakeLevels();
    }));
    // What the level timer moves (meters, beat lights, the timeline's play
    // position and parts) changes with these.
    const auto wake = [this] { wakeLevels(); };
    connections.emplace_back (project->playerReady.connect (wake));
    connections.emplace_back (project->bpmChanged.connect ([this] (float) { wakeLevels(); }));
    connections.emplace_back (project->trackAdded.connect ([this] (std::shared_ptr<Data::Track>) { wakeLevels(); }));
    connections.emplace_back (project->moduleAppeared.connect ([this] (Data::Module, int) { wakeLevels(); }));
    connections.emplace_back (project->songPositionChanged.connect ([this] (int, int, int) { wakeLevels(); }));
    connections.emplace_back (project->playingChanged.connect ([this] (bool) { wakeLevels(); }));
    connections.emplace_back (project->recordingChanged.connect ([this] (bool) { wakeLevels(); }));
    connections.emplace_back (project->playOnlyChanged.connect ([this] (bool) { wakeLevels(); }));
    connections.emplace_back (project->trackClipCountChanged.connect ([this] (int, int) { wakeLevels(); }));
    connections.emplace_back (project->trackClipChanged.connect ([this] (int) { wakeLevels(); }));
    connections.emplace_back (project->trackPresetLoaded.connect ([this] (int, int) { wakeLevels(); }));
    connections.emplace_back (project->trackQuantizationChanged.connect ([this] (int, int, float) { wakeLevels(); }));
    // Its own listener list, not the desktop's: a global listener would start
    // the framework's mouse polling timer.
    addMouseListener (&activityListener, true);

    updateVisibleView();
    startKioskCycle();
}

Root::~Root()
{
    // The handlers capture a bare this, so listeners, timer and connections are cut while all
    // members still exist.
    removeMouseListener (&activityListener);
    stopTimer();
    connections.clear();
    inactivityDetector.removeListener (this);
}

void Root::paint (juce::Graphics& g) { g.fillAll (juce::Colour (0xff000000)); }

void Root::resized()
{
    const int w = getWidth();
    const int h = getHeight();
    // The limit keeps the stack's width from going negative: a width of 800 gives 57 and 743, a
    // width of 40 gives 40 and 0.
    const int sidebarWidth = juce::jmin (w, 57);
    video.setBounds (0, 0, w, h);
    boardUpdate.setBounds (0, 0, w, h);
    if (pages.sidebar != nullptr)
        pages.sidebar->setBounds (0, 0, sidebarWidth, h);
    stack->setBounds (sidebarWidth, 0, w - sidebarWidth, h);
}

void Root::updateVisibleView()
{
    auto project = dataRoot->getProject();
    std::shared_ptr<juce::Component> page;
    if (dataRoot->getWorkspace()->isHome())
        page = pages.home;
    else if (project->getTrackCount() > 0)
        page = pages.work;
    else if (! project->getEditDevices().empty())
        page = pages.empty;
    else
        page = pages.connect;
    stack->show (page);
    // Comes after show, because the timer depends on whether the work page is visible.
    updateLevelTimer();
}

juce::Component* Root::getShownPage() const
{
    for (const auto& page : stack->pages)
        if (page->isVisible())
            return page.get();
    return nullptr;
}

void Root::updateLevelTimer()
{
    const bool levelsShown = pages.decayLevels && pages.work != nullptr && pages.work->isVisible();
    // A timer already running is left alone, so its count of quiet steps goes on.
    if (levelsShown && ! isTimerRunning())
    {
        levelQuietTicks = 0;
        startTimerHz (levelTimerHz);
    }
    else if (! levelsShown && isTimerRunning())
        stopTimer();
}

void Root::wakeLevels()
{
    // Reset even while the timer runs, or steps counted before this activity would stop it too
    // early.
    levelQuietTicks = 0;
    updateLevelTimer();
}

bool Root::levelsAtRest() const
{
    auto project = dataRoot->getProject();
    if (project == nullptr)
        return true;
    if (project->isPlaying() || project->isRecording())
        return false;
    for (size_t i = 0; i < project->getTrackCount(); ++i)
    {
        const auto levels = project->getTrackPeakLevels (i);
        // The comparison is exact: a level that is merely tiny still keeps the timer going.
        if (levels.first != 0.0f || levels.second != 0.0f)
            return false;
    }
    return true;
}

void Root::timerCallback()
{
    if (pages.decayLevels)
        pages.decayLevels();

    // Quiet steps must follow one another: after 59 of them a single sounding step sets the count
    // back to 0, and 60 more are needed.
    levelQuietTicks = levelsAtRest() ? levelQuietTicks + 1 : 0;
    if (levelQuietTicks >= levelRestTicks)
        stopTimer();
}

// ---- kiosk cycle

void Root::startKioskCycle()
{
    if (! environment.kioskEnabled())
        return;
    const auto file = environment.kioskVideoFile();
    // Without a video file the cycle still runs, and the overlay then shows plain black.
    if (file != juce::File())
        video.open (file);
    kioskState = KioskState::armed;
    // With no activity recorded yet the time left is 0, so this first check is due at once.
    armKioskIdleCheck();
}

int64_t Root::getKioskTimeLeft() const
{
    if (! lastActivityMs.has_value())
        return 0;
    const auto idle = environment.now() - *lastActivityMs;
    // After 45000 ms of idling 15000 are left; after 70000 the result is 0, not negative.
    return juce::jmax<int64_t> (0, static_cast<int64_t> (kioskIdleMs - idle));
}

void Root::armKioskIdleCheck()
{
    environment.callAfter (static_cast<int> (getKioskTimeLeft()), [safe = SafePointer<Root> (this)] {
        if (safe != nullptr)
            safe->kioskIdleCheck();
    });
}

void Root::kioskIdleCheck()
{
    // Activity does not cancel a waiting check. If it came 40 s into the minute, the check at 60 s
    // finds 40 s left and waits again for just that long. Once the video starts, no further check
    // is set until stopKioskVideo arms one.
    if (getKioskTimeLeft() > 0)
        armKioskIdleCheck();
    else if (kioskState == KioskState::armed)
        startKioskVideo();
}

void Root::startKioskVideo()
{
    if (kioskState != KioskState::armed)
        return;
    // Set before the project is touched: signals raised by the reset can come back through
    // mouseBecameActive, which stops the video only in the running state.
    kioskState = KioskState::starting;

    auto project = dataRoot->getProject();
    project->stopPlay();
    project->newProject();
    project->refreshModules();
    auto workspace = dataRoot->getWorkspace();
    // toggleHome flips the flag, so calling it when already at home would leave the home page.
    if (! workspace->isHome())
        workspace->toggleHome();

    video.setVisible (true);
    video.toFront (false);
    if (video.isOpen())
    {
        // stop only pauses, so a later round has to go back to the start first.
        video.setPosition (0.0);
        video.play();
    }
    // Activity in these four seconds is recorded but does not stop the video.
    environment.callAfter (kioskVideoSettleMs, [safe = SafePointer<Root> (this)] {
        if (safe != nullptr && safe->kioskState == KioskState::starting)
            safe->kioskState = KioskState::running;
    });
    ZeLib::logLine ("Kiosk video started [>]");
}

void Root::mouseBecameActive()
{
    if (! environment.kioskEnabled())
        return;
    // Recorded before the stop, so that the check armed by stopKioskVideo waits a full minute.
    lastActivityMs = environment.now();
    if (kioskState == KioskState::running)
        stopKioskVideo();
}

void Root::stopKioskVideo()
{
    if (kioskState != KioskState::running)
        return;
    kioskState = KioskState::armed;
    video.setVisible (false);
    if (video.isOpen())
        video.stop();
    armKioskIdleCheck();
    ZeLib::logLine ("Kiosk video stopped [x]");
}

} // namespace Zelo::Vemo::GUI
