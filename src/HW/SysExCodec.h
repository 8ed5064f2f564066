#pragma once

// The board's command exchange rides on MIDI File Dump messages (universal
// non-real-time SysEx, sub-ID 07). These functions build the host's messages
// and read the board's, byte for byte; they hold no state.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace Zelo::Vemo::HW::SysEx
{

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
constexpr uint8_t nonRealTime = 0x7E;
constexpr uint8_t deviceId = 0x01;
constexpr uint8_t fileDump = 0x07;
constexpr uint8_t endOfFileCode = 0x7B;
constexpr uint8_t nakCode = 0x7E;
constexpr uint8_t ackCode = 0x7F;

// Raw bytes carried by one data packet.
constexpr size_t maxPacketBytes = 30;
// Longest dump-header name the reader keeps.
constexpr size_t maxNameBytes = 63;
// Packet numbers run 0..127 and wrap.
constexpr uint8_t lastPacketNumber = 127;

constexpr uint8_t nextPacketNumber (uint64_t number) { return number >= lastPacketNumber ? 0 : static_cast<uint8_t> (number + 1); }

std::vector<uint8_t> makeDumpHeader (std::string_view name);
std::vector<uint8_t> makeDumpRequest (std::string_view name);
std::vector<uint8_t> makeEndOfFile();

// The count byte of a packet of rawSize (0..30) bytes: the number of encoded
// bytes that carry data, minus one. A packet of a whole number of groups
// (7, 14, 21, 28 bytes) therefore gets 8 x groups - 1, so that the board's
// reader, which takes floor (7c / 8) + 1 bytes, gets exactly rawSize back.
// An empty packet has count 0.
uint8_t countByteFor (size_t rawSize);

// The number of raw bytes a packet with this count byte claims.
size_t decodedSizeFor (uint8_t countByte);

// Appends the 7-bit groups of the raw bytes: per group of up to 7 bytes, one
// byte of their top bits (bit 6 for the first byte down to bit 0 for the
// seventh), then the bytes with bit 7 cleared; a short last group is padded
// with zeros to 8 bytes.
void appendGroups (const uint8_t* data, size_t size, std::vector<uint8_t>& out);

// Builds one data packet of up to 30 raw bytes into out (cleared first):
// F0 7E 01 07 02 number count groups checksum F7, the checksum being the XOR
// of every byte from the device ID through the last group byte.
void makeDataPacket (uint8_t packetNumber, const uint8_t* data, size_t size, std::vector<uint8_t>& out);
std::vector<uint8_t> makeDataPacket (uint8_t packetNumber, const uint8_t* data, size_t size);

// Decodes up to rawCount bytes from encodedSize encoded bytes and appends them
// to out; stops at the end of the encoded bytes. Returns the number appended.
size_t decodeGroups (const uint8_t* encoded, size_t encodedSize, size_t rawCount, std::vector<uint8_t>& out);

// One message read from the board.
struct BoardMessage
{
    enum class Kind
    {
        ignored,
        ack,
        nak,
        endOfFile,
        dumpHeader,
        dataPacket
    };

    Kind kind = Kind::ignored;
    // The acknowledged packet number (ack) or the packet's number (data).
    uint8_t packetNumber = 0;
    // The name of a dump header, or the decoded bytes of a data packet.
    std::vector<uint8_t> payload;
};

// Reads one complete message; never reads outside [bytes, bytes + size).
// Messages not for device 01, or too short for their layout, are ignored.
// A data packet keeps what its encoded bytes hold, at most what its count
// byte claims; a dump-header name is cut at 63 bytes.
BoardMessage parseBoardMessage (const uint8_t* bytes, size_t size);

} // namespace Zelo::Vemo::HW::SysEx
