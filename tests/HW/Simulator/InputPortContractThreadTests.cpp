// Every backend's input ports keep the one start/stop contract of
// MidiInputPort: the virtual backend (delivering on its own thread or on a
// device's thread) and the framework backend, whose callback handling is
// driven here through its platform-input seam, since this machine has no MIDI
// device. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "HW/Midi/JuceMidiBackend.h"
#include "HW/Midi/VirtualMidiBackend.h"

namespace
{
using namespace Zelo::Vemo::HW;
using Messages = std::vector<juce::MidiMessage>;

Messages notes (int count)
{
    Messages m;
    for (int i = 0; i < count; ++i)
        m.push_back (juce::MidiMessage::noteOn (1, 60 + i, (juce::uint8) 100));
    return m;
}

// A deadlock is reported as one, instead of hanging until the test's time-out.
void finishWithin (std::chrono::seconds limit, const char* what, std::function<void()> work)
{
    auto done = std::make_shared<std::promise<void>>();
    auto finished = done->get_future();
    std::thread ([done, work = std::move (work)] {
        work();
        done->set_value();
    }).detach();
    if (finished.wait_for (limit) != std::future_status::ready)
    {
        std::fprintf (stderr, "%s did not finish: deadlock\n", what);
        std::abort();
    }
}

// One backend's input port and the thread that feeds it.
class Rig
{
public:
    virtual ~Rig() = default;
    virtual const char* name() const = 0;
    virtual std::unique_ptr<MidiInputPort> open (juce::MidiInputCallback* callback) = 0;
    // Hands the messages to the port's input thread, in order; returns at once.
    virtual void deliver (const Messages& messages) = 0;
    // Returns once everything delivered so far has reached the port.
    virtual void waitUntilDelivered() = 0;
};

// The virtual backend, either on its delivery thread or inline on the
// thread of a device that sends.
class VirtualRig final : public Rig
{
public:
    explicit VirtualRig (VirtualMidiBackend::Delivery delivery) : backend (delivery) { id = backend.addInput ("Zelo"); }
    ~VirtualRig() override { waitUntilDelivered(); }

    const char* name() const override
    {
        return backend.getDelivery() == VirtualMidiBackend::Delivery::deliveryThread ? "virtual, delivery thread"
                                                                                      : "virtual, device thread";
    }

    std::unique_ptr<MidiInputPort> open (juce::MidiInputCallback* callback) override { return backend.openInput (id, callback); }

    void deliver (const Messages& messages) override
    {
        if (backend.getDelivery() == VirtualMidiBackend::Delivery::deliveryThread)
        {
            for (auto& m : messages)
                backend.sendToHost (id, m);
            return;
        }
        senders.emplace_back ([this, messages] {
            for (auto& m : messages)
                backend.sendToHost (id, m);
        });
    }

    void waitUntilDelivered() override
    {
        backend.waitUntilDelivered();
        for (auto& t : senders)
            t.join();
        senders.clear();
    }

private:
    VirtualMidiBackend backend;
    juce::String id;
    std::vector<std::thread> senders;
};

// The framework backend's port on a stand-in for the platform input, whose
// input thread calls the port's receiver as the framework's would.
class FrameworkRig final : public Rig
{
public:
    ~FrameworkRig() override { waitUntilDelivered(); }

    const char* name() const override { return "framework"; }

    std::unique_ptr<MidiInputPort> open (juce::MidiInputCallback* callback) override
    {
        return makeJuceInputPort (
            [this] (juce::MidiInputCallback* r) -> std::unique_ptr<PlatformMidiInput> {
                receiver = r;
                return std::make_unique<StandIn>();
            },
            callback);
    }

    void deliver (const Messages& messages) override
    {
        // Whether or not the platform input is started: the framework may
        // still call in after its stop, and the port alone keeps the contract.
        inputThreads.emplace_back ([this, messages] {
            for (auto& m : messages)
                receiver->handleIncomingMidiMessage (nullptr, m);
        });
    }

