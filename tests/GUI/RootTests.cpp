// The root view over a real data root with the simulated board: which page
// the stack shows as the workspace, the tracks and the boards change, the
// layout, the level timer, and the kiosk cycle on a clock and scheduler the
// test steps by hand.

#include <gtest/gtest.h>

#include "GUI/Root/Root.h"
#include "GuiTestSupport.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "ProjectTestSupport.h"

namespace
{
using namespace Zelo::Vemo;
using namespace Zelo::Vemo::Data::Test;
using GUI::Root;
using KioskState = GUI::Root::KioskState;
using Data::Module;

// Plain pages; the test counts the level steps.
struct TestPages
{
    int decaySteps = 0;

    // The factory and the decay callback keep a pointer to this object, so it must outlive each
    // root built from it. The component names are what the tests later compare to tell which page
    // shows.
    GUI::RootPageFactory factory()
    {
        return [this] (Data::Zelo&) {
            GUI::RootPages pages;
            pages.home = std::make_shared<juce::Component> ("home");
            pages.sidebar = std::make_shared<juce::Component> ("sidebar");
            pages.connect = std::make_shared<juce::Component> ("connect");
            pages.empty = std::make_shared<juce::Component> ("empty");
            pages.work = std::make_shared<juce::Component> ("work");
            pages.decayLevels = [this] { ++decaySteps; };
            return pages;
        };
    }
};

// A clock and a delayed-call queue under the test's control.
struct ManualTime
{
    // Starts far above the 60 s idle time, so a view that has seen no activity counts as idle for
    // long, not as just used.
    double nowMs = 1.0e6;
    // The due time is absolute and drives the queue. The delay is kept as it was asked for, so
    // that tests can check it exactly.
    struct Call
    {
        double dueMs;
        int delayMs;
        std::function<void()> call;
    };
    // Holds pending calls only, since a call leaves the list before it runs. The tests therefore
    // read its size as the number of steps still scheduled.
    std::vector<Call> calls;
    bool kiosk = false;

    // The functions read this object when called, so the clock moves for a root that already
    // exists. The object has to outlive the root and the calls it queued.
    Root::Environment environment()
    {
        Root::Environment e;
        e.now = [this] { return nowMs; };
        e.callAfter = [this] (int delay, std::function<void()> call) { calls.push_back ({ nowMs + delay, delay, std::move (call) }); };
        e.kioskEnabled = [this] { return kiosk; };
        e.kioskVideoFile = [] { return juce::File(); };
        return e;
    }

    // Moves the clock on, running every call that falls due on the way.
    void advance (double ms)
    {
        // The end is fixed before any call runs, because the loop moves the clock itself.
        const double end = nowMs + ms;
        for (;;)
        {
            // Searched anew on each pass, as a call may queue another that falls due within the
            // same span. Of equal due times the one queued first wins.
            auto next = std::min_element (calls.begin(), calls.end(), [] (const Call& a, const Call& b) { return a.dueMs < b.dueMs; });
            // A call due exactly at the end still runs, which is why advancing by 0 fires whatever
            // was queued with no delay.
            if (next == calls.end() || next->dueMs > end)
                break;
            nowMs = std::max (nowMs, next->dueMs);
            // The call is taken out of the list before it runs: it may queue a new one, and
            // growing the vector would invalidate the iterator and the stored function.
            auto call = std::move (next->call);
            calls.erase (next);
            call();
        }
        // Covers the time after the last call, or the whole span when nothing was due.
        nowMs = end;
    }
};

class RootView : public DataRootFixture
{
protected:
    std::unique_ptr<Root> makeRoot()
    {
        // The local root is the view; this->root is the fixture's data root, which the local name
        // hides.
        auto root = std::make_unique<Root> (*this->root, pages.factory(), time.environment());
        // No window gives the view a size, so it is set here to have the layout run.
        root->setSize (1024, 768);
        return root;
    }

    void plugBoard()
    {
        board = std::make_unique<HW::Simulator::SimulatedBoard> (*backend);
        scan();
    }
    // The scan and the drain belong together: the tests read the page straight after this, with no
    // further waiting.
    void scan()
    {
        project().getDeviceManager().scanDevices();
        drain();
    }
    std::string shownPageName (Root& r)
    {
        // No shown page is reported as "none", so a failed comparison prints a name and nothing
        // null is followed.
        auto* page = r.getShownPage();
        return page != nullptr ? page->getName().toStdString() : "none";
    }

