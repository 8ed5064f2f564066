// Live input through the track filter: channel selection, tags, arming,
// octave shift and controller transforms.

#include <gtest/gtest.h>

#include "PlayerTestRig.h"
#include "ZeLib/Log.h"
#include "TestSupport.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// Plays hand-made MIDI blocks through a FilterRig and compares what comes out, what the rig's
// listener was told and what the filter reports about itself. The output mixes plain messages with
// SysEx wrappers that hold a tagged copy, so a test reads it through plainEvents or through
// taggedIn, which decodes the wrappers. The filter carries ids, held notes and the octave from
// block to block, so the order of the run calls inside a test matters. The last test leaves the
// filter out and drives a MidiBroadcaster directly.
const Bytes timingClock { 0xF8 };

// Keeps the SysEx events that the decoder accepts, so an ordinary SysEx that was passed through is
// skipped and not counted as a tag. When samples is given it grows in step with the result:
// samples[i] is the position of result[i].
std::vector<TaggedMidiMessage> taggedIn (const std::vector<PlayedEvent>& events, std::vector<int>* samples = nullptr)
{
    std::vector<TaggedMidiMessage> result;
    for (const auto& e : events)
    {
        TaggedMidiMessage tagged;
        if (isSysEx (e.bytes) && decodeTaggedMidiMessage (tagged, juce::MidiMessage (e.bytes.data(), (int) e.bytes.size())))
        {
            result.push_back (tagged);
            if (samples != nullptr)
                samples->push_back (e.sample);
        }
    }
    return result;
}

// getRawData points into the message, so the bytes are copied while the message still exists; the
// copy can then be compared with what noteOn and controlChange build.
Bytes bytesOf (const juce::MidiMessage& m)
{
    return Bytes (m.getRawData(), m.getRawData() + m.getRawDataSize());
}
} // namespace

// A timing clock has no channel, so choosing a channel drops it too: setting 3 keeps the note at
// sample 10 and the controller at 40, but not the clock at 30. Both 0 and -1 let the whole input
// through.
TEST (MidiFilterLive, ChannelSettingKeepsOnlyItsChannel)
{
    const std::vector<PlayedEvent> input {
        { 10, noteOn (3, 60) }, { 20, noteOn (4, 61) }, { 30, timingClock }, { 40, controlChange (3, 7, 90) },
    };
    struct Case
    {
        int channel;
        std::vector<PlayedEvent> kept;
    };
    const std::vector<Case> cases {
        { 0, input },
        { -1, input },  // what the project passes for "every channel"
        { 3, { input[0], input[3] } },
        { 4, { input[1] } },
        { 16, {} },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.channel);
        // The note-ons of the input are never released, so a new rig per case keeps them from
        // sounding on into the next one.
        FilterRig rig;
        rig.filter.setSettings ({ c.channel, 4 });
        EXPECT_EQ (plainEvents (rig.run (input)), c.kept);
    }
}

TEST (MidiFilterLive, EveryMessageIsFollowedByItsTagAtTheSameSample)
{
    FilterRig rig;
    const Bytes sysEx { 0xF0, 0x7D, 0x01, 0xF7 };
    const std::vector<PlayedEvent> input {
        { 0, noteOn (1, 60) }, { 10, noteOff (1, 60) }, { 20, noteOn (1, 62) },
        { 30, noteOn (2, 60) }, { 40, timingClock }, { 50, sysEx }, { 60, noteOn (1, 62, 0) }, { 70, noteOn (1, 64) },
    };
    const auto out = rig.run (input);

    std::vector<int> samples;
    const auto tags = taggedIn (out, &samples);
    // The SysEx passes untagged: its own F7 would end a wrapper early.
    ASSERT_EQ (tags.size(), 7u);
    // Pairs of sample and id. Ids count separately on each channel and move on once a note is
    // over: on channel 1, note 60 starts and ends with 0, note 62 with 1, and note 64 gets 2,
    // while the first note on channel 2 has 0 again. The note-on with velocity 0 at sample 60 is a
    // release, so it carries the 1 of the note it ends.
    const std::vector<std::pair<int, int32_t>> expected {
        { 0, 0 }, { 10, 0 }, { 20, 1 }, { 30, 0 }, { 40, 0 }, { 60, 1 }, { 70, 2 },
    };
    // Input index of each tag. Index 5, the SysEx, is left out, so from there on tag i belongs to
    // input i + 1.
    const std::vector<size_t> source { 0, 1, 2, 3, 4, 6, 7 };
    for (size_t i = 0; i < tags.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (samples[i], expected[i].first);
        EXPECT_EQ (tags[i].id, expected[i].second);
        EXPECT_EQ (bytesOf (tags[i].message), input[source[i]].bytes);
    }
    EXPECT_TRUE (contains (out, input[5]));

    // The listeners hear the same block (it is the first, a reset of the clip's notes).
    EXPECT_EQ (rig.listener->resets.size(), 1u);
    // The first block was reported as a reset and added nothing to played, so both entries counted
    // below come from this second block.
    rig.run ({ { 5, noteOff (1, 64) } });
    ASSERT_EQ (rig.listener->played.size(), 2u);
    EXPECT_EQ (rig.listener->played[0], (PlayedEvent { 5, noteOff (1, 64) }));
    EXPECT_EQ (rig.listener->tracks[0], "Track 1");
}

