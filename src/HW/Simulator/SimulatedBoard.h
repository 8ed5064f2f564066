#pragma once

// A Zelo Board that lives in this process, on the virtual MIDI backend. It is
// what the application talks to when no real board is present, and what the
// hardware layer's tests run against.
//
// Ports, by the board's state:
//   normal                 "Zelo" (play port, input and output) and the edit
//                          port, input "MIDIIN2 (Zelo)" / output "MIDIOUT2 (Zelo)"
//   firmware loader        "Zelo Bootloader" (input and output)
//   first-stage loader     "Zelo Bootloader loader" (input and output)
//
// On the edit port it speaks the MIDI File Dump exchange: it acknowledges
// command headers and data packets, runs a command at its end of file, and
// answers requests with data packets and an end of file:
//   set41..set46   keep the module configuration of position 1..6
//   cmd09          report every plugged module
//   cmd01          (payload 01 00 ..) restart into the firmware loader
//   get00          firmware version major * 100 + minor (4 bytes, little-endian)
//   get01          firmware patch number (4 bytes)
//   get03          the board's data
//   get08          model reply: the model byte, then 00 00 00
//   get31..get36   the data of the module at position 1..6 (NAK when empty)
// In the firmware loader it answers get08, "fwInfo" and "fwData"; after a
// complete "fwData" it restarts with its normal ports and the version found
// in the uploaded firmware. Anything the board does not know is answered
// with a NAK. A module plugged or pulled while the edit port is present is
// reported at once.
//
// Delivery: inline (everything the board answers reaches the host before the
// host's send returns; deterministic) or on the board's own thread, after a
// latency, as a real board on a MIDI input thread would.
//
// Thread safety: every public function may be called from any thread. The
// backend must outlive the board.

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HW/Midi/VirtualMidiBackend.h"

namespace Zelo::Vemo::HW::Simulator
{

struct BoardVersion
{
    int major = 1;
    int minor = 11;
    int patch = 82;

    bool operator== (const BoardVersion& o) const { return major == o.major && minor == o.minor && patch == o.patch; }
    bool operator!= (const BoardVersion& o) const { return ! (*this == o); }
};

// Model bytes of the get08 reply: the board generations the host knows.
enum ModelByte : uint8_t
{
    modelMainA = 2,  // main firmware
    modelMainB = 3,  // main firmware
    modelFw4 = 4,
    modelFw5 = 5,
    modelUnknown = 6
};

enum class BoardMode
{
    normal,
    firmwareLoader,
    firstStageLoader
};

// A module as the board reports it: "IFO" code, type, first value, colour,
// second value; `data` is what get3x answers for it (its identity). Values
// are two decimal digits each on the wire (0..99).
struct ModuleInfo
{
    int type = 22;
    int firstValue = 0;
    int colour = 0;
    int secondValue = 0;
    std::vector<uint8_t> data;  // empty: the board gives the module a fresh identity
};

// Which answers a targeted fault hits.
struct AnswerTarget
{
    static constexpr int headerOrRequest = -1;  // the command's header, or the request
    static constexpr int anyMessage = -2;       // header, request and every data packet

    std::string name;                 // command or request name; empty: every name
    int packet = headerOrRequest;     // or the index of a data packet within its command (0 = first, not wrapping)

    static AnswerTarget header (std::string commandName) { return { std::move (commandName), headerOrRequest }; }
    static AnswerTarget request (std::string requestName) { return { std::move (requestName), headerOrRequest }; }
    static AnswerTarget dataPacket (std::string commandName, int index) { return { std::move (commandName), index }; }
    static AnswerTarget everything (std::string name = {}) { return { std::move (name), anyMessage }; }
};

struct Faults
{
    // The board hears nothing: no acknowledgement, reply or module report.
    bool silence = false;

    // A negative acknowledgement instead of the answer (for a request: instead of its reply).
    std::vector<AnswerTarget> nak;
    // The acknowledgement of a header or data packet carries the number of the
    // packet after the right one.
    std::vector<AnswerTarget> wrongAck;
    // The answer is held back and sent just before the answer to the host's next message.
    std::vector<AnswerTarget> late;
    // The answer is not sent at all.
    std::vector<AnswerTarget> drop;
    // The answer comes `slowDelay` after the message (the board's thread waits;
    // with inline delivery the host's sending thread does).
    std::vector<AnswerTarget> slow;
    std::chrono::milliseconds slowDelay { 0 };

    // Request replies of two or more bytes come in two data packets.
    bool multiPacketReplies = false;
    // Request replies carry `wrongSizeBy` bytes more (zeros), or fewer when negative.
    bool wrongSizeReplies = false;
    int wrongSizeBy = 1;
    // get00 answers 0.
    bool versionZero = false;
    // get08 answers a model byte that no generation has.
    bool unknownModel = false;
    // Unrelated MIDI before every answer and report: channel messages, clock,
    // System Exclusive for other devices and sub-IDs, a dump header the host must skip.
    bool noise = false;
};

class SimulatedBoard
{
public:
    enum class Delivery
    {
        inlineDelivery,
        ownThread
    };

