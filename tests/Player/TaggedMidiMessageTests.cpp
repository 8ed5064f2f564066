/*
 * Checks that a MIDI message and a signed 32-bit id survive being wrapped in one SysEx message and
 * unwrapped again. The encoder's bytes are compared with literal ones, then go back through both
 * decoders: one takes the whole SysEx, the other the payload without F0 and F7. Broken wrappers
 * must be refused, and the channel key is checked for its bit layout. The last test ties the ids
 * to juce::MidiBuffer, which can carry an encoded message only if no id byte is F7.
 */
#include <gtest/gtest.h>

#include "Player/TaggedMidiMessage.h"

using namespace Zelo::Player;

namespace
{
using Bytes = std::vector<uint8_t>;

Bytes bytesOf (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}

juce::MidiMessage messageOf (const Bytes& bytes, double time = 0.0)
{
    return juce::MidiMessage (bytes.data(), (int) bytes.size(), time);
}
} // namespace

TEST (TaggedMidiMessage, EncodesTheWireFormAndDecodesItBack)
{
    const TaggedMidiMessage tagged (5, juce::MidiMessage (0x90, 0x3C, 0x64, 12.5));
    const auto wire = encodeTaggedMidiMessage (tagged);

    // Offsets 3 to 6 hold the id and 7 to 10 the length of the wrapped message, both with the high
    // byte first: 5 and 3 here.
    const Bytes expected { 0xF0, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x03, 0x90, 0x3C, 0x64, 0xF7 };
    EXPECT_EQ (bytesOf (wire), expected);
    EXPECT_EQ (wire.getTimeStamp(), 12.5);
    EXPECT_EQ (tagged.toPayload(), Bytes (expected.begin() + 1, expected.end() - 1));

    TaggedMidiMessage decoded;
    ASSERT_TRUE (decodeTaggedMidiMessage (decoded, wire));
    EXPECT_EQ (decoded.id, 5);
    EXPECT_EQ (bytesOf (decoded.message), (Bytes { 0x90, 0x3C, 0x64 }));
    EXPECT_EQ (decoded.message.getTimeStamp(), 12.5);

    TaggedMidiMessage payloadDecoded;
    const auto payload = tagged.toPayload();
    ASSERT_TRUE (decodeTaggedPayload (payloadDecoded, payload.data(), payload.size()));
    EXPECT_EQ (payloadDecoded.id, 5);
    // The payload carries no time, so this decoder leaves it at 0.0, while the SysEx decoder takes
    // 12.5 from the wrapper.
    EXPECT_EQ (payloadDecoded.message.getTimeStamp(), 0.0);
}

TEST (TaggedMidiMessage, IdsAreWrittenWholeAsTwosComplement)
{
    for (const int32_t id : { -1, 0, 127, 128, 255, 0x12345678, std::numeric_limits<int32_t>::min() })
    {
        const auto wire = bytesOf (encodeTaggedMidiMessage ({ id, juce::MidiMessage (0x80, 60, 0) }));
        // Shifting the unsigned value gives plain bytes for negative ids too. For 0x12345678,
        // wire[3] is 0x12 and wire[6] is 0x78; the round trip below covers the two middle bytes.
        const auto value = (uint32_t) id;
        EXPECT_EQ (wire[3], (uint8_t) (value >> 24));
        EXPECT_EQ (wire[6], (uint8_t) value);

        TaggedMidiMessage decoded;
        ASSERT_TRUE (decodeTaggedMidiMessage (decoded, messageOf (wire)));
        EXPECT_EQ (decoded.id, id);
    }
    const auto minusOne = bytesOf (encodeTaggedMidiMessage ({ -1, juce::MidiMessage (0x80, 60, 0) }));
    EXPECT_EQ (Bytes (minusOne.begin() + 3, minusOne.begin() + 7), (Bytes { 0xFF, 0xFF, 0xFF, 0xFF }));
}

