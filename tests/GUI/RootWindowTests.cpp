// The application's root view in a real window, with its own level timer and
// the real pages: what the display server shows of the work page's timeline
// while a song plays, after it stops, after a click sets a loop region and
// after the recording is erased. The window's pixels are read back from the
// server, so a view that changes its state without repainting shows here.

#include <chrono>
#include <cstdlib>

#include <gtest/gtest.h>

#include "GUI/Root/Root.h"
#include "GUI/Work/Work.h"
#include "WorkTestSupport.h"

// After everything else: Xlib's macros (Bool, None, Status) would rename what follows.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace Zelo::Vemo::GUI::Test
{
namespace
{

class RootWindow : public WorkFixture
{
protected:
    void SetUp() override
    {
        WorkFixture::SetUp();
        track = addModuleTrack (Data::Module::VemoPads, 1);
        // Four bars with a note on every beat.
        auto clip = std::make_shared<Data::Clip> (16);
        for (int beat = 0; beat < 16; ++beat)
        {
            clip->addEvent (beat, { 0x90, (uint8_t) (36 + beat % 4), 100 });
            clip->addEvent (beat + 0.5, { 0x80, (uint8_t) (36 + beat % 4), 0 });
        }
        track->setClip (clip);
        Data::loadClipIntoPlayer (*project().getPlayer(), *track);
        drain();

        auto environment = Root::Environment::standard();
        environment.kioskEnabled = [] { return false; };
        view = std::make_unique<Root> (*root, makeApplicationPages, environment);
        view->setBounds (0, 0, 1024, 768);
        view->addToDesktop (0);
        view->setVisible (true);
        if (workspace().isHome())
            workspace().toggleHome();
        project().tracksChanged();
        run (std::chrono::milliseconds (300));
        ASSERT_TRUE (view->isLevelTimerRunning());
        work = dynamic_cast<Work*> (view->getShownPage());
        ASSERT_NE (work, nullptr);
    }

    void TearDown() override
    {
        view.reset();
        WorkFixture::TearDown();
    }

    // Runs the message loop for a while, rendering the player's blocks at the
    // pace of the clock in between, as an audio device would.
    void run (std::chrono::milliseconds duration)
    {
        using clock = std::chrono::steady_clock;
        const auto start = clock::now();
        const double blockMs = 1000.0 * Data::Test::testBlockSize / Data::Test::testSampleRate;
        int rendered = 0;
        while (clock::now() - start < duration)
        {
            const double elapsed = std::chrono::duration<double, std::milli> (clock::now() - start).count();
            const int due = (int) (elapsed / blockMs) - rendered;
            if (due > 0)
            {
                renderBlocks (*root->getPlayProcessing(), due);
                rendered += due;
            }
            juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        }
    }

    TimelineView& timeline() { return *work->timeline; }

    // The timeline as the display server shows it. Read with Xlib itself:
    // the framework's snapshot leaves a flag of its image unset, which the
    // undefined-behaviour sanitizer stops at when the image goes.
    juce::Image grabTimeline() { return grab (timeline()); }

    juce::Image grab (juce::Component& component)
    {
        auto* peer = view->getPeer();
        if (peer == nullptr)
            return {};
        const auto area = view->getLocalArea (&component, component.getLocalBounds());
        return grabWindowArea ((::Window) (juce::pointer_sized_uint) peer->getNativeHandle(), area);
    }

    static juce::Image grabWindowArea (::Window window, juce::Rectangle<int> area)
    {
        Display* display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return {};
        juce::Image grab;
        if (XImage* pixels = XGetImage (display, window, area.getX(), area.getY(), (unsigned) area.getWidth(),
                                        (unsigned) area.getHeight(), AllPlanes, ZPixmap))
        {
            const auto channel = [] (unsigned long pixel, unsigned long mask) {
                int shift = 0;
                while (mask != 0 && (mask & 1) == 0)
                {
                    mask >>= 1;
                    ++shift;
                }
                return (juce::uint8) (((pixel >> shift) & mask) * 255 / (mask == 0 ? 1 : mask));
            };
            grab = juce::Image (juce::Image::RGB, area.getWidth(), area.getHeight(), false);
            for (int y = 0; y < area.getHeight(); ++y)
                for (int x = 0; x < area.getWidth(); ++x)
                {
                    const auto pixel = XGetPixel (pixels, x, y);
                    grab.setPixelAt (x, y, juce::Colour (channel (pixel, pixels->red_mask), channel (pixel, pixels->green_mask),
                                                         channel (pixel, pixels->blue_mask)));
                }
            XDestroyImage (pixels);
        }
        XCloseDisplay (display);
        return grab;
    }

    // The x of the play head's marker in a grab: the middle of the white run
    // on the rows area's top line, or -1 when there is none.
    static int headMarkerX (const juce::Image& grab, juce::Rectangle<int> rows)
    {
        int first = -1, last = -1;
        for (int x = rows.getX(); x < rows.getRight(); ++x)
            if (grab.getPixelAt (x, rows.getY() + 1).getBrightness() > 0.9f)
            {
                if (first < 0)
                    first = x;
                last = x;
            }
        return first < 0 ? -1 : (first + last) / 2;
    }

    // How many pixels of the rows area's column x differ between two grabs.
    static int pixelsChangedInColumn (const juce::Image& first, const juce::Image& second, int x, juce::Rectangle<int> rows)
    {
        int changed = 0;
        for (int y = rows.getY(); y < rows.getBottom(); ++y)
            if (first.getPixelAt (x, y) != second.getPixelAt (x, y))
                ++changed;
        return changed;
    }

    float modelHeadX()
    {
        double length = 0.0;
        bool empty = true;
        float position = 0.0f;
        project().getTrackSequenceState (0, length, empty, position);
        const auto rows = timeline().getRowsArea();
        return (float) rows.getX() + (float) (position * length * rows.getWidth() / timeline().getTimelineLength());
    }

    static int whitePixels (const juce::Image& grab, juce::Rectangle<int> area)
    {
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (grab.getPixelAt (x, y).getBrightness() > 0.9f && grab.getPixelAt (x, y).getSaturation() < 0.1f)
                    ++count;
        return count;
    }

    // Light pixels on the (red) row away from the beat lines: the notes' white
    // rings and the sequence's line.
    int lightPixelsOffTheLines (const juce::Image& grab, juce::Rectangle<int> area)
    {
        const auto rows = timeline().getRowsArea();
        auto onALine = [&] (int x) {
            for (int beat = 0; beat <= 16; ++beat)
                if (std::abs (x - (int) (rows.getX() + beat * rows.getWidth() / 16.0)) <= 1)
                    return true;
            return false;
        };
        int count = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                if (! onALine (x) && grab.getPixelAt (x, y).getGreen() > 150)
                    ++count;
        return count;
    }

    std::shared_ptr<Data::Track> track;
    std::unique_ptr<Root> view;
    Work* work = nullptr;
};

TEST_F (RootWindow, TheTimelineShowsThePlayHeadMovingTheLoopAClickSetsAndTheErasedNotesGone)
{
    const auto rows = timeline().getRowsArea();
    ASSERT_EQ (timeline().getTimelineLength(), 16.0);

    // Playing: the play head moves on between two grabs, where the model has it.
    project().togglePlay();
    run (std::chrono::milliseconds (400));
    ASSERT_TRUE (project().isPlaying());
    const auto first = grabTimeline();
    const float firstModel = modelHeadX();
    run (std::chrono::milliseconds (400));
    const auto second = grabTimeline();
    const float secondModel = modelHeadX();
    ASSERT_TRUE (first.isValid() && second.isValid());
    const int firstX = headMarkerX (first, rows), secondX = headMarkerX (second, rows);
    ASSERT_GE (firstX, 0) << "no play head in the window";
    ASSERT_GE (secondX, 0) << "no play head in the window";
    EXPECT_GT (secondX, firstX + 20) << "the play head did not move in the window";
    // A frame of the level timer (33 ms at 120 bpm: about 8 points here) behind the model at most.
    EXPECT_NEAR ((float) firstX, firstModel, 16.0f);
    EXPECT_NEAR ((float) secondX, secondModel, 16.0f);
    EXPECT_GT (pixelsChangedInColumn (first, second, secondX, rows), rows.getHeight() / 2)
        << "the pixels at the play head stayed the same";

    // Stopped: the play head leaves the window.
    project().togglePlay();
    run (std::chrono::milliseconds (300));
    ASSERT_FALSE (project().isPlaying());
    EXPECT_EQ (headMarkerX (grabTimeline(), rows), -1) << "the old play head stayed on screen";

    // A click on the third bar sets a one-bar loop, drawn as a white outline.
    const float left = (float) rows.getX() + rows.getWidth() * 2.0f / 4.0f;
    const float right = (float) rows.getX() + rows.getWidth() * 3.0f / 4.0f;
    const juce::Rectangle<int> leftEdge ((int) left - 2, rows.getCentreY() - 4, 4, 8);
    const juce::Rectangle<int> rightEdge ((int) right - 2, rows.getCentreY() - 4, 4, 8);
    const auto beforeClick = grabTimeline();
    EXPECT_EQ (whitePixels (beforeClick, leftEdge), 0);
    auto* peer = view->getPeer();
    const auto click = view->getLocalPoint (&timeline(), juce::Point<float> ((left + right) / 2.0f, (float) rows.getCentreY()));
    const auto now = juce::Time::currentTimeMillis();
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, click, juce::ModifierKeys(), 0.0f, 0.0f, now);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, click,
                            juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier), 1.0f, 0.0f, now + 1);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, click, juce::ModifierKeys(), 0.0f, 0.0f, now + 60);
    uint32_t start = 0, bars = 0;
    project().getLoopRegion (start, bars);
    ASSERT_EQ (start, 2u);
    ASSERT_EQ (bars, 1u);
    run (std::chrono::milliseconds (200));
    const auto looped = grabTimeline();
    EXPECT_GT (whitePixels (looped, leftEdge), 0) << "the loop region is not drawn";
    EXPECT_GT (whitePixels (looped, rightEdge), 0) << "the loop region is not drawn";

    // Erased: the notes' markers (discs ringed in white) leave the row.
    const juce::Rectangle<int> firstBar (rows.getX() + 4, rows.getY() + 4, rows.getWidth() / 4 - 8, rows.getHeight() - 8);
    EXPECT_GT (lightPixelsOffTheLines (looped, firstBar), 40) << "no notes drawn before the erase";
    root->eraseTrackRecording (track.get());
    run (std::chrono::milliseconds (300));
    ASSERT_TRUE (track->quantizedClip == nullptr || track->quantizedClip->events.empty());
    EXPECT_EQ (lightPixelsOffTheLines (grabTimeline(), firstBar), 0) << "the erased notes are still drawn";
}

