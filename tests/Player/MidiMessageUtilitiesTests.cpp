// Long messages (more than the framework's 8 inline bytes) replaced in place:
// the old bytes are freed. In the AddressSanitizer build each test asks the
// leak checker at its end, so a leak fails the test that made it.

#include <gtest/gtest.h>

#include "Player/MidiMessageUtilities.h"
#include "PlayerTestRig.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
// The recoverable check returns non-zero on a leak and lets the process go on, so it can be used
// at the end of several tests in one run.
#define ZELO_EXPECT_NO_LEAKS() EXPECT_EQ (__lsan_do_recoverable_leak_check(), 0)
#else
// Without the sanitizer the macro expands to nothing, and the tests still check the bytes.
#define ZELO_EXPECT_NO_LEAKS()
#endif

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// Gives a SysEx message of exactly size bytes, counting the 0xF0 and 0xF7 at its ends. The size
// must not be 0, because front() and back() need an element. The fill should stay below 0x80 to be
// valid MIDI data.
Bytes sysEx (size_t size, uint8_t fill)
{
    Bytes bytes (size, fill);
    bytes.front() = 0xF0;
    bytes.back() = 0xF7;
    return bytes;
}

Bytes bytesOf (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}
} // namespace

TEST (MidiMessageUtilities, ReplaceTakesTheNewMessageWhateverTheSizes)
{
    // With 8 inline bytes, 3 is stored in the message and 40 on the heap. The pairs cover inline
    // to inline, heap to inline, inline to heap, and heap to a larger and to a smaller heap block.
    for (const auto& [before, after] : std::vector<std::pair<size_t, size_t>> { { 3, 3 }, { 40, 3 }, { 3, 40 }, { 40, 200 }, { 200, 9 } })
    {
        juce::MidiMessage target;
        replaceMidiMessage (target, juce::MidiMessage (sysEx (before, 0x11).data(), (int) before, 1.0));
        // Repeating the replacement makes a lost buffer add up. The last round has i = 99, so the
        // time stamp ends at 2.0 + 99 = 101.
        for (int i = 0; i < 100; ++i)
            replaceMidiMessage (target, juce::MidiMessage (sysEx (after, 0x22).data(), (int) after, 2.0 + i));
        EXPECT_EQ (bytesOf (target), sysEx (after, 0x22));
        EXPECT_EQ (target.getTimeStamp(), 101.0);
    }
    ZELO_EXPECT_NO_LEAKS();
}

TEST (MidiMessageUtilities, OverwriteWritesOnlyAMessageOfTheSameSize)
{
    const auto original = sysEx (20, 0x11);
    juce::MidiMessage message (original.data(), 20);
    EXPECT_TRUE (overwriteMidiMessageBytes (message, sysEx (20, 0x33).data(), 20));
    EXPECT_EQ (bytesOf (message), sysEx (20, 0x33));
    // A size that differs by one byte, or is 0, is refused, and the final check shows that the
    // refused calls left the 20 bytes as they were.
    EXPECT_FALSE (overwriteMidiMessageBytes (message, sysEx (21, 0x44).data(), 21));
    EXPECT_FALSE (overwriteMidiMessageBytes (message, original.data(), 0));
    EXPECT_EQ (bytesOf (message), sysEx (20, 0x33));
}

TEST (MidiMessageUtilities, DecodingIntoOneTaggedMessageAgainAndAgainLeaksNothing)
{
    TaggedMidiMessage out;
    for (int i = 0; i < 50; ++i)
    {
        // The size grows from 20 to 69 bytes, so every decode has to swap the heap buffer of the
        // previous round for one of another size.
        const auto wrapped = sysEx ((size_t) (20 + i), (uint8_t) i);
        const auto wire = encodeTaggedMidiMessage ({ i, juce::MidiMessage (wrapped.data(), (int) wrapped.size()) });
        ASSERT_TRUE (decodeTaggedMidiMessage (out, wire));
        EXPECT_EQ (bytesOf (out.message), wrapped);
    }
    ZELO_EXPECT_NO_LEAKS();
}

TEST (MidiMessageUtilities, RandomLongClipsLoadedAndPlayedLeakNothing)
{
    // Clips of long messages (SysEx and tagged wrappers) loaded over each other
    // and played to a listener, which hears every long message.
    juce::Random random (8);
    FilterRig rig;
    rig.metronome.setPlaying (true);
    for (int load = 0; load < 20; ++load)
    {
        TrackSequence clip;
        clip.length = 4;
        for (int i = 0; i < 60; ++i)
        {
            // The upper end of the range is excluded, which gives 9 to 299 bytes, always too long
            // for the inline storage.
            const auto size = (size_t) random.nextInt ({ 9, 300 });
            // Times run from -1.0 up to 5.0 in a clip of length 4, so some events lie before its
            // start or past its end.
            const double time = random.nextDouble() * 6.0 - 1.0;
            if (random.nextBool())
            {
                clip.events.push_back ({ time, sysEx (size, (uint8_t) random.nextInt (0x7F)) });
            }
            else
            {
                const auto note = noteOn (1 + random.nextInt (16), random.nextInt (128));
                // The id is any 32-bit value, negative ones included. The wrapper is added ahead
                // of its plain note at the same time.
                const auto wire = encodeTaggedMidiMessage ({ random.nextInt(), juce::MidiMessage (note.data(), 3) });
                clip.events.push_back ({ time, bytesOf (wire) });
                clip.events.push_back ({ time, note });
            }
        }
        rig.filter.loadSequence (clip);
        // 300 blocks of 1/64 beat are about 4.7 beats, so each clip is played through its 4 beat
        // loop and past the wrap before the next load replaces it.
        for (int b = 0; b < 300; ++b)
            rig.run();
    }
    // Shows that playback really delivered messages; otherwise the leak check would pass without
    // testing that path.
    EXPECT_GT (rig.listener->played.size(), 1000u);
    rig.listener->played.clear();
    ZELO_EXPECT_NO_LEAKS();
}