TEST (TaggedMidiMessage, RefusesEverythingThatIsNotACompleteWrapper)
{
    struct Case
    {
        const char* what;
        Bytes wire;
        // True where the id was complete before decoding failed. The decoder has then already
        // stored it, so a false result does not mean that the output is untouched.
        bool idWritten;
    };
    const std::vector<Case> cases {
        { "no payload", { 0xF0, 0xF7 }, false },
        { "wrong format byte", { 0xF0, 0x00, 0x02, 0, 0, 0, 5, 0, 0, 0, 3, 0x90, 60, 100, 0xF7 }, false },
        { "wrong manufacturer", { 0xF0, 0x7D, 0x01, 0, 0, 0, 5, 0, 0, 0, 3, 0x90, 60, 100, 0xF7 }, false },
        { "id cut short", { 0xF0, 0x00, 0x01, 0, 0, 0xF7 }, false },
        { "length cut short", { 0xF0, 0x00, 0x01, 0, 0, 0, 5, 0, 0, 0xF7 }, true },
        { "one extra byte", { 0xF0, 0x00, 0x01, 0, 0, 0, 5, 0, 0, 0, 3, 0x90, 60, 100, 0x11, 0xF7 }, true },
        { "length larger than present", { 0xF0, 0x00, 0x01, 0, 0, 0, 5, 0, 0, 0, 9, 0x90, 60, 100, 0xF7 }, true },
        { "length FF FF FF FF", { 0xF0, 0x00, 0x01, 0, 0, 0, 5, 0xFF, 0xFF, 0xFF, 0xFF, 0x90, 60, 100, 0xF7 }, true },
        { "a channel message", { 0x90, 60, 100 }, false },
        { "another SysEx", { 0xF0, 0x43, 0x10, 0x4C, 0xF7 }, false },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // 77 differs from the 5 in the wrappers, which shows whether the id was overwritten.
        TaggedMidiMessage out (77, juce::MidiMessage (0xB0, 1, 2));
        EXPECT_FALSE (decodeTaggedMidiMessage (out, messageOf (c.wire)));
        EXPECT_EQ (out.id, c.idWritten ? 5 : 77);

        // The size check keeps size() - 2 from wrapping below zero. For F0 F7 the bare payload has
        // length 0.
        if (c.wire.size() >= 2 && c.wire[0] == 0xF0)
        {
            TaggedMidiMessage bare;
            EXPECT_FALSE (decodeTaggedPayload (bare, c.wire.data() + 1, c.wire.size() - 2));
        }
    }

    // A zero-length wrapped message is a valid, empty message.
    TaggedMidiMessage empty;
    ASSERT_TRUE (decodeTaggedMidiMessage (empty, messageOf ({ 0xF0, 0x00, 0x01, 0, 0, 0, 9, 0, 0, 0, 0, 0xF7 })));
    EXPECT_EQ (empty.id, 9);
    EXPECT_EQ (empty.message.getRawDataSize(), 0);
}

TEST (TaggedMidiMessage, ChannelKeyHoldsIdLowAndChannelHigh)
{
    EXPECT_EQ (TaggedMidiMessage (7, juce::MidiMessage (0x93, 60, 1)).channelKey(), ((uint64_t) 4 << 32) | 7u);
    // The id must be widened as unsigned: sign extension of -1 would fill the upper half and
    // destroy channel 16.
    EXPECT_EQ (TaggedMidiMessage (-1, juce::MidiMessage (0xEF, 0, 64)).channelKey(), ((uint64_t) 16 << 32) | 0xFFFFFFFFu);
    // A message without a channel gives 0 in the upper half, which no real channel uses, as they
    // count from 1.
    EXPECT_EQ (TaggedMidiMessage (3, juce::MidiMessage (0xF8)).channelKey(), (uint64_t) 3);
}

TEST (TaggedMidiMessage, HandedOutIdsSurviveTheMidiBuffer)
{
    // The framework's buffer ends a SysEx at its first F7 byte: 247 would be cut.
    {
        juce::MidiBuffer buffer;
        const auto wire = encodeTaggedMidiMessage ({ 247, juce::MidiMessage (0x90, 60, 100) });
        buffer.addEvent (wire, 0);
        TaggedMidiMessage decoded;
        EXPECT_FALSE (decodeTaggedMidiMessage (decoded, (*buffer.begin()).getMessage()));
    }

    // An F7 byte is raised to F8 and the bytes below it become zero, giving the next usable id:
    // 0xF7F7 becomes 0xF800, and 503 (0x1F7) becomes 504.
    const std::vector<std::pair<int32_t, int32_t>> next {
        { 0, 0 }, { 246, 246 }, { 247, 248 }, { 503, 504 }, { 0xF700, 0xF800 }, { 0xF7F7, 0xF800 },
        { (int32_t) 0xF7000000u, (int32_t) 0xF8000000u }, { -9, -8 },
    };
    for (const auto& [id, expected] : next)
        EXPECT_EQ (nextTransportableTagId (id), expected) << id;

    int32_t id = 0;
    juce::MidiBuffer buffer;
    // The + 1 is needed because a usable id maps to itself. 70000 steps pass 0xFFFF, so the skips
    // in both low bytes are crossed.
    for (int i = 0; i < 70000; ++i, id = nextTransportableTagId (id + 1))
    {
        ASSERT_TRUE (isTransportableTagId (id));
        buffer.clear();
        buffer.addEvent (encodeTaggedMidiMessage ({ id, juce::MidiMessage (0x80, 60, 0) }), 0);
        TaggedMidiMessage decoded;
        ASSERT_TRUE (decodeTaggedMidiMessage (decoded, (*buffer.begin()).getMessage())) << id;
        ASSERT_EQ (decoded.id, id);
    }
}
