#pragma once

// Fans the reports of every track filter out to the registered listeners, in the
// order of their pointer values.
//
// Threads: listeners are added and removed on the message thread; the reports
// come from the audio thread (filter blocks), the bounce thread and the MIDI
// input thread (octave changes). A report never waits and never allocates: it
// reads the current listener set through an atomic pointer to an immutable
// array, announced in one of two reader counts. A writer publishes a new array,
// then waits for the readers of the old one to leave (a fan-out lasts as long
// as its listener calls) and frees it itself, so a removed listener is
// released on the thread that removed it and is never called once
// removeListener has returned. A listener that changes the set from inside one
// of its own calls cannot wait for itself: the old array is then kept and
// freed by the next change or by the destructor, still on the writer's thread.
// So a writer must not hold a lock that a listener takes in its reports.

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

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
    // Sorted by pointer value; never changed once published.
    using ListenerSet = std::vector<std::shared_ptr<IMidiListener>>;

    // Holds the published set for one fan-out.
    class ReadScope
    {
    public:
        explicit ReadScope (const MidiBroadcaster& owner);
        ~ReadScope();
        const ListenerSet& set() const { return *listeners; }

    private:
        const MidiBroadcaster& owner;
        int generation;
        const ListenerSet* listeners;
    };

    void publish (std::unique_ptr<const ListenerSet> next);

    std::mutex writerLock;  // serialises writers only; reports never take it
    std::atomic<const ListenerSet*> current;
    mutable std::atomic<int> readerGeneration { 0 };
    mutable std::array<std::atomic<int>, 2> readers {};
    // Sets replaced while their readers could not be waited for (writer thread only).
    std::vector<std::unique_ptr<const ListenerSet>> retired;
};

} // namespace Zelo::Player
