// Every note the filter starts ends, whatever the loop region, the clip or the
// flush: checked on what the instrument receives, with a simple model of the
// notes it holds.

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <random>

#include <gtest/gtest.h>

#include "PlayerTestRig.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// The instrument's view: a note-on starts a key unless it already sounds, a
// note-off ends it.
class HeldNotes
{
public:
    void play (const std::vector<PlayedEvent>& block, double blockStart, double beatsPerSample)
    {
        for (const auto& e : plainEvents (block))
        {
            const auto kind = e.bytes[0] & 0xF0;
            const auto key = std::make_pair (e.bytes[0] & 0x0F, (int) e.bytes[1]);
            if (kind == 0x90 && e.bytes[2] > 0)
                held.emplace (key, blockStart + e.sample * beatsPerSample);
            else if (kind == 0x80 || kind == 0x90)
                held.erase (key);
        }
    }

    // The longest any held note has sounded by `now`.
    double longestAt (double now) const
    {
        double longest = 0.0;
        for (const auto& [key, start] : held)
            longest = std::max (longest, now - start);
        return longest;
    }

    bool empty() const { return held.empty(); }

private:
    std::map<std::pair<int, int>, double> held;
};

struct ClipNote
{
    double on;
    double off;  // NaN: the clip has no note-off for it
    int note;
};

TrackSequence clipOf (uint32_t length, const std::vector<ClipNote>& notes)
{
    TrackSequence clip;
    clip.length = length;
    for (const auto& n : notes)
    {
        clip.events.push_back ({ n.on, noteOn (1, n.note) });
        if (! std::isnan (n.off))
            clip.events.push_back ({ n.off, noteOff (1, n.note) });
    }
    return clip;
}

// Beats (transport) of the note events of `note` played over `blocks` blocks.
std::vector<std::pair<double, bool>> playNotes (FilterRig& rig, int note, int blocks)
{
    std::vector<std::pair<double, bool>> events;
    const double beatsPerSample = rig.beatsPerBlock() / rig.blockSize;
    for (int b = 0; b < blocks; ++b)
    {
        const auto start = rig.position();
        for (const auto& e : plainEvents (rig.run()))
            if (e.bytes[1] == note && (e.bytes[0] & 0xE0) == 0x80)
                events.push_back ({ start + e.sample * beatsPerSample, (e.bytes[0] & 0xF0) == 0x90 });
    }
    return events;
}
} // namespace

// A note-off at or past the clip's end (a shortened clip keeps its events)
// never plays there: the note ends at the loop end. One before the clip's
// start plays at its place in the loop.
TEST (MidiFilterHangingNotes, LoadedNoteOffsOutsideTheClipEndAtTheLoopEndOrAtTheirPlaceInTheLoop)
{
    struct Case
    {
        ClipNote note;
        double offAt;  // loop position where the note ends
    };
    const std::vector<Case> cases {
        { { 14.0, 16.0, 60 }, 0.0 },   // at the end
        { { 14.0, 20.0, 60 }, 0.0 },   // past the end
        { { 1.0, -1.0, 60 }, 15.0 },   // before 0
        { { -0.5, 1.0, 60 }, 1.0 },    // note-on before 0
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.note.off);
        FilterRig rig;
        rig.filter.loadSequence (clipOf (16, { c.note }));
        rig.metronome.setPlaying (true);
        const auto events = playNotes (rig, 60, (int) (40.0 / rig.beatsPerBlock()));  // two passes and more

        int offs = 0;
        for (const auto& [beat, on] : events)
        {
            if (on)
                continue;
            ++offs;
            // Around the loop: the loop end is also its start.
            const auto distance = std::abs (std::fmod (beat, 16.0) - c.offAt);
            EXPECT_LE (std::min (distance, 16.0 - distance), rig.beatsPerBlock()) << beat;
        }
        EXPECT_GE (offs, 2);
    }
}