// 247 is 0xF7, the byte that ends a SysEx, and 503 is 0x1F7, which has the same low byte. Such an
// id inside a wrapper would end it too soon, so the count steps over both.
TEST (MidiFilterLive, TagIdsSkipValuesTheMidiBufferWouldCut)
{
    FilterRig rig;
    std::vector<int32_t> ids;
    for (int i = 0; i < 600; ++i)
    {
        // One note per block, started and released, moves the id on by one step; 600 rounds are
        // enough to pass both skipped values.
        const auto out = rig.run ({ { 0, noteOn (1, 60) }, { 100, noteOff (1, 60) } });
        const auto tags = taggedIn (out);
        ASSERT_EQ (tags.size(), 2u) << i;  // neither wrapper was cut
        EXPECT_EQ (tags[0].id, tags[1].id);  // a note-on carries the id of the note-off that ends it
        ids.push_back (tags[0].id);
    }
    for (size_t i = 1; i < ids.size(); ++i)
        EXPECT_GT (ids[i], ids[i - 1]);
    // Each skip moves the later ids up by one against their index: index 247 holds 248, and after
    // the second skip index 502 holds 504.
    EXPECT_EQ (ids[246], 246);
    EXPECT_EQ (ids[247], 248);
    EXPECT_EQ (ids[501], 502);
    EXPECT_EQ (ids[502], 504);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), 247), 0);
    EXPECT_EQ (std::count (ids.begin(), ids.end(), 503), 0);
}

TEST (MidiFilterLive, DisarmedTrackHearsNoLiveInputButPlaysItsClip)
{
    FilterRig rig;
    rig.filter.loadSequence (makeSequence (16, { { 0.5, noteOn (1, 70) } }));
    rig.filter.setArmed (false);
    EXPECT_FALSE (rig.filter.isArmed());
    rig.metronome.setRecording (true);

    std::vector<PlayedEvent> heard;
    // Recording begins with a count-in of 4 beats, which is 256 blocks of 1/64 beat. Block 256 +
    // 32 therefore starts at beat 0.5, where the clip's note lies, and the loop ends at beat 1.
    for (int block = 0; block < 256 + 64; ++block)
    {
        auto out = rig.run ({ { 7, noteOn (1, 40) } });
        for (const auto& e : out)
            EXPECT_NE (e.bytes, noteOn (1, 40));
        if (block == 256 + 32)
            heard = out;  // the block that starts at beat 0.5
    }
    EXPECT_TRUE (contains (heard, { 0, noteOn (1, 70) }));

    TrackSequence recorded;
    rig.filter.getSequence (recorded, false);
    // The transport was recording and each block brought a live note, yet the clip still holds
    // just the event that was loaded.
    EXPECT_EQ (recorded.events.size(), 1u);
}

