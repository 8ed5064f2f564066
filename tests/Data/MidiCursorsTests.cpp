// Cursor layouts fed with tagged MIDI as the views feed them.

#include <cmath>

#include <gtest/gtest.h>

#include "Data/MidiCursors.h"
#include "Data/Pads/Pad.h"
#include "Player/TaggedMidiMessage.h"

namespace Zelo::Vemo::Data
{
namespace
{
using Point = MidiCursors::Point;

// layoutOf hands both margins to every layout. The expected positions use half of marginY, 0.04,
// as half a dot, so changing a margin moves those targets too.
constexpr float marginX = 0.026666665f;
constexpr float marginY = 0.08f;

// The tag travels inside the encoded message, and the time is stamped after encoding, on the
// message the cursors receive. The time of the message passed in plays no part.
juce::MidiMessage tagged (int32_t id, const juce::MidiMessage& message, double time)
{
    auto wire = Player::encodeTaggedMidiMessage (Player::TaggedMidiMessage (id, message));
    wire.setTimeStamp (time);
    return wire;
}

// The channel fills the upper 32 bits and the id the lower, so channel 6 with id 2 gives
// 0x600000002. The id goes through uint32_t first: a negative one would otherwise sign-extend and
// overwrite the channel.
uint64_t fingerKey (int channel, int32_t id)
{
    return (static_cast<uint64_t> (channel) << 32) | static_cast<uint32_t> (id);
}

MidiCursors layoutOf (Module type, const InstrumentData& options = {})
{
    return createPad (type)->createMidiCursors (options, marginX, marginY);
}

// Throws when the finger is missing, so the test fails with a message instead of reading through a
// null pointer. The reference points into the given layout, which must outlive it.
const MidiCursors::Cursor& fingerCursor (const MidiCursors& cursors, int channel, int32_t id)
{
    const auto* finger = cursors.findFinger (fingerKey (channel, id));
    if (finger == nullptr)
        throw std::runtime_error ("no such finger");
    return finger->cursor;
}

// Two octaves span 28 steps. The tests put note 48 at step 0 (x 0.0354) and note 60 at step 14,
// which gives 0.5 * 0.9295 + 0.0354 = 0.50015.
float pianoKeyX (int position)
{
    return static_cast<float> (position) / 28.0f * 0.9295f + 0.0354f;
}

TEST (MidiCursors, StartsEmptyWithOneSpareCursor)
{
    MidiCursors cursors;
    // -100.0 means that nothing has happened yet. It lies well before any time the tests use, and
    // a reset finger returns to it.
    EXPECT_EQ (cursors.getLastNoteOnTime(), -100.0);
    EXPECT_EQ (cursors.getFixedCursors().size(), 1u);
    EXPECT_EQ (cursors.getFingerCount(), 0u);
    const auto& cursor = cursors.getFixedCursors()[0];
    EXPECT_EQ (cursor.time, -100.0);
    EXPECT_TRUE (cursor.fresh);
    // A cursor that was never placed still returns a point, but one that isSet rejects. Check it
    // before using the coordinates.
    EXPECT_FALSE (CursorPoint::isSet (cursor.getPosition (0.0)));
}

TEST (MidiCursors, EachPadEndsWithItsFixedCursorsAndASpare)
{
    EXPECT_EQ (layoutOf (Module::VemoKeys).getFixedCursors().size(), 2u);
    EXPECT_EQ (layoutOf (Module::VemoTonvex).getFixedCursors().size(), 2u);
    EXPECT_EQ (layoutOf (Module::VemoLirado).getFixedCursors().size(), 2u);
    // The 14 are the XY cursor at index 0, twelve drum pads from index 1, and the spare at the
    // end.
    EXPECT_EQ (layoutOf (Module::VemoPads).getFixedCursors().size(), 14u);
}

TEST (MidiCursors, ANoteOnPlacesAFreshFingerAtOnceAndItsNoteOffReleasesIt)
{
    auto cursors = layoutOf (Module::VemoKeys);
    cursors.processMidiMessage (tagged (7, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1.0));

    const auto& cursor = fingerCursor (cursors, 1, 7);
    const Point key { pianoKeyX (14), 0.6093f };
    EXPECT_TRUE (cursor.noteOn);
    EXPECT_EQ (cursor.mode, 0);
    // A finger stops being fresh once a note has placed it and becomes fresh again on release, as
    // checked further down.
    EXPECT_FALSE (cursor.fresh);
    EXPECT_EQ (cursors.getLastNoteOnTime(), 1.0);
    // No glide for a first placement: already there at the note's own time.
    EXPECT_NEAR (cursor.getPosition (1.0).x, key.x, 1e-5f);
    EXPECT_NEAR (cursor.getPosition (1.0).y, key.y, 1e-5f);

    // The release stamps its own time, 1.5, on the cursor and drops its contributions, but the
    // finger stays in the table. The last note-on time stays at 1.0, because a release must not
    // count as a new note.
    cursors.processMidiMessage (tagged (7, juce::MidiMessage::noteOff (1, 60), 1.5));
    const auto& released = fingerCursor (cursors, 1, 7);
    EXPECT_FALSE (released.noteOn);
    EXPECT_TRUE (released.fresh);
    EXPECT_EQ (released.time, 1.5);
    EXPECT_TRUE (released.contributions.empty());
    // A released cursor keeps answering with its last place, so it can still be drawn where the
    // finger left.
    EXPECT_NEAR (released.getPosition (2.0).x, key.x, 1e-5f);
    EXPECT_EQ (cursors.getLastNoteOnTime(), 1.0);
}

TEST (MidiCursors, AVelocityZeroNoteOnReleasesLikeANoteOff)
{
    auto cursors = layoutOf (Module::VemoKeys);
    cursors.processMidiMessage (tagged (3, juce::MidiMessage::noteOn (2, 62, (juce::uint8) 90), 1.0));
    // MIDI treats a note-on with velocity 0 as a note-off. The time of 2.0 below shows that the
    // message was handled as a release and not dropped.
    cursors.processMidiMessage (tagged (3, juce::MidiMessage::noteOn (2, 62, (juce::uint8) 0), 2.0));
    EXPECT_FALSE (fingerCursor (cursors, 2, 3).noteOn);
    EXPECT_EQ (fingerCursor (cursors, 2, 3).time, 2.0);
}

TEST (MidiCursors, AControllerBeforeTheNoteOnIsAppliedWithTheNoteOnsTime)
{
    auto cursors = layoutOf (Module::VemoKeys);
    // With no note there is no key to place the cursor on, so the controller creates the finger
    // and waits in its pending list.
    cursors.processMidiMessage (tagged (5, juce::MidiMessage::controllerEvent (1, 74, 127), 1.0));
    ASSERT_NE (cursors.findFinger (fingerKey (1, 5)), nullptr);
    EXPECT_EQ (cursors.findFinger (fingerKey (1, 5))->pending.size(), 1u);

    cursors.processMidiMessage (tagged (5, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 3.0));
    const auto* finger = cursors.findFinger (fingerKey (1, 5));
    EXPECT_TRUE (finger->pending.empty());
    EXPECT_EQ (finger->note, 48);
    // Full pressure lifts a white key's cursor by the key's depth less half a dot.
    const auto position = finger->cursor.getPosition (3.0);
    EXPECT_NEAR (position.x, pianoKeyX (0), 1e-5f);
    // The lift is 0.3741 - 0.04 = 0.3341, which gives y = 0.2752. The cursor is there at 3.0
    // exactly, so the waiting controller is part of the first placement and starts no glide.
    EXPECT_NEAR (position.y, 0.6093f - (0.3741f - marginY / 2), 1e-5f);
}

TEST (MidiCursors, AFingerWaitingForItsNoteOnKeepsOnlyTheLatestOfEachControllerAndBend)
{
    auto cursors = layoutOf (Module::VemoKeys);
    // Sends 200000 messages without a note-on. A list that kept them all would grow for as long as
    // the note failed to arrive; here a new value replaces the waiting one of its kind.
    for (int i = 0; i < 100000; ++i)
    {
        cursors.processMidiMessage (tagged (5, juce::MidiMessage::controllerEvent (1, 74, i % 128), 1.0));
        cursors.processMidiMessage (tagged (5, juce::MidiMessage::pitchWheel (1, i % 16384), 1.0));
    }
    // The loop ends with i = 99999, which leaves pressure 31 and bend 1695 waiting. This 127 takes
    // the place of the 31, so the list holds one controller and one bend.
    cursors.processMidiMessage (tagged (5, juce::MidiMessage::controllerEvent (1, 74, 127), 2.0));
    const auto* waiting = cursors.findFinger (fingerKey (1, 5));
    ASSERT_NE (waiting, nullptr);
    EXPECT_EQ (waiting->pending.size(), 2u);

    // The note-on applies the last pressure, as if only it had been sent.
    cursors.processMidiMessage (tagged (5, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 3.0));
    const auto* finger = cursors.findFinger (fingerKey (1, 5));
    EXPECT_TRUE (finger->pending.empty());
    const auto position = finger->cursor.getPosition (3.0);
    // The bend of 1695 was waiting too, yet x is exactly that of the key: on this pad a bend does
    // not shift the cursor sideways.
    EXPECT_NEAR (position.x, pianoKeyX (0), 1e-5f);
    EXPECT_NEAR (position.y, 0.6093f - (0.3741f - marginY / 2), 1e-5f);
}

TEST (MidiCursors, TwoFingersOnOneNoteMoveApart)
{
    auto cursors = layoutOf (Module::VemoKeys);
    // Both fingers share channel and note and differ only in their tag, so the tag alone must keep
    // the controller that follows away from the first one.
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 1.0));
    cursors.processMidiMessage (tagged (2, juce::MidiMessage::noteOn (1, 61, (juce::uint8) 100), 1.0));
    cursors.processMidiMessage (tagged (2, juce::MidiMessage::controllerEvent (1, 74, 0), 1.0));

