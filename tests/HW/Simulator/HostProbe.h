#pragma once

// The host's end of the simulated board in these tests: it opens the board's
// exchange ports on the virtual backend, sends hand-built messages and keeps
// what the board answers. The small encoder here is written from the wire
// format alone and shares nothing with the board's own.

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "HW/Midi/VirtualMidiBackend.h"
#include "HW/Simulator/SimulatedBoard.h"

namespace Zelo::Test::Sim
{

using Bytes = std::vector<uint8_t>;

inline Bytes dumpHeader (const std::string& name)
{
    Bytes m { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 0x42, 0x49, 0x4E, 0x20, 0x00, 0x00, 0x00, 0x00 };
    m.insert (m.end(), name.begin(), name.end());
    m.push_back (0xF7);
    return m;
}

inline Bytes dumpRequest (const std::string& name)
{
    Bytes m { 0xF0, 0x7E, 0x01, 0x07, 0x03, 0x01, 0x42, 0x49, 0x4E, 0x20 };
    m.insert (m.end(), name.begin(), name.end());
    m.push_back (0xF7);
    return m;
}

inline Bytes endOfFile() { return { 0xF0, 0x7E, 0x01, 0x7B, 0x00, 0xF7 }; }
inline Bytes ack (int packet) { return { 0xF0, 0x7E, 0x01, 0x7F, (uint8_t) packet, 0xF7 }; }
inline Bytes nak (int packet) { return { 0xF0, 0x7E, 0x01, 0x7E, (uint8_t) packet, 0xF7 }; }

// A data packet as the host writes it: count byte 8 x (k div 7) + (k mod 7),
// groups of eight bytes (top bits first), a short last group filled up with
// what the previous group held, checksum over 01 07 02 pp cc groups.
inline Bytes dataPacket (int packet, const uint8_t* raw, size_t k)
{
    Bytes m { 0xF0, 0x7E, 0x01, 0x07, 0x02, (uint8_t) packet, (uint8_t) (8 * (k / 7) + k % 7) };
    uint8_t group[8] = {};
    for (size_t start = 0; start < k; start += 7)
    {
        group[0] = 0;
        for (size_t i = 0; i < 7 && start + i < k; ++i)
        {
            group[0] = (uint8_t) (group[0] | ((raw[start + i] & 0x80) >> (1 + i)));
            group[1 + i] = (uint8_t) (raw[start + i] & 0x7F);
        }
        m.insert (m.end(), group, group + 8);
    }
    uint8_t sum = 0;
    for (size_t i = 2; i < m.size(); ++i)
        sum ^= m[i];
    m.push_back (sum);
    m.push_back (0xF7);
    return m;
}

inline Bytes dataPacket (int packet, const Bytes& raw) { return dataPacket (packet, raw.data(), raw.size()); }

// The host's reading of a data packet from the board: floor(7c / 8) + 1 raw bytes.
inline Bytes decodePacket (const Bytes& m)
{
    if (m.size() < 9 || m[3] != 0x07 || m[4] != 0x02)
        return {};
    const size_t raw = (7 * (size_t) m[6]) / 8 + 1;
    Bytes out;
    size_t at = 7;
    while (out.size() < raw && at < m.size() - 1)
    {
        const uint8_t top = m[at++];
        for (int i = 0; i < 7 && out.size() < raw && at < m.size() - 1; ++i)
            out.push_back ((uint8_t) (m[at++] | (((top >> (6 - i)) & 1) << 7)));
    }
    return out;
}

inline bool isDataPacket (const Bytes& m) { return m.size() >= 9 && m[0] == 0xF0 && m[1] == 0x7E && m[2] == 0x01 && m[3] == 0x07 && m[4] == 0x02; }

class HostProbe : private juce::MidiInputCallback
{
public:
    HostProbe (Zelo::Vemo::HW::VirtualMidiBackend& b, Zelo::Vemo::HW::Simulator::SimulatedBoard& board) : backend (b), sim (board) { reopen(); }

    ~HostProbe() override { close(); }

    // Opens the board's current exchange ports (edit port, or loader port).
    bool reopen()
    {
        close();
        auto ports = sim.getPorts();
        const auto in = ports.editInput.isNotEmpty() ? ports.editInput : ports.loaderInput;
        const auto out = ports.editOutput.isNotEmpty() ? ports.editOutput : ports.loaderOutput;
        input = backend.openInput (in, this);
        output = backend.openOutput (out);
        if (input != nullptr)
            input->start();
        return input != nullptr && output != nullptr;
    }

    void close()
    {
        if (input != nullptr)
            input->stop();
        input.reset();
        output.reset();
    }

    // Sends one message and returns everything the board answered to it.
    std::vector<Bytes> exchange (const Bytes& message)
    {
        take();
        send (message);
        return take();
    }

    void send (const Bytes& message)
    {
        if (output != nullptr)
            output->sendMessageNow (juce::MidiMessage (message.data(), (int) message.size()));
    }

    // What arrived since the last take, once the board and the backend are idle.
    std::vector<Bytes> take()
    {
        sim.waitUntilIdle();
        backend.waitUntilDelivered();
        std::lock_guard<std::mutex> lock (mutex);
        auto result = std::move (received);
        received.clear();
        return result;
    }

    // A whole command as the host runs it: header, packets of 30, end of file.
    // Returns every answer in order.
    std::vector<Bytes> command (const std::string& name, const Bytes& data)
    {
        std::vector<Bytes> answers;
        auto keep = [&answers] (std::vector<Bytes> a) { answers.insert (answers.end(), a.begin(), a.end()); };
        keep (exchange (dumpHeader (name)));
        int packet = 0;
        for (size_t offset = 0; offset < data.size(); offset += 30)
        {
            keep (exchange (dataPacket (packet, data.data() + offset, std::min<size_t> (30, data.size() - offset))));
            packet = packet == 127 ? 0 : packet + 1;
        }
        keep (exchange (endOfFile()));
        return answers;
    }

    // A request's reply: the decoded first data packet, or nullopt when the
    // board did not close the reply with an end of file.
    std::optional<Bytes> request (const std::string& name)
    {
        // Module reports may come in between; the reply is the first data
        // packet before the end of file.
        std::optional<Bytes> reply;
        for (auto& a : exchange (dumpRequest (name)))
        {
            if (a == endOfFile())
                return reply.value_or (Bytes {});
            if (isDataPacket (a) && ! reply)
                reply = decodePacket (a);
        }
        return std::nullopt;
    }

private:
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message) override
    {
        std::lock_guard<std::mutex> lock (mutex);
        received.emplace_back (message.getRawData(), message.getRawData() + message.getRawDataSize());
    }

    Zelo::Vemo::HW::VirtualMidiBackend& backend;
    Zelo::Vemo::HW::Simulator::SimulatedBoard& sim;
    std::unique_ptr<Zelo::Vemo::HW::MidiInputPort> input;
    std::unique_ptr<Zelo::Vemo::HW::MidiOutputPort> output;
    std::mutex mutex;
    std::vector<Bytes> received;
};

} // namespace Zelo::Test::Sim