// A clip shortened below its notes keeps them: silent (quantised or not)
// while it is short, heard again at their own beats once it is long again.
TEST (MidiFilterHangingNotes, EventsPastAShortenedClipStayInItSilentUntilItIsLengthened)
{
    const auto clipNotes = std::vector<ClipNote> { { 1.0, 2.0, 60 }, { 10.25, 11.0, 62 } };
    for (const bool quantised : { false, true })
    {
        SCOPED_TRACE (quantised);
        FilterRig rig;
        if (quantised)
            rig.filter.setQuantization (4, 1.0f);
        rig.filter.loadSequence (clipOf (8, clipNotes));
        TrackSequence kept;
        ASSERT_TRUE (rig.filter.getSequence (kept, false));
        ASSERT_EQ (kept.events.size(), 4u);
        EXPECT_EQ (kept.events[2].time, 10.25);
        EXPECT_EQ (kept.events[3].time, 11.0);

        rig.metronome.setPlaying (true);
        EXPECT_TRUE (playNotes (rig, 62, (int) (24.0 / rig.beatsPerBlock())).empty());

        FilterRig longer;
        longer.filter.loadSequence (clipOf (16, clipNotes));
        longer.metronome.setPlaying (true);
        const auto heard = playNotes (longer, 62, (int) (12.0 / longer.beatsPerBlock()));
        ASSERT_EQ (heard.size(), 2u);
        EXPECT_NEAR (heard[0].first, 10.25, longer.beatsPerBlock());
        EXPECT_NEAR (heard[1].first, 11.0, longer.beatsPerBlock());
    }
}

// Bytes that are no complete message (a clip from a file may hold any) stay
// in the clip but never reach the instrument; the whole messages around them play.
TEST (MidiFilterHangingNotes, LoadedBytesThatAreNoCompleteMessageStayInTheClipUnplayed)
{
    FilterRig rig;
    auto clip = clipOf (4, { { 1.0, 2.0, 60 } });
    for (const auto& bytes : { Bytes { 0x90, 61 }, Bytes { 61, 100 }, Bytes { 0xF0, 1, 2 }, Bytes { 0x90, 0xC8, 100 } })
        clip.events.push_back ({ 1.5, bytes });
    rig.filter.loadSequence (clip);
    TrackSequence kept;
    ASSERT_TRUE (rig.filter.getSequence (kept, false));
    EXPECT_EQ (kept.events.size(), 6u);
    TrackSequence played;
    ASSERT_TRUE (rig.filter.getSequence (played, true));
    EXPECT_EQ (played.events.size(), 2u);
    rig.metronome.setPlaying (true);
    std::vector<PlayedEvent> heard;
    for (int b = 0; b < (int) (3.0 / rig.beatsPerBlock()); ++b)
        for (auto& e : rig.run())
            heard.push_back (e);
    const auto plain = plainEvents (heard);
    ASSERT_EQ (plain.size(), 2u);
    EXPECT_EQ (plain[0].bytes, noteOn (1, 60));
}

TEST (MidiFilterHangingNotes, NoteCutByTheLoopRegionEndsAtTheRegionEndEveryPass)
{
    FilterRig rig;
    // Bar 1 (beats 4 … 8) cuts through a note from 6 to 10; a note from 2 to 5
    // starts before the region and only its note-off lies in it.
    rig.filter.loadSequence (clipOf (16, { { 6.0, 10.0, 60 }, { 2.0, 5.0, 62 } }));
    ASSERT_TRUE (rig.filter.setLoopRegion (1, 1));
    rig.metronome.setPlaying (true);
    const auto events = playNotes (rig, 60, (int) (16.0 / rig.beatsPerBlock()));

    ASSERT_EQ (events.size(), 8u);  // four passes of the region
    for (size_t i = 0; i < events.size(); i += 2)
    {
        EXPECT_TRUE (events[i].second);
        EXPECT_NEAR (events[i].first, 4.0 * (double) (i / 2) + 2.0, 1e-9);
        EXPECT_FALSE (events[i + 1].second);
        EXPECT_NEAR (events[i + 1].first, 4.0 * (double) (i / 2) + 4.0, rig.beatsPerBlock());
    }
}

