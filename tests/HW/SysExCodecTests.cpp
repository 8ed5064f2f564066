// The wire bytes of the command exchange, and the board-message reader.

#include <gtest/gtest.h>

#include <random>

#include "HW/SysExCodec.h"

namespace
{
using namespace Zelo::Vemo::HW;
using Bytes = std::vector<uint8_t>;

// Gives the characters alone, without a terminating zero, as names stand in the messages.
Bytes ascii (const std::string& text) { return Bytes (text.begin(), text.end()); }

Bytes concat (std::initializer_list<Bytes> parts)
{
    Bytes all;
    for (const auto& p : parts)
        all.insert (all.end(), p.begin(), p.end());
    return all;
}

TEST (SysExWire, CommandHeaderRequestAndEndOfFileBytes)
{
    // After the type "BIN " (42 49 4E 20) come four zero bytes and then the name, which runs up to
    // the closing F7 without a length of its own.
    EXPECT_EQ (SysEx::makeDumpHeader ("cmd09"),
               concat ({ { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 0x42, 0x49, 0x4E, 0x20, 0x00, 0x00, 0x00, 0x00 },
                         ascii ("cmd09"),
                         { 0xF7 } }));
    EXPECT_EQ (SysEx::makeDumpHeader ("fwData"),
               concat ({ { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 'B', 'I', 'N', ' ', 0, 0, 0, 0 }, ascii ("fwData"), { 0xF7 } }));
    // A request has no four zero bytes: the name follows the type directly.
    EXPECT_EQ (SysEx::makeDumpRequest ("get03"),
               concat ({ { 0xF0, 0x7E, 0x01, 0x07, 0x03, 0x01, 0x42, 0x49, 0x4E, 0x20 }, ascii ("get03"), { 0xF7 } }));
    EXPECT_EQ (SysEx::makeEndOfFile(), (Bytes { 0xF0, 0x7E, 0x01, 0x7B, 0x00, 0xF7 }));
}

TEST (SysExWire, PacketsOfOneByteAndNoByteAreExact)
{
    // 0x81 has its top bit set, so the group starts with 0x40 and carries the low seven bits,
    // 0x01. Six zeros fill the group up to eight bytes.
    const Bytes one { 0x81 };
    // Checksum: 01 ^ 07 ^ 02 ^ 05 (number) ^ 01 (count) ^ 40 ^ 01 = 0x41.
    EXPECT_EQ (SysEx::makeDataPacket (5, one.data(), one.size()),
               (Bytes { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x05, 0x01, 0x40, 0x01, 0, 0, 0, 0, 0, 0, 0x41, 0xF7 }));
    // An empty packet has no group at all, and a null pointer is accepted with size 0. Its
    // checksum is 01 ^ 07 ^ 02 ^ 00 ^ 00 = 04.
    EXPECT_EQ (SysEx::makeDataPacket (0, nullptr, 0), (Bytes { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x00, 0x04, 0xF7 }));
}

TEST (SysExWire, SevenBitGroupsCarryTopBitsFirstByteHighest)
{
    const Bytes raw { 0x80, 0x01, 0xFF, 0x7F, 0x00, 0x81, 0x02, 0xC3 };
    Bytes groups;
    SysEx::appendGroups (raw.data(), raw.size(), groups);
    // In the first group bytes 1, 3 and 6 give 0x40 + 0x10 + 0x02 = 0x52. The eighth byte, 0xC3,
    // opens a second group as 0x40, 0x43.
    EXPECT_EQ (groups, (Bytes { 0x52, 0x00, 0x01, 0x7F, 0x7F, 0x00, 0x01, 0x02, // bits of bytes 1, 3, 6
                                0x40, 0x43, 0, 0, 0, 0, 0, 0 }));                // short group padded
}

TEST (SysExWire, CountByteAndSectionSizeFollowThePacketSize)
{
    // The count describes the bytes that carry data, while groupBytes includes the padding. For 30
    // bytes there are 5 leading bytes, so 35 carry data and the count is 34, yet five full groups
    // take 40 bytes.
    struct Case
    {
        size_t size;
        int count;
        size_t groupBytes;
    };
    const Case cases[] = {
        { 30, 34, 40 }, { 8, 9, 16 }, { 1, 1, 8 }, { 0, 0, 0 }, { 6, 6, 8 }, { 29, 33, 40 },
        // Whole groups: one less than the bytes that carry data, so that the
        // reader's floor (7c / 8) + 1 gives the size back.
        { 7, 7, 8 }, { 14, 15, 16 }, { 21, 23, 24 }, { 28, 31, 32 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        Bytes raw (c.size, 0x55);
        const auto packet = SysEx::makeDataPacket (3, raw.data(), raw.size());
        EXPECT_EQ (packet[6], c.count);
        // Seven bytes stand before the groups, the count being the last of them, and the checksum
        // and F7 follow. A packet of 30 data bytes is thus 7 + 40 + 2 = 49 bytes long.
        EXPECT_EQ (packet.size(), 7 + c.groupBytes + 2);
        // Size 0 cannot be read back from its count, because decodedSizeFor (0) gives 1.
        if (c.size > 0)
        {
            EXPECT_EQ (SysEx::decodedSizeFor (static_cast<uint8_t> (c.count)), c.size);
        }

        uint8_t checksum = 0;
        // The checksum covers everything from the third byte up to the last group byte. F0, 7E,
        // the checksum itself and F7 stay out.
        for (size_t i = 2; i < packet.size() - 2; ++i)
            checksum ^= packet[i];
        EXPECT_EQ (packet[packet.size() - 2], checksum);
        // Between F0 and F7 MIDI allows only bytes below 0x80; a higher one would end or break the
        // SysEx message.
        for (size_t i = 1; i < packet.size() - 1; ++i)
            EXPECT_LT (packet[i], 0x80) << "byte " << i;
    }
}

TEST (SysExWire, IncomingCountBytesGiveTheirSizes)
{
    struct Case
    {
        int count;
        size_t size;
    };
    // Follows floor (7c / 8) + 1: 34 gives 238 / 8 = 29, plus 1 = 30, and 31 gives 217 / 8 = 27,
    // plus 1 = 28. The smallest result is 1, even for count 0.
    for (const auto& c : { Case { 34, 30 }, Case { 31, 28 }, Case { 0, 1 }, Case { 9, 8 }, Case { 1, 1 } })
        EXPECT_EQ (SysEx::decodedSizeFor (static_cast<uint8_t> (c.count)), c.size) << c.count;
}

TEST (SysExWire, NextPacketNumberWrapsAfter127)
{
    EXPECT_EQ (SysEx::nextPacketNumber (0), 1);
    EXPECT_EQ (SysEx::nextPacketNumber (126), 127);
    // Packet numbers travel in one seven-bit byte, so 127 is followed by 0 and not by 128.
    EXPECT_EQ (SysEx::nextPacketNumber (127), 0);
}

// Splits data as the exchange does (30 bytes a packet) and reads every packet
// back with the board-message reader.
TEST (SysExWire, EveryLengthUpTo300RoundTrips)
{
    // The fixed seed gives the same data in each run, so a failing length can be repeated.
    std::mt19937 random (300);
    for (size_t n = 0; n <= 300; ++n)
    {
        Bytes data (n);
        for (auto& b : data)
            b = static_cast<uint8_t> (random());

        Bytes decoded;
        size_t packets = 0;
        size_t offset = 0;
        // The test comes at the end of the loop, so that length 0 still produces one empty packet.
        do
        {
            const auto k = std::min<size_t> (30, n - offset);
            const auto packet = SysEx::makeDataPacket (static_cast<uint8_t> (packets), data.data() + offset, k);
            const auto message = SysEx::parseBoardMessage (packet.data(), packet.size());
            ASSERT_EQ (message.kind, SysEx::BoardMessage::Kind::dataPacket);
            // The longest input takes ten packets, numbered 0 to 9, so the number never wraps
            // here.
            EXPECT_EQ (message.packetNumber, packets);
            if (k > 0)
            {
                EXPECT_EQ (message.payload.size(), k) << "length " << n;
            }
            decoded.insert (decoded.end(), message.payload.begin(), message.payload.end());
            offset += k;
            ++packets;
        } while (offset < n);

        EXPECT_EQ (decoded, data) << "length " << n;
        // Rounds up: 30 bytes take one packet, 31 take (31 + 29) / 30 = 2. The maximum covers
        // length 0, where the division gives 0.
        EXPECT_EQ (packets, std::max<size_t> (1, (n + 29) / 30));
    }
}

TEST (SysExReader, RecognisesTheBoardsMessages)
{
    using Kind = SysEx::BoardMessage::Kind;
    struct Case
    {
        const char* what;
        Bytes bytes;
        Kind kind;
        // Compared only for acks and data packets. In the other rows 0 is a filler, so the 0x09 in
        // the nak is not expected back.
        int number;
        Bytes payload;
    };
    const Case cases[] = {
        { "ack 5", { 0xF0, 0x7E, 0x01, 0x7F, 0x05, 0xF7 }, Kind::ack, 5, {} },
        { "nak", { 0xF0, 0x7E, 0x01, 0x7E, 0x09, 0xF7 }, Kind::nak, 0, {} },
        { "end of file", { 0xF0, 0x7E, 0x01, 0x7B, 0x22, 0xF7 }, Kind::endOfFile, 0, {} },
        { "header", concat ({ { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 1, 2, 3, 4, 5, 6, 7, 8 }, ascii ("IFO21x"), { 0xF7 } }),
          Kind::dumpHeader, 0, ascii ("IFO21x") },
        { "header, other kind", concat ({ { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x02, 1, 2, 3, 4, 5, 6, 7, 8 }, ascii ("IFO21x"), { 0xF7 } }),
          Kind::ignored, 0, {} },
        { "header without name", { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 0xF7 }, Kind::dumpHeader, 0, {} },
        { "packet", { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x07, 0x02, 0x40, 0x01, 0x02, 0, 0, 0, 0, 0, 0x00, 0xF7 },
          Kind::dataPacket, 7, { 0x81, 0x02 } },
        { "other device", { 0xF0, 0x7E, 0x02, 0x7F, 0x00, 0xF7 }, Kind::ignored, 0, {} },
        { "real-time", { 0xF0, 0x7F, 0x01, 0x7F, 0x00, 0xF7 }, Kind::ignored, 0, {} },
        { "note on", { 0x90, 0x40, 0x7F }, Kind::ignored, 0, {} },
        { "dump request from the board", { 0xF0, 0x7E, 0x01, 0x07, 0x03, 0x01, 'B', 'I', 'N', ' ', 'x', 0xF7 }, Kind::ignored, 0, {} },
        { "ack without number", { 0xF0, 0x7E, 0x01, 0x7F, 0xF7 }, Kind::ignored, 0, {} },
        { "packet without closing byte", { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x01, 0x00, 0x05 }, Kind::ignored, 0, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto message = SysEx::parseBoardMessage (c.bytes.data(), c.bytes.size());
        EXPECT_EQ (message.kind, c.kind);
        if (c.kind == Kind::ack || c.kind == Kind::dataPacket)
        {
            EXPECT_EQ (message.packetNumber, c.number);
        }
        // Checked for each row, so an ignored message must also come back with an empty payload.
        // In the header rows the eight bytes 1 to 8 before the name must not leak into it.
        EXPECT_EQ (message.payload, c.payload);
    }
}

TEST (SysExReader, LongNamesAreCutAndShortPacketsKeepOnlyWhatTheyHold)
{
    const auto longName = std::string (100, 'N');
    const auto header = concat ({ { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 0, 0, 0, 0, 0, 0, 0, 0 }, ascii (longName), { 0xF7 } });
    // A name of 100 characters is cut to its first 63; the message is still taken as a header.
    EXPECT_EQ (SysEx::parseBoardMessage (header.data(), header.size()).payload, ascii (std::string (63, 'N')));

    // Count 34 claims 30 bytes, but only one group (7 bytes) is there.
    const Bytes shortPacket { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 34, 0x00, 1, 2, 3, 4, 5, 6, 7, 0x11, 0xF7 };
    // The size is the smaller of what the count claims and what the groups hold. The group's
    // leading byte is 0, so the seven bytes come out unchanged.
    EXPECT_EQ (SysEx::parseBoardMessage (shortPacket.data(), shortPacket.size()).payload, (Bytes { 1, 2, 3, 4, 5, 6, 7 }));
}

// Truncated, oversized and random messages: the reader stays inside the
// buffer (the sanitizer build checks) and never returns more than the
// message can hold.
TEST (SysExReader, TakesTruncatedOversizedAndRandomInputSafely)
{
    std::mt19937 random (20260131);
    // Builds a well-formed packet of 0 to 30 random bytes, which the cases below then damage.
    const auto valid = [&] {
        Bytes raw (random() % 31);
        for (auto& b : raw)
            b = static_cast<uint8_t> (random());
        return SysEx::makeDataPacket (static_cast<uint8_t> (random() % 128), raw.data(), raw.size());
    };

    for (int i = 0; i < 5000; ++i)
    {
        Bytes message;
        // Takes the five kinds of input in turn, so each gets 1000 of the 5000 rounds.
        switch (i % 5)
        {
            case 0: // random bytes behind a plausible start
                message = { 0xF0, 0x7E, 0x01 };
                for (auto n = random() % 90; n > 0; --n)
                    message.push_back (static_cast<uint8_t> (random()));
                break;
            case 1: // a valid packet cut anywhere
                message = valid();
                // The added 1 lets the cut fall anywhere from an empty message to the whole
                // packet.
                message.resize (random() % (message.size() + 1));
                break;
            case 2: // a valid packet with a random count byte
                message = valid();
                // Index 6 is the count byte. It exists even in an empty packet, which is nine
                // bytes long.
                message[6] = static_cast<uint8_t> (random());
                break;
            case 3: // an oversized header or packet
                // The fifth byte becomes 1 or 2, so the message starts as a header or as a data
                // packet; 200 to 599 more bytes follow, and about half the messages get their
                // closing F7.
                message = { 0xF0, 0x7E, 0x01, 0x07, static_cast<uint8_t> (1 + random() % 2), 0x01 };
                for (auto n = 200 + random() % 400; n > 0; --n)
                    message.push_back (static_cast<uint8_t> (random() & 0x7F));
                if (random() % 2)
                    message.push_back (0xF7);
                break;
            default: // anything at all
                for (auto n = random() % 40; n > 0; --n)
                    message.push_back (static_cast<uint8_t> (random()));
                break;
        }

        // An exact-size copy, so that a read past the end is caught.
        const std::unique_ptr<uint8_t[]> exact (new uint8_t[std::max<size_t> (message.size(), 1)]);
        std::copy (message.begin(), message.end(), exact.get());
        // An empty message is passed as a null pointer with size 0, which the reader has to
        // accept.
        const auto parsed = SysEx::parseBoardMessage (message.empty() ? nullptr : exact.get(), message.size());

        if (parsed.kind == SysEx::BoardMessage::Kind::dumpHeader)
        {
            EXPECT_LE (parsed.payload.size(), SysEx::maxNameBytes);
        }
        if (parsed.kind == SysEx::BoardMessage::Kind::dataPacket)
        {
            // Reading message[6] relies on the reader reporting a data packet only when the count
            // byte is present. The two limits then bound the payload by the claimed size and by
            // the real length.
            EXPECT_LE (parsed.payload.size(), SysEx::decodedSizeFor (message[6]));
            EXPECT_LE (parsed.payload.size(), message.size());
        }
    }
}

} // namespace
