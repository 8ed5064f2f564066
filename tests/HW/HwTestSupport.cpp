/*
 * Plays the board's side of a MIDI conversation for the tests. A ScriptedEditPort adds an input
 * and an output to a virtual backend, records what the host sends to the output and hands it to
 * the test's script, whose replies go back through the input. Packets and headers are framed by
 * hand here, so a script can also send wrong numbers or counts. The port must not move while its
 * backend can deliver, because the output's handler points to it.
 */
#include "HwTestSupport.h"

#include "HW/MidiDeviceManager.h"
#include "HW/SysExCodec.h"
#include "TestSupport.h"

namespace Zelo::Test
{

void drainMessages (int rounds)
{
    for (int i = 0; i < rounds; ++i)
    {
        // The flag is shared because the marker may still be queued when the wait returns.
        // Messages posted by those ahead of the marker land behind it, which is why one round is
        // not enough.
        auto done = std::make_shared<bool> (false);
        juce::MessageManager::callAsync ([done] { *done = true; });
        pumpMessagesUntil ([done] { return *done; }, 10000);
    }
}

Vemo::HW::CombinedMidiDeviceInfo findPair (Vemo::HW::MidiBackend& backend, const std::string& name)
{
    for (auto& pair : Vemo::HW::combineDeviceInfos (backend.getAvailableInputs(), backend.getAvailableOutputs()))
        if (pair.name == name)
            return pair;
    return {};
}

Bytes bytesOf (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return Bytes (data, data + message.getRawDataSize());
}

ScriptedEditPort::ScriptedEditPort (Vemo::HW::VirtualMidiBackend& b) : backend (b)
{
    inputId = backend.addInput ("MIDIIN2 (Zelo)");
    outputId = backend.addOutput ("MIDIOUT2 (Zelo)", [this] (const juce::MidiMessage& message) {
        auto bytes = bytesOf (message);
        // Recorded before the script runs: a reply may make the host send its next message inside
        // onMessage, and sent must keep the order of sending.
        sent.push_back (bytes);
        if (onMessage)
            onMessage (bytes);
    });
}

ScriptedEditPort::~ScriptedEditPort()
{
    backend.removePort (inputId);
    backend.removePort (outputId);
}

Vemo::HW::CombinedMidiDeviceInfo ScriptedEditPort::pair() const
{
    Vemo::HW::CombinedMidiDeviceInfo p;
    p.name = "MIDIIN2 (Zelo)";
    p.input = { "MIDIIN2 (Zelo)", inputId };
    p.output = { "MIDIOUT2 (Zelo)", outputId };
    return p;
}

void ScriptedEditPort::reply (const Bytes& message)
{
    backend.sendToHost (inputId, message);
}

void ScriptedEditPort::dataPacket (int packet, int countByte, const Bytes& groups)
{
    Bytes message { 0xF0, 0x7E, 0x01, 0x07, 0x02, static_cast<uint8_t> (packet), static_cast<uint8_t> (countByte) };
    for (auto b : groups)
        message.push_back (b);
    // The XOR leaves out F0 and 7E and keeps seven bits. Packet 1 with count byte 1 and groups 00
    // 33 followed by zeros gives 01^07^02^01^01^33 = 37 hex.
    uint8_t checksum = 0;
    for (size_t i = 2; i < message.size(); ++i)
        checksum ^= message[i];
    message.push_back (checksum & 0x7F);
    message.push_back (0xF7);
    reply (message);
}

void ScriptedEditPort::dumpHeader (const std::string& name)
{
    Bytes message { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 'B', 'I', 'N', ' ', 0, 0, 0, 0 };
    for (auto c : name)
        message.push_back (static_cast<uint8_t> (c));
    message.push_back (0xF7);
    reply (message);
}

void ScriptedEditPort::answerEverything (std::function<Bytes (const std::string&)> replyFor)
{
    onMessage = [this, replyFor] (const Bytes& m) {
        if (m.size() < 6 || m[0] != 0xF0 || m[1] != 0x7E || m[2] != 0x01)
            return;
        if (m[3] == 0x07 && m[4] == 0x01)
            ack (0);
        else if (m[3] == 0x07 && m[4] == 0x02)
            ack (m[5]);
        else if (m[3] == 0x07 && m[4] == 0x03)
        {
            const std::string name (m.begin() + 10, m.end() - 1);
            const auto data = replyFor ? replyFor (name) : Bytes {};
            std::vector<uint8_t> packet;
            // Seventy bytes go out as packets 0, 1 and 2 with 30, 30 and 10 bytes; empty data
            // sends the end of file alone.
            for (size_t offset = 0, number = 0; offset < data.size(); offset += 30, ++number)
            {
                Vemo::HW::SysEx::makeDataPacket (static_cast<uint8_t> (number), data.data() + offset,
                                                std::min<size_t> (30, data.size() - offset), packet);
                reply (packet);
            }
            endOfFile();
        }
    };
}

} // namespace Zelo::Test
