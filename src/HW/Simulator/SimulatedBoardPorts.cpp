// The simulated board's ports and cable, what it sends to the host, and its
// own thread.
//
// Threads: plugging, unplugging and restarts run on the caller's thread
// (a public call) or, for a restart after an answer, wherever the host
// message is handled. With Delivery::ownThread, receive() runs on the host's
// sending thread and only queues the message; threadMain() is the board's
// thread, which handles each message once its latency has passed. Everything
// but the queue runs under the board's lock.

#include <algorithm>
#include <atomic>

#include <fmt/format.h>

#include "HW/Simulator/SimulatedBoardCore.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW::Simulator
{

namespace
{
using namespace Board;

const char* const editInputName = "MIDIIN2 (Zelo)";
const char* const editOutputName = "MIDIOUT2 (Zelo)";
const char* const playPortName = "Zelo";
const char* const loaderName = "Zelo Bootloader";
const char* const firstStageLoaderName = "Zelo Bootloader loader";

// Atomic, so that boards made on different threads get different numbers; the first one is 1.
std::atomic<int> boardCounter { 0 };

// Set on a board's own thread, so that waits can tell where they run.
thread_local const void* boardThreadOwner = nullptr;

// Clamping keeps every field of a report two characters wide: 7 gives "07", 130 gives "99", -1
// gives "00".
std::string twoDigits (int value) { return fmt::format ("{:02d}", std::clamp (value, 0, 99)); }

// What a correct host must pass over: channel and system messages, System
// Exclusive for other devices or other sub-IDs, a dump header whose byte 5 is
// not 01 (which would read as a module report of position 1 otherwise), and
// a message too short to be anything.
std::vector<Bytes> noiseMessages()
{
    return {
        { 0x90, 0x3C, 0x01 },
        { 0xB0, 0x07, 0x40 },
        { 0xF8 },
        { 0xFE },
        { 0xF0, 0x7E, 0x02, 0x7F, 0x00, 0xF7 },
        { 0xF0, 0x7F, 0x01, 0x04, 0x01, 0x00, 0x00, 0xF7 },
        { 0xF0, 0x7E, 0x01, 0x06, 0x02, 0x00, 0xF7 },
        { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x02, 'B', 'I', 'N', ' ', 0, 0, 0, 0, 'I', 'F', 'O', '2', '1', 'x', 0xF7 },
        { 0xF0, 0x7E, 0x01, 0xF7 },
    };
}
} // namespace

SimulatedBoard::Core::Core (VirtualMidiBackend& b, Options o) : backend (b), options (std::move (o))
{
    boardNumber = ++boardCounter;
    mode = options.mode;
    firmware = options.firmware;
    modelByte = options.modelByte;
    boardData = options.boardData;
}

// ---------------------------------------------------------------- lifecycle

void SimulatedBoard::Core::startThread()
{
    if (options.delivery != Delivery::ownThread)
        return;
    try
    {
        worker = std::thread ([this] { threadMain(); });
        // Reached only if the thread started. Otherwise it stays false and receive() handles each
        // message inline.
        threaded = true;
    }
    catch (const std::exception& e)
    {
        ZeLib::log ("Simulated board: could not start its thread ({}); answering inline", e.what());
    }
}

// The worker is joined before the board's lock is taken: it may need that lock to finish its
// message, and joining while holding it would deadlock. Must not run on the worker itself. A
// second call finds nothing left to join or remove.
void SimulatedBoard::Core::shutdown()
{
    {
        std::lock_guard<std::mutex> q (queueLock);
        stopping = true;
    }
    queueChanged.notify_all();
    if (worker.joinable())
        worker.join();

    std::lock_guard<std::recursive_mutex> l (lock);
    removePorts();
    closed = true;
}

// -------------------------------------------------------------------- ports

juce::String SimulatedBoard::Core::makeIdentifier (const char* role)
{
    // The second set of ports of board 1 has "zelo-board-1-2-edit-in", so an identifier does not
    // come back after a replug or restart.
    return juce::String (fmt::format ("zelo-board-{}-{}-{}", boardNumber, portGeneration, role));
}

VirtualMidiBackend::Receiver SimulatedBoard::Core::receiverFor (juce::String identifier)
{
    // A weak pointer, so that a receiver kept by the backend does not keep the board alive.
    // shared_from_this() needs an owning shared_ptr, so ports cannot be added from the
    // constructor.
    std::weak_ptr<Core> weak = shared_from_this();
    return [weak, identifier] (const juce::MidiMessage& message) {
        if (auto core = weak.lock())
            core->receive (identifier, message);
    };
}

void SimulatedBoard::Core::addPortPair (const char* name, juce::String& input, juce::String& output, const char* inRole, const char* outRole)
{
    input = backend.addInput (name, makeIdentifier (inRole));
    const auto outId = makeIdentifier (outRole);
    output = backend.addOutput (name, receiverFor (outId), outId);
}

void SimulatedBoard::Core::addPorts()
{
    ++portGeneration;
    // Fields of ports the mode does not have stay empty, and senders take an empty identifier as
    // "no such port".
    ports = {};
    switch (mode)
    {
        case BoardMode::normal:
        {
            auto addEdit = [this] {
                ports.editInput = backend.addInput (editInputName, makeIdentifier ("edit-in"));
                const auto outId = makeIdentifier ("edit-out");
                ports.editOutput = backend.addOutput (editOutputName, receiverFor (outId), outId);
            };
            auto addPlay = [this] { addPortPair (playPortName, ports.playInput, ports.playOutput, "play-in", "play-out"); };
            // The order in which the ports are added is an option, so that a host can be tried
            // with either pair first.
            if (options.playPortFirst)
            {
                addPlay();
                addEdit();
            }
            else
            {
                addEdit();
                addPlay();
            }
            break;
        }
        case BoardMode::firmwareLoader:
            addPortPair (loaderName, ports.loaderInput, ports.loaderOutput, "loader-in", "loader-out");
            break;
        case BoardMode::firstStageLoader:
            // Both loader stages fill the same two fields, so the exchange functions need not tell
            // them apart.
            addPortPair (firstStageLoaderName, ports.loaderInput, ports.loaderOutput, "first-loader-in", "first-loader-out");
            break;
    }
}

void SimulatedBoard::Core::removePorts()
{
    for (auto* id : { &ports.playInput, &ports.playOutput, &ports.editInput, &ports.editOutput, &ports.loaderInput, &ports.loaderOutput })
        if (id->isNotEmpty())
            backend.removePort (*id);
    ports = {};
}

// Drops what lasts only as long as one connection. The modules, the firmware and a begun upload
// are left alone.
void SimulatedBoard::Core::forgetSession()
{
    configurations.clear();
    heldNotes.clear();
    transfer = {};
    heldBack.clear();
}

// The old ports go before the mode changes and the new ones come after, since addPorts() chooses
// them by mode. On an unplugged board only the session and mode change; the ports appear at the
// next plug().
void SimulatedBoard::Core::restart (BoardMode newMode)
{
    if (plugged)
        removePorts();
    forgetSession();
    mode = newMode;
    if (plugged)
        addPorts();
}

void SimulatedBoard::Core::plug()
{
    // Plugging twice would overwrite the identifiers of the first ports, and removePorts() could
    // then no longer remove them.
    if (closed || plugged)
        return;
    plugged = true;
    addPorts();
}

void SimulatedBoard::Core::unplug()
{
    if (! plugged)
        return;
    removePorts();
    plugged = false;
    forgetSession();
    // Each unplugging steps back one stage, so a first-stage loader needs two to reach normal
    // mode. A begun upload holds the board in the loader until a complete "fwData" clears
    // uploadBegun.
    if (mode == BoardMode::firstStageLoader)
        mode = BoardMode::firmwareLoader;
    else if (mode == BoardMode::firmwareLoader && ! uploadBegun)
        mode = BoardMode::normal;
}

juce::String SimulatedBoard::Core::exchangeInput() const { return mode == BoardMode::normal ? ports.editInput : ports.loaderInput; }

juce::String SimulatedBoard::Core::exchangeOutput() const { return mode == BoardMode::normal ? ports.editOutput : ports.loaderOutput; }

// ------------------------------------------------------------------ sending

void SimulatedBoard::Core::send (const Bytes& bytes)
{
    const auto input = exchangeInput();
    // Empty while the board is unplugged; the message is then dropped.
    if (input.isNotEmpty())
        backend.sendToHost (input, bytes);
}

void SimulatedBoard::Core::sendNoise()
{
    if (faults.noise)
        for (auto& m : noiseMessages())
            send (m);
}

void SimulatedBoard::Core::report (const std::string& text)
{
    if (! plugged || mode != BoardMode::normal || faults.silence)
        return;
    // Noise goes out ahead of the report, so the host has to find the report behind it.
    sendNoise();
    send (Wire::dumpHeader (text));
}

// Position 1 with type 24, first value 5, colour 3 and second value 0 gives "IFO21024050300".
std::string SimulatedBoard::Core::presentReport (int position, const ModuleInfo& m)
{
    return "IFO" + twoDigits (20 + position) + "0" + twoDigits (m.type) + twoDigits (m.firstValue) + twoDigits (m.colour)
           + twoDigits (m.secondValue);
}

// The same start as a present report with no module digits after it: position 2 gives "IFO220".
std::string SimulatedBoard::Core::goneReport (int position) { return "IFO" + twoDigits (20 + position) + "0"; }

// ------------------------------------------------------- the board's thread

void SimulatedBoard::Core::receive (const juce::String& port, const juce::MidiMessage& message)
{
    // Copied because the queued message outlives this call.
    Bytes bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
    if (threaded)
    {
        {
            std::lock_guard<std::mutex> q (queueLock);
            if (stopping)
                return;
            // The due time is taken under queueLock and the latency is the same for all messages,
            // so the queue stays in order of due time and the front is the next one due.
            queue.push_back ({ Clock::now() + options.latency, port, std::move (bytes) });
        }
        queueChanged.notify_all();
        return;
    }
    handle (port, bytes);
}

void SimulatedBoard::Core::threadMain()
{
    boardThreadOwner = this;
    std::unique_lock<std::mutex> q (queueLock);
    for (;;)
    {
        queueChanged.wait (q, [this] { return stopping || ! queue.empty(); });
        if (stopping)
            break;
        const auto due = queue.front().due;
        if (Clock::now() < due)
        {
            // Only stopping ends this wait early; a newly queued message also notifies, but must
            // not shorten the latency of the front one.
            queueChanged.wait_until (q, due, [this] { return stopping; });
            if (stopping)
                break;
        }
        auto next = std::move (queue.front());
        queue.pop_front();
        // Set under the same hold of queueLock as the pop, so waitUntilIdle() cannot see an empty
        // queue and an idle board while this message is still to be handled.
        busy = true;
        // Handling runs without queueLock, so the host can go on queueing, and waitFor() can take
        // that lock on this thread.
        q.unlock();
        handle (next.port, next.bytes);
        q.lock();
        busy = false;
        queueChanged.notify_all();
    }
    // Messages still waiting at the stop are discarded unanswered.
    queue.clear();
    busy = false;
    queueChanged.notify_all();
}

void SimulatedBoard::Core::waitFor (std::chrono::milliseconds delay)
{
    if (delay.count() <= 0)
        return;
    // On the board's own thread the wait must end at once when shutdown() sets stopping, or the
    // join would last the whole delay. Other threads just sleep.
    if (boardThreadOwner == this)
    {
        std::unique_lock<std::mutex> q (queueLock);
        queueChanged.wait_for (q, delay, [this] { return stopping; });
    }
    else
    {
        std::this_thread::sleep_for (delay);
    }
}

void SimulatedBoard::Core::waitUntilIdle()
{
    // The board's own thread is busy while it handles a message, so waiting here would never end.
    // Without a thread, nothing is ever queued.
    if (! threaded || boardThreadOwner == this)
        return;
    std::unique_lock<std::mutex> q (queueLock);
    // The caller must not hold the board's lock, which the worker needs to finish its message.
    // Stopping also ends the wait, even with messages left.
    queueChanged.wait (q, [this] { return stopping || (queue.empty() && ! busy); });
}

} // namespace Zelo::Vemo::HW::Simulator