    void waitUntilDelivered() override
    {
        for (auto& t : inputThreads)
            t.join();
        inputThreads.clear();
    }

private:
    struct StandIn final : PlatformMidiInput
    {
        void start() override {}
        void stop() override {}
        juce::MidiDeviceInfo getDeviceInfo() const override { return { "Zelo", "stand-in" }; }
    };

    juce::MidiInputCallback* receiver = nullptr;
    std::vector<std::thread> inputThreads;
};

std::vector<std::unique_ptr<Rig>> everyBackend()
{
    std::vector<std::unique_ptr<Rig>> rigs;
    rigs.push_back (std::make_unique<VirtualRig> (VirtualMidiBackend::Delivery::deliveryThread));
    rigs.push_back (std::make_unique<VirtualRig> (VirtualMidiBackend::Delivery::inlineDelivery));
    rigs.push_back (std::make_unique<FrameworkRig>());
    return rigs;
}

struct StoppingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        ++count;
        port->stop();
    }
    MidiInputPort* port = nullptr;
    std::atomic<int> count { 0 };
};

TEST (InputPortContract, CallbackMayStopItsOwnPortAndGetsNothingMore)
{
    for (auto& rig : everyBackend())
    {
        SCOPED_TRACE (rig->name());
        StoppingCallback callback;
        auto port = rig->open (&callback);
        ASSERT_NE (port, nullptr);
        callback.port = port.get();

        rig->deliver (notes (2));
        finishWithin (std::chrono::seconds (30), "delivery before start", [&] { rig->waitUntilDelivered(); });
        EXPECT_EQ (callback.count.load(), 0);

        port->start();
        rig->deliver (notes (5));
        finishWithin (std::chrono::seconds (30), "a callback stopping its own port", [&] { rig->waitUntilDelivered(); });
        EXPECT_EQ (callback.count.load(), 1);

        // Started again, it stops itself again; stopping a stopped port is harmless.
        port->start();
        rig->deliver (notes (3));
        rig->waitUntilDelivered();
        EXPECT_EQ (callback.count.load(), 2);
        port->stop();
        port.reset();
    }
}

// Blocks in its first callback until released.
struct BlockingCallback : juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override
    {
        std::unique_lock<std::mutex> l (lock);
        ++count;
        entered = true;
        changed.notify_all();
        changed.wait (l, [this] { return released; });
    }

    std::mutex lock;
    std::condition_variable changed;
    int count = 0;
    bool entered = false;
    bool released = false;
};

TEST (InputPortContract, StopFromAnotherThreadWaitsForTheCallbackInFlight)
{
    for (auto& rig : everyBackend())
    {
        SCOPED_TRACE (rig->name());
        BlockingCallback callback;
        auto port = rig->open (&callback);
        ASSERT_NE (port, nullptr);
        port->start();
        rig->deliver (notes (1));
        {
            std::unique_lock<std::mutex> l (callback.lock);
            ASSERT_TRUE (callback.changed.wait_for (l, std::chrono::seconds (30), [&] { return callback.entered; }));
        }

        std::atomic<bool> stopReturned { false };
        std::thread stopper ([&] {
            port->stop();
            stopReturned = true;
        });
        // However long the callback runs, stop cannot return before it does.
        std::this_thread::sleep_for (std::chrono::milliseconds (20));
        EXPECT_FALSE (stopReturned.load());
        {
            std::lock_guard<std::mutex> l (callback.lock);
            callback.released = true;
        }
        callback.changed.notify_all();
        finishWithin (std::chrono::seconds (30), "stop after the callback returned", [&] { stopper.join(); });
        EXPECT_TRUE (stopReturned.load());

        rig->deliver (notes (4));
        rig->waitUntilDelivered();
        std::lock_guard<std::mutex> l (callback.lock);
        EXPECT_EQ (callback.count, 1);
    }
}

TEST (InputPortContract, FrameworkPortThatCannotOpenIsNull)
{
    StoppingCallback callback;
    EXPECT_EQ (makeJuceInputPort ([] (juce::MidiInputCallback*) { return nullptr; }, &callback), nullptr);
    EXPECT_EQ (makeJuceInputPort ({}, &callback), nullptr);
}

} // namespace