    TestPages pages;
    ManualTime time;
    std::unique_ptr<HW::Simulator::SimulatedBoard> board;
};

TEST_F (RootView, PageChoiceTakesTheFirstRuleThatHolds)
{
    // Home wins over everything, tracks win with or without a board, and a board matters only when
    // there are no tracks. With none of the three, the connect page is left.
    struct Case
    {
        bool home, tracks, board;
        const char* page;
    };
    const Case cases[] = {
        { true, false, false, "home" },  { true, true, true, "home" },   { true, false, true, "home" },
        { false, true, false, "work" },  { false, true, true, "work" },  { false, false, true, "empty" },
        { false, false, false, "connect" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (::testing::Message() << "home " << c.home << " tracks " << c.tracks << " board " << c.board);
        // The whole state is set up before the view is made, so this tests the choice at
        // construction. Changes under a living view are the next test's subject.
        if (c.board)
            plugBoard();
        if (c.tracks)
            addTrack (Module::VemoPads, "Hip Hop");
        if (! c.home)
            root->getWorkspace()->toggleHome();
        auto view = makeRoot();
        EXPECT_EQ (shownPageName (*view), c.page);

        // One page shows at a time.
        int visible = 0;
        // Looks at the pages themselves, since the right shown page alone would not reveal a
        // second one left visible beneath it.
        for (const auto& page : view->getStack().pages)
            visible += page->isVisible() ? 1 : 0;
        EXPECT_EQ (visible, 1);

        // The view goes first, so undoing the state for the next case does not drive it.
        view.reset();
        // The workspace offers a toggle, not a setter, so the state is asked first; a blind toggle
        // would leave home in the cases that never left it.
        if (! root->getWorkspace()->isHome())
            root->getWorkspace()->toggleHome();
        while (project().getTrackCount() > 0)
            project().eraseTrack (0);
        board.reset();
        // Another scan after the board is gone, so that the next case does not start with it still
        // known.
        scan();
    }
}

TEST_F (RootView, PageFollowsTheWorkspaceTracksAndBoards)
{
    auto view = makeRoot();
    EXPECT_EQ (shownPageName (*view), "home");  // the workspace starts at home

    root->getWorkspace()->toggleHome();
    EXPECT_EQ (shownPageName (*view), "connect");

    plugBoard();
    EXPECT_EQ (shownPageName (*view), "empty");

    HW::Simulator::ModuleInfo pads;
    pads.type = static_cast<int> (Module::VemoPads);
    pads.colour = 3;
    // Plugging in a module is enough to make a track, and the page moves from empty to work
    // without a call to the view.
    ASSERT_TRUE (board->plugModule (1, pads).has_value());
    drain();
    ASSERT_EQ (project().getTrackCount(), 1u);
    EXPECT_EQ (shownPageName (*view), "work");

    board->unplug();
    scan();
    EXPECT_EQ (shownPageName (*view), "work");  // the track stays, disabled
    // With the board already unplugged, losing the last track leads to connect and not to empty.
    project().eraseTrack (0);
    EXPECT_EQ (shownPageName (*view), "connect");

    root->getWorkspace()->toggleHome();
    EXPECT_EQ (shownPageName (*view), "home");
}

TEST_F (RootView, SidebarTakesAtMost57PixelsAndTheStackTheRest)
{
    struct Case
    {
        int width;
        juce::Rectangle<int> sidebar, stack;
    };
    // The sidebar gets the smaller of the width and 57. At 1024 the stack keeps 967; at 57 and at
    // 40 it has no width and starts where the sidebar ends.
    const Case cases[] = {
        { 1024, { 0, 0, 57, 768 }, { 57, 0, 967, 768 } },
        { 57, { 0, 0, 57, 768 }, { 57, 0, 0, 768 } },
        { 40, { 0, 0, 40, 768 }, { 40, 0, 0, 768 } },
    };
    auto view = makeRoot();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        view->setSize (c.width, 768);
        EXPECT_EQ (view->getPages().sidebar->getBounds(), c.sidebar);
        EXPECT_EQ (view->getStack().getBounds(), c.stack);
        // The dialog and the video cover the sidebar as well, so they take the full bounds instead
        // of the stack's.
        EXPECT_EQ (view->getBoardUpdate().getBounds(), view->getLocalBounds());
        EXPECT_EQ (view->getVideo().getBounds(), view->getLocalBounds());
    }
}

TEST_F (RootView, PaintsBlackUnderPagesAndKeepsTheVideoHidden)
{
    auto view = makeRoot();
    // The test pages paint nothing themselves, so what shows is the view's own background.
    auto painted = ::Zelo::Test::paintView (*view);
    EXPECT_TRUE (painted.allOf ({ 0, 0, 1024, 768 }, juce::Colours::black)) << painted.boundsOfAllBut (juce::Colours::black).toString();
    EXPECT_FALSE (view->getVideo().isVisible());
    // The board-update dialog lies above the pages.
    EXPECT_GT (view->getIndexOfChildComponent (&view->getBoardUpdate()), view->getIndexOfChildComponent (&view->getStack()));
}

TEST_F (RootView, LevelTimerRunsOnlyWhileTheWorkPageShows)
{
    auto view = makeRoot();
    EXPECT_FALSE (view->isLevelTimerRunning());
    // The track is added while home still shows, so it is the toggle below that brings up the work
    // page and starts the timer.
    addTrack (Module::VemoPads, "Hip Hop");
    root->getWorkspace()->toggleHome();
    ASSERT_EQ (shownPageName (*view), "work");
    EXPECT_TRUE (view->isLevelTimerRunning());
    // This timer runs on real time through the message loop. The hand-stepped clock has no part in
    // it, hence the pumping.
    EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return pages.decaySteps >= 3; }, 5000));

    root->getWorkspace()->toggleHome();
    EXPECT_FALSE (view->isLevelTimerRunning());
    // Read after the timer stopped; the 150 ms of pumping would let through any step still on its
    // way.
    const int steps = pages.decaySteps;
    ::Zelo::Test::pumpMessagesFor (150);
    EXPECT_EQ (pages.decaySteps, steps);
}

