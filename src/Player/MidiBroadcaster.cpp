#include "Player/MidiBroadcaster.h"

namespace Zelo::Player
{

MidiBroadcaster::MidiBroadcaster()
    : listeners (std::make_shared<const ListenerSet>())
{
}

MidiBroadcaster::~MidiBroadcaster() = default;

std::shared_ptr<const MidiBroadcaster::ListenerSet> MidiBroadcaster::snapshot() const
{
    return std::atomic_load (&listeners);
}

void MidiBroadcaster::addListener (std::shared_ptr<IMidiListener> listener)
{
    if (listener == nullptr)
        return;

    const std::lock_guard<std::mutex> guard (writerLock);
    const auto current = snapshot();
    if (current->count (listener) != 0)
        return;

    auto next = std::make_shared<ListenerSet> (*current);
    next->insert (std::move (listener));
    std::atomic_store (&listeners, std::shared_ptr<const ListenerSet> (std::move (next)));
}

void MidiBroadcaster::removeListener (const std::shared_ptr<IMidiListener>& listener)
{
    const std::lock_guard<std::mutex> guard (writerLock);
    const auto current = snapshot();
    if (current->count (listener) == 0)
        return;

    auto next = std::make_shared<ListenerSet> (*current);
    next->erase (listener);
    std::atomic_store (&listeners, std::shared_ptr<const ListenerSet> (std::move (next)));
}

size_t MidiBroadcaster::getNumListeners() const
{
    return snapshot()->size();
}

void MidiBroadcaster::midiMessageDidPlay (const juce::MidiMessage& message, const std::string& track)
{
    const auto current = snapshot();
    for (const auto& entry : *current)
    {
        const auto listener = entry;  // held by a counted reference during the call
        listener->midiMessageDidPlay (message, track);
    }
}

void MidiBroadcaster::notesDidReset (const std::string& track)
{
    const auto current = snapshot();
    for (const auto& entry : *current)
    {
        const auto listener = entry;
        listener->notesDidReset (track);
    }
}

void MidiBroadcaster::octaveDidChange (int32_t octave, const std::string& track)
{
    const auto current = snapshot();
    for (const auto& listener : *current)
        listener->octaveDidChange (octave, track);
}

} // namespace Zelo::Player
