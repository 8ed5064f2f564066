// Message thread: addListener, removeListener and the destructor.
// Audio, bounce and MIDI input threads: the three reports, wait-free.

#include "Player/MidiBroadcaster.h"

#include <algorithm>
#include <thread>

namespace Zelo::Player
{

namespace
{
// Fan-outs of any broadcaster running on this thread: a writer inside one must
// not wait for the readers, as it is one of them.
thread_local int fanOutsOnThisThread = 0;
} // namespace

MidiBroadcaster::ReadScope::ReadScope (const MidiBroadcaster& ownerToRead)
    : owner (ownerToRead)
{
    // Announce the read in the current generation's count; if a writer flipped
    // the generation meanwhile it may already have looked at that count, so
    // step back and announce in the new one.
    for (;;)
    {
        generation = owner.readerGeneration.load();
        owner.readers[(size_t) generation].fetch_add (1);
        if (owner.readerGeneration.load() == generation)
            break;
        owner.readers[(size_t) generation].fetch_sub (1);
    }
    listeners = owner.current.load();
    ++fanOutsOnThisThread;
}

MidiBroadcaster::ReadScope::~ReadScope()
{
    --fanOutsOnThisThread;
    owner.readers[(size_t) generation].fetch_sub (1);
}

MidiBroadcaster::MidiBroadcaster()
    : current (new ListenerSet())
{
}

MidiBroadcaster::~MidiBroadcaster()
{
    // No report may run any more: the owner is going away.
    retired.clear();
    delete current.load();
}

void MidiBroadcaster::publish (std::unique_ptr<const ListenerSet> next)
{
    std::unique_ptr<const ListenerSet> old (current.exchange (next.release()));
    retired.push_back (std::move (old));

    if (fanOutsOnThisThread > 0)
        return;  // freed by a later change or the destructor

    // Readers that arrive from now on announce themselves in the other count
    // and can only see the new set; wait for those of the old generation.
    const auto oldGeneration = readerGeneration.load();
    readerGeneration.store (1 - oldGeneration);
    while (readers[(size_t) oldGeneration].load() != 0)
        std::this_thread::yield();

    // A set retired earlier from inside a fan-out was replaced in the
    // generation just waited for (no flip happened since), so it goes too.
    retired.clear();
}

void MidiBroadcaster::addListener (std::shared_ptr<IMidiListener> listener)
{
    if (listener == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (writerLock);
    const auto& set = *current.load();
    const auto place = std::lower_bound (set.begin(), set.end(), listener);
    if (place != set.end() && *place == listener)
        return;

    auto next = std::make_unique<ListenerSet>();
    next->reserve (set.size() + 1);
    next->insert (next->end(), set.begin(), place);
    next->push_back (std::move (listener));
    next->insert (next->end(), place, set.end());
    publish (std::move (next));
}

void MidiBroadcaster::removeListener (const std::shared_ptr<IMidiListener>& listener)
{
    const std::lock_guard<std::mutex> guard (writerLock);
    const auto& set = *current.load();
    const auto place = std::lower_bound (set.begin(), set.end(), listener);
    if (place == set.end() || *place != listener)
        return;

    auto next = std::make_unique<ListenerSet>();
    next->reserve (set.size());
    next->insert (next->end(), set.begin(), place);
    next->insert (next->end(), place + 1, set.end());
    publish (std::move (next));
}

size_t MidiBroadcaster::getNumListeners() const
{
    const ReadScope scope (*this);
    return scope.set().size();
}

// The published set holds every listener by a counted reference for as long as
// a report can reach it, so the calls below need no reference of their own.
void MidiBroadcaster::midiMessageDidPlay (const juce::MidiMessage& message, const std::string& track)
{
    const ReadScope scope (*this);
    for (const auto& listener : scope.set())
        listener->midiMessageDidPlay (message, track);
}

void MidiBroadcaster::notesDidReset (const std::string& track)
{
    const ReadScope scope (*this);
    for (const auto& listener : scope.set())
        listener->notesDidReset (track);
}

void MidiBroadcaster::octaveDidChange (int32_t octave, const std::string& track)
{
    const ReadScope scope (*this);
    for (const auto& listener : scope.set())
        listener->octaveDidChange (octave, track);
}

} // namespace Zelo::Player
