#include "HW/Simulator/SimulatedBoard.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "HW/Simulator/BoardWire.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW::Simulator
{

std::vector<uint8_t> SimulatedBoard::defaultBoardData()
{
    static const char text[] = "ZB000001";
    return std::vector<uint8_t> (text, text + sizeof (text) - 1);
}


namespace
{
using Wire::Bytes;
using Clock = std::chrono::steady_clock;

constexpr int firstPosition = 1;
constexpr int lastPosition = 6;
// A firmware image is some tens of kilobytes; anything far beyond is a runaway sender.
constexpr size_t maxCommandBytes = 1u << 20;

const char* const editInputName = "MIDIIN2 (Zelo)";
const char* const editOutputName = "MIDIOUT2 (Zelo)";
const char* const playPortName = "Zelo";
const char* const loaderName = "Zelo Bootloader";
const char* const firstStageLoaderName = "Zelo Bootloader loader";

std::atomic<int> boardCounter { 0 };

// Set on a board's own thread, so that waits can tell where they run.
thread_local const void* boardThreadOwner = nullptr;

Bytes littleEndian32 (uint32_t value)
{
    return { (uint8_t) value, (uint8_t) (value >> 8), (uint8_t) (value >> 16), (uint8_t) (value >> 24) };
}

uint32_t readLittleEndian32 (const uint8_t* at)
{
    return (uint32_t) at[0] | ((uint32_t) at[1] << 8) | ((uint32_t) at[2] << 16) | ((uint32_t) at[3] << 24);
}

std::string twoDigits (int value) { return fmt::format ("{:02d}", std::clamp (value, 0, 99)); }

// "set41" -> 41, or -1 when the name is not the prefix followed by two digits.
int numberAfter (const std::string& name, const char* prefix)
{
    const std::string p (prefix);
    if (name.size() != p.size() + 2 || name.compare (0, p.size(), p) != 0)
        return -1;
    const char a = name[p.size()], b = name[p.size() + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    return (a - '0') * 10 + (b - '0');
}

int configurationPosition (const std::string& name)
{
    const int n = numberAfter (name, "set");
    return n >= 40 + firstPosition && n <= 40 + lastPosition ? n - 40 : -1;
}

int moduleDataPosition (const std::string& name)
{
    const int n = numberAfter (name, "get");
    return n >= 30 + firstPosition && n <= 30 + lastPosition ? n - 30 : -1;
}

// The size of the configuration each playing-surface module takes; 0 for
// modules without one.
size_t configurationSizeOf (int moduleType)
{
    switch (moduleType)
    {
        case 22: return 768;
        case 23: return 716;
        case 24: return 364;
        case 25: return 460;
        default: return 0;
    }
}

bool matches (const std::vector<AnswerTarget>& targets, const std::string& name, int packet)
{
    for (auto& t : targets)
        if ((t.name.empty() || t.name == name) && (t.packet == AnswerTarget::anyMessage || t.packet == packet))
            return true;
    return false;
}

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

struct SimulatedBoard::Core : std::enable_shared_from_this<Core>
{
    Core (VirtualMidiBackend& b, Options o) : backend (b), options (std::move (o))
    {
        boardNumber = ++boardCounter;
        mode = options.mode;
        firmware = options.firmware;
        modelByte = options.modelByte;
        boardData = options.boardData;
    }

    // ------------------------------------------------------------------ state

    VirtualMidiBackend& backend;
    const Options options;
    int boardNumber = 0;

    mutable std::recursive_mutex lock;
    bool closed = false;
    bool plugged = false;
    BoardMode mode = BoardMode::normal;
    Ports ports;
    int portGeneration = 0;

    BoardVersion firmware;
    uint8_t modelByte = modelMainA;
    Bytes boardData;
    std::optional<BoardVersion> versionAfterUpload;
    bool uploadBegun = false;
    Bytes firmwareInfo, firmwareData;

    std::optional<ModuleInfo> modules[lastPosition + 1];
    uint32_t nextModuleSerial = 1;
    std::map<int, Bytes> configurations;
    std::vector<Command> commands;
    std::vector<std::string> problems;
    std::vector<juce::MidiMessage> playPortMessages;
    Faults faults;

    // The command being received.
    struct Transfer
    {
        bool active = false;
        std::string name;
        int expectedPacket = 0;
        int index = 0;
        Bytes data;
    } transfer;

    std::vector<Bytes> heldBack;

    // The board's thread.
    std::mutex queueLock;
    std::condition_variable queueChanged;
    struct Incoming
    {
        Clock::time_point due;
        juce::String port;
        Bytes bytes;
    };
    std::deque<Incoming> queue;
    bool busy = false;
    bool stopping = false;
    bool threaded = false;  // set before any port exists, never changed
    std::thread worker;

    // ------------------------------------------------------------ lifecycle

    void startThread()
    {
        if (options.delivery != Delivery::ownThread)
            return;
        try
        {
            worker = std::thread ([this] { threadMain(); });
            threaded = true;
        }
        catch (const std::exception& e)
        {
            ZeLib::log ("Simulated board: could not start its thread ({}); answering inline", e.what());
        }
    }

    void shutdown()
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

    // ----------------------------------------------------------------- ports

    juce::String makeIdentifier (const char* role)
    {
        return juce::String (fmt::format ("zelo-board-{}-{}-{}", boardNumber, portGeneration, role));
    }

    VirtualMidiBackend::Receiver receiverFor (juce::String identifier)
    {
        std::weak_ptr<Core> weak = shared_from_this();
        return [weak, identifier] (const juce::MidiMessage& message) {
            if (auto core = weak.lock())
                core->receive (identifier, message);
        };
    }

    void addPortPair (const char* name, juce::String& input, juce::String& output, const char* inRole, const char* outRole)
    {
        input = backend.addInput (name, makeIdentifier (inRole));
        const auto outId = makeIdentifier (outRole);
        output = backend.addOutput (name, receiverFor (outId), outId);
    }

    void addPorts()
    {
        ++portGeneration;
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
                addPortPair (firstStageLoaderName, ports.loaderInput, ports.loaderOutput, "first-loader-in", "first-loader-out");
                break;
        }
    }

    void removePorts()
    {
        for (auto* id : { &ports.playInput, &ports.playOutput, &ports.editInput, &ports.editOutput, &ports.loaderInput, &ports.loaderOutput })
            if (id->isNotEmpty())
                backend.removePort (*id);
        ports = {};
    }

    // A restart or a power cycle: what the host sent is gone.
    void forgetSession()
    {
        configurations.clear();
        transfer = {};
        heldBack.clear();
    }

    void restart (BoardMode newMode)
    {
        if (plugged)
            removePorts();
        forgetSession();
        mode = newMode;
        if (plugged)
            addPorts();
    }

    void plug()
    {
        if (closed || plugged)
            return;
        plugged = true;
        addPorts();
    }

    void unplug()
    {
        if (! plugged)
            return;
        removePorts();
        plugged = false;
        forgetSession();
        if (mode == BoardMode::firstStageLoader)
            mode = BoardMode::firmwareLoader;
        else if (mode == BoardMode::firmwareLoader && ! uploadBegun)
            mode = BoardMode::normal;
    }

    juce::String exchangeInput() const { return mode == BoardMode::normal ? ports.editInput : ports.loaderInput; }

    // --------------------------------------------------------------- sending

    void send (const Bytes& bytes)
    {
        const auto input = exchangeInput();
        if (input.isNotEmpty())
            backend.sendToHost (input, bytes);
    }

    void sendNoise()
    {
        if (faults.noise)
            for (auto& m : noiseMessages())
                send (m);
    }

    void report (const std::string& text)
    {
        if (! plugged || mode != BoardMode::normal || faults.silence)
            return;
        sendNoise();
        send (Wire::dumpHeader (text));
    }

    static std::string presentReport (int position, const ModuleInfo& m)
    {
        return "IFO" + twoDigits (20 + position) + "0" + twoDigits (m.type) + twoDigits (m.firstValue) + twoDigits (m.colour)
               + twoDigits (m.secondValue);
    }

    static std::string goneReport (int position) { return "IFO" + twoDigits (20 + position) + "0"; }

    // ------------------------------------------------------------- receiving

    void receive (const juce::String& port, const juce::MidiMessage& message)
    {
        Bytes bytes (message.getRawData(), message.getRawData() + message.getRawDataSize());
        if (threaded)
        {
            {
                std::lock_guard<std::mutex> q (queueLock);
                if (stopping)
                    return;
                queue.push_back ({ Clock::now() + options.latency, port, std::move (bytes) });
            }
            queueChanged.notify_all();
            return;
        }
        handle (port, bytes);
    }

    void threadMain()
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
                queueChanged.wait_until (q, due, [this] { return stopping; });
                if (stopping)
                    break;
            }
            auto next = std::move (queue.front());
            queue.pop_front();
            busy = true;
            q.unlock();
            handle (next.port, next.bytes);
            q.lock();
            busy = false;
            queueChanged.notify_all();
        }
        queue.clear();
        busy = false;
        queueChanged.notify_all();
    }

    // Waits for a slow answer; the board's thread wakes early when the board goes away.
    void waitFor (std::chrono::milliseconds delay)
    {
        if (delay.count() <= 0)
            return;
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

    void waitUntilIdle()
    {
        if (! threaded || boardThreadOwner == this)
            return;
        std::unique_lock<std::mutex> q (queueLock);
        queueChanged.wait (q, [this] { return stopping || (queue.empty() && ! busy); });
    }

    void problem (std::string text) { problems.push_back (std::move (text)); }

    // One answer of the board, before the faults are laid on it.
    struct Answer
    {
        std::string name;
        int packet = AnswerTarget::headerOrRequest;
        std::vector<Bytes> messages;
        int nakNumber = 0;          // the packet number a NAK instead of the answer carries
        BoardMode restartInto = BoardMode::normal;
        bool restart = false;       // after the answer
        std::vector<std::string> reports;  // sent after the answer
    };

    void handle (const juce::String& port, const Bytes& bytes)
    {
        std::unique_lock<std::recursive_mutex> l (lock);
        if (closed || ! plugged || bytes.empty())
            return;

        if (port == ports.playOutput)
        {
            playPortMessages.emplace_back (bytes.data(), (int) bytes.size());
            return;
        }
        const auto exchangeOutput = mode == BoardMode::normal ? ports.editOutput : ports.loaderOutput;
        if (port != exchangeOutput || faults.silence)
            return;

        auto message = Wire::readHostMessage (bytes.data(), bytes.size());
        if (message.kind == Wire::HostMessage::Kind::ignored)
            return;

        Answer answer = answerTo (message);

        // Faults that the answer's target picks.
        std::chrono::milliseconds delay { 0 };
        const bool targeted = ! answer.messages.empty() && message.kind != Wire::HostMessage::Kind::endOfFile
                              && message.kind != Wire::HostMessage::Kind::malformed;
        bool holdBack = false;
        if (targeted)
        {
            if (matches (faults.nak, answer.name, answer.packet))
            {
                answer.messages = { Wire::negativeAcknowledgement (answer.nakNumber) };
                transfer.active = false;
            }
            else if (matches (faults.wrongAck, answer.name, answer.packet) && answer.messages.size() == 1
                     && answer.messages[0].size() == 6 && answer.messages[0][3] == Wire::ackByte)
            {
                answer.messages[0][4] = (uint8_t) ((answer.messages[0][4] + 1) & 0x7F);
            }
            if (matches (faults.drop, answer.name, answer.packet))
                answer.messages.clear();
            if (matches (faults.slow, answer.name, answer.packet))
                delay = faults.slowDelay;
            holdBack = matches (faults.late, answer.name, answer.packet);
        }

        if (delay.count() > 0)
        {
            const auto generation = portGeneration;
            l.unlock();
            waitFor (delay);
            l.lock();
            if (closed || ! plugged || generation != portGeneration)
                return;
        }

        // Whatever was held back comes first, just before this answer.
        auto earlier = std::move (heldBack);
        heldBack.clear();
        if (! earlier.empty())
        {
            sendNoise();
            for (auto& m : earlier)
                send (m);
        }

        if (holdBack)
        {
            heldBack = std::move (answer.messages);
        }
        else if (! answer.messages.empty())
        {
            sendNoise();
            for (auto& m : answer.messages)
                send (m);
        }

        for (auto& r : answer.reports)
            report (r);
        if (answer.restart)
            restart (answer.restartInto);
    }

    // ------------------------------------------------------------- protocol

    bool knowsCommand (const std::string& name) const
    {
        if (mode == BoardMode::normal)
            return configurationPosition (name) > 0 || name == "cmd09" || name == "cmd01";
        if (mode == BoardMode::firmwareLoader)
            return name == "fwInfo" || name == "fwData";
        return false;
    }

    Answer answerTo (const Wire::HostMessage& message)
    {
        using Kind = Wire::HostMessage::Kind;
        Answer answer;
        switch (message.kind)
        {
            case Kind::ignored:
                break;

            case Kind::malformed:
                problem (transfer.active ? fmt::format ("{} abandoned: {}", transfer.name, message.problem) : message.problem);
                transfer.active = false;
                answer.messages = { Wire::negativeAcknowledgement (transfer.expectedPacket) };
                break;

            case Kind::header:
                answer.name = message.name;
                if (transfer.active)
                    problem (fmt::format ("{} abandoned by the header of {}", transfer.name, message.name));
                transfer = {};
                if (! knowsCommand (message.name))
                {
                    problem (fmt::format ("unknown command {}", message.name));
                    answer.messages = { Wire::negativeAcknowledgement (0) };
                    break;
                }
                transfer.active = true;
                transfer.name = message.name;
                answer.messages = { Wire::acknowledgement (0) };
                break;

            case Kind::dataPacket:
                answer.nakNumber = message.packet;
                if (! transfer.active)
                {
                    problem (fmt::format ("data packet {} outside a command", message.packet));
                    answer.messages = { Wire::negativeAcknowledgement (message.packet) };
                    break;
                }
                answer.name = transfer.name;
                answer.packet = transfer.index;
                if (message.packet != transfer.expectedPacket)
                {
                    problem (fmt::format ("{}: data packet {} while {} was due", transfer.name, message.packet, transfer.expectedPacket));
                    transfer.active = false;
                    answer.messages = { Wire::negativeAcknowledgement (message.packet) };
                    break;
                }
                if (transfer.data.size() + message.data.size() > maxCommandBytes)
                {
                    problem (fmt::format ("{}: more than {} bytes", transfer.name, maxCommandBytes));
                    transfer.active = false;
                    answer.messages = { Wire::negativeAcknowledgement (message.packet) };
                    break;
                }
                transfer.data.insert (transfer.data.end(), message.data.begin(), message.data.end());
                transfer.expectedPacket = transfer.expectedPacket == 127 ? 0 : transfer.expectedPacket + 1;
                ++transfer.index;
                answer.messages = { Wire::acknowledgement (message.packet) };
                break;

            case Kind::endOfFile:
                if (transfer.active)
                {
                    auto finished = std::move (transfer);
                    transfer = {};
                    run (finished.name, std::move (finished.data), answer);
                }
                break;

            case Kind::request:
                answer.name = message.name;
                if (transfer.active)
                    problem (fmt::format ("{} abandoned by the request {}", transfer.name, message.name));
                transfer = {};
                if (auto data = requestReply (message.name))
                {
                    auto reply = *data;
                    if (faults.wrongSizeReplies)
                    {
                        const auto by = faults.wrongSizeBy;
                        if (by >= 0)
                            reply.insert (reply.end(), (size_t) by, 0x00);
                        else
                            reply.resize (reply.size() - std::min (reply.size(), (size_t) -(int64_t) by));
                    }
                    const size_t perPacket = faults.multiPacketReplies && reply.size() >= 2 ? (reply.size() + 1) / 2
                                                                                           : Wire::maxPacketBytes;
                    answer.messages = Wire::reply (reply, perPacket);
                }
                else
                {
                    answer.messages = { Wire::negativeAcknowledgement (0) };
                }
                break;
        }
        return answer;
    }

    std::optional<Bytes> requestReply (const std::string& name)
    {
        if (name == "get08")
            return Bytes { faults.unknownModel ? (uint8_t) modelUnknown : modelByte, 0, 0, 0 };

        if (mode == BoardMode::normal)
        {
            if (name == "get00")
                return littleEndian32 (faults.versionZero ? 0u : (uint32_t) (firmware.major * 100 + firmware.minor));
            if (name == "get01")
                return littleEndian32 ((uint32_t) firmware.patch);
            if (name == "get03")
                return boardData;
            const int position = moduleDataPosition (name);
            if (position > 0)
            {
                if (! modules[position].has_value())
                    return std::nullopt;
                return modules[position]->data;
            }
        }
        problem (fmt::format ("unknown request {}", name));
        return std::nullopt;
    }

    void run (const std::string& name, Bytes data, Answer& answer)
    {
        commands.push_back ({ name, data });

        if (const int position = configurationPosition (name); position > 0)
        {
            checkConfiguration (position, data);
            configurations[position] = std::move (data);
        }
        else if (name == "cmd09")
        {
            for (int p = firstPosition; p <= lastPosition; ++p)
                if (modules[p].has_value())
                    answer.reports.push_back (presentReport (p, *modules[p]));
        }
        else if (name == "cmd01")
        {
            if (data.size() == 4 && data[0] == 0x01 && data[1] == 0x00)
            {
                answer.restart = true;
                answer.restartInto = BoardMode::firmwareLoader;
            }
            else
            {
                problem (fmt::format ("cmd01 with payload {}", Wire::hex (data)));
            }
        }
        else if (name == "fwInfo")
        {
            if (data.size() != 8)
                problem (fmt::format ("fwInfo of {} bytes", data.size()));
            firmwareInfo = std::move (data);
            firmwareData.clear();
            uploadBegun = true;
        }
        else if (name == "fwData")
        {
            firmwareData = std::move (data);
            if (firmwareInfo.empty())
            {
                problem ("fwData without fwInfo");
                return;
            }
            auto version = versionAfterUpload ? versionAfterUpload : versionOfFirmware (firmwareInfo, firmwareData);
            if (! version)
            {
                problem ("the uploaded firmware carries no version");
                return;
            }
            firmware = *version;
            uploadBegun = false;
            answer.restart = true;
            answer.restartInto = BoardMode::normal;
        }
    }

    void checkConfiguration (int position, const Bytes& data)
    {
        const auto& module = modules[position];
        if (! module.has_value())
        {
            problem (fmt::format ("configuration of {} bytes for the empty position {}", data.size(), position));
            return;
        }
        const auto expected = configurationSizeOf (module->type);
        if (expected == 0)
            return;
        if (data.size() != expected || data[0] != module->type)
            problem (fmt::format ("configuration of {} bytes starting {:02X} for module type {} at position {} ({} bytes expected)",
                                  data.size(), data.empty() ? 0 : data[0], module->type, position, expected));
    }
};

