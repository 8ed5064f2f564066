// Recording, overdub, looped playback, loop regions, the count-in pre-roll and
// notes held across the loop point. One block is 1/64 beat and one beat is
// 16384 samples (see PlayerTestRig.h), so every expected position is exact.

#include <cmath>

#include <gtest/gtest.h>

#include "PlayerTestRig.h"
#include "ZeLib/Log.h"
#include "TestSupport.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// Drives a FilterRig to exact transport positions with runUntil, plays or stores notes there with
// run, and then compares the stored clip, the output of later passes and the notes the filter says
// are sounding. The transport counts on without wrapping while the clip repeats, so with the
// default clip of 16 beats an event at loop position 2.5 is heard again at transport 18.5.
// Starting to record from a standstill puts a count-in at negative positions before beat 0, and
// recording switched on during playback has none. Sample offsets are fractions with a power of two
// below the line, so many of the times can be compared with ==.
constexpr double block = 1.0 / 64.0;

// Leaves out the SysEx entries, because a recorded clip stores a tagged twin next to each live
// message and the expected lists would otherwise need both. The flag chooses between the clip as
// recorded and as quantised.
std::vector<std::pair<double, Bytes>> plainSequence (const MidiFilter& filter, bool quantized)
{
    TrackSequence sequence;
    filter.getSequence (sequence, quantized);
    std::vector<std::pair<double, Bytes>> result;
    for (const auto& e : sequence.events)
        if (! isSysEx (e.bytes))
            result.emplace_back (e.time, e.bytes);
    return result;
}

// Gives pitches without channels, in the order the filter reports them.
std::vector<int32_t> playingNotes (const MidiFilter& filter)
{
    std::vector<int32_t> notes;
    filter.getPlayingNotes (notes);
    return notes;
}
} // namespace

TEST (MidiFilterLoop, RecordsAtLoopPositionsAndPlaysThemBackOnTheNextPass)
{
    FilterRig rig;
    rig.metronome.setRecording (true);
    rig.runUntil (2.5);
    rig.run ({ { 0, noteOn (1, 60) } });
    EXPECT_EQ (rig.filterReports.appeared, 2);  // the recorded and the playback sequence
    rig.runUntil (3.0);
    rig.run ({ { 128, noteOff (1, 60) } });

    TrackSequence recorded;
    rig.filter.getSequence (recorded, false);
    EXPECT_EQ (recorded.length, 16u);
    ASSERT_EQ (recorded.events.size(), 4u);
    // 128 samples are half a block, so the note-off belongs at 3.0078125 and not at the start of
    // its block.
    const double offTime = 3.0 + 128.0 / 16384.0;
    // Each time appears twice: once for the plain message and once for its tagged twin.
    const std::vector<double> times { 2.5, 2.5, offTime, offTime };
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (recorded.events[i].time, times[i]) << i;
    EXPECT_EQ (recorded.events[0].bytes, noteOn (1, 60));
    TaggedMidiMessage twin;
    ASSERT_TRUE (decodeTaggedMidiMessage (twin, juce::MidiMessage (recorded.events[1].bytes.data(), (int) recorded.events[1].bytes.size())));
    EXPECT_EQ (twin.message.getNoteNumber(), 60);

    // The next pass plays the recording where it was played in.
    rig.runUntil (18.5);
    const auto onBlock = rig.run();
    EXPECT_TRUE (contains (onBlock, { 0, noteOn (1, 60) }));
    EXPECT_TRUE (contains (onBlock, { 0, recorded.events[1].bytes }));
    EXPECT_EQ (playingNotes (rig.filter), (std::vector<int32_t> { 60 }));
    rig.runUntil (19.0);
    EXPECT_TRUE (contains (rig.run(), { 128, noteOff (1, 60) }));
    EXPECT_TRUE (playingNotes (rig.filter).empty());

    TrackSequenceState state;
    rig.filter.getSequenceState (state);
    EXPECT_EQ (state.length, 16.0);
    EXPECT_FALSE (state.empty);
    // The block at transport 19 has run, so the transport is at 19 + 1/64, which is 3 + 1/64 in
    // the loop; the state gives it as a part of the 16 beats.
    EXPECT_FLOAT_EQ (state.position, (float) (3.0 + block) / 16.0f);
}

