#include "HW/Simulator/BoardWire.h"

#include <fmt/format.h>

namespace Zelo::Vemo::HW::Simulator::Wire
{

namespace
{
constexpr uint8_t dumpHeaderByte = 0x01;
constexpr uint8_t dataPacketByte = 0x02;
constexpr uint8_t dumpRequestByte = 0x03;
constexpr uint8_t fileType[4] = { 'B', 'I', 'N', ' ' };
constexpr size_t maxNameLength = 63;

HostMessage malformed (std::string problem)
{
    HostMessage m;
    m.kind = HostMessage::Kind::malformed;
    m.problem = std::move (problem);
    return m;
}

bool isPrintableName (const uint8_t* bytes, size_t size)
{
    for (size_t i = 0; i < size; ++i)
        if (bytes[i] < 0x20 || bytes[i] > 0x7E)
            return false;
    return true;
}

// Reads the name between `from` and the closing F7 (the last byte).
bool readName (const uint8_t* bytes, size_t size, size_t from, std::string& name, std::string& problem)
{
    if (size < from + 2)
    {
        problem = "no name";
        return false;
    }
    auto length = size - 1 - from;
    if (length > maxNameLength)
    {
        problem = fmt::format ("name of {} bytes", length);
        return false;
    }
    if (! isPrintableName (bytes + from, length))
    {
        problem = "name is not plain text";
        return false;
    }
    name.assign (reinterpret_cast<const char*> (bytes + from), length);
    return true;
}

bool hasFileType (const uint8_t* bytes)
{
    for (int i = 0; i < 4; ++i)
        if (bytes[6 + i] != fileType[i])
            return false;
    return true;
}

HostMessage readDataPacket (const uint8_t* bytes, size_t size)
{
    // F0 7E 01 07 02 pp cc groups ks F7
    if (size < 9)
        return malformed ("data packet too short");

    const int packet = bytes[5];
    const int count = bytes[6];

    for (size_t i = 5; i + 1 < size; ++i)
        if (bytes[i] > 0x7F)
            return malformed (fmt::format ("data packet byte {} has bit 7 set", i));

    const size_t raw = rawSizeOfCount (count);
    if (raw > maxPacketBytes)
        return malformed (fmt::format ("count byte {} stands for {} bytes, more than a packet holds", count, raw));

    const size_t groupBytes = 8 * ((raw + 6) / 7);
    if (size != 7 + groupBytes + 2)
        return malformed (fmt::format ("data packet of {} bytes for count byte {} ({} bytes expected)", size, count, 7 + groupBytes + 2));

    uint8_t sum = 0;
    for (size_t i = 2; i < 7 + groupBytes; ++i)
        sum ^= bytes[i];
    const uint8_t checksum = bytes[7 + groupBytes];
    if ((sum & 0x7F) != checksum)
        return malformed (fmt::format ("checksum {:02X} instead of {:02X} in packet {}", checksum, sum & 0x7F, packet));

    HostMessage m;
    m.kind = HostMessage::Kind::dataPacket;
    m.packet = packet;
    m.data.reserve (raw);
    const uint8_t* group = bytes + 7;
    for (size_t done = 0; done < raw; group += 8)
    {
        const uint8_t topBits = group[0];
        if (topBits > 0x7F)
            return malformed ("top-bit byte has bit 7 set");
        for (int i = 0; i < 7 && done < raw; ++i, ++done)
        {
            const uint8_t low = group[1 + i];
            if (low > 0x7F)
                return malformed ("data byte has bit 7 set");
            m.data.push_back ((uint8_t) (low | (((topBits >> (6 - i)) & 1) << 7)));
        }
    }
    return m;
}
} // namespace

size_t rawSizeOfCount (int countByte)
{
    const size_t fullGroups = (size_t) countByte / 8;
    const size_t rest = (size_t) countByte % 8;
    return 7 * fullGroups + rest;  // rest 0: whole groups; rest 7: one more whole group
}

int countByteOf (size_t rawSize)
{
    return (int) (rawSize + (rawSize + 6) / 7) - 1;
}

Bytes encodeGroups (const uint8_t* raw, size_t size)
{
    Bytes out;
    out.reserve (8 * ((size + 6) / 7));
    for (size_t start = 0; start < size; start += 7)
    {
        uint8_t topBits = 0;
        uint8_t low[7] = {};
        for (size_t i = 0; i < 7 && start + i < size; ++i)
        {
            const uint8_t b = raw[start + i];
            topBits = (uint8_t) (topBits | ((b >> 7) << (6 - i)));
            low[i] = (uint8_t) (b & 0x7F);
        }
        out.push_back (topBits);
        out.insert (out.end(), low, low + 7);
    }
    return out;
}

HostMessage readHostMessage (const uint8_t* bytes, size_t size)
{
    if (bytes == nullptr || size < 4 || bytes[0] != sysExStart || bytes[1] != nonRealTime || bytes[2] != deviceId)
        return {};
    if (bytes[size - 1] != sysExEnd)
        return malformed ("message does not end with F7");

    switch (bytes[3])
    {
        case endOfFileByte:
        {
            if (size != 6 || bytes[4] != 0x00)
                return malformed (fmt::format ("end of file of the wrong form: {}", hex (bytes, size)));
            HostMessage m;
            m.kind = HostMessage::Kind::endOfFile;
            return m;
        }

        case fileDump:
        {
            if (size < 6)
                return malformed ("file dump message too short");
            if (bytes[4] == dataPacketByte)
                return readDataPacket (bytes, size);

            if (bytes[4] == dumpHeaderByte)
            {
                // F0 7E 01 07 01 01 "BIN " 00 00 00 00 name F7
                if (size < 16 || bytes[5] != deviceId || ! hasFileType (bytes))
                    return malformed (fmt::format ("dump header of the wrong form: {}", hex (bytes, size)));
                for (int i = 10; i < 14; ++i)
                    if (bytes[i] != 0)
                        return malformed ("dump header with a file length");
                HostMessage m;
                m.kind = HostMessage::Kind::header;
                std::string problem;
                if (! readName (bytes, size, 14, m.name, problem))
                    return malformed ("dump header: " + problem);
                return m;
            }

            if (bytes[4] == dumpRequestByte)
            {
                // F0 7E 01 07 03 01 "BIN " name F7
                if (size < 12 || bytes[5] != deviceId || ! hasFileType (bytes))
                    return malformed (fmt::format ("dump request of the wrong form: {}", hex (bytes, size)));
                HostMessage m;
                m.kind = HostMessage::Kind::request;
                std::string problem;
                if (! readName (bytes, size, 10, m.name, problem))
                    return malformed ("dump request: " + problem);
                return m;
            }
            return malformed (fmt::format ("unknown file dump message {:02X}", bytes[4]));
        }

        default:
            return malformed (fmt::format ("unknown message {:02X}", bytes[3]));
    }
}

Bytes acknowledgement (int packet) { return { sysExStart, nonRealTime, deviceId, ackByte, (uint8_t) (packet & 0x7F), sysExEnd }; }
Bytes negativeAcknowledgement (int packet) { return { sysExStart, nonRealTime, deviceId, nakByte, (uint8_t) (packet & 0x7F), sysExEnd }; }
Bytes endOfFile() { return { sysExStart, nonRealTime, deviceId, endOfFileByte, 0x00, sysExEnd }; }

Bytes dumpHeader (const std::string& name)
{
    Bytes m { sysExStart, nonRealTime, deviceId, fileDump, dumpHeaderByte, deviceId, 'B', 'I', 'N', ' ', 0, 0, 0, 0 };
    for (char c : name)
        m.push_back ((uint8_t) (c & 0x7F));
    m.push_back (sysExEnd);
    return m;
}

Bytes dataPacket (int packet, const uint8_t* raw, size_t size)
{
    Bytes m { sysExStart, nonRealTime, deviceId, fileDump, dataPacketByte, (uint8_t) (packet & 0x7F), (uint8_t) countByteOf (size) };
    auto groups = encodeGroups (raw, size);
    m.insert (m.end(), groups.begin(), groups.end());
    uint8_t sum = 0;
    for (size_t i = 2; i < m.size(); ++i)
        sum ^= m[i];
    m.push_back ((uint8_t) (sum & 0x7F));
    m.push_back (sysExEnd);
    return m;
}

std::vector<Bytes> reply (const Bytes& data, size_t bytesPerPacket)
{
    std::vector<Bytes> messages;
    if (bytesPerPacket == 0 || bytesPerPacket > maxPacketBytes)
        bytesPerPacket = maxPacketBytes;
    int packet = 0;
    for (size_t offset = 0; offset < data.size(); offset += bytesPerPacket)
    {
        const auto k = std::min (bytesPerPacket, data.size() - offset);
        messages.push_back (dataPacket (packet, data.data() + offset, k));
        packet = packet == 127 ? 0 : packet + 1;
    }
    messages.push_back (endOfFile());
    return messages;
}

std::string hex (const uint8_t* bytes, size_t size)
{
    std::string s;
    for (size_t i = 0; i < size; ++i)
    {
        if (i > 0)
            s += ' ';
        s += fmt::format ("{:02X}", bytes[i]);
    }
    return s;
}

} // namespace Zelo::Vemo::HW::Simulator::Wire