TEST (MidiFilterLive, DisarmingEndsTheHeldLiveNotes)
{
    FilterRig rig;
    rig.run ({ { 3, noteOn (1, 60) }, { 4, noteOn (2, 64) } });
    rig.run();
    std::vector<int32_t> playing;
    rig.filter.getPlayingNotes (playing);
    // The notes are listed by pitch alone, although they are held on channels 1 and 2.
    EXPECT_EQ (playing, (std::vector<int32_t> { 60, 64 }));

    Zelo::Test::CapturedOutput capture;
    rig.filter.setArmed (false);
    const auto resetsBefore = rig.listener->resets.size();
    // Both counts are taken before the block, because the note-offs that the filter makes itself
    // must show up as one more reset and not as played messages.
    const auto playedBefore = rig.listener->played.size();
    // The player's own release arrives when the track is already disarmed, so it is dropped: note
    // 60 ends once, at sample 255, the last of the block, and not at sample 0.
    const auto out = rig.run ({ { 0, noteOff (1, 60) } });

    EXPECT_EQ (plainEvents (out), (std::vector<PlayedEvent> { { 255, noteOff (1, 60) }, { 255, noteOff (2, 64) } }));
    Zelo::ZeLib::flushRealtimeLog();  // the block's lines are written off the audio thread
    EXPECT_NE (capture.out().find ("Send live note off : 1:60\n"), std::string::npos);
    EXPECT_NE (capture.out().find ("Send live note off : 2:64\n"), std::string::npos);
    EXPECT_EQ (rig.listener->resets.size(), resetsBefore + 1);
    EXPECT_EQ (rig.listener->played.size(), playedBefore);
    playing.clear();
    rig.filter.getPlayingNotes (playing);
    EXPECT_TRUE (playing.empty());
}

TEST (MidiFilterLive, OctaveShiftMovesNotesAndKeepsTheirStartingPitch)
{
    FilterRig rig;

    // The shift is limited to -2 … 4 and reported on every change request.
    for (int i = 0; i < 6; ++i)
        rig.filter.octaveUp();
    // A request at the limit changes nothing but is still reported, hence 4 three times.
    EXPECT_EQ (rig.listener->octaves, (std::vector<int32_t> { 1, 2, 3, 4, 4, 4 }));
    for (int i = 0; i < 8; ++i)
        rig.filter.octaveDown();
    EXPECT_EQ (rig.filter.getOctave(), -2);
    EXPECT_EQ (rig.listener->octaves.back(), -2);
    EXPECT_EQ (rig.listener->tracks.back(), "Track 1");

    // Climbs from -2 to +1, the shift that the pitches below are worked out with.
    while (rig.filter.getOctave() < 1)
        rig.filter.octaveUp();

    auto transpose = [&] (const Bytes& b) { return bytesOf (rig.filter.transposeLiveMessage (juce::MidiMessage (b.data(), (int) b.size()))); };
    EXPECT_EQ (transpose (noteOn (1, 60)), noteOn (1, 72));
    EXPECT_EQ (transpose (Bytes { 0xA0, 60, 33 }), (Bytes { 0xA0, 72, 33 }));  // pressure follows its note
    rig.filter.octaveDown();
    // The shift is back at 0 here, but note 60 was struck at +1 and is still held, so its pressure
    // must go to 72; at 60 it would miss the sounding note.
    EXPECT_EQ (transpose (Bytes { 0xA0, 60, 34 }), (Bytes { 0xA0, 72, 34 }));
    EXPECT_EQ (transpose (noteOff (1, 60)), noteOff (1, 72));  // ends at the pitch it started at
    EXPECT_EQ (transpose (noteOff (1, 60)), noteOff (1, 60));  // forgotten after its release
    rig.filter.octaveUp();
    // 120 + 12 would be 132, above the highest MIDI note, so the pitch is held at 127.
    EXPECT_EQ (transpose (noteOn (1, 120)), noteOn (1, 127));
    // The controller number equals a held note's pitch, which shows that the status byte decides
    // and not the value of the second byte.
    EXPECT_EQ (transpose (controlChange (1, 60, 5)), controlChange (1, 60, 5));
    EXPECT_EQ (transpose (Bytes { 0xE0, 0, 64 }), (Bytes { 0xE0, 0, 64 }));

    // Notes 2 and 3 are the octave buttons: consumed, the note-on acts.
    const auto reports = rig.listener->octaves.size();
    rig.filter.addLiveMessage (juce::MidiMessage (0x90, 2, 100, 1.0));
    rig.filter.addLiveMessage (juce::MidiMessage (0x80, 2, 0, 1.0));
    // A note-on with velocity 0 is a release, so this button does not act: the octave goes from 1
    // to 2 through note 2 alone, with one report.
    rig.filter.addLiveMessage (juce::MidiMessage (0x90, 3, 0, 1.0));
    EXPECT_EQ (rig.filter.getOctave(), 2);
    EXPECT_EQ (rig.listener->octaves.size(), reports + 1);

    // Other live messages are transposed and queued for the next block.
    rig.filter.addLiveMessage (juce::MidiMessage (0x90, 50, 90, 0.0));
    const auto out = plainEvents (rig.run());
    ASSERT_EQ (out.size(), 1u);
    // 50 + 2 * 12 = 74. It is also the single plain event of the block, so the button notes queued
    // nothing.
    EXPECT_EQ (out[0].bytes, noteOn (1, 74, 90));
}

