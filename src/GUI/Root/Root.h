#pragma once

// The content of the main window: the page stack with the home, connect,
// empty and work pages, the sidebar on the left, the board-update dialog over
// the pages and, while the kiosk video runs, the video over everything.
//
// It holds the page choice (which page the stack shows, from the workspace's
// home flag, the project's tracks and its boards; run at start and on every
// change of these), the kiosk idle cycle (after a minute without activity in
// kiosk mode: stop, new project, home page, video), and a 30 Hz timer that
// lets the shown levels fall back while the work page shows. Once the song
// stops and every track's level has been exactly zero for levelRestTicks
// steps, what it moves has come to rest and the timer stops; any sign of
// activity (the mouse over the view, the board played, a change to the
// project) starts it again.
//
// The kiosk cycle counts on a monotonic clock, so a change of the system
// clock neither fires nor stalls it. Its delayed steps hold a safe pointer to
// the root view and do nothing once it is gone. Message thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/BoardUpdate.h"
#include "GUI/Root/KioskVideo.h"
#include "GUI/Root/RootPages.h"
#include "ZeLib/GUI/Stack.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
}

namespace Zelo::Vemo::GUI
{

class Root : public juce::Component, private juce::Timer, private juce::MouseInactivityDetector::Listener
{
public:
    static constexpr int kioskIdleMs = 60000;
    static constexpr int kioskVideoSettleMs = 4000;
    static constexpr int levelTimerHz = 30;
    // Two seconds: the meters, the beat light and the timeline's beat flash
    // all fall back within one.
    static constexpr int levelRestTicks = 2 * levelTimerHz;

    enum class KioskState
    {
        off,        // kiosk cycle not running
        armed,      // waiting for a minute without activity
        starting,   // the project was reset and the video shown; activity does not stop it yet
        running     // the next activity stops the video
    };

    // What the kiosk cycle needs from outside; tests give their own clock and
    // scheduler.
    struct Environment
    {
        // Milliseconds on a monotonic clock.
        std::function<double()> now;
        // Runs the call on the message thread after the delay.
        std::function<void (int, std::function<void()>)> callAfter;
        // Whether kiosk mode is on, and the video it shows.
        std::function<bool()> kioskEnabled;
        std::function<juce::File()> kioskVideoFile;

        static Environment standard();
    };

    Root (Data::Zelo& dataRoot, RootPageFactory pages = makeApplicationPages, Environment environment = Environment::standard());
    ~Root() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    // The page choice: the home page while the workspace says so, else the
    // work page when the project has tracks, else the empty page when a board
    // is connected, else the connect page.
    void updateVisibleView();
    juce::Component* getShownPage() const;

    // ---- kiosk cycle
    void mouseBecameActive() override;
    void mouseBecameInactive() override {}
    int64_t getKioskTimeLeft() const;
    void armKioskIdleCheck();
    void kioskIdleCheck();
    void startKioskVideo();
    void stopKioskVideo();
    KioskState getKioskState() const { return kioskState; }

    const RootPages& getPages() const { return pages; }
    ZeLib::GUI::Stack& getStack() { return *stack; }
    BoardUpdate& getBoardUpdate() { return boardUpdate; }
    KioskVideo& getVideo() { return video; }
    bool isLevelTimerRunning() const { return isTimerRunning(); }

private:
    void timerCallback() override;
    void startKioskCycle();
    void updateLevelTimer();
    // Something may move again: the level timer runs (while the work page
    // shows) for at least levelRestTicks more steps.
    void wakeLevels();
    bool levelsAtRest() const;

    // Every mouse event over the view and its children counts as activity
    // for the levels.
    struct ActivityListener : public juce::MouseListener
    {
        explicit ActivityListener (Root& owner) : root (owner) {}
        void mouseMove (const juce::MouseEvent&) override { root.wakeLevels(); }
        void mouseDown (const juce::MouseEvent&) override { root.wakeLevels(); }
        void mouseDrag (const juce::MouseEvent&) override { root.wakeLevels(); }
        void mouseUp (const juce::MouseEvent&) override { root.wakeLevels(); }
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override { root.wakeLevels(); }
        Root& root;
    };

    Data::Zelo* dataRoot;
    Environment environment;
    RootPages pages;
    std::shared_ptr<ZeLib::GUI::Stack> stack;
    BoardUpdate boardUpdate;
    KioskVideo video;
    KioskState kioskState = KioskState::off;
    // Empty until the first activity: the cycle then counts as long idle.
    std::optional<double> lastActivityMs;
    juce::MouseInactivityDetector inactivityDetector;
    std::vector<nod::scoped_connection> connections;
    ActivityListener activityListener { *this };
    int levelQuietTicks = 0;
};

} // namespace Zelo::Vemo::GUI
