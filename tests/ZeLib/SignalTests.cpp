/*
 * Pins down how nod's single-threaded signals behave when slots come and go, also in the middle of
 * an emit. An emit works on a copy of the slot list, so changes made by a slot count from the next
 * emit on. Connections are handles to an entry in that list: plain ones leave the slot in place
 * when they are dropped, scoped ones disconnect it. The tests also hold the signal to allocating
 * nothing for a few small slots, which matters to code that emits where allocation is not allowed.
 */
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "ZeLib/Signal.h"

namespace
{
using VoidSignal = nod::signal_type<nod::singlethread_policy, void()>;
using IntSignal = nod::signal_type<nod::singlethread_policy, void (int)>;

TEST (Signal, EmitWithoutSlotsCallsNothing)
{
    IntSignal signal;
    signal (1);
    EXPECT_EQ (signal.slot_count(), 0u);

    // Emitting once more after the disconnect covers a list that had a slot and became empty, not
    // just one that never had any.
    auto c = signal.connect ([] (int) {});
    c.disconnect();
    signal (2);
    EXPECT_EQ (signal.slot_count(), 0u);
}

TEST (Signal, SlotsAreCalledInConnectionOrderWithTheArguments)
{
    IntSignal signal;
    std::vector<std::string> calls;
    auto a = signal.connect ([&] (int v) { calls.push_back ("a" + std::to_string (v)); });
    auto b = signal.connect ([&] (int v) { calls.push_back ("b" + std::to_string (v)); });
    auto c = signal.connect ([&] (int v) { calls.push_back ("c" + std::to_string (v)); });
    signal (7);
    EXPECT_EQ (calls, (std::vector<std::string> { "a7", "b7", "c7" }));
    EXPECT_EQ (signal.slot_count(), 3u);
}

TEST (Signal, EmitRunsOverACopyOfTheSlotList)
{
    VoidSignal signal;
    std::vector<std::string> calls;
    // Both handles are declared ahead of the slots because the first slot captures them by
    // reference, and second is filled only after that slot has been connected.
    nod::connection second;
    nod::connection lateConnection;
    bool connectedLate = false;

    auto first = signal.connect ([&] {
        calls.push_back ("first");
        second.disconnect();
        // Without this flag the first slot would add another late slot on each emit.
        if (! connectedLate)
        {
            connectedLate = true;
            lateConnection = signal.connect ([&] { calls.push_back ("late"); });
        }
    });
    second = signal.connect ([&] { calls.push_back ("second"); });

    signal();
    // The disconnected slot still runs in this emit; the new one does not.
    EXPECT_EQ (calls, (std::vector<std::string> { "first", "second" }));

    calls.clear();
    signal();
    // On this emit the first slot disconnects second once more, which has no effect, and the late
    // slot is now part of the copied list.
    EXPECT_EQ (calls, (std::vector<std::string> { "first", "late" }));
}

TEST (Signal, SlotThatDisconnectsItselfFinishesItsCall)
{
    VoidSignal signal;
    nod::connection self;
    int calls = 0;
    std::string text = "alive";
    // The text is captured by value and so lives inside the callable, while self and calls are
    // references to the test's variables. If disconnecting destroyed the callable at once, the
    // comparison below would read a dead string.
    self = signal.connect ([&, text] {
        self.disconnect();
        ++calls;
        EXPECT_EQ (text, "alive"); // the callable's state survives its own disconnection
    });
    signal();
    signal();
    EXPECT_EQ (calls, 1);
    EXPECT_EQ (signal.slot_count(), 0u);
}

TEST (Signal, EmptiedTailEntriesAreTakenAgainByLaterConnections)
{
    VoidSignal signal;
    std::vector<char> calls;
    auto a = signal.connect ([&] { calls.push_back ('A'); });
    auto b = signal.connect ([&] { calls.push_back ('B'); });
    auto c = signal.connect ([&] { calls.push_back ('C'); });

    b.disconnect(); // a hole in the middle stays
    EXPECT_EQ (signal.slot_count(), 2u);
    c.disconnect(); // the empty tail (C and the hole of B) goes
    EXPECT_EQ (signal.slot_count(), 1u);

    // Only the entry of A is left, so D and E take the places that B and C had. The order of calls
    // stays the order of connection.
    auto d = signal.connect ([&] { calls.push_back ('D'); });
    auto e = signal.connect ([&] { calls.push_back ('E'); });
    signal();
    EXPECT_EQ (calls, (std::vector<char> { 'A', 'D', 'E' }));

    // A connection whose entry was reused must not touch its successor.
    b.disconnect();
    // The old handles of B and C still refer to places now held by D and E. Disconnecting them
    // again must be recognised as out of date, or the next emit would call A alone.
    c.disconnect();
    calls.clear();
    signal();
    EXPECT_EQ (calls, (std::vector<char> { 'A', 'D', 'E' }));
}

TEST (Signal, ConnectionHandles)
{
    int calls = 0;
    auto counter = [&] { ++calls; };

    {
        VoidSignal signal;
        { auto dropped = signal.connect (counter); } // dropping a plain connection keeps the slot
        // The handle is gone but its slot is not, and it stays connected for the rest of this
        // block.
        signal();
        EXPECT_EQ (calls, 1);

        { nod::scoped_connection scoped = signal.connect (counter); } // a scoped one disconnects
        signal();
        EXPECT_EQ (calls, 2);

        nod::scoped_connection holder = signal.connect (counter);
        holder = signal.connect ([&] { calls += 100; }); // the old slot goes first
        calls = 0;
        signal();
        // The slot from the dropped handle adds 1 and the new one 100. Had the assignment left the
        // holder's old slot connected, the sum would be 102.
        EXPECT_EQ (calls, 101);

        nod::scoped_connection empty;
        empty = nod::scoped_connection(); // empty handles do nothing
        nod::connection plain;
        plain.disconnect();
        plain = signal.connect (counter);
        plain.disconnect();
        plain.disconnect(); // twice is harmless
    }

    // After the signal is gone a disconnect does nothing.
    nod::connection outlived;
    {
        VoidSignal signal;
        outlived = signal.connect (counter);
    }
    // The signal was destroyed with the block above, so the handle has to notice that and must not
    // reach for it. Getting past this call is the whole test.
    outlived.disconnect();
    SUCCEED();
}

TEST (Signal, ValueArgumentsAreCopiedPerSlotAndReferencesAreShared)
{
    nod::signal_type<nod::singlethread_policy, void (std::string)> textSignal;
    std::vector<std::string> seen;
    // This slot runs first and changes its parameter. The second slot still sees "note", so it was
    // given a copy of its own.
    auto a = textSignal.connect ([&] (std::string s) { s += "-changed"; seen.push_back (s); });
    auto b = textSignal.connect ([&] (std::string s) { seen.push_back (s); });
    const std::string original = "note";
    textSignal (original);
    EXPECT_EQ (seen, (std::vector<std::string> { "note-changed", "note" }));
    EXPECT_EQ (original, "note");

    // With a reference parameter the slots can answer the caller. The first slot leaves the flag
    // alone and the second sets it, and with several writers the last one connected would decide.
    nod::signal_type<nod::singlethread_policy, void (int, bool&)> question;
    auto no = question.connect ([] (int, bool&) {});
    auto yes = question.connect ([] (int v, bool& accept) { accept = v > 0; });
    bool accept = false;
    question (1, accept);
    EXPECT_TRUE (accept);
}

TEST (Signal, EmitCanBeBoundIntoACallable)
{
    VoidSignal signal;
    int calls = 0;
    auto c = signal.connect ([&] { ++calls; });
    // The binding holds just the address of the signal, so the signal must outlive the callable.
    std::function<void()> forward = std::bind (&VoidSignal::operator(), &signal);
    forward();
    forward();
    EXPECT_EQ (calls, 2);
}

TEST (Signal, EmitToFewSmallSlotsAllocatesNothing)
{
    // Covers no slot, one slot and four; nothing is promised here for longer lists.
    for (int slots : { 0, 1, 4 })
    {
        IntSignal signal;
        int sum = 0;
        std::vector<nod::connection> connections;
        for (int i = 0; i < slots; ++i)
            connections.push_back (signal.connect ([&sum] (int v) { sum += v; }));

        // Counting starts after the connections are made, since connecting and growing the vector
        // may allocate. What is measured is the two emits.
        Zelo::Test::AllocationCounter counter;
        signal (1);
        signal (2);
        EXPECT_EQ (counter.count(), 0u) << slots << " slots";
        // The two emits pass 1 and 2, so a slot adds 3, and four slots give 12.
        EXPECT_EQ (sum, 3 * slots);
    }
}

TEST (Signal, UnconnectedSignalAllocatesNothing)
{
    // The counter surrounds the inner block, so making and destroying the signal are measured
    // along with the emit.
    Zelo::Test::AllocationCounter counter;
    {
        IntSignal signal;
        signal (3);
    }
    EXPECT_EQ (counter.count(), 0u);
}

} // namespace
