#pragma once

// The board's side of the MIDI File Dump exchange on its edit port: reading
// what the host sends and building what the board answers. Written for the
// simulated board alone; it shares nothing with the host's reader and writer,
// so a slip on one side shows up as a failing exchange instead of cancelling
// out.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Zelo::Vemo::HW::Simulator::Wire
{

using Bytes = std::vector<uint8_t>;

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
constexpr uint8_t nonRealTime = 0x7E;
constexpr uint8_t deviceId = 0x01;
constexpr uint8_t fileDump = 0x07;
constexpr uint8_t ackByte = 0x7F;
constexpr uint8_t nakByte = 0x7E;
constexpr uint8_t endOfFileByte = 0x7B;

constexpr size_t maxPacketBytes = 30;

// One message from the host, as the board understands it.
struct HostMessage
{
    enum class Kind
    {
        ignored,     // not for this board (another device, not SysEx, another sub-ID)
        malformed,   // for this board but broken; `problem` says how
        header,      // dump header: start of a command called `name`
        request,     // dump request for `name`
        dataPacket,  // `packet`, decoded `data`
        endOfFile
    };

    Kind kind = Kind::ignored;
    std::string name;
    int packet = 0;
    Bytes data;
    std::string problem;
};

HostMessage readHostMessage (const uint8_t* bytes, size_t size);

// Raw bytes of one packet from its count byte. Both ways of counting a packet
// whose size is a multiple of 7 are understood: 8 per full group (what the host
// writes) and one less than the number of meaningful encoded bytes.
size_t rawSizeOfCount (int countByte);

// The count byte the board writes for k raw bytes (1..30): one less than the
// number of meaningful encoded bytes, which the host reads back as k.
int countByteOf (size_t rawSize);

// 7-bit groups: a top-bit byte followed by seven low-7-bit bytes; a short
// last group is padded with zeros to eight bytes.
Bytes encodeGroups (const uint8_t* raw, size_t size);

Bytes acknowledgement (int packet);
Bytes negativeAcknowledgement (int packet);
Bytes endOfFile();
Bytes dumpHeader (const std::string& name);
// One data packet of 1..30 raw bytes.
Bytes dataPacket (int packet, const uint8_t* raw, size_t size);
// The whole reply to a request: data packets of up to 30 bytes, numbered
// from 0 (wrapping after 127), then the end of file. Nothing but the end of
// file for an empty reply.
std::vector<Bytes> reply (const Bytes& data, size_t bytesPerPacket = maxPacketBytes);

std::string hex (const uint8_t* bytes, size_t size);
inline std::string hex (const Bytes& bytes) { return hex (bytes.data(), bytes.size()); }

} // namespace Zelo::Vemo::HW::Simulator::Wire
