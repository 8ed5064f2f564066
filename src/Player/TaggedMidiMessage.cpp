/*
 * Wraps a MIDI message and a 32-bit id in one System Exclusive message and unwraps it again.
 * Encoding lays out header, id, length and message bytes with toPayload, then adds F0 and F7;
 * decoding drops the first and last byte and checks the payload's header and lengths.
 * writeTaggedMessage builds the same bytes straight into a caller's buffer. Neither encoder tests
 * the id, so the caller picks one with the two id functions at the end.
 */
#include "Player/TaggedMidiMessage.h"

#include <cstring>

#include "Player/MidiMessageUtilities.h"

namespace Zelo::Player
{

namespace
{
void writeBigEndian (uint32_t value, uint8_t* dest)
{
    dest[0] = (uint8_t) (value >> 24);
    dest[1] = (uint8_t) (value >> 16);
    dest[2] = (uint8_t) (value >> 8);
    dest[3] = (uint8_t) value;
}

// Each byte is widened before its shift, because a plain int shifted by 24 would overflow for
// bytes from 0x80 up.
uint32_t readBigEndian (const uint8_t* src)
{
    return ((uint32_t) src[0] << 24) | ((uint32_t) src[1] << 16) | ((uint32_t) src[2] << 8) | (uint32_t) src[3];
}

constexpr uint8_t sysExStart = 0xF0;
constexpr uint8_t sysExEnd = 0xF7;
constexpr uint8_t manufacturerByte = 0x00;
constexpr uint8_t formatByte = 0x01;
// Two marker bytes, four of id and four of length.
constexpr size_t payloadHeaderSize = 10;

// A message of no bytes. The framework's byte constructor refuses a size of 0,
// but a message it has moved from is left with exactly that.
juce::MidiMessage emptyMessage()
{
    juce::MidiMessage source (0xF8, 0.0);
    const juce::MidiMessage taken (std::move (source));
    juce::ignoreUnused (taken);
    return source;
}
} // namespace

TaggedMidiMessage::TaggedMidiMessage (int32_t idToUse, const juce::MidiMessage& messageToWrap)
    : id (idToUse), message (messageToWrap)
{
}

std::vector<uint8_t> TaggedMidiMessage::toPayload() const
{
    const auto size = (size_t) juce::jmax (0, message.getRawDataSize());
    std::vector<uint8_t> payload (payloadHeaderSize + size);
    payload[0] = manufacturerByte;
    payload[1] = formatByte;
    writeBigEndian ((uint32_t) id, payload.data() + 2);
    writeBigEndian ((uint32_t) size, payload.data() + 6);
    if (size > 0)
        std::memcpy (payload.data() + payloadHeaderSize, message.getRawData(), size);
    return payload;
}

uint64_t TaggedMidiMessage::channelKey() const
{
    const auto channel = message.getRawDataSize() > 0 ? channelOfStatus (message.getRawData()[0]) : 0;
    // The id goes through uint32_t first, or a negative one would sign-extend into the channel
    // half. Id -1 on channel 2 gives 0x00000002FFFFFFFF.
    return ((uint64_t) (uint32_t) channel << 32) | (uint64_t) (uint32_t) id;
}

int32_t channelOfStatus (uint8_t status)
{
    return (status >= 0x80 && status <= 0xEF) ? (status & 0x0F) + 1 : 0;
}

size_t writeTaggedMessage (int32_t id, const uint8_t* bytes, size_t size, uint8_t* dest, size_t capacity)
{
    // A 3-byte message takes 15 bytes: the message sits at 11 to 13 and F7 at 14. dest stays
    // untouched when 0 is returned.
    const auto total = size + taggedMessageOverhead;
    if (total > capacity)
        return 0;

    dest[0] = sysExStart;
    dest[1] = manufacturerByte;
    dest[2] = formatByte;
    writeBigEndian ((uint32_t) id, dest + 3);
    writeBigEndian ((uint32_t) size, dest + 7);
    if (size > 0)
        std::memcpy (dest + 11, bytes, size);
    dest[total - 1] = sysExEnd;
    return total;
}

juce::MidiMessage encodeTaggedMidiMessage (const TaggedMidiMessage& tagged)
{
    const auto payload = tagged.toPayload();
    std::vector<uint8_t> wire (payload.size() + 2);
    wire.front() = sysExStart;
    std::memcpy (wire.data() + 1, payload.data(), payload.size());
    wire.back() = sysExEnd;
    // The wire bytes hold no time, so it travels as this message's own timestamp.
    return juce::MidiMessage (wire.data(), (int) wire.size(), tagged.message.getTimeStamp());
}

bool decodeTaggedPayload (TaggedMidiMessage& out, const uint8_t* payload, size_t size)
{
    if (size < 2 || payload[0] != manufacturerByte || payload[1] != formatByte)
        return false;
    if (size < 6)
        return false;
    out.id = (int32_t) readBigEndian (payload + 2);
    if (size < payloadHeaderSize)
        return false;

    // In 64 bits the sum below cannot wrap, whatever length is claimed.
    const auto length = (uint64_t) readBigEndian (payload + 6);
    if (payloadHeaderSize + length > size)
        return false;

    replaceMidiMessage (out.message, length > 0 ? juce::MidiMessage (payload + payloadHeaderSize, (int) length, 0.0)
                                                : emptyMessage());
    // Leftover bytes make the result false, though out already holds the new id and message.
    return payloadHeaderSize + length == size;
}

bool decodeTaggedMidiMessage (TaggedMidiMessage& out, const juce::MidiMessage& in)
{
    const auto size = in.getRawDataSize();
    if (size < 1)
        return false;
    const auto* data = in.getRawData();
    if (data[0] != sysExStart)
        return false;
    // The subtraction is on a signed int, so a lone F0 gives -1 and stops here instead of becoming
    // a huge size_t.
    if (size - 2 < 2)
        return false;

    // The payload is everything between F0 and the last byte.
    if (! decodeTaggedPayload (out, data + 1, (size_t) (size - 2)))
        return false;
    out.message.setTimeStamp (in.getTimeStamp());
    return true;
}

bool isTransportableTagId (int32_t id)
{
    const auto value = (uint32_t) id;
    for (int shift = 0; shift < 32; shift += 8)
        if (((value >> shift) & 0xFF) == sysExEnd)
            return false;
    return true;
}

int32_t nextTransportableTagId (int32_t id)
{
    auto value = (uint32_t) id;
    // Each pass clears the lowest F7 byte by stepping past it, so this ends
    // after at most four passes.
    while (! isTransportableTagId ((int32_t) value))
    {
        for (int shift = 0; shift < 32; shift += 8)
        {
            if (((value >> shift) & 0xFF) == sysExEnd)
            {
                const auto step = (uint32_t) 1 << shift;
                // 0x00F7F7 first becomes 0x00F7F8, then 0x00F800: the bytes below the stepped one
                // drop to zero, which keeps the result the smallest that fits.
                value = (value & ~(step - 1)) + step;  // next value whose byte differs
                break;
            }
        }
    }
    return (int32_t) value;
}

} // namespace Zelo::Player
