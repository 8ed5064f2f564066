/*
 * Builds and reads the File Dump messages exchanged with the board. Outgoing data is split into
 * groups of seven bytes whose top bits travel in a byte of their own, since SysEx data bytes must
 * stay below 0x80; the packet builder adds the count byte and checksum around them. In the other
 * direction the parser finds the closing F7, picks the kind by sub-ID and uses the count byte to
 * decode the groups without their padding.
 */
#include "HW/SysExCodec.h"

namespace Zelo::Vemo::HW::SysEx
{

namespace
{
constexpr uint8_t dumpHeaderCode = 0x01;
constexpr uint8_t dataPacketCode = 0x02;
constexpr uint8_t dumpRequestCode = 0x03;
constexpr uint8_t fileTypeBin[] = { 'B', 'I', 'N', ' ' };
constexpr size_t groupRawBytes = 7;
constexpr size_t groupEncodedBytes = 8;

// Positions in a board message.
constexpr size_t subIdPos = 3;
constexpr size_t argumentPos = 4;
constexpr size_t headerKindPos = 5;
// Six leading bytes, four of file type and four of length come before the name. A dump request has
// no length, so its name starts at 10.
constexpr size_t headerNamePos = 14;
constexpr size_t packetNumberPos = 5;
constexpr size_t countPos = 6;
constexpr size_t groupsPos = 7;

void appendName (std::vector<uint8_t>& out, std::string_view name)
{
    // Bit 7 is cleared, as a name byte of 0x80 or more would break the SysEx message.
    for (auto c : name)
        out.push_back (static_cast<uint8_t> (c) & 0x7F);
}
} // namespace

std::vector<uint8_t> makeDumpHeader (std::string_view name)
{
    std::vector<uint8_t> out { sysExStart, nonRealTime, deviceId, fileDump, dumpHeaderCode, deviceId };
    out.insert (out.end(), std::begin (fileTypeBin), std::end (fileTypeBin));
    // The file length, which the board does not use.
    out.insert (out.end(), { 0, 0, 0, 0 });
    appendName (out, name);
    out.push_back (sysExEnd);
    return out;
}

std::vector<uint8_t> makeDumpRequest (std::string_view name)
{
    std::vector<uint8_t> out { sysExStart, nonRealTime, deviceId, fileDump, dumpRequestCode, deviceId };
    out.insert (out.end(), std::begin (fileTypeBin), std::end (fileTypeBin));
    appendName (out, name);
    out.push_back (sysExEnd);
    return out;
}

std::vector<uint8_t> makeEndOfFile()
{
    return { sysExStart, nonRealTime, deviceId, endOfFileCode, 0x00, sysExEnd };
}

uint8_t countByteFor (size_t rawSize)
{
    const auto groups = rawSize / groupRawBytes;
    const auto rest = rawSize % groupRawBytes;
    // Must come before the whole-group case, where zero groups would give 0 - 1 and wrap to 255.
    if (rawSize == 0)
        return 0;
    if (rest == 0)
        return static_cast<uint8_t> (groupEncodedBytes * groups - 1);
    // For 30 bytes, 4 groups and 2 left over give 4 * 8 + 2 = 34, and decodedSizeFor (34) is 238 /
    // 8 + 1 = 30 again.
    return static_cast<uint8_t> (groupEncodedBytes * groups + rest);
}

size_t decodedSizeFor (uint8_t countByte)
{
    return (groupRawBytes * countByte) / groupEncodedBytes + 1;
}

void appendGroups (const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    // The two bytes 90 3C become 40 10 3C 00 00 00 00 00: only the first had its top bit set,
    // which is bit 6 of the leading byte.
    for (size_t start = 0; start < size; start += groupRawBytes)
    {
        const auto inGroup = std::min (groupRawBytes, size - start);
        uint8_t topBits = 0;
        for (size_t i = 0; i < inGroup; ++i)
            if ((data[start + i] & 0x80) != 0)
                topBits |= static_cast<uint8_t> (0x40 >> i);
        out.push_back (topBits);
        for (size_t i = 0; i < groupRawBytes; ++i)
            out.push_back (i < inGroup ? static_cast<uint8_t> (data[start + i] & 0x7F) : 0);
    }
}

void makeDataPacket (uint8_t packetNumber, const uint8_t* data, size_t size, std::vector<uint8_t>& out)
{
    // Bytes beyond the limit are left out, so a caller with more data has to split it first. The
    // data must not lie inside out, which is cleared before the data is read.
    size = std::min (size, maxPacketBytes);
    out.clear();
    out.insert (out.end(), { sysExStart, nonRealTime, deviceId, fileDump, dataPacketCode,
                             static_cast<uint8_t> (packetNumber & 0x7F), countByteFor (size) });
    appendGroups (data, size, out);

    uint8_t checksum = 0;
    // Starts at the device ID, leaving out F0 and 7E.
    for (size_t i = 2; i < out.size(); ++i)
        checksum ^= out[i];
    out.push_back (checksum & 0x7F);
    out.push_back (sysExEnd);
}

std::vector<uint8_t> makeDataPacket (uint8_t packetNumber, const uint8_t* data, size_t size)
{
    std::vector<uint8_t> out;
    makeDataPacket (packetNumber, data, size, out);
    return out;
}

size_t decodeGroups (const uint8_t* encoded, size_t encodedSize, size_t rawCount, std::vector<uint8_t>& out)
{
    size_t made = 0;
    size_t pos = 0;
    // Either limit can end the decoding: rawCount leaves out the zero padding of a short group,
    // and encodedSize covers a packet holding less than it claims. An empty packet claims one byte
    // but has no groups, so nothing is made.
    while (made < rawCount && pos < encodedSize)
    {
        const auto topBits = encoded[pos++];
        for (size_t i = 0; i < groupRawBytes && made < rawCount && pos < encodedSize; ++i, ++pos, ++made)
        {
            const bool top = (topBits & (0x40 >> i)) != 0;
            out.push_back (static_cast<uint8_t> ((encoded[pos] & 0x7F) | (top ? 0x80 : 0x00)));
        }
    }
    return made;
}

BoardMessage parseBoardMessage (const uint8_t* bytes, size_t size)
{
    BoardMessage message;
    if (bytes == nullptr || size < 4 || bytes[0] != sysExStart || bytes[1] != nonRealTime || bytes[2] != deviceId)
        return message;

    // Everything up to the closing F7 (or the end, when it is missing).
    size_t end = size;
    // Data bytes are below 0x80, so the first F7 is the end and anything after it is not read.
    for (size_t i = 1; i < size; ++i)
        if (bytes[i] == sysExEnd)
        {
            end = i;
            break;
        }

    switch (bytes[subIdPos])
    {
        case ackCode:
            // The packet number must lie before the F7; an ACK without one stays ignored.
            if (end > argumentPos)
            {
                message.kind = BoardMessage::Kind::ack;
                message.packetNumber = bytes[argumentPos];
            }
            break;

        case nakCode:
            message.kind = BoardMessage::Kind::nak;
            break;

        case endOfFileCode:
            message.kind = BoardMessage::Kind::endOfFile;
            break;

        case fileDump:
            if (end > headerKindPos && bytes[argumentPos] == dumpHeaderCode && bytes[headerKindPos] == deviceId)
            {
                message.kind = BoardMessage::Kind::dumpHeader;
                if (end > headerNamePos)
                {
                    // end is the index of the F7, so the closing byte never becomes part of the
                    // name. A header without a name is still a header, with an empty payload.
                    const auto nameEnd = std::min (end, headerNamePos + maxNameBytes);
                    message.payload.assign (bytes + headerNamePos, bytes + nameEnd);
                }
            }
            else if (end > countPos && bytes[argumentPos] == dataPacketCode && end < size)
            {
                // The byte before the closing F7 is the checksum; the groups
                // lie between the count byte and it.
                message.kind = BoardMessage::Kind::dataPacket;
                message.packetNumber = bytes[packetNumberPos];
                // With the F7 right after the count byte there is no checksum to leave out, and
                // end - 1 would fall before groupsPos and make the size below wrap.
                const auto groupsEnd = end > groupsPos ? end - 1 : groupsPos;
                const auto claimed = decodedSizeFor (bytes[countPos]);
                message.payload.reserve (claimed);
                decodeGroups (bytes + groupsPos, groupsEnd - groupsPos, claimed, message.payload);
            }
            break;

        default:
            break;
    }

    return message;
}

} // namespace Zelo::Vemo::HW::SysEx
