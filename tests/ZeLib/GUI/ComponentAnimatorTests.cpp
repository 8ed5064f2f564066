/*
 * Drives an animator through keyframes and callbacks on a clock the tests set by hand, calling its
 * timer callback directly, so each step is exact and needs no waiting. Entries are added first,
 * `start` fixes the time they count from, and each tick then moves every track on by at most one
 * entry; `stop` completes whatever is left at once. Further tests let callbacks stop, restart or
 * destroy the animator while it is in the middle of a step. One test runs on the real timer and
 * clock.
 */
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/GUI/ComponentAnimator.h"

namespace
{
using Zelo::ZeLib::Utilities::ComponentAnimator;

// An animator on a clock the test steps; its start lies well away from 0 so
// that times are taken relative to the start.
struct SteppedAnimator
{
    static constexpr double startSeconds = 1234.567;

    // The animator's clock captures `this` and reads `now`, so a SteppedAnimator has to stay where
    // it was built; a copy would still read the first object's time.
    double now = startSeconds;
    ComponentAnimator animator { [this] { return now; } };

    void start()
    {
        now = startSeconds;
        animator.start();
    }
    // One timer tick at this many milliseconds after the start.
    void tickAt (int ms)
    {
        now = startSeconds + ms / 1000.0;
        animator.timerCallback();
    }
};

std::shared_ptr<juce::Component> makeComponent()
{
    auto component = std::make_shared<juce::Component>();
    component->setBounds (0, 0, 10, 10);
    component->setVisible (true);
    return component;
}

TEST (ComponentAnimator, EasesAlphaBetweenKeyframesAndFinishesOnTheLast)
{
    SteppedAnimator a;
    auto c = makeComponent();
    a.animator.addAlpha ({ c }, { { 0, 0.0 }, { 200, 1.0 } });
    a.start();
    EXPECT_TRUE (a.animator.isRunning());
    EXPECT_TRUE (a.animator.isTimerRunning());
    EXPECT_EQ (a.animator.getTimerInterval(), 10);

    // The ease is (1 - cos (pi * t)) / 2: at 50 of 200 ms t is 0.25, giving (1 - 0.7071) / 2 =
    // 0.1464. The tolerance of 0.005 is needed because JUCE stores a component's alpha in 8 bits,
    // in steps of about 0.004.
    const struct
    {
        int ms;
        float alpha;
    } steps[] = { { 0, 0.0f }, { 50, 0.1464f }, { 100, 0.5f }, { 150, 0.8536f }, { 200, 1.0f } };
    for (const auto& step : steps)
    {
        a.tickAt (step.ms);
        EXPECT_NEAR (c->getAlpha(), step.alpha, 0.005f) << step.ms << " ms";
    }
    EXPECT_FALSE (a.animator.isIdle()) << "one keyframe per tick: the last is still there";
    // The tick at 200 reached the last value but used up only the first keyframe. This one uses up
    // the last, which is what ends the run and stops the timer.
    a.tickAt (210);
    EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
    EXPECT_TRUE (a.animator.isIdle());
    EXPECT_FALSE (a.animator.isRunning());
    EXPECT_FALSE (a.animator.isTimerRunning());
}

TEST (ComponentAnimator, SwitchesVisibilityAtTheLaterKeyframe)
{
    SteppedAnimator a;
    auto c = makeComponent();
    a.animator.addVisibility ({ c }, { { 0, false }, { 300, true } });
    a.start();
    // Visibility cannot be mixed, so the earlier value holds right up to the later keyframe, even
    // 1 ms before it.
    for (const int ms : { 0, 100, 290, 299 })
    {
        a.tickAt (ms);
        EXPECT_FALSE (c->isVisible()) << ms;
    }
    a.tickAt (300);
    EXPECT_TRUE (c->isVisible());
}

TEST (ComponentAnimator, MixesTheSixValuesOfATransform)
{
    SteppedAnimator a;
    auto moved = makeComponent();
    auto grown = makeComponent();
    a.animator.addTransform ({ moved }, { { 0, juce::AffineTransform() }, { 100, juce::AffineTransform::translation (10.0f, 20.0f) } });
    a.animator.addTransform ({ grown }, { { 100, juce::AffineTransform::scale (1.0f) }, { 300, juce::AffineTransform::scale (2.0f, 3.0f) } });
    a.start();

    a.tickAt (50);
    EXPECT_NEAR (moved->getTransform().getTranslationX(), 5.0f, 1.0e-4f);
    EXPECT_NEAR (moved->getTransform().getTranslationY(), 10.0f, 1.0e-4f);
    EXPECT_TRUE (grown->getTransform().isIdentity()) << "its first keyframe is not due yet";

    // `moved` is past its end and must match its target exactly. `grown` is halfway from 100 to
    // 300, where the ease equals a straight line; the tick at 210 is the one that tells them
    // apart, as a line would give 1.55.
    a.tickAt (200);
    EXPECT_EQ (moved->getTransform(), juce::AffineTransform::translation (10.0f, 20.0f));
    EXPECT_NEAR (grown->getTransform().mat00, 1.5f, 1.0e-4f);
    EXPECT_NEAR (grown->getTransform().mat11, 2.0f, 1.0e-4f);
    EXPECT_EQ (grown->getTransform().mat01, 0.0f);
    EXPECT_EQ (grown->getTransform().mat02, 0.0f);

    // The cosine ease: 110 of 200 ms is 0.578 of the way.
    a.tickAt (210);
    EXPECT_NEAR (grown->getTransform().mat00, 1.578f, 1.0e-3f);
    EXPECT_NEAR (grown->getTransform().mat11, 1.0f + 2.0f * 0.578f, 2.0e-3f);
}

TEST (ComponentAnimator, ASingleKeyframeSetsItsValueWhenDue)
{
    SteppedAnimator a;
    auto c = makeComponent();
    a.animator.addAlpha ({ c }, { { 100, 0.3 } });
    a.start();
    a.tickAt (90);
    EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
    // With no second keyframe to move towards, one tick both sets the value and uses up the entry,
    // however late it comes.
    a.tickAt (570); // late ticks happen
    EXPECT_NEAR (c->getAlpha(), 0.3f, 0.005f);
    EXPECT_TRUE (a.animator.isIdle());
}

TEST (ComponentAnimator, KeyframesAddedToATrackAreMergedInTimeOrder)
{
    SteppedAnimator a;
    auto c = makeComponent();
    a.animator.addAlpha ({ c }, { { 0, 0.0 }, { 200, 1.0 } });
    // Lands between the two keyframes already there and splits their span: 0 to 0.25, then 0.25 to
    // 1. At 150 ms that gives 0.25 + 0.5 * 0.75 = 0.625. Without the merge, alpha at 100 ms would
    // be 0.5.
    a.animator.addAlpha ({ c }, { { 100, 0.25 } });
    a.start();
    const struct
    {
        int ms;
        float alpha;
    } steps[] = { { 0, 0.0f }, { 50, 0.125f }, { 100, 0.25f }, { 150, 0.625f }, { 200, 1.0f } };
    for (const auto& step : steps)
    {
        a.tickAt (step.ms);
        EXPECT_NEAR (c->getAlpha(), step.alpha, 0.005f) << step.ms << " ms";
    }
}

TEST (ComponentAnimator, ListedComponentsEachGetTheKeyframes)
{
    SteppedAnimator a;
    auto first = makeComponent();
    auto second = std::make_shared<juce::Label>(); // owners hold their own component types
    second->setVisible (true);
    a.animator.addVisibility ({ first, second }, { { 0, false } });
    a.animator.addAlpha ({ first, second }, { { 0, 0.5 } });
    a.start();
    // One tick finishes all four tracks, since the limit of one keyframe per tick holds for each
    // component and property separately.
    a.tickAt (0);
    for (const juce::Component* c : { first.get(), static_cast<juce::Component*> (second.get()) })
    {
        EXPECT_FALSE (c->isVisible());
        EXPECT_NEAR (c->getAlpha(), 0.5f, 0.005f);
    }
    EXPECT_TRUE (a.animator.isIdle());
}

// Entries with equal times are consumed in the order they were added, however
// many there are and however they were added.
TEST (ComponentAnimator, EqualTimesKeepTheOrderTheyWereAddedIn)
{
    SteppedAnimator a;
    auto c = makeComponent();
    std::vector<int> ran;
    // An unstable sort can still keep equal entries in order when the list is short, so a small
    // count could pass by luck.
    constexpr int count = 40;
    for (int i = 0; i < count; ++i)
    {
        a.animator.addAlpha ({ c }, { { 100, i / 100.0 } });
        a.animator.addCallback (100, [&ran, i] { ran.push_back (i); });
    }
    a.animator.addAlpha ({ c }, { { 50, 0.9 } });
    a.animator.addCallback (50, [&ran] { ran.push_back (-1); });
    a.start();

    a.tickAt (50);
    EXPECT_NEAR (c->getAlpha(), 0.9f, 0.005f);
    // At 100 ms the step from the 50 ms keyframe ends on value 0. At 101 the step from entry 0 to
    // entry 1, which has no length, has to land on 0.01, and so on up to 0.39 at 139 ms. The last
    // keyframe is then left for the tick at 200.
    for (int i = 0; i < count; ++i)
    {
        // Each tick finishes one keyframe into the next one added.
        a.tickAt (100 + i);
        EXPECT_NEAR (c->getAlpha(), i / 100.0f, 0.005f) << i;
    }
    a.tickAt (200);
    EXPECT_NEAR (c->getAlpha(), (count - 1) / 100.0f, 0.005f);
    EXPECT_TRUE (a.animator.isIdle());

    std::vector<int> expected { -1 };
    for (int i = 0; i < count; ++i)
        expected.push_back (i);
    EXPECT_EQ (ran, expected) << "one callback per tick, in time then in added order";
}

TEST (ComponentAnimator, StopCompletesEverythingInTimeOrder)
{
    for (const bool started : { true, false })
    {
        SCOPED_TRACE (started ? "stopped while running" : "stopped without a start");
        SteppedAnimator a;
        auto faded = makeComponent();
        auto shown = makeComponent();
        std::vector<std::string> ran;
        // Added out of order: a stop without a start sorts first.
        a.animator.addAlpha ({ faded }, { { 200, 1.0 }, { 0, 0.0 }, { 100, 0.2 } });
        a.animator.addVisibility ({ shown }, { { 300, true }, { 0, false } });
        a.animator.addCallback (250, [&] { ran.push_back ("late"); });
        a.animator.addCallback (100, [&] { ran.push_back ("early"); });
        // 5000 s after the start, so `stop` has to work until nothing is left; pretending that a
        // fixed long time has passed could miss this entry.
        a.animator.addCallback (5000000, [&] { ran.push_back ("far beyond 1000 s"); });

        if (started)
        {
            a.start();
            a.tickAt (50);
            EXPECT_LT (faded->getAlpha(), 0.2f);
        }
        a.animator.stop();

        EXPECT_FLOAT_EQ (faded->getAlpha(), 1.0f);
        EXPECT_TRUE (shown->isVisible());
        EXPECT_EQ (ran, (std::vector<std::string> { "early", "late", "far beyond 1000 s" }));
        EXPECT_TRUE (a.animator.isIdle());
        EXPECT_FALSE (a.animator.isRunning());
        EXPECT_FALSE (a.animator.isTimerRunning());

        a.animator.stop(); // nothing left: does nothing
        EXPECT_EQ (ran.size(), 3u);
    }
}

// A callback that stops the animator completes the rest, itself excluded; one
// that starts it again plays the new keyframes from the new start.
TEST (ComponentAnimator, CallbacksMayStopOrRestartTheirOwnAnimation)
{
    {
        SteppedAnimator a;
        auto c = makeComponent();
        std::vector<std::string> ran;
        a.animator.addAlpha ({ c }, { { 0, 0.0 }, { 400, 1.0 } });
        a.animator.addCallback (100, [&] {
            ran.push_back ("stopper");
            // Runs inside the callback's own call, so the entry must have left the queue before it
            // was called; otherwise this `stop` would run "stopper" again.
            a.animator.stop();
        });
        a.animator.addCallback (200, [&] { ran.push_back ("after"); });
        a.start();
        a.tickAt (100);
        EXPECT_EQ (ran, (std::vector<std::string> { "stopper", "after" }));
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
        EXPECT_TRUE (a.animator.isIdle());
        EXPECT_FALSE (a.animator.isTimerRunning());
    }
    for (const bool duringStop : { false, true })
    {
        SCOPED_TRACE (duringStop ? "restarted from within stop" : "restarted from a tick");
        SteppedAnimator a;
        auto c = makeComponent();
        int restarts = 0;
        a.animator.addCallback (100, [&] {
            ++restarts;
            a.animator.addAlpha ({ c }, { { 0, 0.0 }, { 100, 1.0 } });
            // Puts the clock back so that the new start falls on startSeconds again and tickAt
            // keeps counting from it.
            a.now = SteppedAnimator::startSeconds;
            a.animator.start();
        });
        a.start();
        if (duringStop)
            a.animator.stop();
        else
            a.tickAt (100);

        EXPECT_EQ (restarts, 1);
        // With duringStop, the outer `stop` is still working when the callback starts the new
        // animation. It must neither complete the new keyframes nor switch the timer off on its
        // way out.
        EXPECT_TRUE (a.animator.isRunning());
        EXPECT_TRUE (a.animator.isTimerRunning()) << "the new animation runs on the timer";
        a.tickAt (0);
        a.tickAt (50);
        EXPECT_NEAR (c->getAlpha(), 0.5f, 0.005f);
        a.tickAt (100);
        a.tickAt (110);
        EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
        EXPECT_TRUE (a.animator.isIdle());
        EXPECT_EQ (restarts, 1);
    }
}

// The animated component's last other owner lets it go in a callback: the
// animator keeps it until its keyframes are done, then lets it go too.
TEST (ComponentAnimator, ACallbackDroppingTheAnimatedComponentIsHarmless)
{
    SteppedAnimator a;
    auto owner = makeComponent();
    const std::weak_ptr<juce::Component> watched = owner;
    a.animator.addAlpha ({ owner }, { { 0, 0.0 }, { 200, 1.0 } });
    a.animator.addCallback (100, [&owner] { owner.reset(); });
    a.start();
    a.tickAt (0);
    a.tickAt (100);
    EXPECT_EQ (owner, nullptr);
    EXPECT_FALSE (watched.expired()) << "still animated";
    a.tickAt (150);
    // Reaches the last value but leaves the last keyframe, and with it the animator's hold on the
    // component, until the tick at 210.
    a.tickAt (200);
    a.tickAt (210);
    EXPECT_TRUE (a.animator.isIdle());
    EXPECT_TRUE (watched.expired());
}

// A view that owns the animator and the animated component, and closes itself
// from one of its callbacks: the animator is destroyed inside its own step.
TEST (ComponentAnimator, ACallbackMayDestroyTheAnimatorsOwner)
{
    struct Panel : juce::Component
    {
        Panel (double& clock) : animator ([&clock] { return clock; }), child (makeComponent())
        {
            addAndMakeVisible (*child);
        }
        // Declared before `child`, so it is destroyed after it and its remaining keyframes hold
        // the last reference to the component. Both members go before the juce::Component base, so
        // the child can still detach from its parent.
        ComponentAnimator animator;
        std::shared_ptr<juce::Component> child;
    };

    for (const bool byStop : { false, true })
    {
        SCOPED_TRACE (byStop ? "during stop" : "during a tick");
        double clock = 10.0;
        auto panel = std::make_unique<Panel>(clock);
        int afterwards = 0;
        panel->animator.addAlpha ({ panel->child }, { { 0, 0.0 }, { 300, 1.0 } });
        panel->animator.addVisibility ({ panel->child }, { { 0, true }, { 300, false } });
        panel->animator.addCallback (100, [&panel] { panel.reset(); });
        panel->animator.addCallback (200, [&afterwards] { ++afterwards; });
        panel->animator.start();

        if (byStop)
        {
            panel->animator.stop();
        }
        else
        {
            // 100 ms after the start, when the first callback is due. In doubles 10.1 - 10.0 comes
            // out just below 0.1, so this relies on the elapsed time being rounded to
            // milliseconds, not cut.
            clock = 10.1;
            panel->animator.timerCallback();
        }
        EXPECT_EQ (panel, nullptr);
        EXPECT_EQ (afterwards, 0) << "nothing runs once the animator is gone";
    }
}

TEST (ComponentAnimator, DestroyingItDropsWhatIsLeftWithoutRunningIt)
{
    auto c = makeComponent();
    int ran = 0;
    {
        ComponentAnimator animator;
        animator.addAlpha ({ c }, { { 0, 0.0 }, { 100, 0.5 } });
        animator.addCallback (0, [&ran] { ++ran; });
        animator.start();
    }
    EXPECT_EQ (ran, 0);
    // The keyframe at 0 asks for alpha 0, so a value still at 1 shows that neither `start` nor the
    // destructor applies anything; only a tick or `stop` does.
    EXPECT_FLOAT_EQ (c->getAlpha(), 1.0f);
    EXPECT_EQ (c.use_count(), 1);
}

// The real timer and clock drive it to the end by themselves.
TEST (ComponentAnimator, RunsOnItsOwnTimer)
{
    auto c = makeComponent();
    bool called = false;
    ComponentAnimator animator;
    animator.addAlpha ({ c }, { { 0, 0.0 }, { 40, 0.5 } });
    animator.addCallback (20, [&called] { called = true; });
    animator.start();
    // The timer needs the message loop to run. The checks below make sense only once the animator
    // is idle, hence the ASSERT.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&animator] { return animator.isIdle(); }, 10000));
    EXPECT_TRUE (called);
    EXPECT_NEAR (c->getAlpha(), 0.5f, 0.005f);
    EXPECT_FALSE (animator.isTimerRunning());
}

} // namespace