// The board's play button (and the keys that stand in for it) start the
// transport without a click on the page's button: it shows the pause sign all
// the same, and the play triangle again once stopped.
TEST_F (RootWindow, ThePlayButtonFollowsATransportStartedElsewhere)
{
    auto differingPixels = [] (const juce::Image& a, const juce::Image& b)
    {
        int count = 0;
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    ++count;
        return count;
    };
    // Four slices: none of them is repainted over the buttons in the middle.
    addModuleTrack (Data::Module::VemoKeys, 2);
    addModuleTrack (Data::Module::VemoLirado, 3);
    addModuleTrack (Data::Module::VemoTonvex, 4);
    project().tracksChanged();
    auto& button = *work->playButton;
    run (std::chrono::milliseconds (200));
    const auto stopped = grab (button);
    ASSERT_TRUE (stopped.isValid());

    project().togglePlay();
    run (std::chrono::milliseconds (300));
    ASSERT_TRUE (project().isPlaying());
    const auto playing = grab (button);
    ASSERT_EQ (playing.getBounds(), stopped.getBounds());
    // The triangle gives way to two bars of 6 by 28 and the disc's outline.
    EXPECT_GT (differingPixels (stopped, playing), 2 * 6 * 28) << "the button still shows the play triangle";

    project().togglePlay();
    run (std::chrono::milliseconds (300));
    ASSERT_FALSE (project().isPlaying());
    EXPECT_EQ (differingPixels (stopped, grab (button)), 0) << "the button still shows the pause sign";
}

