#pragma once

// The simulated board's insides, shared by the files that do its jobs:
//   SimulatedBoard.cpp          the public face: every call takes the lock and
//                               runs on the caller's thread
//   SimulatedBoardPorts.cpp     its ports, cable, sending and its own thread
//   SimulatedBoardCommands.cpp  reading the host's messages, the faults laid
//                               on the answers, the normal firmware's commands
//                               and requests
//   SimulatedBoardLoader.cpp    the firmware loader's commands and the version
//                               an uploaded firmware carries
//   SimulatedBoardPlaying.cpp   what the modules send on the play port when
//                               played
//
// Threads and locks: `lock` (recursive) guards every field above the queue's
// and is held by every public call and by the handling of one host message.
// A host message is handled on the board's own thread (Delivery::ownThread)
// or inline on the host's sending thread. `queueLock` guards the queue of
// host messages; it is never taken while waiting for `lock`, and the receiver
// that feeds the queue runs without any lock of the backend held.

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

#include "HW/Simulator/BoardWire.h"
#include "HW/Simulator/SimulatedBoard.h"

namespace Zelo::Vemo::HW::Simulator
{

namespace Board
{
using Wire::Bytes;
using Clock = std::chrono::steady_clock;

constexpr int firstPosition = 1;
constexpr int lastPosition = 6;

inline Bytes littleEndian32 (uint32_t value)
{
    return { (uint8_t) value, (uint8_t) (value >> 8), (uint8_t) (value >> 16), (uint8_t) (value >> 24) };
}

inline uint32_t readLittleEndian32 (const uint8_t* at)
{
    return (uint32_t) at[0] | ((uint32_t) at[1] << 8) | ((uint32_t) at[2] << 16) | ((uint32_t) at[3] << 24);
}
} // namespace Board

struct SimulatedBoard::Core : std::enable_shared_from_this<Core>
{
    using Bytes = Board::Bytes;

    Core (VirtualMidiBackend& backend, Options options);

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

    std::optional<ModuleInfo> modules[Board::lastPosition + 1];
    uint32_t nextModuleSerial = 1;
    std::map<int, Bytes> configurations;
    std::vector<Command> commands;
    std::vector<std::string> problems;
    std::vector<juce::MidiMessage> playPortMessages;
    // Notes being held down, by (position, note): the channel their press
    // went out on, so that the release goes out on it too.
    std::map<std::pair<int, int>, int> heldNotes;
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

    // The board's thread and the host messages waiting for it.
    std::mutex queueLock;
    std::condition_variable queueChanged;
    struct Incoming
    {
        Board::Clock::time_point due;
        juce::String port;
        Bytes bytes;
    };
    std::deque<Incoming> queue;
    bool busy = false;
    bool stopping = false;
    bool threaded = false; // set before any port exists, never changed
    std::thread worker;

    // ---------------------------------------- ports (SimulatedBoardPorts.cpp)

    void startThread();
    void shutdown();

    juce::String makeIdentifier (const char* role);
    VirtualMidiBackend::Receiver receiverFor (juce::String identifier);
    void addPortPair (const char* name, juce::String& input, juce::String& output, const char* inRole, const char* outRole);
    void addPorts();
    void removePorts();
    void forgetSession();
    void restart (BoardMode newMode);
    void plug();
    void unplug();
    juce::String exchangeInput() const;
    juce::String exchangeOutput() const;

    void send (const Bytes& bytes);
    void sendNoise();
    void report (const std::string& text);
    static std::string presentReport (int position, const ModuleInfo& m);
    static std::string goneReport (int position);

    void receive (const juce::String& port, const juce::MidiMessage& message);
    void threadMain();
    void waitFor (std::chrono::milliseconds delay);
    void waitUntilIdle();

    // ---------------------------------- commands (SimulatedBoardCommands.cpp)

    // One answer of the board, before the faults are laid on it.
    struct Answer
    {
        std::string name;
        int packet = AnswerTarget::headerOrRequest;
        std::vector<Bytes> messages;
        int nakNumber = 0; // the packet number a NAK instead of the answer carries
        BoardMode restartInto = BoardMode::normal;
        bool restart = false;             // after the answer
        std::vector<std::string> reports; // sent after the answer
    };

    void handle (const juce::String& port, const Bytes& bytes);
    void problem (std::string text) { problems.push_back (std::move (text)); }
    bool knowsCommand (const std::string& name) const;
    Answer answerTo (const Wire::HostMessage& message);
    std::optional<Bytes> requestReply (const std::string& name);
    void run (const std::string& name, Bytes data, Answer& answer);
    void checkConfiguration (int position, const Bytes& data);

    // ------------------------------------ playing (SimulatedBoardPlaying.cpp)

    bool sendOnPlayPort (const Bytes& bytes);
    int channelForNote (int position, int note) const;
    bool playModuleNote (int position, int note, int velocity);

    // -------------------------------------- loader (SimulatedBoardLoader.cpp)

    static bool isLoaderCommand (const std::string& name);
    void runLoaderCommand (const std::string& name, Bytes data, Answer& answer);
};

} // namespace Zelo::Vemo::HW::Simulator