TEST (MidiFilterLive, ControllerTransformsRewriteControllersInPlace)
{
    FilterRig rig;
    rig.filter.addControllerTransform ({ 64, 64, 1 });
    rig.filter.addControllerTransform ({ 1, 7, 0 });
    rig.filter.addControllerTransform ({ 1, 8, 0 });  // never used: the first match wins
    // Uses up the first block, which listeners get as a reset; without it the check on played
    // further down would find no controllers.
    rig.run();

    struct Case
    {
        Bytes in;
        Bytes out;
    };
    // The first rule turns the value 1 into 127 and leaves 0 and 127 alone, while the second
    // changes the controller number and keeps value and channel. Controller 2 has no rule, and
    // note 64 shares its number with a rule but is no controller.
    const std::vector<Case> cases {
        { controlChange (1, 64, 1), controlChange (1, 64, 127) },
        { controlChange (2, 64, 0), controlChange (2, 64, 0) },
        { controlChange (1, 64, 127), controlChange (1, 64, 127) },
        { controlChange (3, 1, 50), controlChange (3, 7, 50) },
        { controlChange (1, 2, 5), controlChange (1, 2, 5) },
        { noteOn (1, 64), noteOn (1, 64) },
    };
    std::vector<PlayedEvent> input;
    for (size_t i = 0; i < cases.size(); ++i)
        input.push_back ({ (int) i * 10 + 3, cases[i].in });

    const auto out = plainEvents (rig.run (input));
    ASSERT_EQ (out.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (out[i].bytes, cases[i].out);
        EXPECT_EQ (out[i].sample, (int) i * 10 + 3);
    }
    // Listeners hear the controllers as played in.
    EXPECT_TRUE (contains (rig.listener->played, { 3, controlChange (1, 64, 1) }));

    rig.filter.clearControllerTransforms();
    EXPECT_EQ (plainEvents (rig.run ({ { 0, controlChange (1, 1, 9) } }))[0].bytes, controlChange (1, 1, 9));
}

TEST (MidiBroadcaster, CallsEachListenerOnceInPointerOrder)
{
    struct OrderListener : IMidiListener
    {
        // Holds a reference, so the log must outlive the listeners; the test declares it before
        // them.
        explicit OrderListener (std::vector<const void*>& log) : calls (log) {}
        void midiMessageDidPlay (const juce::MidiMessage&, const std::string&) override { calls.push_back (this); }
        void notesDidReset (const std::string&) override { calls.push_back (this); }
        void octaveDidChange (int32_t, const std::string&) override { calls.push_back (this); }
        std::vector<const void*>& calls;
    };

    std::vector<const void*> calls;
    MidiBroadcaster broadcaster;
    std::vector<std::shared_ptr<OrderListener>> listeners;
    for (int i = 0; i < 5; ++i)
        listeners.push_back (std::make_shared<OrderListener> (calls));
    // Adding from last to first makes it unlikely that the order of adding happens to match the
    // order of the addresses.
    for (auto it = listeners.rbegin(); it != listeners.rend(); ++it)
    {
        broadcaster.addListener (*it);
        broadcaster.addListener (*it);  // held once
    }
    EXPECT_EQ (broadcaster.getNumListeners(), 5u);

    std::vector<const void*> expected;
    for (const auto& l : listeners)
        expected.push_back (l.get());
    std::sort (expected.begin(), expected.end());

    broadcaster.midiMessageDidPlay (juce::MidiMessage (0x90, 60, 100), "t");
    EXPECT_EQ (calls, expected);
    calls.clear();
    broadcaster.removeListener (listeners[2]);
    // Removing a listener that is no longer held must change nothing.
    broadcaster.removeListener (listeners[2]);
    expected.erase (std::find (expected.begin(), expected.end(), listeners[2].get()));
    broadcaster.notesDidReset ("t");
    broadcaster.octaveDidChange (1, "t");
    auto twice = expected;
    // Two broadcasts to the four listeners left give eight calls, each round in the same order.
    twice.insert (twice.end(), expected.begin(), expected.end());
    EXPECT_EQ (calls, twice);
}
