// The simulated board's side of the edit-port exchange in its normal
// firmware: reading each host message, answering it, and laying the fault
// settings on the answer; the normal firmware's commands and requests.
//
// Threads: handle() runs for each host message on the board's own thread
// (Delivery::ownThread) or inline on the host's sending thread, under the
// board's lock; a slow answer lets go of the lock while it waits.

#include <algorithm>

#include <fmt/format.h>

#include "HW/Simulator/SimulatedBoardCore.h"

namespace Zelo::Vemo::HW::Simulator
{

namespace
{
using namespace Board;

// A firmware image is some tens of kilobytes; anything far beyond is a runaway sender.
constexpr size_t maxCommandBytes = 1u << 20;

// "set41" -> 41, or -1 when the name is not the prefix followed by two digits.
int numberAfter (const std::string& name, const char* prefix)
{
    const std::string p (prefix);
    // The exact length is checked first, which also makes the two digit reads below valid. "set4"
    // and "set411" both give -1.
    if (name.size() != p.size() + 2 || name.compare (0, p.size(), p) != 0)
        return -1;
    const char a = name[p.size()], b = name[p.size() + 1];
    if (a < '0' || a > '9' || b < '0' || b > '9')
        return -1;
    // Two digits give 0..99, so -1 cannot be confused with a parsed number.
    return (a - '0') * 10 + (b - '0');
}

// Maps a configuration command to its module position: set41 gives 41 and so 1, set46 gives 6.
// set40, set47 and names of another form give -1, which callers tell apart by testing for a value
// above 0.
int configurationPosition (const std::string& name)
{
    const int n = numberAfter (name, "set");
    return n >= 40 + firstPosition && n <= 40 + lastPosition ? n - 40 : -1;
}

// Does the same for module data requests, counted from 30: get31 gives 1 and get36 gives 6. Names
// such as get00 or get08 parse as numbers but fall outside the range and give -1.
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
        // Zero makes checkConfiguration() accept any size for this type.
        default: return 0;
    }
}

bool matches (const std::vector<AnswerTarget>& targets, const std::string& name, int packet)
{
    // One matching target is enough, and both its name and its packet must fit. A target for data
    // packet 2 of set41 hits only the third packet of that command, not its header.
    for (auto& t : targets)
        if ((t.name.empty() || t.name == name) && (t.packet == AnswerTarget::anyMessage || t.packet == packet))
            return true;
    return false;
}

} // namespace