TEST (MidiFilterLoop, OverdubAddsToTheClipWhileItPlays)
{
    FilterRig rig;
    rig.metronome.setRecording (true);
    rig.runUntil (1.0);
    rig.run ({ { 0, noteOn (1, 60) } });
    rig.runUntil (1.5);
    rig.run ({ { 0, noteOff (1, 60) } });

    // Second pass at loop position 1. The new note lies 64 samples, or 0.00390625 beats, after the
    // old one, so the two stay distinct and sorted in the clip.
    rig.runUntil (17.0);
    const auto replay = rig.run ({ { 64, noteOn (1, 64) } });
    EXPECT_TRUE (contains (replay, { 0, noteOn (1, 60) }));  // the first pass plays under the overdub
    rig.runUntil (18.0);
    rig.run ({ { 0, noteOff (1, 64) } });

    EXPECT_EQ (plainSequence (rig.filter, false),
               (std::vector<std::pair<double, Bytes>> { { 1.0, noteOn (1, 60) }, { 1.0 + 64.0 / 16384.0, noteOn (1, 64) },
                                                        { 1.5, noteOff (1, 60) }, { 2.0, noteOff (1, 64) } }));
    // Still 2, as after a first recording: an overdub changes sequences that exist and does not
    // announce new ones.
    EXPECT_EQ (rig.filterReports.appeared, 2);
    EXPECT_NE (std::find (rig.filterReports.changes.begin(), rig.filterReports.changes.end(), true),
               rig.filterReports.changes.end());

    // Both notes play on the third pass.
    rig.runUntil (33.0);
    const auto third = rig.run();
    EXPECT_TRUE (contains (third, { 0, noteOn (1, 60) }));
    EXPECT_TRUE (contains (third, { 64, noteOn (1, 64) }));
}

TEST (MidiFilterLoop, BlockAcrossTheLoopEndPlaysBothSides)
{
    FilterRig rig;
    // Each note ends inside the loop (a note that never ends is cut at the loop end).
    rig.filter.loadSequence (makeSequence (16, { { 15.996, noteOn (1, 61) }, { 0.003, noteOn (1, 62) },
                                                 { 0.5, noteOff (1, 61) }, { 1.0, noteOff (1, 62) } }));
    rig.metronome.setPlaying (true);
    // Moves the block grid by 1/128 beat. On the normal grid the loop end falls on a block edge,
    // and no block would ever hold both sides of it.
    rig.run ({}, 128);  // half a block: the next blocks straddle whole beats
    rig.runUntil (16.0 - block / 2.0);

    // Block 15.9921875 … 16.0078125: 15.996 lies 62.46 samples in, 0.003 lies
    // 0.0108125 beats (177.15 samples) after the block start.
    EXPECT_EQ (plainEvents (rig.run()), (std::vector<PlayedEvent> { { 62, noteOn (1, 61) }, { 177, noteOn (1, 62) } }));
}

TEST (MidiFilterLoop, RecordingOverTheLoopEndKeepsTheNoteInTheLoop)
{
    // Recording starts with the count-in, and the half block that follows shifts the grid so that
    // one block spans the loop end.
    FilterRig rig;
    rig.metronome.setRecording (true);
    rig.run ({}, 128);
    rig.runUntil (15.5 - block / 2.0);
    rig.run ({ { 128, noteOn (1, 60) } });  // at 15.5
    rig.runUntil (16.0 - block / 2.0);
    // The block starts at 15.9921875 and 200 samples are 0.01220703125 beats, which gives
    // 16.00439453125 and, once wrapped, 0.00439453125.
    rig.run ({ { 200, noteOff (1, 60) } });  // 0.0043945 beats after the loop end

    const auto recorded = plainSequence (rig.filter, false);
    ASSERT_EQ (recorded.size(), 2u);
    // The clip is sorted by loop position, so the wrapped note-off stands before its own note-on.
    // It must keep its wrapped place: at 16.004 it would lie past the clip's end.
    EXPECT_EQ (recorded[0].first, 16.0 - block / 2.0 + 200.0 / 16384.0 - 16.0);
    EXPECT_EQ (recorded[0].second, noteOff (1, 60));
    EXPECT_EQ (recorded[1], (std::pair<double, Bytes> { 15.5, noteOn (1, 60) }));

    // The next pass ends the note where it was released.
    rig.runUntil (31.5 - block / 2.0);
    EXPECT_TRUE (contains (rig.run(), { 128, noteOn (1, 60) }));
    rig.runUntil (32.0 - block / 2.0);
    EXPECT_TRUE (contains (rig.run(), { 200, noteOff (1, 60) }));
    EXPECT_TRUE (playingNotes (rig.filter).empty());
}

