#pragma once

// Fans the reports of every track filter out to the registered listeners, in the
// order of their pointer values. Listeners are added and removed on the message
// thread while the audio thread and the MIDI input thread report: the fan-out
// reads an immutable snapshot of the set, swapped in whole by the writers, so a
// report never waits for a registration and never sees a half-changed set.

#include <memory>
#include <mutex>
#include <set>
#include <string>

#include "Player/IMidiListener.h"

namespace Zelo::Player
{

class MidiBroadcaster : public IMidiListener
{
public:
    MidiBroadcaster();
    ~MidiBroadcaster() override;

    // Each listener is held once; adding it again changes nothing.
    void addListener (std::shared_ptr<IMidiListener> listener);
    void removeListener (const std::shared_ptr<IMidiListener>& listener);
    size_t getNumListeners() const;

    void midiMessageDidPlay (const juce::MidiMessage& message, const std::string& track) override;
    void notesDidReset (const std::string& track) override;
    void octaveDidChange (int32_t octave, const std::string& track) override;

private:
    using ListenerSet = std::set<std::shared_ptr<IMidiListener>>;

    std::shared_ptr<const ListenerSet> snapshot() const;

    std::mutex writerLock;  // serialises writers only; reports never take it
    std::shared_ptr<const ListenerSet> listeners;
};

} // namespace Zelo::Player