TEST_F (RootView, LevelTimerRestsWhileNothingMovesAndWakesOnActivity)
{
    auto view = makeRoot();
    addTrack (Module::VemoPads, "Hip Hop");
    root->getWorkspace()->toggleHome();
    ASSERT_EQ (shownPageName (*view), "work");

    // Stopped, with silent tracks: the steps go on until what they move has
    // fallen back, then the timer rests.
    ASSERT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return ! view->isLevelTimerRunning(); }, 6000));
    // A lower bound: the timer may not rest before it has made at least this many steps, so that
    // levels have time to fall.
    EXPECT_GE (pages.decaySteps, Root::levelRestTicks);
    const int rested = pages.decaySteps;
    ::Zelo::Test::pumpMessagesFor (150);
    EXPECT_EQ (pages.decaySteps, rested);

    auto project = root->getProject();
    // The signals are raised directly on the project. The transport one carries false, so the wake
    // comes from the signal itself and not from playback being on.
    const std::vector<std::pair<std::string, std::function<void()>>> wakes {
        { "the board played", [&] { project->midiActivity(); } },
        { "the transport", [&] { project->playingChanged (false); } },
        { "a clip changed", [&] { project->trackClipChanged (0); } } };
    for (const auto& [name, wake] : wakes)
    {
        SCOPED_TRACE (name);
        // Each cause has to start from rest, or a timer still running from the one before would
        // pass for a wake.
        ASSERT_FALSE (view->isLevelTimerRunning());
        wake();
        EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return view->isLevelTimerRunning(); }, 1000));
        // A running timer alone is not enough; the count must also rise, which shows that the
        // steps reach the pages.
        const int before = pages.decaySteps;
        EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return pages.decaySteps > before; }, 1000));
        ASSERT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return ! view->isLevelTimerRunning(); }, 6000));
    }
}

TEST_F (RootView, KioskOffIgnoresActivityAndSchedulesNothing)
{
    auto view = makeRoot();
    view->mouseBecameActive();
    EXPECT_EQ (view->getKioskState(), KioskState::off);
    // Nothing may be queued, neither when the view is built nor on activity, so a root without the
    // kiosk leaves no timed work behind.
    EXPECT_TRUE (time.calls.empty());
    EXPECT_EQ (view->getKioskTimeLeft(), 0);  // no activity recorded
}

