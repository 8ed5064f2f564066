// The listener set changing on the message thread while the audio thread and
// the MIDI input thread report through it.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "Player/MidiBroadcaster.h"

using namespace Zelo::Player;

namespace
{
// Stays inside its first report until the test has started removing it.
struct SlowListener : IMidiListener
{
    // The flags are references to the test's own variables, so they can still be read once the
    // listener is gone.
    SlowListener (std::atomic<bool>& removingFlag, std::atomic<bool>& removedFlag, std::atomic<int>& lateCallCount,
                  std::atomic<std::thread::id>& destroyedOnThread)
        : removing (removingFlag), removed (removedFlag), lateCalls (lateCallCount), destroyedOn (destroyedOnThread)
    {
    }
    // Runs on whichever thread drops the last reference, which is what the test wants to know.
    ~SlowListener() override { destroyedOn.store (std::this_thread::get_id()); }

    void midiMessageDidPlay (const juce::MidiMessage&, const std::string&) override
    {
        // Counts calls that begin after removeListener has returned to the test.
        if (removed.load())
            ++lateCalls;
        // Just the first call blocks; later ones pass straight through, so the reporting loop
        // keeps turning.
        if (calls++ == 0)
        {
            inFirstCall.store (true);
            // The time limit lets a failing run end instead of hanging.
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
            while (! removing.load() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::yield();
            // Long enough for a removal that does not wait to finish first.
            std::this_thread::sleep_for (std::chrono::milliseconds (30));
        }
    }
    void notesDidReset (const std::string&) override {}
    void octaveDidChange (int32_t, const std::string&) override {}

    std::atomic<bool>& removing;
    std::atomic<bool>& removed;
    std::atomic<int>& lateCalls;
    std::atomic<std::thread::id>& destroyedOn;
    std::atomic<bool> inFirstCall { false };
    int calls = 0;  // audio thread only
};

// The counter is atomic because two threads report to the same listener in one of the tests.
struct CountingListener : IMidiListener
{
    void midiMessageDidPlay (const juce::MidiMessage&, const std::string&) override { ++calls; }
    void notesDidReset (const std::string&) override { ++calls; }
    void octaveDidChange (int32_t, const std::string&) override { ++calls; }
    std::atomic<int> calls { 0 };
};
} // namespace

TEST (MidiBroadcasterThreads, RemovedListenerIsReleasedByTheRemoverAndNeverCalledAfterwards)
{
    MidiBroadcaster broadcaster;
    std::atomic<bool> removing { false }, removed { false }, stop { false };
    std::atomic<int> lateCalls { 0 };
    std::atomic<std::thread::id> destroyedOn;
    auto listener = std::make_shared<SlowListener> (removing, removed, lateCalls, destroyedOn);
    broadcaster.addListener (listener);

    std::thread audio ([&]
    {
        const juce::MidiMessage message (0x90, 60, 100);
        // Keeps reporting after the removal too, so that a late call has the chance to happen and
        // be counted.
        while (! stop.load())
            broadcaster.midiMessageDidPlay (message, "t");
    });

    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds (10);
    // Waits until the audio thread is inside the listener, so the removal is sure to meet a report
    // in progress.
    while (! listener->inFirstCall.load() && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::yield();
    ASSERT_TRUE (listener->inFirstCall.load());

    // Set before the removal: the listener stays in its call until it sees this, so a removal that
    // waits for the call would otherwise sit out the ten seconds. `removed` follows the return, so
    // calls that overlap the removal are not counted as late.
    removing.store (true);
    broadcaster.removeListener (listener);
    removed.store (true);
    listener.reset();  // the broadcaster held the only other reference

    // If the audio thread still held a reference when the test let go of its own, the destructor
    // would have run over there.
    EXPECT_EQ (destroyedOn.load(), std::this_thread::get_id());
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    stop.store (true);
    audio.join();
    EXPECT_EQ (lateCalls.load(), 0);
    EXPECT_EQ (broadcaster.getNumListeners(), 0u);
}

TEST (MidiBroadcasterThreads, TwoReportingThreadsWhileTheSetChanges)
{
    MidiBroadcaster broadcaster;
    auto resident = std::make_shared<CountingListener>();
    broadcaster.addListener (resident);
    std::atomic<bool> stop { false };

    auto report = [&] (bool notes)
    {
        const juce::MidiMessage message (0x90, 60, 100);
        int i = 0;
        // Does at least 1000 rounds even if stop is set early, which guarantees the total checked
        // at the end.
        while (! stop.load() || i < 1000)
        {
            if (notes)
                broadcaster.midiMessageDidPlay (message, "t");
            else
                broadcaster.octaveDidChange (i % 4, "t");
            ++i;
        }
    };
    std::thread audio (report, true);
    std::thread midiInput (report, false);

    for (int i = 0; i < 2000; ++i)
    {
        auto extra = std::make_shared<CountingListener>();
        broadcaster.addListener (extra);
        // Must have let go of the listener by the time it returns, although two threads may be
        // reporting through the old set at that moment.
        broadcaster.removeListener (extra);
        // Removed and released: only the test's reference is left.
        EXPECT_EQ (extra.use_count(), 1);
        if (i % 100 == 0)
            std::this_thread::yield();
    }
    stop.store (true);
    audio.join();
    midiInput.join();

    // At least 1000 reports from each of the two threads: the resident listener misses none while
    // others come and go.
    EXPECT_GE (resident->calls.load(), 2000);
    EXPECT_EQ (broadcaster.getNumListeners(), 1u);
}

TEST (MidiBroadcasterThreads, ListenerRemovingItselfDuringItsReportDoesNotWaitForItself)
{
    struct SelfRemover : IMidiListener
    {
        void midiMessageDidPlay (const juce::MidiMessage&, const std::string&) override {}
        void notesDidReset (const std::string&) override {}
        void octaveDidChange (int32_t, const std::string&) override
        {
            // Removes itself from inside the report, on the thread that a waiting removal would be
            // waiting for.
            if (auto self = weakSelf.lock())
                owner->removeListener (self);
        }
        MidiBroadcaster* owner = nullptr;
        // Weak, since a shared pointer to itself would keep the object alive for good and the
        // expiry check below could not pass.
        std::weak_ptr<SelfRemover> weakSelf;
    };

    MidiBroadcaster broadcaster;
    auto remover = std::make_shared<SelfRemover>();
    remover->owner = &broadcaster;
    remover->weakSelf = remover;
    broadcaster.addListener (remover);

    broadcaster.octaveDidChange (1, "t");  // would never return if it waited for itself
    // The listener no longer counts at once, even though the set it was called from still exists.
    EXPECT_EQ (broadcaster.getNumListeners(), 0u);

    // The spent set is freed by the next change, on this thread.
    const std::weak_ptr<SelfRemover> watch = remover;
    // Drops the test's reference; the listener lives on because the spent set still holds it.
    remover.reset();
    EXPECT_FALSE (watch.expired());
    // Adding an unrelated listener is enough of a change to free the spent set, and the remover
    // with it.
    broadcaster.addListener (std::make_shared<CountingListener>());
    EXPECT_TRUE (watch.expired());
}
