/*
 * Links a simulated device to the host's MIDI ports within one process, through a shared record
 * per virtual port that can outlive its place in the lists. sendToHost copies the weak list of
 * open host inputs, then calls them directly or queues them for the delivery thread; the other
 * way, a host output calls the device's receiver straight away. portsLock guards the lists, a lock
 * in every endpoint guards its listeners or receiver, and queueLock guards the queue. No two of
 * these locks are held together, and none is held while a host callback or receiver runs.
 */
#include "HW/Midi/VirtualMidiBackend.h"

#include <algorithm>
#include <atomic>

#include "HW/Midi/InputCallbackGate.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW
{

// Owned by the open VirtualInputPort. The endpoint and the queued messages refer to it weakly, so
// closing the port is enough to end delivery to it.
struct VirtualMidiBackend::HostInput
{
    explicit HostInput (juce::MidiInputCallback* target) : callback (target) {}

    void deliver (const juce::MidiMessage& message)
    {
        // The detached check sits inside the gate, right before the call, so that a message
        // already queued when its port was removed is dropped.
        gate.pass ([&] {
            if (! detached.load())
                callback->handleIncomingMidiMessage (nullptr, message);
        });
    }

    void setRunning (bool shouldRun) { gate.setOpen (shouldRun); }

    juce::MidiInputCallback* const callback;
    InputCallbackGate gate;
    // Set by removePort and not cleared again. Adding a port with the same identifier later makes
    // a new endpoint, so a host input opened before the removal stays silent.
    std::atomic<bool> detached { false };
};

struct VirtualMidiBackend::InputEndpoint
{
    // Filled in before the endpoint joins the list and left unchanged afterwards, which is why it
    // can be read without this endpoint's lock.
    juce::MidiDeviceInfo info;

    std::mutex lock;
    std::vector<std::weak_ptr<HostInput>> listeners;
    bool plugged = true;

    // Returns a copy so that callbacks run with the lock released and may themselves open, close
    // or send. The copy can contain ports closed since, so callers must lock() every entry and
    // skip the null ones.
    std::vector<std::weak_ptr<HostInput>> snapshot()
    {
        std::lock_guard<std::mutex> guard (lock);
        if (! plugged)
            return {};
        return listeners;
    }

    // Closed ports stay in the list as expired entries until the next openInput, so the list's
    // size would count too many. A delivery in progress also holds the host, so a port closed at
    // that moment may be counted slightly longer.
    int countOpen()
    {
        std::lock_guard<std::mutex> guard (lock);
        return (int) std::count_if (listeners.begin(), listeners.end(), [] (const auto& l) { return ! l.expired(); });
    }
};

struct VirtualMidiBackend::OutputEndpoint
{
    juce::MidiDeviceInfo info;

    std::mutex lock;
    // Null when the output was added without a receiver or has been removed. A sender copies the
    // pointer, so the function stays alive for a call that is running while removePort lets go of
    // it.
    std::shared_ptr<const Receiver> receiver;
    int openCount = 0;

    std::shared_ptr<const Receiver> currentReceiver()
    {
        std::lock_guard<std::mutex> guard (lock);
        return receiver;
    }
};

namespace
{
// Set on a backend's delivery thread, so that a wait started there cannot wait for itself.
thread_local const void* deliveryThreadOwner = nullptr;

class VirtualInputPort final : public MidiInputPort
{
public:
    VirtualInputPort (std::shared_ptr<VirtualMidiBackend::HostInput> state, juce::MidiDeviceInfo deviceInfo)
        : host (std::move (state)), info (std::move (deviceInfo))
    {
    }

    ~VirtualInputPort() override { stop(); }

    void start() override { host->setRunning (true); }
    void stop() override { host->setRunning (false); }
    juce::MidiDeviceInfo getDeviceInfo() const override { return info; }

private:
    std::shared_ptr<VirtualMidiBackend::HostInput> host;
    juce::MidiDeviceInfo info;
};

// A template because OutputEndpoint is private to the backend and cannot be named here;
// openOutput, a member, supplies the type.
template <typename Endpoint>
class VirtualOutputPort final : public MidiOutputPort
{
public:
    explicit VirtualOutputPort (std::shared_ptr<Endpoint> target) : endpoint (std::move (target))
    {
        std::lock_guard<std::mutex> guard (endpoint->lock);
        ++endpoint->openCount;
    }

    ~VirtualOutputPort() override
    {
        std::lock_guard<std::mutex> guard (endpoint->lock);
        --endpoint->openCount;
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        // Called without the endpoint's lock so that the device may answer,
        // unplug or replug from inside its receiver.
        if (auto receiver = endpoint->currentReceiver())
            (*receiver) (message);
    }

    juce::MidiDeviceInfo getDeviceInfo() const override { return endpoint->info; }

private:
    std::shared_ptr<Endpoint> endpoint;
};
} // namespace

VirtualMidiBackend::VirtualMidiBackend (Delivery deliveryMode) : delivery (deliveryMode)
{
    if (delivery == Delivery::deliveryThread)
    {
        try
        {
            // If this throws, deliverer stays unjoinable, which is what sendToHost and
            // waitUntilDelivered test to fall back to inline delivery.
            deliverer = std::thread ([this] { deliveryThreadMain(); });
        }
        catch (const std::exception& e)
        {
            // Without its thread the backend still works, delivering inline.
            ZeLib::log ("Could not start the virtual MIDI delivery thread: {}", e.what());
        }
    }
}

VirtualMidiBackend::~VirtualMidiBackend()
{
    // Detaches the host inputs first, so that messages still queued no longer reach callbacks
    // while the thread winds down.
    removeAllPorts();
    {
        // Set under the lock so that the delivery thread cannot test its condition, miss the
        // change and then sleep through the notification.
        std::lock_guard<std::mutex> lock (queueLock);
        stopping = true;
    }
    queueChanged.notify_all();
    if (deliverer.joinable())
        deliverer.join();
}

// Call with portsLock held, as it guards the counter. Inputs and outputs share that counter: a
// first input gets "virtual-in-1" and an output added next gets "virtual-out-2".
juce::String VirtualMidiBackend::makeIdentifier (const char* prefix)
{
    return juce::String (prefix) + juce::String (nextIdentifier++);
}

juce::String VirtualMidiBackend::addInput (const juce::String& name, const juce::String& identifier)
{
    std::lock_guard<std::mutex> lock (portsLock);
    auto id = identifier.isEmpty() ? makeIdentifier ("virtual-in-") : identifier;
    // Both lists are searched, so an identifier names one port at most, whether input or output.
    auto taken = [&id] (const auto& e) { return e->info.identifier == id; };
    if (std::any_of (inputs.begin(), inputs.end(), taken) || std::any_of (outputs.begin(), outputs.end(), taken))
        return {};

    auto endpoint = std::make_shared<InputEndpoint>();
    endpoint->info = juce::MidiDeviceInfo (name, id);
    inputs.push_back (std::move (endpoint));
    return id;
}

juce::String VirtualMidiBackend::addOutput (const juce::String& name, Receiver receiver, const juce::String& identifier)
{
    std::lock_guard<std::mutex> lock (portsLock);
    auto id = identifier.isEmpty() ? makeIdentifier ("virtual-out-") : identifier;
    auto taken = [&id] (const auto& e) { return e->info.identifier == id; };
    if (std::any_of (inputs.begin(), inputs.end(), taken) || std::any_of (outputs.begin(), outputs.end(), taken))
        return {};

    auto endpoint = std::make_shared<OutputEndpoint>();
    endpoint->info = juce::MidiDeviceInfo (name, id);
    // An empty function is stored as a null pointer; calling it from sendMessageNow would throw
    // std::bad_function_call.
    if (receiver)
        endpoint->receiver = std::make_shared<const Receiver> (std::move (receiver));
    outputs.push_back (std::move (endpoint));
    return id;
}

bool VirtualMidiBackend::removePort (const juce::String& identifier)
{
    std::shared_ptr<InputEndpoint> input;
    std::shared_ptr<OutputEndpoint> output;
    {
        // The endpoint leaves the list first, so no new lookup finds it. Its own lock is taken
        // only after portsLock is released.
        std::lock_guard<std::mutex> lock (portsLock);
        auto in = std::find_if (inputs.begin(), inputs.end(), [&] (const auto& e) { return e->info.identifier == identifier; });
        if (in != inputs.end())
        {
            input = *in;
            inputs.erase (in);
        }
        auto out = std::find_if (outputs.begin(), outputs.end(), [&] (const auto& e) { return e->info.identifier == identifier; });
        if (out != outputs.end())
        {
            output = *out;
            outputs.erase (out);
        }
    }

    if (input != nullptr)
    {
        std::lock_guard<std::mutex> guard (input->lock);
        input->plugged = false;
        // Clearing the listeners does not touch the copies held by queued messages or by a send in
        // progress; the flag reaches those too.
        for (auto& listener : input->listeners)
            if (auto host = listener.lock())
                host->detached = true;
        input->listeners.clear();
    }
    if (output != nullptr)
    {
        // Declared outside the inner block so that it is destroyed after the guard. A capture's
        // destructor could otherwise run under the lock and block on it by calling back into this
        // port.
        std::shared_ptr<const Receiver> released;
        {
            std::lock_guard<std::mutex> guard (output->lock);
            released = std::move (output->receiver);
            output->receiver.reset();
        }
        // The receiver's captures are released here, outside the lock.
    }
    return input != nullptr || output != nullptr;
}

void VirtualMidiBackend::removeAllPorts()
{
    // The identifiers are collected first because removePort takes portsLock itself, and a
    // std::mutex must not be locked twice by one thread. A port added after this scan is not
    // removed.
    std::vector<juce::String> identifiers;
    {
        std::lock_guard<std::mutex> lock (portsLock);
        for (auto& e : inputs)
            identifiers.push_back (e->info.identifier);
        for (auto& e : outputs)
            identifiers.push_back (e->info.identifier);
    }
    for (auto& id : identifiers)
        removePort (id);
}

bool VirtualMidiBackend::hasPort (const juce::String& identifier) const
{
    std::lock_guard<std::mutex> lock (portsLock);
    auto match = [&] (const auto& e) { return e->info.identifier == identifier; };
    return std::any_of (inputs.begin(), inputs.end(), match) || std::any_of (outputs.begin(), outputs.end(), match);
}

int VirtualMidiBackend::getNumOpenInputs (const juce::String& inputIdentifier) const
{
    std::shared_ptr<InputEndpoint> endpoint;
    {
        std::lock_guard<std::mutex> lock (portsLock);
        for (auto& e : inputs)
            if (e->info.identifier == inputIdentifier)
                endpoint = e;
    }
    return endpoint != nullptr ? endpoint->countOpen() : 0;
}

int VirtualMidiBackend::getNumOpenOutputs (const juce::String& outputIdentifier) const
{
    std::shared_ptr<OutputEndpoint> endpoint;
    {
        std::lock_guard<std::mutex> lock (portsLock);
        for (auto& e : outputs)
            if (e->info.identifier == outputIdentifier)
                endpoint = e;
    }
    if (endpoint == nullptr)
        return 0;
    std::lock_guard<std::mutex> guard (endpoint->lock);
    return endpoint->openCount;
}

bool VirtualMidiBackend::sendToHost (const juce::String& inputIdentifier, const juce::MidiMessage& message)
{
    std::shared_ptr<InputEndpoint> endpoint;
    {
        std::lock_guard<std::mutex> lock (portsLock);
        for (auto& e : inputs)
            if (e->info.identifier == inputIdentifier)
                endpoint = e;
    }
    // False means an unknown port and nothing else; a port that no host has open still gives true.
    if (endpoint == nullptr)
        return false;

    // The recipients are fixed at the time of sending: a host input opened while the message waits
    // in the queue does not receive it.
    auto targets = endpoint->snapshot();
    if (targets.empty())
        return true;

    if (delivery == Delivery::inlineDelivery || ! deliverer.joinable())
    {
        for (auto& target : targets)
            if (auto host = target.lock())
                host->deliver (message);
        return true;
    }

    enqueue ({ std::move (targets), message });
    return true;
}

bool VirtualMidiBackend::sendToHost (const juce::String& inputIdentifier, const std::vector<uint8_t>& bytes)
{
    // No message is built from zero bytes, but the result still tells whether the port exists.
    if (bytes.empty())
        return hasPort (inputIdentifier);
    return sendToHost (inputIdentifier, juce::MidiMessage (bytes.data(), (int) bytes.size()));
}

void VirtualMidiBackend::enqueue (Pending pending)
{
    {
        std::lock_guard<std::mutex> lock (queueLock);
        queue.push_back (std::move (pending));
    }
    // The delivery thread and callers of waitUntilDelivered sleep on the same condition variable.
    // Waking just one could pick such a caller and leave the message lying in the queue.
    queueChanged.notify_all();
}

void VirtualMidiBackend::deliveryThreadMain()
{
    deliveryThreadOwner = this;
    std::unique_lock<std::mutex> lock (queueLock);
    for (;;)
    {
        queueChanged.wait (lock, [this] { return stopping || ! queue.empty(); });
        if (stopping)
        {
            // Undelivered messages are dropped, and the notification releases anyone in
            // waitUntilDelivered.
            queue.clear();
            queueChanged.notify_all();
            return;
        }

        auto next = std::move (queue.front());
        queue.pop_front();
        // The queue may be empty now although its last message is still being delivered. For one
        // message, the queue size and this flag go from 1/false to 0/true to 0/false, and waiters
        // return at the last step.
        delivering = true;
        lock.unlock();

        for (auto& target : next.targets)
            if (auto host = target.lock())
                host->deliver (next.message);

        lock.lock();
        delivering = false;
        queueChanged.notify_all();
    }
}

void VirtualMidiBackend::waitUntilDelivered()
{
    // On the backend's own delivery thread the flag delivering stays true until the caller
    // returns, so waiting would never end. Another backend's delivery thread may wait here.
    if (! deliverer.joinable() || deliveryThreadOwner == this)
        return;
    std::unique_lock<std::mutex> lock (queueLock);
    // Waits for an empty queue, so messages that other threads add during the wait are waited for
    // as well.
    queueChanged.wait (lock, [this] { return stopping || (queue.empty() && ! delivering); });
}

void VirtualMidiBackend::holdListing (Listing side)
{
    std::lock_guard<std::mutex> lock (portsLock);
    auto& held = side == Listing::inputs ? heldInputs : heldOutputs;
    // A second hold keeps the first list. With one port held and another added, holding again
    // still lists one. An empty list counts as held too.
    if (held.has_value())
        return;
    juce::Array<juce::MidiDeviceInfo> listed;
    if (side == Listing::inputs)
        for (auto& e : inputs)
            listed.add (e->info);
    else
        for (auto& e : outputs)
            listed.add (e->info);
    held = std::move (listed);
}

void VirtualMidiBackend::releaseListing (Listing side)
{
    std::lock_guard<std::mutex> lock (portsLock);
    (side == Listing::inputs ? heldInputs : heldOutputs).reset();
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBackend::getAvailableInputs()
{
    std::lock_guard<std::mutex> lock (portsLock);
    if (heldInputs.has_value())
        return *heldInputs;
    juce::Array<juce::MidiDeviceInfo> result;
    for (auto& e : inputs)
        result.add (e->info);
    return result;
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiBackend::getAvailableOutputs()
{
    std::lock_guard<std::mutex> lock (portsLock);
    if (heldOutputs.has_value())
        return *heldOutputs;
    juce::Array<juce::MidiDeviceInfo> result;
    for (auto& e : outputs)
        result.add (e->info);
    return result;
}

std::unique_ptr<MidiInputPort> VirtualMidiBackend::openInput (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    // HostInput calls the callback without a null check, so null is refused here.
    if (callback == nullptr)
        return nullptr;

    std::shared_ptr<InputEndpoint> endpoint;
    {
        std::lock_guard<std::mutex> lock (portsLock);
        for (auto& e : inputs)
            if (e->info.identifier == identifier)
                endpoint = e;
    }
    if (endpoint == nullptr)
        return nullptr;

    auto host = std::make_shared<HostInput> (callback);
    {
        std::lock_guard<std::mutex> guard (endpoint->lock);
        // The port may have been removed since the lookup. Under this lock, either removePort sees
        // the new listener and detaches it, or the removal is seen here.
        if (! endpoint->plugged)
            return nullptr;
        // Forget ports that were closed meanwhile.
        auto& l = endpoint->listeners;
        l.erase (std::remove_if (l.begin(), l.end(), [] (const auto& w) { return w.expired(); }), l.end());
        l.push_back (host);
    }
    return std::make_unique<VirtualInputPort> (std::move (host), endpoint->info);
}

std::unique_ptr<MidiOutputPort> VirtualMidiBackend::openOutput (const juce::String& identifier)
{
    std::shared_ptr<OutputEndpoint> endpoint;
    {
        std::lock_guard<std::mutex> lock (portsLock);
        for (auto& e : outputs)
            if (e->info.identifier == identifier)
                endpoint = e;
    }
    if (endpoint == nullptr)
        return nullptr;
    // If the output was removed since the lookup, the port still opens, but finds no receiver and
    // sends nowhere.
    return std::make_unique<VirtualOutputPort<OutputEndpoint>> (std::move (endpoint));
}

} // namespace Zelo::Vemo::HW