TEST_F (RootView, KioskCycleResetsTheProjectShowsTheVideoAndStopsOnActivity)
{
    // Switched on before the view is made, because the first idle check is scheduled during
    // construction.
    time.kiosk = true;
    addTrack (Module::VemoPads, "Hip Hop");
    root->getWorkspace()->toggleHome();
    ::Zelo::Test::CapturedOutput output;

    auto view = makeRoot();
    EXPECT_EQ (view->getKioskState(), KioskState::armed);
    ASSERT_EQ (time.calls.size(), 1u);
    EXPECT_EQ (time.calls[0].delayMs, 0);  // never active yet: idle for long

    // Runs the check queued with no delay, without moving the clock.
    time.advance (0);
    EXPECT_EQ (view->getKioskState(), KioskState::starting);
    // Starting the video clears the tracks and returns the workspace to home, so the next visitor
    // does not meet the last one's project.
    EXPECT_EQ (project().getTrackCount(), 0u);
    EXPECT_TRUE (root->getWorkspace()->isHome());
    EXPECT_EQ (shownPageName (*view), "home");
    EXPECT_TRUE (view->getVideo().isVisible());
    EXPECT_NE (output.out().find ("Kiosk video started [>]"), std::string::npos);

    // Activity while it starts only counts as activity.
    time.advance (1000);
    view->mouseBecameActive();
    EXPECT_EQ (view->getKioskState(), KioskState::starting);
    EXPECT_TRUE (view->getVideo().isVisible());

    // Together with the 1000 above this is 4 s after the start, by which time the delayed settle
    // step has run. Only from here on does activity stop the video.
    time.advance (3000);
    EXPECT_EQ (view->getKioskState(), KioskState::running);
    view->mouseBecameActive();
    EXPECT_EQ (view->getKioskState(), KioskState::armed);
    EXPECT_FALSE (view->getVideo().isVisible());
    EXPECT_NE (output.out().find ("Kiosk video stopped [x]"), std::string::npos);
    // Exactly one check is pending after the stop; a second would mean that the cycle had been
    // armed twice.
    ASSERT_EQ (time.calls.size(), 1u);
    EXPECT_EQ (time.calls[0].delayMs, Root::kioskIdleMs);
}

TEST_F (RootView, IdleCheckReArmsForExactlyTheTimeLeft)
{
    time.kiosk = true;
    auto view = makeRoot();
    view->mouseBecameActive();  // activity before the first check, at 0 s
    // The check queued at construction finds activity at this very moment, so it starts no video
    // and waits the full 60 s.
    time.advance (0);
    ASSERT_EQ (time.calls.size(), 1u);
    EXPECT_EQ (time.calls[0].delayMs, Root::kioskIdleMs);

    time.advance (20000);
    view->mouseBecameActive();  // at 20 s: the video is due at 80 s
    time.advance (40000);       // the check at 60 s finds 20 s left
    // The activity at 20 s did not queue a check of its own. The one check looks at the latest
    // activity when it fires and waits for the rest: 80 - 60 = 20 s.
    ASSERT_EQ (time.calls.size(), 1u);
    EXPECT_EQ (time.calls[0].delayMs, 20000);
    EXPECT_EQ (view->getKioskState(), KioskState::armed);

    // Stops at 79.999 s, one millisecond before the video is due, to show that the limit is exact;
    // the next step of 1 reaches it.
    time.advance (19999);
    EXPECT_EQ (view->getKioskState(), KioskState::armed);
    EXPECT_EQ (view->getKioskTimeLeft(), 1);
    time.advance (1);
    EXPECT_EQ (view->getKioskState(), KioskState::starting);
}

TEST_F (RootView, DelayedKioskStepsAfterTheViewIsGoneDoNothing)
{
    time.kiosk = true;
    auto view = makeRoot();
    time.advance (0);  // the video starts; its settle step is queued
    ASSERT_EQ (view->getKioskState(), KioskState::starting);
    view->mouseBecameActive();
    // Without a pending step, the rest of the test would have nothing to run and would pass for no
    // reason.
    ASSERT_FALSE (time.calls.empty());
    view.reset();
    // Twice the idle time, 120 s, is long enough for the queued steps to fall due. They run with
    // the view already destroyed, so they may not touch it.
    time.advance (Root::kioskIdleMs * 2);
    // An empty queue also shows that no step scheduled a successor on behalf of the view that is
    // gone.
    EXPECT_TRUE (time.calls.empty());
}

} // namespace