    // "ZB000001"
    static std::vector<uint8_t> defaultBoardData();

    struct Options
    {
        Delivery delivery = Delivery::inlineDelivery;
        // With its own thread: time from a host message to the board's answer.
        std::chrono::microseconds latency { 0 };

        BoardMode mode = BoardMode::normal;
        BoardVersion firmware;  // the version the board starts with
        uint8_t modelByte = modelMainA;
        std::vector<uint8_t> boardData = defaultBoardData();  // the get03 reply

        // Whether the play port is listed before the edit port.
        bool playPortFirst = true;
        // Whether the constructor plugs the board in.
        bool plugged = true;
    };

    struct Ports
    {
        juce::String editInput, editOutput, playInput, playOutput, loaderInput, loaderOutput;
    };

    // A command the board ran (at its end of file).
    struct Command
    {
        std::string name;
        std::vector<uint8_t> data;
    };

    explicit SimulatedBoard (VirtualMidiBackend& backend);
    SimulatedBoard (VirtualMidiBackend& backend, Options options);
    ~SimulatedBoard();

    SimulatedBoard (const SimulatedBoard&) = delete;
    SimulatedBoard& operator= (const SimulatedBoard&) = delete;

    // ---- cable ----
    // Plugging shows the ports of the current mode; unplugging removes them
    // and forgets the configurations (the board loses power). A board in its
    // first-stage loader comes back in its firmware loader; one whose upload
    // was begun and not finished stays in its firmware loader; a board in
    // its firmware loader without an upload begun comes back normally.
    void plug();
    void unplug();
    void replug();
    bool isPlugged() const;

    // Restarts into a mode at once (ports change when plugged).
    void restartInto (BoardMode mode);
    BoardMode getMode() const;
    Ports getPorts() const;  // the current ports' identifiers (empty when absent)

    // ---- modules (positions 1..6) ----
    // Returns false for a position outside 1..6, a taken position (plug) or
    // an empty one (pull). The returned info holds the data the board uses.
    std::optional<ModuleInfo> plugModule (int position, ModuleInfo module);
    bool pullModule (int position);
    std::optional<ModuleInfo> getModule (int position) const;

    // ---- what the host sent ----
    // The configuration kept for a position (set41..set46), if any.
    std::optional<std::vector<uint8_t>> getConfiguration (int position) const;
    std::map<int, std::vector<uint8_t>> getConfigurations() const;
    // Every command run since the board was made, in order.
    std::vector<Command> getCommands() const;
    // Protocol faults the board found in what the host sent (bad checksum,
    // wrong packet number, unknown name...), one line each.
    std::vector<std::string> getProblems() const;
    // What the last upload brought (fwInfo's bytes, fwData's bytes).
    std::vector<uint8_t> getFirmwareInfo() const;
    std::vector<uint8_t> getFirmwareData() const;

    // ---- firmware ----
    BoardVersion getFirmwareVersion() const;
    void setFirmwareVersion (BoardVersion version);
    uint8_t getModelByte() const;
    void setModelByte (uint8_t modelByte);
    // Overrides the version the board comes back with after an upload
    // (nullopt: the version found in the uploaded firmware).
    void setVersionAfterUpload (std::optional<BoardVersion> version);

    // ---- faults ----
    void setFaults (Faults faults);
    Faults getFaults() const;

    // ---- play port ----
    // Sends a message from the board's modules on the play port (false when absent).
    bool sendPlayMessage (const juce::MidiMessage& message);

    // Playing a module as a person plays it: the board sends what the module
    // at that position sends for a note pressed (velocity 1..127) or released
    // (velocity 0). A guitar module (type 24) plays each note on the channel of
    // the string that has it (frets 0..7 above the string's open note, the
    // highest such string; the tuning and channels of its kept configuration,
    // else E standard on channels 1..6); every other module plays each
    // sounding note on a channel of its own, the lowest free one (1 for a
    // single note), as fingers on a surface with per-finger expression are.
    // A release goes out on the channel its press went out on. False when the
    // position is empty, the note or velocity is out of range, or the play
    // port is absent.
    bool playModuleNote (int position, int note, int velocity);

    // The board's own buttons, which it sends as notes 0..3 on channel 1
    // (note-on 127 when pressed, note-off when released).
    enum class Button
    {
        record = 0,
        play = 1,
        octaveUp = 2,
        octaveDown = 3
    };
    bool pressButton (Button button, bool down);

    // The positions that hold a module, in ascending order.
    std::vector<int> getPluggedPositions() const;
    // Messages the host sent to the play port.
    std::vector<juce::MidiMessage> getPlayPortMessages() const;

    // Returns once the board's thread has answered everything the host has
    // sent so far (at once with inline delivery). Must not be called from a
    // host callback.
    void waitUntilIdle();

    // The version stored in an uploaded firmware, as the board's loader
    // finds it (nullopt when the firmware carries none).
    static std::optional<BoardVersion> versionOfFirmware (const std::vector<uint8_t>& info, const std::vector<uint8_t>& data);

    struct Core;

private:
    std::shared_ptr<Core> core;
};

} // namespace Zelo::Vemo::HW::Simulator
