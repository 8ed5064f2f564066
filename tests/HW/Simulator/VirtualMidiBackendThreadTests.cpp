// The virtual backend with its delivery thread and devices sending from
// threads of their own (run under ThreadSanitizer too).

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "HW/Midi/VirtualMidiBackend.h"

namespace
{
using Zelo::Vemo::HW::VirtualMidiBackend;

// Recorder for callbacks that may run on another thread. The mutex guards notes, sourceWasNull and
// lateCallbacks; stopped is atomic because the tests set it without taking the lock.
struct LockedRecorder : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        // Once a source is not null the flag stays false, so a single bad call among many is still
        // seen at the end.
        sourceWasNull = sourceWasNull && source == nullptr;
        notes.push_back (message.getNoteNumber());
        if (stopped.load())
            lateCallbacks++;
    }

    // Returns a copy made under the lock, so the caller can walk through it while callbacks may
    // still add notes.
    std::vector<int> copy()
    {
        std::lock_guard<std::mutex> lock (mutex);
        return notes;
    }

    std::mutex mutex;
    std::vector<int> notes;
    bool sourceWasNull = true;
    std::atomic<bool> stopped { false };
    int lateCallbacks = 0;
};

TEST (VirtualMidiBackendThreads, DeliveryThreadKeepsOrderAndNothingRunsAfterStop)
{
    VirtualMidiBackend backend (VirtualMidiBackend::Delivery::deliveryThread);
    EXPECT_EQ (backend.getDelivery(), VirtualMidiBackend::Delivery::deliveryThread);
    auto id = backend.addInput ("Zelo");
    LockedRecorder callback;
    auto port = backend.openInput (id, &callback);
    port->start();
    for (int i = 0; i < 100; ++i)
        backend.sendToHost (id, juce::MidiMessage::noteOn (1, i, (juce::uint8) 1));
    // Drains the queue, so notes 0 to 99 are sure to have arrived before the port is stopped.
    backend.waitUntilDelivered();

    // Messages still queued when stop() returns must never reach the callback.
    for (int i = 0; i < 20; ++i)
        backend.sendToHost (id, juce::MidiMessage::noteOn (1, 100 + i, (juce::uint8) 1));
    port->stop();
    // Set only after stop() has returned. A callback that was already running during stop() is
    // allowed; one that sees the flag is late.
    callback.stopped = true;
    // Lets the delivery thread work through what was left in the queue, so that a late callback
    // would have happened before the checks below.
    backend.waitUntilDelivered();

    auto notes = callback.copy();
    // Between 100 and 120 notes can arrive, depending on how many of the second batch beat stop().
    // Notes were sent as 0, 1, 2 and so on, so each must equal its index.
    ASSERT_GE (notes.size(), 100u);
    for (size_t i = 0; i < notes.size(); ++i)
        EXPECT_EQ (notes[i], (int) i) << "delivered out of order";
    std::lock_guard<std::mutex> lock (callback.mutex);
    EXPECT_EQ (callback.lateCallbacks, 0);
    EXPECT_TRUE (callback.sourceWasNull);
}

struct StoppingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        ++count;
        port->stop();
    }
    Zelo::Vemo::HW::MidiInputPort* port = nullptr;
    // Atomic because the delivery thread counts while the test thread reads.
    std::atomic<int> count { 0 };
};

TEST (VirtualMidiBackendThreads, CallbackOnTheDeliveryThreadMayStopItsOwnPort)
{
    // Here stop() runs on the delivery thread itself. If it simply waited for the running callback
    // to end, it would wait for itself forever.
    VirtualMidiBackend backend (VirtualMidiBackend::Delivery::deliveryThread);
    auto id = backend.addInput ("Zelo");
    StoppingCallback callback;
    auto port = backend.openInput (id, &callback);
    callback.port = port.get();
    port->start();
    for (int i = 0; i < 5; ++i)
        backend.sendToHost (id, juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 1));
    backend.waitUntilDelivered();
    EXPECT_EQ (callback.count.load(), 1);
}

// A device thread sends, plugs and unplugs while the host opens, starts,
// stops and closes ports and sends into the device: nothing may race, and no
// callback may run into a closed port.
TEST (VirtualMidiBackendThreads, HostAndDeviceThreadsWorkOnPortsAtOnce)
{
    for (auto delivery : { VirtualMidiBackend::Delivery::inlineDelivery, VirtualMidiBackend::Delivery::deliveryThread })
    {
        VirtualMidiBackend backend (delivery);
        std::atomic<int> received { 0 };
        // Fixed identifiers let the host loop find the ports again after each replug by the device
        // thread.
        const juce::String inId = "in", outId = "out";
        backend.addInput ("MIDIIN2 (Zelo)", inId);
        backend.addOutput ("MIDIOUT2 (Zelo)", [&] (const juce::MidiMessage&) { ++received; }, outId);

        std::atomic<bool> done { false };
        std::thread device ([&] {
            for (int i = 0; i < 2000; ++i)
            {
                backend.sendToHost (inId, juce::MidiMessage::noteOn (1, i % 128, (juce::uint8) 1));
                // True at i = 199, 399 and so on up to 1999, which makes ten replugs. Between
                // removal and adding, the host may find no port, hence its null checks below.
                if (i % 200 == 199)
                {
                    backend.removePort (inId);
                    backend.removePort (outId);
                    backend.addInput ("MIDIIN2 (Zelo)", inId);
                    backend.addOutput ("MIDIOUT2 (Zelo)", [&] (const juce::MidiMessage&) { ++received; }, outId);
                }
            }
            done = true;
        });

        int cycles = 0;
        // Runs while the device thread is busy, and for at least ten cycles even if that thread
        // finishes first.
        while (! done.load() || cycles < 10)
        {
            // Declared outside the inner block so that it outlives the port that calls it. The
            // port closes at the end of that block, after stopped is set.
            LockedRecorder callback;
            {
                auto in = backend.openInput (inId, &callback);
                auto out = backend.openOutput (outId);
                if (in != nullptr)
                    in->start();
                if (out != nullptr)
                    out->sendMessageNow (juce::MidiMessage::noteOff (1, 1));
                backend.getAvailableInputs();
                if (in != nullptr)
                    in->stop();
                callback.stopped = true;
            }
            std::lock_guard<std::mutex> lock (callback.mutex);
            EXPECT_EQ (callback.lateCallbacks, 0);
            ++cycles;
        }
        // Must come before this pass ends, since the thread uses the backend, done and received by
        // reference.
        device.join();
        backend.waitUntilDelivered();
        EXPECT_GT (received.load(), 0);
    }
}

} // namespace
