#pragma once

// The player's transport reports (song position, playing, recording) come on
// the audio thread, with the metronome lock held, many times a second. They
// are queued here without locking or allocating and handed to the message
// thread in the order they came; the queue's one pending update carries any
// number of them.
//
// Threads: push on the audio or bounce thread (one producer at a time: the
// player reports from one of them at a time), the handler on the message
// thread. A full queue (the message thread has stalled for seconds) drops the
// newest report.

#include <array>
#include <atomic>
#include <functional>

#include <juce_events/juce_events.h>

namespace Zelo::Vemo::Data
{

struct TransportReport
{
    enum class Kind
    {
        songPosition,
        playing,
        recording
    };
    Kind kind = Kind::songPosition;
    int bar = 0;
    int beat = 0;
    int sub = 0;
    bool value = false;
};

class TransportReports : private juce::AsyncUpdater
{
public:
    static constexpr int capacity = 256;

    explicit TransportReports (std::function<void (const TransportReport&)> handlerOnMessageThread);
    ~TransportReports() override;

    void push (const TransportReport& report) noexcept;

    // Runs the queued reports now (message thread); the tests' and the
    // shutdown's way to not wait for the update.
    void deliverNow();

private:
    void handleAsyncUpdate() override;

    std::function<void (const TransportReport&)> handler;
    juce::AbstractFifo fifo { capacity };
    std::array<TransportReport, capacity> slots;
};

} // namespace Zelo::Vemo::Data