    const auto first = fingerCursor (cursors, 1, 1).getPosition (5.0);
    const auto second = fingerCursor (cursors, 1, 2).getPosition (5.0);
    // Without a controller the first finger rests at 0.41135. Value 0 pushes the second down by
    // the black key's own depth, 0.1772 - 0.04 = 0.1372, to 0.54855. Time 5.0 is long after any
    // glide has ended.
    const float black = 0.41135f, depth = 0.1772f - marginY / 2;
    EXPECT_NEAR (first.y, black, 1e-5f);
    EXPECT_NEAR (second.y, black + depth, 1e-5f);
    EXPECT_EQ (first.x, second.x);
}

TEST (MidiCursors, AMoveGlidesToItsTargetInFiftyMilliseconds)
{
    auto cursors = layoutOf (Module::VemoKeys);
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1.0));
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::controllerEvent (1, 74, 127), 2.0));

    const auto& cursor = fingerCursor (cursors, 1, 1);
    // The move starts at 2.0 from 0.6093 and ends at 0.2752. Halfway through, at 2.025, a linear
    // glide is at 0.44225; from 2.05 on it holds the target and does not run past it.
    const float from = 0.6093f, to = 0.6093f - (0.3741f - marginY / 2);
    EXPECT_NEAR (cursor.getPosition (2.0).y, from, 1e-5f);
    EXPECT_NEAR (cursor.getPosition (2.025).y, (from + to) / 2, 1e-5f);
    EXPECT_NEAR (cursor.getPosition (2.05).y, to, 1e-5f);
    EXPECT_NEAR (cursor.getPosition (9.0).y, to, 1e-5f);
}