TEST (MidiFilterHangingNotes, NoteStartingInAFlushBlockIsNotCutThere)
{
    const std::vector<std::pair<const char*, std::function<void (FilterRig&, const TrackSequence&)>>> flushes {
        { "loop region", [] (FilterRig& rig, const TrackSequence&) { ASSERT_TRUE (rig.filter.setLoopRegion (0, 2)); } },
        { "quantisation", [] (FilterRig& rig, const TrackSequence&) { rig.filter.setQuantization (4, 0.0f); } },
        { "load", [] (FilterRig& rig, const TrackSequence& clip) { rig.filter.loadSequence (clip); } },
    };
    for (const auto& [name, flush] : flushes)
    {
        SCOPED_TRACE (name);
        FilterRig rig;
        const auto clip = clipOf (16, { { 1.0, 2.5, 64 }, { 2.0, 3.0, 60 } });
        rig.filter.loadSequence (clip);
        rig.metronome.setPlaying (true);
        rig.runUntil (2.0);
        flush (rig, clip);

        // The flush ends 64 before 60 starts; 60 sounds on past the block.
        EXPECT_EQ (plainEvents (rig.run()), (std::vector<PlayedEvent> { { 0, noteOff (1, 64) }, { 0, noteOn (1, 60) } }));
        const auto rest = playNotes (rig, 60, (int) (1.5 / rig.beatsPerBlock()));
        ASSERT_EQ (rest.size(), 1u);
        EXPECT_FALSE (rest[0].second);
        EXPECT_NEAR (rest[0].first, 3.0, rig.beatsPerBlock());
    }
}

TEST (MidiFilterHangingNotes, RandomRegionsClipsAndFlushesLeaveNoNoteSounding)
{
    std::mt19937 random (20261231);
    auto uniform = [&] (double low, double high) { return std::uniform_real_distribution<double> (low, high) (random); };
    auto integer = [&] (int low, int high) { return std::uniform_int_distribution<int> (low, high) (random); };

    auto randomClip = [&]
    {
        const uint32_t length = (uint32_t) (4 * integer (1, 4));
        std::vector<ClipNote> notes;
        const int count = integer (1, 12);
        for (int i = 0; i < count; ++i)
        {
            const double on = integer (0, 9) == 0 ? (double) integer (0, 1) * length : uniform (-2.0, length + 2.0);
            double off = on + uniform (0.05, 1.5 * length);
            if (integer (0, 9) == 0)
                off = std::nan ("");
            else if (integer (0, 9) == 0)
                off = length;
            notes.push_back ({ on, off, integer (50, 58) });
        }
        return clipOf (length, notes);
    };

    for (int trial = 0; trial < 40; ++trial)
    {
        SCOPED_TRACE (trial);
        FilterRig rig (32768.0, 512);
        const double beatsPerSample = rig.beatsPerBlock() / rig.blockSize;
        HeldNotes held;
        rig.filter.loadSequence (randomClip());
        rig.metronome.setPlaying (true);

        for (int segment = 0; segment < 4; ++segment)
        {
            switch (integer (0, 3))
            {
                case 0: rig.filter.setLoopRegion ((uint32_t) integer (0, 3), (uint32_t) integer (0, 3)); break;
                case 1: rig.filter.loadSequence (randomClip()); break;
                case 2: rig.filter.setQuantization (integer (1, 8), (float) uniform (0.0, 1.0)); break;
                default: break;
            }
            const int blocks = integer (100, 2000);
            for (int b = 0; b < blocks; ++b)
            {
                const auto start = rig.position();
                held.play (rig.run(), start, beatsPerSample);
                // A note ends within the pass after the one it started in.
                ASSERT_LE (held.longestAt (rig.position()), 2.0 * 16.0 + 1.0);
            }
        }

        rig.metronome.setPlaying (false);
        const auto end = rig.position();
        held.play (rig.run(), end, beatsPerSample);
        EXPECT_TRUE (held.empty());
    }
}