// --------------------------------------------------------------------------

SimulatedBoard::SimulatedBoard (VirtualMidiBackend& backend) : SimulatedBoard (backend, Options {}) {}

SimulatedBoard::SimulatedBoard (VirtualMidiBackend& backend, Options options)
    : core (std::make_shared<Core> (backend, std::move (options)))
{
    core->startThread();
    if (core->options.plugged)
        plug();
}

SimulatedBoard::~SimulatedBoard() { core->shutdown(); }

void SimulatedBoard::plug()
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->plug();
}

void SimulatedBoard::unplug()
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->unplug();
}

void SimulatedBoard::replug()
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->unplug();
    core->plug();
}

bool SimulatedBoard::isPlugged() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->plugged;
}

void SimulatedBoard::restartInto (BoardMode mode)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->restart (mode);
}

BoardMode SimulatedBoard::getMode() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->mode;
}

SimulatedBoard::Ports SimulatedBoard::getPorts() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->ports;
}

std::optional<ModuleInfo> SimulatedBoard::plugModule (int position, ModuleInfo module)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    if (position < firstPosition || position > lastPosition || core->modules[position].has_value())
        return std::nullopt;
    if (module.data.empty())
    {
        // A fresh identity: type, colour and a serial number no other module of this board has.
        const auto serial = core->nextModuleSerial++;
        module.data = { 'Z', 'M', (uint8_t) module.type, (uint8_t) module.colour };
        auto s = littleEndian32 (serial);
        module.data.insert (module.data.end(), s.begin(), s.end());
    }
    core->modules[position] = module;
    core->report (Core::presentReport (position, module));
    return module;
}