TEST (MidiFilterLoop, HeldNotesCrossTheLoopPointAndStopEndsSoundingNotes)
{
    FilterRig rig;
    rig.filter.loadSequence (makeSequence (16, {
        { 15.5, noteOn (1, 60) }, { 0.5, noteOff (1, 60) },
        { 1.0, noteOn (1, 64) }, { 1.0, noteOn (1, 67) }, { 3.0, noteOff (1, 64) }, { 3.0, noteOff (1, 67) },
    }));
    rig.metronome.setPlaying (true);
    rig.runUntil (15.5);
    EXPECT_TRUE (contains (rig.run(), { 0, noteOn (1, 60) }));
    // Loop position 0.25 of the second pass: the note from 15.5 must still be held, as its
    // note-off comes at 0.5.
    rig.runUntil (16.25);
    EXPECT_EQ (playingNotes (rig.filter), (std::vector<int32_t> { 60 }));
    rig.runUntil (16.5);
    EXPECT_TRUE (contains (rig.run(), { 0, noteOff (1, 60) }));
    EXPECT_TRUE (playingNotes (rig.filter).empty());

    // Loop position 1.5, between the chord's start at 1 and its end at 3, so the stop below finds
    // both notes sounding.
    rig.runUntil (17.5);
    EXPECT_EQ (playingNotes (rig.filter), (std::vector<int32_t> { 64, 67 }));

    Zelo::Test::CapturedOutput capture;
    const auto resets = rig.listener->resets.size();
    const auto played = rig.listener->played.size();
    rig.metronome.setPlaying (false);
    // The clip's own note-offs will not be reached now, so the filter ends the notes itself at
    // sample 255, the last of the block.
    EXPECT_EQ (plainEvents (rig.run()), (std::vector<PlayedEvent> { { 255, noteOff (1, 64) }, { 255, noteOff (1, 67) } }));
    Zelo::ZeLib::flushRealtimeLog();  // the block's lines are written off the audio thread
    EXPECT_NE (capture.out().find ("Play note off : 1:64\nPlay note off : 1:67\n"), std::string::npos);
    EXPECT_EQ (rig.listener->resets.size(), resets + 1);
    // Notes ended by the stop are told to listeners as one reset, not as single messages.
    EXPECT_EQ (rig.listener->played.size(), played);
    EXPECT_TRUE (playingNotes (rig.filter).empty());
    // The notes were forgotten when they were ended, so a second stopped block does not end them
    // again.
    EXPECT_TRUE (plainEvents (rig.run()).empty());
}

TEST (MidiFilterLoop, LoopRegionRestrictsPlaybackToItsBars)
{
    FilterRig rig;
    EXPECT_TRUE (rig.filter.setLoopRegion (0, 0));
    EXPECT_FALSE (rig.filter.setLoopRegion (3, 2));  // beats 12 to 20 on a 16-beat clip
    // No region yet, so 20 wraps around the 16 beats of the clip to 4.
    EXPECT_EQ (rig.filter.toLoopPosition (20.0), 4.0);
    EXPECT_TRUE (rig.filter.setLoopRegion (1, 2));
    // Bars 1 and 2 span beats 4 to 12, so the position is the region's start plus the transport
    // wrapped by its length: 4 + 20 mod 8 = 8.
    EXPECT_EQ (rig.filter.toLoopPosition (20.0), 8.0);
    EXPECT_FALSE (rig.filter.setLoopRegion (3, 2));
    EXPECT_EQ (rig.filter.toLoopPosition (20.0), 8.0);  // the refused call kept the region
    // Positions before the downbeat belong to the count-in and come back unwrapped.
    EXPECT_EQ (rig.filter.toLoopPosition (-1.5), -1.5);
    // The sum of these two bar numbers does not fit in 32 bits, and the call must still be
    // refused.
    EXPECT_FALSE (rig.filter.setLoopRegion (0xFFFFFFFFu, 0xFFFFFFFFu));

    // The region was set before this load and stays in force, which is why the note at beat 1 is
    // never heard.
    rig.filter.loadSequence (makeSequence (16, { { 1.0, noteOn (1, 40) }, { 5.0, noteOn (1, 50) }, { 9.0, noteOn (1, 60) } }));
    rig.metronome.setPlaying (true);
    const auto heard = rig.runUntil (16.0);
    auto count = [&] (int note) { return std::count_if (heard.begin(), heard.end(), [&] (const PlayedEvent& e) { return e.bytes == noteOn (1, note); }); };
    EXPECT_EQ (count (40), 0);
    EXPECT_EQ (count (50), 2);  // transport 1 and 9
    EXPECT_EQ (count (60), 2);  // transport 5 and 13
    // Transport 17 gives 4 + 17 mod 8 = 5, the third time round for note 50.
    rig.runUntil (17.0);
    EXPECT_TRUE (contains (rig.run(), { 0, noteOn (1, 50) }));

    rig.runUntil (20.0);
    TrackSequenceState state;
    rig.filter.getSequenceState (state);
    // Transport 20 is beat 8 of the clip. The position is a part of the whole 16-beat clip and not
    // of the region, hence 0.5.
    EXPECT_FLOAT_EQ (state.position, 0.5f);
    EXPECT_TRUE (rig.filter.setLoopRegion (4, 0));  // a length of 0 loops the whole clip
    rig.filter.getSequenceState (state);
    // No block has run since, so the new loop counts at once: 20 mod 16 = 4, a quarter of the
    // clip. The start bar 4 would lie at the clip's end, but with length 0 it does not matter.
    EXPECT_FLOAT_EQ (state.position, 0.25f);
    rig.metronome.setPlaying (false);
    rig.filter.getSequenceState (state);
    EXPECT_EQ (state.position, 0.0f);
}