// The window's display timer rests once nothing is left to paint (the level
// timer rests too, stopped and silent); a repaint asked for after that rest
// still reaches the screen at once, and so does a song started then.
TEST_F (RootWindow, ARepaintAfterTheDisplayHasRestedReachesTheScreenPromptly)
{
    struct Swatch : juce::Component
    {
        void paint (juce::Graphics& g) override { g.fillAll (colour); }
        juce::Colour colour { juce::Colours::red };
    };
    Swatch swatch;
    swatch.setBounds (8, 8, 24, 24);
    view->addAndMakeVisible (swatch);
    const auto rows = timeline().getRowsArea();

    // The framework lets its window image go after 3 s unused: past that
    // nothing is pending and the display timer stops.
    run (std::chrono::milliseconds (4000));
    const auto before = grab (swatch);
    ASSERT_TRUE (before.isValid());
    ASSERT_EQ (before.getPixelAt (12, 12), juce::Colours::red);

    swatch.colour = juce::Colours::blue;
    swatch.repaint();
    using clock = std::chrono::steady_clock;
    const auto asked = clock::now();
    bool shown = false;
    while (! shown && clock::now() - asked < std::chrono::milliseconds (100))
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
        shown = grab (swatch).getPixelAt (12, 12) == juce::Colours::blue;
    }
    EXPECT_TRUE (shown) << "the repaint did not reach the screen within 100 ms";

    // A song started after the rest: its play head moves on between two grabs.
    run (std::chrono::milliseconds (3500));
    project().togglePlay();
    run (std::chrono::milliseconds (300));
    ASSERT_TRUE (project().isPlaying());
    const auto first = grabTimeline();
    run (std::chrono::milliseconds (300));
    const auto second = grabTimeline();
    const int firstX = headMarkerX (first, rows), secondX = headMarkerX (second, rows);
    ASSERT_GE (firstX, 0) << "no play head in the window";
    EXPECT_GT (secondX, firstX + 10) << "the play head did not move in the window";
    EXPECT_GT (pixelsChangedInColumn (first, second, secondX, rows), rows.getHeight() / 2)
        << "the pixels at the play head stayed the same";
    project().togglePlay();
    view->removeChildComponent (&swatch);
}

} // namespace
} // namespace Zelo::Vemo::GUI::Test