bool SimulatedBoard::pullModule (int position)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    if (position < firstPosition || position > lastPosition || ! core->modules[position].has_value())
        return false;
    core->modules[position].reset();
    core->configurations.erase (position);
    core->report (Core::goneReport (position));
    return true;
}

std::optional<ModuleInfo> SimulatedBoard::getModule (int position) const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    if (position < firstPosition || position > lastPosition)
        return std::nullopt;
    return core->modules[position];
}

std::optional<std::vector<uint8_t>> SimulatedBoard::getConfiguration (int position) const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    auto found = core->configurations.find (position);
    if (found == core->configurations.end())
        return std::nullopt;
    return found->second;
}

std::map<int, std::vector<uint8_t>> SimulatedBoard::getConfigurations() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->configurations;
}

std::vector<SimulatedBoard::Command> SimulatedBoard::getCommands() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->commands;
}

std::vector<std::string> SimulatedBoard::getProblems() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->problems;
}

std::vector<uint8_t> SimulatedBoard::getFirmwareInfo() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->firmwareInfo;
}

std::vector<uint8_t> SimulatedBoard::getFirmwareData() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->firmwareData;
}

BoardVersion SimulatedBoard::getFirmwareVersion() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->firmware;
}

void SimulatedBoard::setFirmwareVersion (BoardVersion version)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->firmware = version;
}