TEST (MidiFilterLoop, CountInIntoALoopRegionStartsPlayingAtTheRegionStart)
{
    // The downbeat after the count-in is the first beat of the loop: with a
    // region, that is the region's start, and nothing before it may sound.
    struct Case
    {
        const char* what;
        uint32_t startBar;
        uint32_t lengthBars;
        double firstBeat;  // loop position of the downbeat
    };
    const std::vector<Case> cases {
        { "whole clip", 0, 0, 0.0 },
        { "bars 2 and 3", 1, 2, 4.0 },
        { "last bar", 3, 1, 12.0 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig rig;
        rig.filter.setArmed (false);  // playback only
        std::vector<std::pair<double, Bytes>> clip;
        // Each beat has its own pitch, 40 plus the beat number, so the pitch that is heard tells
        // which loop position was played. Ending each note after half a beat leaves none sounding
        // when the next one starts.
        for (int beat = 0; beat < 16; ++beat)
        {
            clip.push_back ({ beat, noteOn (1, 40 + beat) });
            clip.push_back ({ beat + 0.5, noteOff (1, 40 + beat) });
        }
        rig.filter.loadSequence (makeSequence (16, clip));
        ASSERT_TRUE (rig.filter.setLoopRegion (c.startBar, c.lengthBars));

        rig.metronome.setRecording (true);
        // Runs the whole count-in and collects its output, which must hold no clip note.
        EXPECT_TRUE (plainEvents (rig.runUntil (0.0)).empty());

        const auto firstNote = 40 + (int) c.firstBeat;
        EXPECT_EQ (plainEvents (rig.run()), (std::vector<PlayedEvent> { { 0, noteOn (1, firstNote) } }));
        const auto rest = plainEvents (rig.runUntil (1.0));
        // The rest of the beat has just the note-off at half past; its block starts exactly there,
        // so it lies at sample 0.
        EXPECT_EQ (rest, (std::vector<PlayedEvent> { { 0, noteOff (1, firstNote) } }));
        EXPECT_EQ (plainEvents (rig.run()), (std::vector<PlayedEvent> { { 0, noteOn (1, firstNote + 1) } }));
    }
}

TEST (MidiFilterLoop, CountInPreRollRecordsLateNotesOnTheDownbeat)
{
    // At 120 bpm the pre-roll window is 200 ms = 0.4 beats before the downbeat.
    struct Case
    {
        const char* what;
        double on;
        double off;  // >= 0: released after the downbeat
        std::vector<std::pair<double, Bytes>> recorded;
    };
    // One block is 1/64 beat, so the window of 0.4 beats is 25.6 blocks long: a note 25 blocks
    // early is inside and one 27 blocks early is outside. A note released before the downbeat
    // would have no length once it is moved to 0, so its note-off goes one block later. A release
    // inside the window does not rescue a note struck before it.
    const std::vector<Case> cases {
        { "released inside the window", -25 * block, -6 * block, { { 0.0, noteOn (1, 60) }, { block, noteOff (1, 60) } } },
        { "struck before the window", -27 * block, -6 * block, {} },
        { "held over the downbeat", -25 * block, 1.0, { { 0.0, noteOn (1, 60) }, { 1.0, noteOff (1, 60) } } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig rig;
        rig.metronome.setRecording (true);
        rig.runUntil (c.on);
        rig.run ({ { 0, noteOn (1, 60) } });
        rig.runUntil (c.off);
        rig.run ({ { 0, noteOff (1, 60) } });
        // Goes past the downbeat in each case, also when both messages came during the count-in,
        // so that the moved note has reached the clip before it is read.
        rig.runUntil (2.0);

        EXPECT_EQ (plainSequence (rig.filter, false), c.recorded);
        EXPECT_EQ (plainSequence (rig.filter, true), c.recorded);
    }
}

TEST (MidiFilterLoop, EndOfRecordingClosesHeldNotes)
{
    struct Case
    {
        const char* what;
        float level;
        double on;
        double playedOff;
    };
    // The note starts 2 blocks after beat 1. Level 1 pulls it back the whole way, and its end goes
    // from 2.0 to 2.0 - 2/64 = 1.96875, so the length stays the same; level 0 leaves both where
    // they were.
    const std::vector<Case> cases {
        { "unquantised", 0.0f, 1.0 + 2 * block, 2.0 },
        { "quantised", 1.0f, 1.0 + 2 * block, 2.0 - 2 * block },  // the note-off moves with its note-on
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        FilterRig rig;
        rig.filter.setQuantization (4, c.level);
        rig.metronome.setRecording (true);
        rig.runUntil (c.on);
        rig.run ({ { 0, noteOn (1, 60) } });
        rig.runUntil (2.0);
        rig.metronome.setRecording (false);
        // This block is the first without recording, and it is the one that writes the missing
        // note-off at 2.0. The real release in the next block must not add a second one.
        rig.run();
        rig.run ({ { 0, noteOff (1, 60) } });  // released after the recording: not recorded

        // The clip as recorded keeps the note-off at 2.0 in both cases; quantisation shows up only
        // in the copy that is played.
        const auto recorded = plainSequence (rig.filter, false);
        ASSERT_EQ (recorded.size(), 2u);
        EXPECT_EQ (recorded[1], (std::pair<double, Bytes> { 2.0, noteOff (1, 60) }));
        const auto played = plainSequence (rig.filter, true);
        ASSERT_EQ (played.size(), 2u);
        EXPECT_EQ (played[1], (std::pair<double, Bytes> { c.playedOff, noteOff (1, 60) }));

        // The transport keeps playing and the clip is complete on the next pass.
        rig.runUntil (16.0 + c.playedOff);
        EXPECT_TRUE (contains (rig.run(), { 0, noteOff (1, 60) }));
        EXPECT_TRUE (playingNotes (rig.filter).empty());
    }
}

TEST (MidiFilterLoop, ClearLoadAndLengthsStayUsable)
{
    FilterRig rig;
    // Captures from the start, as the checks below look for log lines of several calls in the text
    // gathered so far.
    Zelo::Test::CapturedOutput capture;

    // A load of length 0 on an empty clip resets and reports a change.
    rig.filter.loadSequence (makeSequence (0, { { 1.0, noteOn (1, 60) } }));
    EXPECT_EQ (rig.filterReports.changes, (std::vector<bool> { true }));
    EXPECT_EQ (rig.filter.getSequenceLength(), 16.0);

    // Invalid times are skipped with a line; the rest loads.
    rig.filter.loadSequence (makeSequence (8, { { std::nan (""), noteOn (1, 60) }, { 2.0, noteOn (1, 61) }, { 3.0, {} } }));
    EXPECT_NE (capture.out().find ("Load Sequence length : 8\n"), std::string::npos);
    EXPECT_NE (capture.out().find ("Skipped sequence event"), std::string::npos);
    EXPECT_EQ (rig.filterReports.appeared, 1);
    EXPECT_EQ (plainSequence (rig.filter, false), (std::vector<std::pair<double, Bytes>> { { 2.0, noteOn (1, 61) } }));
    EXPECT_EQ (rig.filter.getSequenceLength(), 8.0);

    // A load of length 0 on a filled clip destroys it.
    rig.filter.loadSequence (makeSequence (0, {}));
    EXPECT_EQ (rig.filterReports.disappeared, 1);

    rig.filter.loadSequence (makeSequence (8, { { 2.0, noteOn (1, 61) } }));
    rig.filter.clearSequence();
    EXPECT_NE (capture.err().find ("Sequence destroyed\n"), std::string::npos);
    EXPECT_EQ (rig.filterReports.disappeared, 2);
    TrackSequenceState state;
    rig.filter.getSequenceState (state);
    EXPECT_TRUE (state.empty);
    // Back from the loaded 8 beats to the default 16: clearing also drops the length that came
    // with the clip.
    EXPECT_EQ (state.length, 16.0);

    // A clip length of 0 bars (or less) still gives a loop of at least one beat.
    for (const int bars : { 0, -3 })
    {
        rig.filter.setSettings ({ 0, bars });
        // The new number of bars takes effect when the sequence is reset.
        rig.filter.resetSequence();
        EXPECT_EQ (rig.filter.getSequenceLength(), 1.0);
        // Wrapping by a length of 0 would give no finite position, which is what the least length
        // of one beat prevents: 10.25 wraps to 0.25.
        EXPECT_TRUE (std::isfinite (rig.filter.toLoopPosition (10.25)));
        EXPECT_EQ (rig.filter.toLoopPosition (10.25), 0.25);
    }
    rig.filter.setSettings ({ 0, 2 });
    rig.filter.clearSequence();
    // Clearing takes up new settings as well: 2 bars of 4 beats.
    EXPECT_EQ (rig.filter.getSequenceLength(), 8.0);
}

TEST (MidiFilterLoop, RecordingSwitchedOnWhilePlayingStrikesHeldNotesAgain)
{
    FilterRig rig;
    rig.metronome.setPlaying (true);
    rig.runUntil (20.5);
    rig.run ({ { 0, noteOn (1, 60) } });  // held before the recording starts
    rig.runUntil (21.0);
    // Transport 21 is 16 + 5. Note 60 began at loop position 4.5, before recording, so the clip
    // gets a new note-on for it at 5; without that its release at 6 would have no start in the
    // clip.
    rig.metronome.setRecording (true);     // no count-in: recording starts at loop position 5
    rig.run ({ { 64, noteOn (1, 62) } });
    rig.runUntil (22.0);
    rig.run ({ { 0, noteOff (1, 60) }, { 0, noteOff (1, 62) } });

    EXPECT_EQ (plainSequence (rig.filter, false),
               (std::vector<std::pair<double, Bytes>> { { 5.0, noteOn (1, 60) }, { 5.0 + 64.0 / 16384.0, noteOn (1, 62) },
                                                        { 6.0, noteOff (1, 60) }, { 6.0, noteOff (1, 62) } }));
    double position = 0.0, start = 0.0;
    EXPECT_TRUE (rig.metronome.getRecordState (position, start));
    // The start is given in transport beats, 21, and not as the loop position 5.
    EXPECT_EQ (start, 21.0);
}

TEST (MidiFilterLoop, FullClipDropsNewEventsAndSaysSoOffTheAudioThread)
{
    FilterRig rig;
    Zelo::Test::CapturedOutput capture;
    TrackSequence full;
    full.length = 16;
    // Fills the clip to the last place with controllers spread evenly over the loop. 16.0 keeps
    // the division in floating point, and the last event still lies before beat 16.
    for (int i = 0; i < ClipEvents::clipCapacity; ++i)
        full.events.push_back ({ 16.0 * i / ClipEvents::clipCapacity, controlChange (1, 1, i % 128) });
    // Loaded as a whole, so the clip is full before recording begins.
    rig.filter.loadSequence (full);

    rig.metronome.setPlaying (true);
    rig.metronome.setRecording (true);  // while playing: no count-in
    rig.run();
    const auto out = rig.run ({ { 0, noteOn (1, 60) }, { 100, noteOff (1, 60) } });
    // Looks for the one event instead of comparing the whole block, as the clip's controllers may
    // play in it too.
    EXPECT_TRUE (contains (out, { 0, noteOn (1, 60) }));  // still heard live

    TrackSequence recorded;
    rig.filter.getSequence (recorded, false);
    // Neither the note-on nor the note-off got in, and no older event was pushed out to make room.
    EXPECT_EQ (recorded.events.size(), (size_t) ClipEvents::clipCapacity);
    // The message is queued by the audio block, so it has to be flushed before the captured text
    // is searched.
    Zelo::ZeLib::flushRealtimeLog();
    EXPECT_NE (capture.out().find ("ERROR: Track clip is full, "), std::string::npos);
}