TEST (MidiCursors, TheFingerTableKeepsTheMostRecent511)
{
    auto cursors = layoutOf (Module::VemoKeys);
    // The id doubles as the time stamp, so apart from the replayed id 1, a higher id is also a
    // later note.
    auto play = [&] (int32_t id) {
        cursors.processMidiMessage (tagged (id, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), id));
    };
    for (int32_t id = 1; id <= 511; ++id)
        play (id);
    EXPECT_EQ (cursors.getFingerCount(), 511u);

    // Playing 1 again leaves 2 as the oldest, so 512 pushes out 2. If the table dropped fingers by
    // first arrival, 1 would be the one missing.
    play (1); // the oldest becomes the newest
    play (512);
    EXPECT_EQ (cursors.getFingerCount(), 511u);
    EXPECT_NE (cursors.findFinger (fingerKey (1, 1)), nullptr);
    EXPECT_EQ (cursors.findFinger (fingerKey (1, 2)), nullptr);

    // Of these 2000 fingers the last 511 stay: 2999 - 511 + 1 = 2489 is the oldest kept, and 2488
    // is the newest one gone.
    for (int32_t id = 1000; id < 3000; ++id)
        play (id);
    EXPECT_EQ (cursors.getFingerCount(), 511u);
    EXPECT_NE (cursors.findFinger (fingerKey (1, 2999)), nullptr);
    EXPECT_NE (cursors.findFinger (fingerKey (1, 2489)), nullptr);
    EXPECT_EQ (cursors.findFinger (fingerKey (1, 2488)), nullptr);
}