uint8_t SimulatedBoard::getModelByte() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->modelByte;
}

void SimulatedBoard::setModelByte (uint8_t modelByte)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->modelByte = modelByte;
}

void SimulatedBoard::setVersionAfterUpload (std::optional<BoardVersion> version)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->versionAfterUpload = version;
}

void SimulatedBoard::setFaults (Faults faults)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->faults = std::move (faults);
}

Faults SimulatedBoard::getFaults() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->faults;
}

bool SimulatedBoard::sendPlayMessage (const juce::MidiMessage& message)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    if (core->ports.playInput.isEmpty())
        return false;
    return core->backend.sendToHost (core->ports.playInput, message);
}

std::vector<juce::MidiMessage> SimulatedBoard::getPlayPortMessages() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->playPortMessages;
}

void SimulatedBoard::waitUntilIdle() { core->waitUntilIdle(); }

std::optional<BoardVersion> SimulatedBoard::versionOfFirmware (const std::vector<uint8_t>& info, const std::vector<uint8_t>& data)
{
    // The firmware information holds the version as the board reports it:
    // major * 100 + minor, then the patch number, both little-endian.
    if (info.size() < 8)
        return std::nullopt;
    const auto number = readLittleEndian32 (info.data());
    const auto patch = readLittleEndian32 (info.data() + 4);
    if (number == 0 || number > 99999 || patch > 99999)
        return std::nullopt;
    return BoardVersion { (int) (number / 100), (int) (number % 100), (int) patch };
}

} // namespace Zelo::Vemo::HW::Simulator
