// Quantisation of recorded notes (while recording and when the grid changes),
// pending events, and the round trip of a sequence through the getters.

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "PlayerTestRig.h"
#include "TestSupport.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// A block is 1/64 of a beat and holds 256 samples, so a beat has 16384 samples. Multiples of 1/64
// are exact in a double, which lets the tests land on a block start without rounding.
constexpr double block = 1.0 / 64.0;
using TimedBytes = std::vector<std::pair<double, Bytes>>;

// Reads the clip back and drops the SysEx events, because each tagged wrapper sits beside its
// plain message and would double the lists compared here. With quantized false the times are the
// recorded ones, with true the ones that are played.
TimedBytes plainSequence (const MidiFilter& filter, bool quantized)
{
    TrackSequence sequence;
    filter.getSequence (sequence, quantized);
    TimedBytes result;
    for (const auto& e : sequence.events)
        if (! isSysEx (e.bytes))
            result.emplace_back (e.time, e.bytes);
    return result;
}

// The size check comes first because the loop indexes both lists by the length of actual. A failed
// ASSERT leaves only this helper, so the calling test carries on. Times get a tolerance since
// shifted values such as 2.60 + 0.12 are not exact in a double, while bytes must match exactly.
void expectTimes (const TimedBytes& actual, const TimedBytes& expected)
{
    ASSERT_EQ (actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_NEAR (actual[i].first, expected[i].first, 1e-9);
        EXPECT_EQ (actual[i].second, expected[i].second);
    }
}

// Builds the wire form of a tag, which is a SysEx message wrapping the id and the given message,
// so that a clip can be loaded with chosen ids.
Bytes taggedBytes (int32_t id, const Bytes& message)
{
    const auto wire = encodeTaggedMidiMessage ({ id, juce::MidiMessage (message.data(), (int) message.size()) });
    return Bytes (wire.getRawData(), wire.getRawData() + wire.getRawDataSize());
}
} // namespace

