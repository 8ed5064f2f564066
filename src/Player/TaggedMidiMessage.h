#pragma once

// A channel message together with the 32-bit id that names it, and its wire form:
// one System Exclusive message F0 00 01 <id: 4 bytes BE> <n: 4 bytes BE>
// <the n message bytes> F7. The id and length bytes are written whole.

#include <cstddef>
#include <cstdint>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>

namespace Zelo::Player
{

class TaggedMidiMessage
{
public:
    TaggedMidiMessage() = default;
    TaggedMidiMessage (int32_t id, const juce::MidiMessage& message);

    // The bytes between F0 and F7.
    std::vector<uint8_t> toPayload() const;

    // {id, channel} as one value: id in the low 32 bits, channel (1-16 for a
    // channel message, 0 for a system message) in the high 32 bits.
    uint64_t channelKey() const;

    int32_t id = 0;
    juce::MidiMessage message;
};

// 1-16 for status bytes 0x80-0xEF (low nibble + 1), 0 for anything else.
int32_t channelOfStatus (uint8_t status);

juce::MidiMessage encodeTaggedMidiMessage (const TaggedMidiMessage& tagged);
bool decodeTaggedMidiMessage (TaggedMidiMessage& out, const juce::MidiMessage& in);
bool decodeTaggedPayload (TaggedMidiMessage& out, const uint8_t* payload, size_t size);

// Bytes the wire form adds around the wrapped message.
constexpr size_t taggedMessageOverhead = 12;

// Writes the wire form of (id, bytes) into dest without allocating; returns its
// size, or 0 when it does not fit into capacity.
size_t writeTaggedMessage (int32_t id, const uint8_t* bytes, size_t size, uint8_t* dest, size_t capacity);

// The framework's MidiBuffer ends a SysEx message at its first F7 byte, so an id
// with an F7 byte would be cut off in transit. These tell which ids survive and
// give the next one that does.
bool isTransportableTagId (int32_t id);
int32_t nextTransportableTagId (int32_t id);

} // namespace Zelo::Player