TEST (MidiCursors, ANoteAtRelativeZeroLeavesItsFingerWaiting)
{
    // In octave 4 the note counts from 4 * 12 = 48, so note 48 becomes 0. The finger also uses 0
    // for having no note, which is why this note-on leaves it waiting.
    const auto cursors = layoutOf (Module::VemoKeys).withOctave (4);
    auto copy = cursors;
    EXPECT_EQ (copy.relativeNote (48), 0);
    copy.processMidiMessage (tagged (9, juce::MidiMessage::noteOn (1, 48, (juce::uint8) 100), 1.0));
    // Because the finger's note is still 0, the controller is stored as pending, just as if no
    // note-on had come.
    copy.processMidiMessage (tagged (9, juce::MidiMessage::controllerEvent (1, 74, 64), 1.1));
    const auto* finger = copy.findFinger (fingerKey (1, 9));
    ASSERT_NE (finger, nullptr);
    EXPECT_EQ (finger->note, 0);
    EXPECT_EQ (finger->pending.size(), 1u);
    EXPECT_FALSE (finger->cursor.noteOn);
}

TEST (MidiCursors, OnlyTaggedNotesControllersAndBendsMoveCursors)
{
    auto cursors = layoutOf (Module::VemoPads);
    // The first three carry a tag but are of kinds the cursors do not follow. The next two are of
    // the right kind but have no tag, and the last is a system exclusive message that carries no
    // tagged message.
    const juce::MidiMessage ignored[] = {
        tagged (1, juce::MidiMessage::programChange (1, 5), 1.0),
        tagged (1, juce::MidiMessage::aftertouchChange (1, 36, 100), 1.0),
        tagged (1, juce::MidiMessage::channelPressureChange (1, 100), 1.0),
        juce::MidiMessage::noteOn (1, 36, (juce::uint8) 100),
        juce::MidiMessage::controllerEvent (1, 12, 64),
        juce::MidiMessage::createSysExMessage ("\x00\x01\x02", 3),
    };
    for (const auto& message : ignored)
        cursors.processMidiMessage (message);

    EXPECT_EQ (cursors.getFingerCount(), 0u);
    EXPECT_EQ (cursors.getLastNoteOnTime(), -100.0);
    cursors.forEachCursor ([] (const MidiCursors::Cursor& cursor) {
        EXPECT_TRUE (cursor.fresh);
        EXPECT_TRUE (cursor.contributions.empty());
    });
}

