// The project's transport, mixer and track operations and the player's
// reports, over the real player rendering blocks.

#include <gtest/gtest.h>

#include "ProjectTestSupport.h"

namespace
{
using namespace Zelo::Vemo::Data;
using namespace Zelo::Vemo::Data::Test;
using ::Zelo::Test::CapturedOutput;

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

using ProjectOperations = DataRootFixture;

// With one track, index 1 is the first invalid one: it must change nothing. Index 0 must store the
// values, and emit the quantization, even after the player has lost the track.
TEST_F (ProjectOperations, TrackMixerSettersStoreEvenWhenThePlayerRefusesAndStopAtABadIndex)
{
    addTrack (Module::VemoPads, "Hip Hop");
    ASSERT_EQ (project().getTrackCount(), 1u);
    // The reference stays valid throughout because the track is later removed from the player
    // only; the project still holds it.
    auto& track = *project().getTrack (0);

    std::vector<std::tuple<int, int, float>> quantizations;
    // The connection is declared after the vector its lambda writes to, so it is destroyed first
    // and no signal can reach a dead vector. The other tests keep the same order.
    nod::scoped_connection c = project().trackQuantizationChanged.connect (
        [&] (int index, int division, float level) { quantizations.emplace_back (index, division, level); });

    {
        // The inner block ends this capture before the second one starts, so the failure lines
        // expected later come from the calls at index 0.
        CapturedOutput output;
        project().setTrackVolume (0.5f, 1); // one past the end
        project().setTrackMuted (true, 1);
        project().setTrackQuantization (8, 0.5f, 1);
        EXPECT_TRUE (contains (output.out(), "Set track volume to 0.5 at 1"));
        // The request is logged even for a bad index, but no failure line follows it.
        EXPECT_FALSE (contains (output.out(), "Failed"));
    }
    EXPECT_EQ (track.volume, 1.0f);
    EXPECT_FALSE (track.muted);
    EXPECT_TRUE (quantizations.empty());

    // The player forgets the track: its refusals are logged, the project
    // keeps the values.
    ASSERT_TRUE (project().getPlayer()->removeTrack (track.name));
    CapturedOutput output;
    project().setTrackVolume (0.25f, 0);
    project().setTrackMuted (true, 0);
    project().setTrackQuantization (8, 0.5f, 0);
    const auto text = output.out();
    EXPECT_TRUE (contains (text, "Failed to set track volume !"));
    EXPECT_TRUE (contains (text, "Failed to set track muted !"));
    EXPECT_TRUE (contains (text, "Failed to set track quantization !"));
    EXPECT_EQ (track.volume, 0.25f);
    EXPECT_TRUE (track.muted);
    EXPECT_EQ (track.quantizationDiv, 8);
    EXPECT_EQ (track.quantizationLevel, 0.5f);
    // The vector is not cleared between the two phases, so a size of one covers both: nothing from
    // index 1, one entry from index 0.
    ASSERT_EQ (quantizations.size(), 1u);
    EXPECT_EQ (quantizations[0], std::make_tuple (0, 8, 0.5f));
}

TEST_F (ProjectOperations, InsertingAtZeroMovesTheOthersUpAndEraseUnlinksAndKeepsTracksThePlayerDoesNotKnow)
{
    auto first = addTrack (Module::VemoPads, "Hip Hop");
    // Position 0 puts the new track in front, where the helper passes -1 and appends. Passing
    // first as the source track creates the link that getDerivedTrack() returns below.
    auto second = project().addTrack (0, "Keys0", first, {}, "Synth Pluck", {}, {}, Module::VemoKeys, {}, nullptr, {}, -1, 1.0f);
    ASSERT_EQ (project().getTrackCount(), 2u);
    // 9 is an index neither lookup can give, so a lookup that returned true without writing its
    // result would be noticed.
    size_t index = 9;
    ASSERT_TRUE (project().getTrackIndex (second, index));
    EXPECT_EQ (index, 0u);
    ASSERT_TRUE (project().getTrackIndex (first, index));
    EXPECT_EQ (index, 1u);
    EXPECT_EQ (first->getDerivedTrack(), second);

    int changes = 0;
    nod::scoped_connection c = project().tracksChanged.connect ([&] { ++changes; });
    // Index 0 is the derived track. Its source must drop the link as well, or first would go on
    // naming a track the project no longer lists.
    project().eraseTrack (0);
    EXPECT_EQ (project().getTrackCount(), 1u);
    EXPECT_EQ (first->getDerivedTrack(), nullptr);
    EXPECT_EQ (changes, 1);

    ASSERT_TRUE (project().getPlayer()->removeTrack (first->name));
    CapturedOutput output;
    // Unlike the mixer setters, erasing depends on the player's consent: when it refuses, the
    // project keeps its track and emits no change.
    project().eraseTrack (0);
    EXPECT_TRUE (contains (output.out(), "Failed to remove track !"));
    EXPECT_EQ (project().getTrackCount(), 1u);
    EXPECT_EQ (changes, 1);

    EXPECT_EQ (project().getTrack (5), nullptr);
    EXPECT_TRUE (contains (output.out(), "Failed to get invalid track index"));
}

TEST_F (ProjectOperations, TheLoopRegionIsStoredOnlyWhenATrackTookItAndNewTracksGetIt)
{
    project().setLoopRegion (1, 2); // no track: nothing stored
    // Starting from 9 shows that getLoopRegion() really writes zeros when nothing is stored,
    // rather than leaving its arguments alone.
    uint32_t start = 9, length = 9;
    project().getLoopRegion (start, length);
    EXPECT_EQ (start, 0u);
    EXPECT_EQ (length, 0u);

    addTrack (Module::VemoPads, "Hip Hop");
    // The values are the same as in the first call, so the track's presence is the only thing that
    // makes the difference.
    project().setLoopRegion (1, 2);
    project().getLoopRegion (start, length);
    EXPECT_EQ (start, 1u);
    EXPECT_EQ (length, 2u);

    // The capture has to open before the track is added, because a refused region would be logged
    // during that call.
    CapturedOutput output;
    addTrack (Module::VemoKeys, "Synth Pluck");
    EXPECT_FALSE (contains (output.out(), "Failed to set track loop region !"));
}

TEST_F (ProjectOperations, AnInstrumentNoGroupOffersLeavesTheTrackAsItWas)
{
    auto track = addTrack (Module::VemoLirado, "Guitar Clean");
    // This is a copy, so the later comparison is against the options from before the call even if
    // the track's own list is rewritten.
    const auto options = track->presetOptions;
    EXPECT_FALSE (options.empty());
    CapturedOutput output;
    int changes = 0;
    nod::scoped_connection c = project().tracksChanged.connect ([&] { ++changes; });
    project().updateTrackInstrument (0, "Hip Hop"); // a drum kit, not offered for a guitar
    EXPECT_TRUE (contains (output.out(), "Failed to get Player preset !"));
    // The lookup has to fail before any field is touched: name, options and signal count all stay
    // as they were.
    EXPECT_EQ (track->instrument, "Guitar Clean");
    EXPECT_EQ (track->presetOptions, options);
    EXPECT_EQ (changes, 0);
}

TEST_F (ProjectOperations, ChangingTheInstrumentReportsItsLoadAndTheTrackSoundsTheNewOne)
{
    auto track = addTrack (Module::VemoKeys, "Synth Pluck");
    // The load started by adding the track is reported here, before the connection exists;
    // otherwise it could be counted together with the load under test.
    drain();
    std::vector<std::pair<int, int>> loaded;
    nod::scoped_connection c = project().trackPresetLoaded.connect ([&] (int i, int ok) { loaded.emplace_back (i, ok); });
    track->presetLoaded = false;
    // The name is the one the track already has, so the load is visible only through the flag
    // cleared above and the report of index 0 with result 1.
    project().updateTrackInstrument (0, "Synth Pluck");
    drain();
    EXPECT_EQ (loaded, (std::vector<std::pair<int, int>> { { 0, 1 } }));
    EXPECT_TRUE (track->presetLoaded);
}

TEST_F (ProjectOperations, ThePlayingFlagFollowsThePlayersReportAndItsSignalComesOnTheMessageThread)
{
    // This player reports the switch from inside the call, so the second
    // toggle already sees the song playing and stops it.
    std::vector<bool> reported;
    nod::scoped_connection c = project().playingChanged.connect ([&] (bool playing) { reported.push_back (playing); });
    project().togglePlay();
    EXPECT_TRUE (project().isPlaying());
    project().togglePlay();
    EXPECT_FALSE (project().isPlaying());
    // The flag has already switched twice, but the signals wait in the message queue until drain()
    // runs them, in the order of the switches.
    EXPECT_TRUE (reported.empty());
    drain();
    EXPECT_EQ (reported, (std::vector<bool> { true, false }));

    // Capturing starts after the toggles, so empty output speaks for stopPlay() alone.
    CapturedOutput output;
    project().stopPlay(); // not playing: nothing is asked
    drain();
    EXPECT_EQ (output.out(), "");
    EXPECT_EQ (reported.size(), 2u);

    project().togglePlay();
    // This time blocks are rendered between start and stop, so the reports are also checked with
    // the audio callback running. The vector still holds the first pair.
    renderBlocks (*root->getPlayProcessing(), 2);
    project().stopPlay();
    drain();
    EXPECT_EQ (reported, (std::vector<bool> { true, false, true, false }));
}

TEST_F (ProjectOperations, SongPositionsArriveOnTheMessageThreadInOrderAndTheLatestOneLast)
{
    // At 600 BPM a beat lasts 0.1 s and a block of 256 samples at 48 kHz about 5.3 ms, so the 100
    // blocks below cover just over five beats.
    project().setBpm (600.0f);
    std::vector<std::tuple<int, int, int>> positions;
    nod::scoped_connection c = project().songPositionChanged.connect (
        [&] (int bar, int beat, int sub) { positions.emplace_back (bar, beat, sub); });
    project().togglePlay();
    renderBlocks (*root->getPlayProcessing(), 100);
    EXPECT_TRUE (positions.empty()); // nothing runs on the audio thread
    drain();
    // The positions a stalled message thread missed are not queued: it gets the newest.
    ASSERT_EQ (positions.size(), 1u);

    // Three blocks are 16 ms. With four sub steps to a beat, a step lasts 25 ms, so each drain
    // finds one new position at most. The 60 blocks span 320 ms, about 12 steps, which leaves some
    // margin over the bound of 10.
    for (int round = 0; round < 20; ++round)
    {
        renderBlocks (*root->getPlayProcessing(), 3);
        drain();
    }
    ASSERT_GT (positions.size(), 10u);
    // Tuples compare bar first, then beat, then sub, so (1, 4, 4) is less than (2, 1, 1). Strictly
    // less also rules out a position delivered twice.
    for (size_t i = 1; i < positions.size(); ++i)
        EXPECT_LT (positions[i - 1], positions[i]) << i;
}

TEST_F (ProjectOperations, ATakeStartedBehindThousandsOfReportsStillDropsThePreviousClips)
{
    // The audio thread reports while the message thread is held up (a module
    // read waiting on a silent board): nothing that matters may be lost.
    struct Case
    {
        std::vector<bool> takes;
        std::vector<bool> delivered;
    };
    // In the second case the take has already stopped before the message thread hears that it
    // started. Both reports must still arrive, and the start must still drop the old clip.
    for (const auto& c : { Case { { true }, { true } }, Case { { true, false }, { true, false } } })
    {
        auto track = addTrack (Module::VemoKeys, "Synth Pluck");
        drain();
        track->previousClip = std::make_shared<Clip> (8);
        std::vector<bool> recordingReports;
        nod::scoped_connection a = project().recordingChanged.connect ([&] (bool on) { recordingReports.push_back (on); });

        // The made-up positions count four subs to a beat and four beats to a bar: i = 17 gives
        // (2, 1, 2). Nothing is drained in the loop, so the recording reports come behind all
        // 5000.
        for (int i = 0; i < 5000; ++i)
            project().songPositionDidChange (i / 16 + 1, i / 4 % 4 + 1, i % 4 + 1);
        for (bool on : c.takes)
            project().songIsRecording (on);
        drain();

        EXPECT_EQ (recordingReports, c.delivered);
        EXPECT_EQ (track->previousClip, nullptr);
        // Clearing and draining gives the next case an empty project with no messages left over
        // from this one.
        project().clear();
        drain();
    }
}

TEST_F (ProjectOperations, ARecordingTakenFromLiveInputBecomesTheTracksClipAndCanBeUndoneAndErased)
{
    project().setBpm (600.0f); // one bar is 0.4 s: 75 blocks
    auto track = addTrack (Module::VemoKeys, "Synth Pluck");
    drain();
    // This shares the clip object instead of copying it, so the test can later check both that the
    // same object became the undo copy and that undoing restores equal contents.
    auto before = track->clip;
    track->previousClip = std::make_shared<Clip> (8); // an old undo copy

    std::vector<bool> recordingReports;
    std::vector<std::pair<int, int>> clipCounts;
    nod::scoped_connection a = project().recordingChanged.connect ([&] (bool on) {
        recordingReports.push_back (on);
        if (on)
        {
            EXPECT_EQ (track->previousClip, nullptr); // dropped before the signal
        }
    });
    nod::scoped_connection b = project().trackClipCountChanged.connect ([&] (int i, int has) { clipCounts.emplace_back (i, has); });

    auto& callback = *root->getPlayProcessing();
    project().toggleRecord();
    renderBlocks (callback, 2);
    drain();
    EXPECT_EQ (recordingReports, std::vector<bool> { true });

    // With the two blocks above this makes 92, so the note starts 17 blocks, about 91 ms, after
    // the 75-block count-in.
    renderBlocks (callback, 90); // past the count-in
    const auto on = noteOn (60);
    const auto off = noteOff (60);
    project().onPlayDeviceData ("Zelo", on.data(), on.size());
    renderBlocks (callback, 10);
    project().onPlayDeviceData ("Zelo", off.data(), off.size());
    renderBlocks (callback, 10);
    project().toggleRecord();
    // These blocks let the audio side act on the stop before drain() delivers the finished clip.
    renderBlocks (callback, 4);
    drain();

    ASSERT_FALSE (clipCounts.empty());
    EXPECT_EQ (clipCounts.back(), std::make_pair (0, 1));
    // The note-on and note-off make two events; the check allows for more.
    ASSERT_GE (track->clip->events.size(), 2u);
    EXPECT_EQ (track->previousClip, before); // the undo copy is the clip from before the recording

    // Undo uses up the saved clip, so there is a single level of it. Contents are compared here,
    // not pointers.
    root->undoTrackRecording (track.get());
    EXPECT_EQ (*track->clip, *before);
    EXPECT_EQ (track->previousClip, nullptr);
    root->undoTrackRecording (track.get()); // nothing left to undo
    EXPECT_EQ (*track->clip, *before);

    // An empty clip: erasing does nothing.
    CapturedOutput output;
    root->eraseTrackRecording (track.get());
    EXPECT_EQ (output.out(), "");
}

TEST_F (ProjectOperations, ClipReportsForAGoneTrackChangeNothingAndANoteLessChangeEmitsNothing)
{
    auto track = addTrack (Module::VemoKeys, "Synth Pluck");
    drain();
    int counts = 0, changes = 0;
    nod::scoped_connection a = project().trackClipCountChanged.connect ([&] (int, int) { ++counts; });
    nod::scoped_connection b = project().trackClipChanged.connect ([&] (int) { ++changes; });
    // Reports name the track while the signals carry an index, so a name that matches no track has
    // nothing to emit.
    project().trackClipCountDidChange ("Nobody", true);
    project().trackClipDidChange ("Nobody", true);
    project().trackClipDidChange (track->name, false);
    drain();
    EXPECT_EQ (counts, 0);
    EXPECT_EQ (changes, 0);
    // The same track with true is the counter-check: it shows the connection works and that the
    // flag alone silenced the call before.
    project().trackClipDidChange (track->name, true);
    drain();
    EXPECT_EQ (changes, 1);
}

TEST_F (ProjectOperations, TheTracksLoadedCallbackRunsOnceAfterTheLastPresetOrAtOnceOnAFailure)
{
    struct Case
    {
        std::vector<bool> loads;
        std::vector<bool> expected;
    };
    // A success must wait for the last track, while a failure ends the wait: { true, false, true }
    // calls back with false at the second report and ignores the third.
    for (const auto& c : { Case { { true, true }, { true } }, Case { { false, true }, { false } },
                           Case { { true, false, true }, { false } } })
    {
        project().clear();
        for (size_t i = 0; i < c.loads.size(); ++i)
            addTrack (Module::VemoKeys, "Synth Pluck");
        // The real loads must report before the flags are reset, or they could be taken for the
        // reports made up below.
        drain();
        for (auto& track : project().tracks)
            track->presetLoaded = false;

        std::vector<bool> calls;
        project().setTracksLoadedCallback ([&] (bool ok) { calls.push_back (ok); });
        for (size_t i = 0; i < c.loads.size(); ++i)
            project().trackPresetLoadDidComplete (project().tracks[i]->name, c.loads[i]);
        drain();
        // One more report after the callback has run must not call it again.
        project().trackPresetLoadDidComplete (project().tracks[0]->name, true);
        drain();
        EXPECT_EQ (calls, c.expected);
    }
}

TEST_F (ProjectOperations, TempoAndVolumesFollowThePlayer)
{
    std::vector<float> tempos;
    nod::scoped_connection c = project().bpmChanged.connect ([&] (float bpm) { tempos.push_back (bpm); });
    project().setBpm (90.0f);
    EXPECT_EQ (project().getBpm(), 90.0f);
    // No drain() is needed before this check: the tempo signal is emitted inside setBpm(), unlike
    // the playing signal.
    EXPECT_EQ (tempos, std::vector<float> { 90.0f });
    // 0.5 and 0.25 are exact in binary floating point, so the getters can be compared without a
    // tolerance.
    project().setMasterVolume (0.5f);
    project().setMetronomeVolume (0.25f);
    EXPECT_EQ (project().getMasterVolume(), 0.5f);
    EXPECT_EQ (project().getMetronomeVolume(), 0.25f);

    std::vector<bool> playOnly;
    nod::scoped_connection d = project().playOnlyChanged.connect ([&] (bool on) { playOnly.push_back (on); });
    project().setPlayOnly (true);
    EXPECT_TRUE (project().isPlayOnly());
    EXPECT_EQ (playOnly, std::vector<bool> { true }); // emitted inside the call
    EXPECT_FALSE (project().isMetronomeEnabled());
    // Play-only mode is still on here and does not keep the metronome from being switched on.
    project().toggleMetronome();
    EXPECT_TRUE (project().isMetronomeEnabled());
}

} // namespace