TEST (MidiFilterQuantize, RequantizeMovesNotesAsWholeNotes)
{
    struct Case
    {
        const char* what;
        int division;
        float level;
        TimedBytes recorded;
        TimedBytes played;
    };
    const TimedBytes note { { 2.13, noteOn (1, 60) }, { 2.60, noteOff (1, 60) } };
    // Division 4 gives a grid of 0.25 beats. The note-on at 2.13 is nearest to 2.25, so the full
    // shift is 0.12 and the note-off moves by the same amount, 2.60 to 2.72, which keeps the
    // note's length. Level 0.5 halves the shift to 0.06. In the overlapping case the first
    // note-off belongs to the first note-on: 1.1 moves by -0.1, so 1.3 becomes 1.2, and 1.2 moves
    // by 0.05, so 1.4 becomes 1.45.
    const std::vector<Case> cases {
        { "full", 4, 1.0f, note, { { 2.25, noteOn (1, 60) }, { 2.72, noteOff (1, 60) } } },
        { "half", 4, 0.5f, note, { { 2.19, noteOn (1, 60) }, { 2.66, noteOff (1, 60) } } },
        { "above full is full", 4, 7.0f, note, { { 2.25, noteOn (1, 60) }, { 2.72, noteOff (1, 60) } } },
        { "level 0 is off", 4, 0.0f, note, note },
        { "level NaN is off", 4, std::nanf (""), note, note },
        { "division 0 is off", 0, 1.0f, note, note },
        { "negative division is off", -4, 1.0f, note, note },
        { "wraps at the loop end", 4, 1.0f,
          { { 15.95, noteOn (1, 61) }, { 15.99, noteOff (1, 61) } },
          { { 0.0, noteOn (1, 61) }, { 0.04, noteOff (1, 61) } } },
        { "overlapping notes of one key", 4, 1.0f,
          { { 1.1, noteOn (1, 62) }, { 1.2, noteOn (1, 62) }, { 1.3, noteOff (1, 62) }, { 1.4, noteOff (1, 62) } },
          { { 1.0, noteOn (1, 62) }, { 1.2, noteOff (1, 62) }, { 1.25, noteOn (1, 62) }, { 1.45, noteOff (1, 62) } } },
        { "a note-off shifted past the end wraps", 4, 1.0f,
          { { 15.7, noteOn (1, 63) }, { 15.98, noteOff (1, 63) } },
          { { 0.03, noteOff (1, 63) }, { 15.75, noteOn (1, 63) } } },
        { "controllers stay", 4, 1.0f, { { 3.1, controlChange (1, 1, 5) } }, { { 3.1, controlChange (1, 1, 5) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig rig;
        rig.filter.loadSequence (makeSequence (16, c.recorded));
        // Loading reports a change of its own, so the list is emptied to leave just what
        // setQuantization reports. One report is expected for the settings that switch
        // quantisation off as well.
        rig.filterReports.changes.clear();
        rig.filter.setQuantization (c.division, c.level);
        EXPECT_EQ (rig.filterReports.changes, (std::vector<bool> { true }));

        expectTimes (plainSequence (rig.filter, false), c.recorded);  // the recording keeps its times
        expectTimes (plainSequence (rig.filter, true), c.played);
        for (const auto& [time, bytes] : plainSequence (rig.filter, true))
        {
            // The loop is half open: a time that reaches 16.0 has to come back as 0.0. The finite
            // check covers the NaN level, which must not spread into the event times.
            EXPECT_TRUE (std::isfinite (time));
            EXPECT_GE (time, 0.0);
            EXPECT_LT (time, 16.0);
        }
    }
}

// Each note here is moved later than the moment it was played, so it can't be heard at its new
// place until the loop comes round again. The test checks the stored times first and then the
// exact samples of a later pass.
TEST (MidiFilterQuantize, RecordingQuantizesIntoTheLoopAndPlaysMovedNotesLater)
{
    FilterRig rig;
    rig.filter.setQuantization (4, 1.0f);
    rig.metronome.setRecording (true);

    // A note-on at 2.140625 moves to 2.25, past its block: pending, not heard on this pass.
    rig.runUntil (2.0 + 9 * block);
    rig.run ({ { 0, noteOn (1, 60) } });
    rig.runUntil (2.5);
    rig.run ({ { 0, noteOff (1, 60) } });
    // The note-on moved by 0.109375, and the note-off played at 2.5 takes the same shift although
    // it arrives many blocks later. The filter therefore has to remember the shift of a note that
    // is still held.
    expectTimes (plainSequence (rig.filter, true), { { 2.25, noteOn (1, 60) }, { 2.609375, noteOff (1, 60) } });

    // A note-on at 15.953125 goes to 16 = 0.0; its note-off after the wrap follows it.
    rig.runUntil (16.0 - 3 * block);
    rig.run ({ { 0, noteOn (1, 62) } });
    rig.runUntil (16.0 + 13 * block);
    rig.run ({ { 0, noteOff (1, 62) } });
    // In the recorded form the note-off of 62 comes first in the list, because it was played after
    // the wrap at 16.203125 and is stored at 0.203125. Its shift of 0.046875 takes it to 0.25 in
    // the played form.
    expectTimes (plainSequence (rig.filter, false), { { 0.203125, noteOff (1, 62) }, { 2.140625, noteOn (1, 60) },
                                                     { 2.5, noteOff (1, 60) }, { 15.953125, noteOn (1, 62) } });
    expectTimes (plainSequence (rig.filter, true), { { 0.0, noteOn (1, 62) }, { 0.25, noteOff (1, 62) },
                                                    { 2.25, noteOn (1, 60) }, { 2.609375, noteOff (1, 60) } });

    // The pass after the recording plays every moved note at its grid position.
    std::vector<PlayedEvent> heard;
    rig.runUntil (32.0);
    // Three beats are enough to pass the last expected event, the note-off at 2.609375.
    for (int b = 0; b < 64 * 3; ++b)
    {
        const auto out = plainEvents (rig.run());
        // Turns a block number and an offset inside the block into one sample count from beat
        // 32.0. For example 2.25 beats is block 144 with offset 0, so 144 * 256 = 36864.
        const double start = 32.0 + b * block;
        for (const auto& e : out)
            heard.push_back ({ (int) std::lround ((start - 32.0) * 16384.0) + e.sample, e.bytes });
    }
    EXPECT_EQ (heard, (std::vector<PlayedEvent> { { 0, noteOn (1, 62) }, { 4096, noteOff (1, 62) },
                                                  { 36864, noteOn (1, 60) }, { 42752, noteOff (1, 60) } }));
}

// A recorded clip is read out, loaded into a second filter and played beside the first one, which
// must give the same output block for block, tags included.
TEST (MidiFilterQuantize, RecordedSequenceRoundTripsThroughTheGetters)
{
    struct Case
    {
        const char* what;
        float level;
        bool readQuantized;  // load the played form with quantisation off
    };
    // There are two ways to store a quantised clip without changing how it plays: keep the
    // recorded times and set the same grid again, or keep the played times and switch the grid
    // off. Loading the played times with level 0.5 still on would pull the notes a second time.
    const std::vector<Case> cases {
        { "unquantised", 0.0f, false },
        { "quantised, recorded form with the same grid", 0.5f, false },
        { "quantised, played form", 0.5f, true },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig original;
        original.filter.setQuantization (4, c.level);
        original.metronome.setRecording (true);
        const std::vector<std::tuple<double, int, Bytes>> played {
            { 0.5, 17, noteOn (1, 60, 90) }, { 1.0, 3, noteOff (1, 60) }, { 1.25, 100, controlChange (1, 1, 64) },
            { 2.0, 201, noteOn (2, 64, 70) }, { 2.0, 201, noteOn (1, 67, 60) }, { 3.5, 0, noteOff (2, 64) },
            { 5.0, 55, noteOff (1, 67) }, { 9.0, 250, noteOn (1, 72, 127) }, { 9.0, 251, noteOff (1, 72) },
        };
        for (const auto& [beat, sample, bytes] : played)
        {
            // The position may already be past the beat when two entries share one. The second
            // message at 2.0 then goes into the block after the first, at the same sample offset,
            // and runUntil is not asked for a time that has gone by.
            if (original.position() < beat)
                original.runUntil (beat);
            original.run ({ { sample, bytes } });
        }
        original.runUntil (16.0);
        // Each transport change is followed by a block, so the filter has run with the new state
        // before its clip is read.
        original.metronome.setRecording (false);
        original.run();
        original.metronome.setPlaying (false);
        original.run();

        TrackSequence stored;
        original.filter.getSequence (stored, c.readQuantized);
        FilterRig copy;
        // The grid is set before the load, so the clip comes in with its final quantisation
        // already in place.
        copy.filter.setQuantization (4, c.readQuantized ? 0.0f : c.level);
        copy.filter.loadSequence (stored);
        copy.run();

        original.metronome.setPlaying (true);
        copy.metronome.setPlaying (true);
        int events = 0;
        // 64 * 32 blocks are 32 beats, two passes of the 16 beat loop, so the wrap is compared
        // too.
        for (int b = 0; b < 64 * 32; ++b)
        {
            auto a = original.run();
            auto d = copy.run();
            // Sorting makes the comparison independent of the order in which a block lists its
            // events. Their sample offsets and bytes still have to agree.
            std::sort (a.begin(), a.end());
            std::sort (d.begin(), d.end());
            ASSERT_EQ (a, d) << "block " << b;
            events += (int) a.size();
        }
        // Without this count, two silent filters would also compare equal in every block.
        EXPECT_EQ (events, 2 * 2 * 9);  // two passes of nine messages and their tags
    }
}

// New ids must carry on above the ids found in a loaded clip, or a live note could share an id
// with a stored one. Each channel counts by itself.
TEST (MidiFilterQuantize, LoadedTagsContinueTheIdCounters)
{
    struct Case
    {
        int32_t highestId;
        int32_t next;
    };
    // The clip holds the highest id first and half of it later, 41 and then 20, so taking the last
    // id seen would give 21 instead of 42. After 246 the next id is 248, so 247 is passed over.
    for (const auto& c : std::vector<Case> { { 41, 42 }, { 246, 248 }, { 0, 1 } })
    {
        FilterRig rig;
        rig.filter.loadSequence (makeSequence (16, {
            { 1.0, noteOn (1, 60) }, { 1.0, taggedBytes (c.highestId, noteOn (1, 60)) },
            { 1.5, taggedBytes (c.highestId / 2, noteOff (1, 60)) },
            { 2.0, taggedBytes (1000, noteOn (2, 60)) },  // another channel's counter
        }));
        const auto out = rig.run ({ { 0, noteOn (1, 65) }, { 1, noteOn (2, 65) } });
        std::vector<int32_t> ids;
        for (const auto& e : out)
        {
            TaggedMidiMessage tagged;
            if (isSysEx (e.bytes) && decodeTaggedMidiMessage (tagged, juce::MidiMessage (e.bytes.data(), (int) e.bytes.size())))
                ids.push_back (tagged.id);
        }
        // The ids come in the order of the input: channel 1 at sample 0 continues from the clip's
        // highest id, and channel 2 at sample 1 continues from 1000.
        EXPECT_EQ (ids, (std::vector<int32_t> { c.next, 1001 }));
    }
}

TEST (MidiFilterQuantize, NegativeLoadedTagIdsNeverSendACounterBack)
{
    // Ids in clip order; the next id handed out on channel 1.
    struct Case
    {
        std::vector<int32_t> ids;
        int32_t next;
    };
    // If the last id simply won, { 5, -1 } would lead to 0 and ids from 0 to 5 would be handed out
    // again. A clip with nothing but a negative id leaves the counter at its start, 0.
    for (const auto& c : std::vector<Case> { { { 5, -1 }, 6 }, { { -1 }, 0 }, { { -1, 7, std::numeric_limits<int32_t>::min() }, 8 } })
    {
        FilterRig rig;
        TrackSequence clip;
        clip.length = 16;
        for (size_t i = 0; i < c.ids.size(); ++i)
            clip.events.push_back ({ 1.0 + (double) i, taggedBytes (c.ids[i], noteOn (1, 60)) });
        rig.filter.loadSequence (clip);

        std::vector<int32_t> ids;
        for (const auto& e : rig.run ({ { 0, noteOn (1, 65) } }))
        {
            TaggedMidiMessage tagged;
            if (isSysEx (e.bytes) && decodeTaggedMidiMessage (tagged, juce::MidiMessage (e.bytes.data(), (int) e.bytes.size())))
                ids.push_back (tagged.id);
        }
        EXPECT_EQ (ids, (std::vector<int32_t> { c.next }));
    }
}

// A clip can end up empty because it had no events or because none of them was usable: a NaN time
// and a message without bytes are both skipped. Both cases must look the same from outside.
TEST (MidiFilterQuantize, LoadThatLeavesNoEventsReportsTheClipGone)
{
    struct Case
    {
        const char* name;
        TrackSequence clip;
    };
    const std::vector<Case> cases {
        { "no events", makeSequence (8, {}) },
        { "only events that are skipped", makeSequence (8, { { std::nan (""), noteOn (1, 60) }, { 2.0, {} } }) },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        FilterRig rig;
        Zelo::Test::CapturedOutput quiet;
        // The filter needs a clip with events first, since only then is there something that can
        // disappear.
        rig.filter.loadSequence (makeSequence (16, { { 1.0, noteOn (1, 60) } }));
        const auto changesBefore = rig.filterReports.changes;

        rig.filter.loadSequence (c.clip);
        // Going empty is told through the disappeared report alone, with no additional change
        // report. The new length of 8 is still taken over from the empty clip.
        EXPECT_EQ (rig.filterReports.disappeared, 1);
        EXPECT_EQ (rig.filterReports.changes, changesBefore);
        EXPECT_EQ (rig.filter.getSequenceLength(), 8.0);
        TrackSequenceState state;
        rig.filter.getSequenceState (state);
        EXPECT_TRUE (state.empty);
    }
}

TEST (MidiFilterQuantize, LargeClipOutOfOrderLoadsInTimeOrderAndPlays)
{
    // 40,000 events given backwards; equal times keep the order they came in.
    FilterRig rig;
    Zelo::Test::CapturedOutput quiet;
    TrackSequence clip;
    clip.length = 16;
    for (int i = 19999; i >= 0; --i)
    {
        // The check below computes the time with the same expression, so the doubles are identical
        // and can be compared with ASSERT_EQ instead of a tolerance.
        const double time = 16.0 * i / 20000.0;
        clip.events.push_back ({ time, noteOn (1 + i % 16, 20 + i % 100) });
        clip.events.push_back ({ time, controlChange (1, 7, i % 128) });
    }
    ASSERT_TRUE (rig.filter.loadSequence (clip));

    TrackSequence loaded;
    rig.filter.getSequence (loaded, false);
    ASSERT_EQ (loaded.events.size(), 40000u);
    for (size_t e = 0; e < loaded.events.size(); e += 2)
    {
        // Events come in pairs of note-on and controller at one time, so index e belongs to step e
        // / 2. Finding the note-on first in each pair shows that sorting kept the order of equal
        // times.
        const int i = (int) (e / 2);
        ASSERT_EQ (loaded.events[e].time, 16.0 * i / 20000.0);
        ASSERT_EQ (loaded.events[e].bytes, noteOn (1 + i % 16, 20 + i % 100));
        ASSERT_EQ (loaded.events[e + 1].bytes, controlChange (1, 7, i % 128));
    }

    rig.filter.setQuantization (4, 1.0f);
    TrackSequence quantized;
    rig.filter.getSequence (quantized, true);
    ASSERT_EQ (quantized.events.size(), 40000u);
    // Many notes share a grid time after quantising, so neighbours may be equal but must never go
    // backwards.
    for (size_t e = 1; e < quantized.events.size(); ++e)
        ASSERT_LE (quantized.events[e - 1].time, quantized.events[e].time);

    // The first block plays every note-on pulled to 0.0 (those before 0.125).
    rig.metronome.setPlaying (true);
    // Steps are 0.0008 beats apart, so i = 0 to 156 lie before 0.125, which makes 157 note-ons.
    // Controllers in the first 1/64 beat and notes wrapped from the loop's end come on top, hence
    // more than 157.
    EXPECT_GT (plainEvents (rig.run()).size(), 157u);
}

TEST (MidiFilterQuantize, RequantizeWhileAMovedNoteWaitsPlaysItOnce)
{
    FilterRig rig;
    rig.filter.setQuantization (4, 1.0f);
    rig.metronome.setRecording (true);

    // The note-on at 2.140625 waits to join the clip at 2.25 when the grid is
    // rebuilt; the rebuilt clip has it already, so it must not join again.
    rig.runUntil (2.0 + 9 * block);
    rig.run ({ { 0, noteOn (1, 60) } });
    // The grid itself is unchanged here. The call rebuilds the played clip while the moved note-on
    // is still pending, after its block at 2.140625 and before 2.25.
    rig.filter.requantize();
    rig.runUntil (2.5);
    rig.run ({ { 0, noteOff (1, 60) } });
    rig.runUntil (4.0);
    expectTimes (plainSequence (rig.filter, true), { { 2.25, noteOn (1, 60) }, { 2.609375, noteOff (1, 60) } });

    rig.metronome.setRecording (false);
    int noteOns = 0;
    rig.runUntil (16.0);
    // Four beats of the next pass cover 2.25. A note-on with velocity 0 counts as a note-off in
    // MIDI, so it is left out; a note that joined twice would give a count of 2.
    for (int b = 0; b < 64 * 4; ++b)
        for (const auto& e : plainEvents (rig.run()))
            noteOns += (e.bytes.size() == 3 && (e.bytes[0] & 0xf0) == 0x90 && e.bytes[2] != 0) ? 1 : 0;
    EXPECT_EQ (noteOns, 1);
}