TEST (MidiCursors, TheDrumXYCursorAppearsOnceBothAxesArrived)
{
    auto cursors = layoutOf (Module::VemoPads);
    // Controller 12 sets only x. The cursor already takes mode 1 and the time, but its position
    // stays unset until controller 13 brings y, so it is never shown with half a position.
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::controllerEvent (1, 12, 0), 1.0));
    const auto& xy = cursors.getFixedCursors()[0];
    EXPECT_EQ (xy.mode, 1);
    EXPECT_EQ (xy.time, 1.0);
    EXPECT_FALSE (CursorPoint::isSet (xy.getPosition (2.0)));

    cursors.processMidiMessage (tagged (1, juce::MidiMessage::controllerEvent (1, 13, 127), 1.2));
    const auto position = cursors.getFixedCursors()[0].getPosition (1.2);
    // Value 0 on controller 12 gives x = 0.6579 + 0.0133 = 0.6712, and 127 on controller 13 gives
    // y = 0.0937 + 0.04 = 0.1337. Half a margin keeps the dot inside the field.
    EXPECT_NEAR (position.x, 0.6579f + marginX / 2, 1e-5f);
    EXPECT_NEAR (position.y, 0.0937f + marginY / 2, 1e-5f);
}

TEST (MidiCursors, EachDrumPadHasItsOwnFixedCursor)
{
    auto cursors = layoutOf (Module::VemoPads);
    // Pads lie four to a row from note 36 up, so row 2, column 3 is note 47, and its cursor is at
    // 1 + 11 = 12, after the XY cursor.
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (10, 36 + 4 * 2 + 3, (juce::uint8) 100), 4.0));
    const auto& pads = cursors.getFixedCursors();
    EXPECT_TRUE (pads[12].noteOn);
    const auto position = pads[12].getPosition (4.0);
    EXPECT_NEAR (position.x, 0.31625f + 0.23575f, 1e-5f);
    EXPECT_NEAR (position.y, 0.1842f, 1e-5f);
    for (size_t i = 0; i < pads.size(); ++i)
    {
        EXPECT_EQ (pads[i].noteOn, i == 12) << i;
    }
    // Drum notes use the fixed cursors only and must not take up places in the finger table.
    EXPECT_EQ (cursors.getFingerCount(), 0u);
}

TEST (MidiCursors, KeysFollowTheChosenScaleAndRoot)
{
    // A minor: the fourth key is D (62).
    auto cursors = layoutOf (Module::VemoTonvex, { { "scale", "minoraeolien" }, { "rootNote", "a" } });
    // A minor from 57 runs 57, 59, 60, 62, so 62 has index 3. A step is a sixteenth of the width,
    // and x = 3 * 0.0625 * 0.9362 + 0.03205 = 0.2076.
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (1, 57 + 5, (juce::uint8) 100), 1.0));
    const auto position = fingerCursor (cursors, 1, 1).getPosition (1.0);
    EXPECT_NEAR (position.x, 3 * 0.0625f * 0.9362f + 0.03205f, 1e-5f);
    EXPECT_NEAR (position.y, 0.61925f, 1e-5f);

    // 63 is not on the scale: the finger exists but shows nothing.
    cursors.processMidiMessage (tagged (2, juce::MidiMessage::noteOn (1, 63, (juce::uint8) 100), 1.0));
    EXPECT_FALSE (fingerCursor (cursors, 1, 2).noteOn);
}