// Takes one host message through to its effects: it picks the port, parses, builds an Answer with
// answerTo(), lets the fault settings alter it, then sends messages, reports and any restart in
// that order. Faults act on the finished answer, so the transfer has normally already advanced
// when an answer is dropped or delayed.
void SimulatedBoard::Core::handle (const juce::String& port, const Bytes& bytes)
{
    std::unique_lock<std::recursive_mutex> l (lock);
    if (closed || ! plugged || bytes.empty())
        return;

    // Play port messages are recorded before the silence test, so they are kept even while the
    // board is silent on its exchange port.
    if (port == ports.playOutput)
    {
        playPortMessages.emplace_back (bytes.data(), (int) bytes.size());
        return;
    }
    // Both loader modes share the loader port. What they accept is decided later by knowsCommand()
    // and requestReply().
    const auto exchangeOutput = mode == BoardMode::normal ? ports.editOutput : ports.loaderOutput;
    if (port != exchangeOutput || faults.silence)
        return;

    auto message = Wire::readHostMessage (bytes.data(), bytes.size());
    if (message.kind == Wire::HostMessage::Kind::ignored)
        return;

    Answer answer = answerTo (message);

    // Faults that the answer's target picks.
    std::chrono::milliseconds delay { 0 };
    // An end of file has no answer of its own, and a malformed message has no name to match, so
    // the targeted faults leave both alone.
    const bool targeted = ! answer.messages.empty() && message.kind != Wire::HostMessage::Kind::endOfFile
                          && message.kind != Wire::HostMessage::Kind::malformed;
    bool holdBack = false;
    if (targeted)
    {
        // A NAK takes precedence over a wrong acknowledgement, while drop, slow and late are
        // tested independently and can be combined with either.
        if (matches (faults.nak, answer.name, answer.packet))
        {
            answer.messages = { Wire::negativeAcknowledgement (answer.nakNumber) };
            // The command is given up as well, so data packets that the host still sends are
            // refused as outside a command and its end of file runs nothing.
            transfer.active = false;
        }
        else if (matches (faults.wrongAck, answer.name, answer.packet) && answer.messages.size() == 1
                 && answer.messages[0].size() == 6 && answer.messages[0][3] == Wire::ackByte)
        {
            // The mask keeps the packet number in seven bits, the most a MIDI data byte can carry:
            // 5 becomes 6, and 127 becomes 0.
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
        // The generation is noted before the lock is released, so that a change of ports during
        // the wait can be recognised afterwards.
        const auto generation = portGeneration;
        l.unlock();
        waitFor (delay);
        l.lock();
        // While the lock was free the board may have closed, been unplugged or changed its ports.
        // The answer then belongs to a connection that is gone, and its reports and restart are
        // dropped with it.
        if (closed || ! plugged || generation != portGeneration)
            return;
    }

    // Whatever was held back comes first, just before this answer.
    auto earlier = std::move (heldBack);
    // A moved-from container has no guaranteed content, so it is cleared explicitly. Otherwise old
    // messages could be sent twice.
    heldBack.clear();
    if (! earlier.empty())
    {
        sendNoise();
        for (auto& m : earlier)
            send (m);
    }

    if (holdBack)
    {
        // The earlier answer has already gone out, so at most one answer is held. If A and B are
        // both late, A is held, the message that produces B releases A, and B then waits for the
        // message after it.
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
    // The restart comes last because it changes the ports, and the messages and reports above
    // belong to the present ones.
    if (answer.restart)
        restart (answer.restartInto);
}

// Decides at the header whether a transfer may begin. The first-stage loader knows no command, so
// each header it gets is answered with a NAK.
bool SimulatedBoard::Core::knowsCommand (const std::string& name) const
{
    if (mode == BoardMode::normal)
        return configurationPosition (name) > 0 || name == "cmd09" || name == "cmd01";
    if (mode == BoardMode::firmwareLoader)
        return isLoaderCommand (name);
    return false;
}

// Turns a parsed message into an Answer and advances the transfer, the state of the one command
// being received. A header opens it, data packets extend it in strict order, and an end of file
// runs it. A request, another header or a malformed message ends it unfinished. Sending is left to
// handle().
SimulatedBoard::Core::Answer SimulatedBoard::Core::answerTo (const Wire::HostMessage& message)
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
            // Clearing the active flag leaves expectedPacket in place, so the NAK names the packet
            // that was due.
            answer.messages = { Wire::negativeAcknowledgement (transfer.expectedPacket) };
            break;

        case Kind::header:
            answer.name = message.name;
            if (transfer.active)
                problem (fmt::format ("{} abandoned by the header of {}", transfer.name, message.name));
            // The reset comes before the name is checked, so even an unknown header ends the
            // previous command and none of its bytes reach the next one.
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
            // This is set before the checks so that a NAK fault carries this packet's number.
            answer.nakNumber = message.packet;
            if (! transfer.active)
            {
                problem (fmt::format ("data packet {} outside a command", message.packet));
                answer.messages = { Wire::negativeAcknowledgement (message.packet) };
                break;
            }
            answer.name = transfer.name;
            // The index is taken before it is incremented, so the first data packet is 0 for the
            // fault targets.
            answer.packet = transfer.index;
            // There is no resending within a command: a repeated or skipped packet ends the
            // transfer, and the host must start again from the header.
            if (message.packet != transfer.expectedPacket)
            {
                problem (fmt::format ("{}: data packet {} while {} was due", transfer.name, message.packet, transfer.expectedPacket));
                transfer.active = false;
                answer.messages = { Wire::negativeAcknowledgement (message.packet) };
                break;
            }
            // The size is checked before appending, so the buffer never grows past the limit.
            // Exactly the limit is still accepted.
            if (transfer.data.size() + message.data.size() > maxCommandBytes)
            {
                problem (fmt::format ("{}: more than {} bytes", transfer.name, maxCommandBytes));
                transfer.active = false;
                answer.messages = { Wire::negativeAcknowledgement (message.packet) };
                break;
            }
            transfer.data.insert (transfer.data.end(), message.data.begin(), message.data.end());
            // The number on the wire wraps from 127 to 0, while the index keeps counting. Packet 0
            // after a wrap therefore stays distinct from the command's first packet for the fault
            // targets.
            transfer.expectedPacket = transfer.expectedPacket == 127 ? 0 : transfer.expectedPacket + 1;
            ++transfer.index;
            answer.messages = { Wire::acknowledgement (message.packet) };
            break;

        case Kind::endOfFile:
            // An end of file without an open command, for example after a refused header, is
            // ignored without a NAK or a problem entry.
            if (transfer.active)
            {
                // The transfer is taken out and reset before the command runs, so run() works on
                // its own data and the board is ready for the next header.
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
                // Rounding up makes two packets enough for an odd size: 4 bytes go as 2 and 2, 5
                // bytes as 3 and 2.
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

std::optional<Bytes> SimulatedBoard::Core::requestReply (const std::string& name)
{
    // The model is answered ahead of the mode test, so a host can identify the board in each of
    // the three modes.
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
            // An empty position gives a NAK without a problem entry, since asking about it is no
            // protocol fault. A position outside the range falls through to the unknown request
            // below.
            if (! modules[position].has_value())
                return std::nullopt;
            return modules[position]->data;
        }
    }
    problem (fmt::format ("unknown request {}", name));
    return std::nullopt;
}

void SimulatedBoard::Core::run (const std::string& name, Bytes data, Answer& answer)
{
    // The command is logged before it is carried out, so one with a bad payload is listed too. The
    // log takes a copy because the data is moved on below.
    commands.push_back ({ name, data });

    if (isLoaderCommand (name))
    {
        runLoaderCommand (name, std::move (data), answer);
        return;
    }

    if (const int position = configurationPosition (name); position > 0)
    {
        checkConfiguration (position, data);
        // The configuration is kept even when the check has recorded a problem, and it replaces
        // the previous one for that position.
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
        // The length is tested first so that the byte reads are valid. With any other payload the
        // board stays in its mode and only records the problem.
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
}

// Compares a received configuration with the module it is meant for. It only records problems and
// refuses nothing, so the host gets no sign of a mismatch.
void SimulatedBoard::Core::checkConfiguration (int position, const Bytes& data)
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
    // The expected size is above zero here, so empty data already fails the size test and data[0]
    // is not read. The first byte must repeat the module type: a type 24 module needs 364 bytes
    // starting with 18 hex.
    if (data.size() != expected || data[0] != module->type)
        problem (fmt::format ("configuration of {} bytes starting {:02X} for module type {} at position {} ({} bytes expected)",
                              data.size(), data.empty() ? 0 : data[0], module->type, position, expected));
}

} // namespace Zelo::Vemo::HW::Simulator