TEST (MidiCursors, GuitarBendsMoveOnlyTheirStringsFinger)
{
    auto cursors = layoutOf (Module::VemoLirado, { { "glissando", "true" } });
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (1, 40, (juce::uint8) 100), 1.0)); // low E open
    cursors.processMidiMessage (tagged (2, juce::MidiMessage::noteOn (6, 66, (juce::uint8) 100), 1.0)); // high E, fret 2
    // The bend is 1330 above the centre of 8192 and takes the open string to the far end of the
    // fretboard, 7/7 of 0.5048. It goes to channel 1 only, so the high string stays on fret 2, at
    // 2/7.
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::pitchWheel (1, 9522), 2.0));

    const auto low = fingerCursor (cursors, 1, 1).getPosition (3.0);
    const auto high = fingerCursor (cursors, 6, 2).getPosition (3.0);
    EXPECT_NEAR (low.x, 0.2121f + 0.5048f, 1e-5f);
    EXPECT_NEAR (low.y, 0.6655f + 0.16965f, 1e-5f);
    EXPECT_NEAR (high.x, 2.0f / 7.0f * 0.5048f + 0.2121f, 1e-5f);
    EXPECT_NEAR (high.y, 0.16965f, 1e-5f);
}

TEST (MidiCursors, AGuitarWithoutBendingLeavesTheBendZoneInert)
{
    for (const auto* bending : { "", "none", "soft" })
    {
        SCOPED_TRACE (bending);
        auto cursors = layoutOf (Module::VemoLirado, { { "bending", bending } });
        cursors.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (3, 50, (juce::uint8) 100), 1.0));
        // Covers the lowest bend, the centre and the highest. The last one, 16383, decides the
        // position checked below.
        for (const int bend : { 0, 8192, 16383 })
            cursors.processMidiMessage (tagged (1, juce::MidiMessage::pitchWheel (3, bend), 2.0));

        const auto position = fingerCursor (cursors, 3, 1).getPosition (3.0);
        // Dividing by a bend range of zero would give infinity or NaN, which must not reach the
        // drawing code.
        EXPECT_TRUE (std::isfinite (position.x) && std::isfinite (position.y));
        EXPECT_NEAR (position.x, 0.2121f, 1e-5f);
        // Channel 3 is string index 2 of 0 to 5, counted from the low string at the largest y: 0.6
        // * 0.6655 + 0.16965 = 0.56895.
        const float stringY = (1.0f - 2.0f / 5.0f) * 0.6655f + 0.16965f;
        if (std::string (bending) == "soft")
        {
            EXPECT_LT (position.y, stringY); // bent strings rise
        }
        else
        {
            EXPECT_NEAR (position.y, stringY, 1e-5f);
        }
    }
}

TEST (MidiCursors, ResettingFingersKeepsThemAndTheFixedCursors)
{
    auto cursors = layoutOf (Module::VemoKeys);
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 1.0));
    // Controller 12 goes to the fixed XY cursor, whose mode 1 has to survive the reset of the
    // fingers.
    cursors.processMidiMessage (tagged (1, juce::MidiMessage::controllerEvent (1, 12, 64), 1.0));
    // The reset returns each finger's cursor to its unplaced state but keeps the finger itself and
    // its note, so 60 is still known afterwards.
    cursors.resetFingerCursors();

    EXPECT_EQ (cursors.getFingerCount(), 1u);
    EXPECT_EQ (fingerCursor (cursors, 1, 1).time, -100.0);
    EXPECT_FALSE (fingerCursor (cursors, 1, 1).noteOn);
    EXPECT_EQ (cursors.getFixedCursors()[0].mode, 1);
    EXPECT_EQ (cursors.findFinger (fingerKey (1, 1))->note, 60);
}

TEST (MidiCursors, CopiesAreIndependent)
{
    auto original = layoutOf (Module::VemoKeys);
    original.processMidiMessage (tagged (1, juce::MidiMessage::controllerEvent (1, 74, 10), 1.0));
    // The copy is taken while the controller is still waiting. If the two shared their fingers,
    // the note-on sent to the original would empty the copy's pending list as well.
    const auto copy = original.withOctave (1);
    original.processMidiMessage (tagged (1, juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 2.0));

    EXPECT_EQ (copy.octave, 1);
    EXPECT_EQ (copy.findFinger (fingerKey (1, 1))->pending.size(), 1u);
    EXPECT_TRUE (original.findFinger (fingerKey (1, 1))->pending.empty());
}

} // namespace
} // namespace Zelo::Vemo::Data
