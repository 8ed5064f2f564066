// The hand-over of the player's audio-thread reports to the message thread:
// each kind keeps its latest state however long the message thread stalls,
// a take that starts and ends between two deliveries is still delivered as
// both, clip reports merge per track, and handing any of them over allocates
// nothing (the project's own slots included).

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "Data/PlayerReports.h"
#include "Data/Project.h"
#include "TestSupport.h"
#include "ZeLib/Log.h"

namespace
{
using namespace Zelo::Vemo::Data;

// Collects what the handlers are called with, in order of arrival. The handlers capture this, so
// the object must stay where it is and outlive the PlayerReports using it; the tests therefore
// declare it first. Assigning {} empties it in place and keeps the handlers valid.
struct Delivered
{
    std::vector<std::tuple<int, int, int>> positions;
    std::vector<bool> playing, recording;
    std::vector<ClipReport> clips;

    PlayerReports::Handlers handlers()
    {
        return { [this] (int bar, int beat, int sub) { positions.emplace_back (bar, beat, sub); },
                 [this] (bool value) { playing.push_back (value); },
                 [this] (bool value) { recording.push_back (value); },
                 [this] (const ClipReport& report) { clips.push_back (report); } };
    }
};

// Skips reports meant for all tracks, so a hit is the track's own report. The pointer goes into
// the clips vector and is good until that vector changes.
const ClipReport* clipFor (const Delivered& delivered, const std::string& track)
{
    for (const auto& report : delivered.clips)
        if (! report.allTracks && report.isFor (track))
            return &report;
    return nullptr;
}
} // namespace

TEST (PlayerReports, AStalledMessageThreadGetsTheNewestPositionAndEveryTakeStart)
{
    Delivered delivered;
    PlayerReports reports (delivered.handlers());
    // Far more than any queue would hold, then the reports that matter.
    for (int i = 0; i < 10000; ++i)
        reports.pushSongPosition (i / 16, i / 4 % 4, i % 4);
    reports.pushRecording (true);
    reports.pushPlaying (true);
    reports.pushSongPosition (-1, 3, 2);
    // Calls the handlers before it returns, so the results can be checked without running the
    // message loop.
    reports.deliverNow();

    EXPECT_EQ (delivered.positions, (std::vector<std::tuple<int, int, int>> { { -1, 3, 2 } }));
    EXPECT_EQ (delivered.recording, std::vector<bool> { true });
    EXPECT_EQ (delivered.playing, std::vector<bool> { true });

    delivered = {};
    reports.deliverNow();  // nothing new: nothing delivered again
    EXPECT_TRUE (delivered.positions.empty());
    EXPECT_TRUE (delivered.recording.empty());
}

TEST (PlayerReports, AFlagDeliversTheOtherValueFirstWhenItCameAndWentMeanwhile)
{
    struct Case
    {
        std::vector<bool> pushed;
        std::vector<bool> delivered;
    };
    // At most two values come out however many went in: the latest, preceded by the other one if
    // that was pushed too. So true, false, true gives false, true and the first true is folded
    // away, while true, true gives a single true because false never occurred.
    const Case cases[] = {
        { {}, {} },
        { { true }, { true } },
        { { true, true }, { true } },
        { { true, false }, { true, false } },
        { { false, true }, { false, true } },
        { { true, false, true }, { false, true } },
        { { false, true, false, true, false }, { true, false } },
    };
    for (const auto& c : cases)
    {
        Delivered delivered;
        PlayerReports reports (delivered.handlers());
        for (bool value : c.pushed)
            reports.pushRecording (value);
        reports.deliverNow();
        EXPECT_EQ (delivered.recording, c.delivered) << ::testing::PrintToString (c.pushed);
        // The two flags are kept apart: pushing recording must not stir playing.
        EXPECT_TRUE (delivered.playing.empty());
    }
}

TEST (PlayerReports, ClipReportsMergePerTrack)
{
    Delivered delivered;
    PlayerReports reports (delivered.handlers());
    // Five pushes for two names must end as two reports. The last push for Keys says no notes, yet
    // its report has hasNotes set: within one delivery the flag stays on once a push has set it,
    // so false, true, false merges to true.
    reports.pushClipCountChange ("Keys");
    reports.pushClipChange ("Keys", false);
    reports.pushClipChange ("Keys", true);
    reports.pushClipChange ("Keys", false);
    reports.pushClipChange ("Pads 2", false);
    reports.deliverNow();

    ASSERT_EQ (delivered.clips.size(), 2u);
    const auto* keys = clipFor (delivered, "Keys");
    const auto* pads = clipFor (delivered, "Pads 2");
    ASSERT_NE (keys, nullptr);
    ASSERT_NE (pads, nullptr);
    EXPECT_TRUE (keys->countChanged && keys->changed && keys->hasNotes);
    EXPECT_TRUE (! pads->countChanged && pads->changed && ! pads->hasNotes);
    EXPECT_FALSE (keys->isFor ("Pads 2"));
    EXPECT_FALSE (pads->isFor ("Keys"));
    EXPECT_FALSE (keys->isFor ("Nobody"));

    delivered = {};
    reports.deliverNow();
    EXPECT_TRUE (delivered.clips.empty());
}

TEST (PlayerReports, AFullClipTableRefreshesEveryTrackInsteadOfDroppingReports)
{
    Zelo::Test::CapturedOutput output;
    Delivered delivered;
    PlayerReports reports (delivered.handlers());
    // Five more distinct names than the table has slots. The overflow has to surface as one report
    // for all tracks, which answers isFor for a name that found no slot and keeps hasNotes.
    for (size_t i = 0; i < PlayerReports::clipSlots + 5; ++i)
        reports.pushClipChange ("Track " + std::to_string (i), true);
    reports.deliverNow();
    // The warning goes through the realtime log, so it must be flushed before the captured output
    // is searched.
    Zelo::ZeLib::flushRealtimeLog();

    bool everyTrack = false;
    for (const auto& report : delivered.clips)
        everyTrack = everyTrack || (report.allTracks && report.isFor ("Track 68") && report.hasNotes);
    EXPECT_TRUE (everyTrack);
    EXPECT_NE (output.out().find ("Clip report table full"), std::string::npos);
}

TEST (PlayerReports, HandingReportsOverAllocatesNothing)
{
    // The project's slots, as the player's audio thread calls them.
    Zelo::Vemo::HW::MidiDeviceManager::Options options;
    options.startPolling = false;
    auto project = std::make_shared<Project> (nullptr, options);
    // The names are built ahead, so that making a string is not counted against the hand-over.
    const std::string keys = "Keys", pads = "Pads";

    Delivered delivered;
    PlayerReports reports (delivered.handlers());
    // The flags vary with the round, so the counted rounds include changes of state and not just
    // repeats of the same value.
    auto pushEverything = [&] (int round) {
        reports.pushSongPosition (round, 1, 1);
        reports.pushPlaying (round % 2 == 0);
        reports.pushRecording (round % 3 == 0);
        reports.pushClipCountChange (keys);
        reports.pushClipChange (pads, true);
        project->songPositionDidChange (round, 2, 1);
        project->songIsPlaying (round % 2 == 0);
        project->songIsRecording (false);
        project->trackClipCountDidChange (keys, true);
        project->trackClipDidChange (pads, true);
    };
    // The message queue has room for the updates once it has held them.
    pushEverything (0);
    Zelo::Test::pumpMessagesFor (2);

    for (int round = 1; round < 50; ++round)
    {
        {
            // The inner scope ends the counter before the messages are pumped. Delivery may
            // allocate, as the vectors in Delivered do when they grow; pushing may not.
            Zelo::Test::AllocationCounter counter;
            pushEverything (round);
            EXPECT_EQ (counter.count(), 0u) << round;
        }
        Zelo::Test::pumpMessagesFor (2);
    }
    // No deliverNow is called here, so clips can have arrived only through the pumped message
    // loop. Without this check the test would also pass if nothing were ever handed over.
    EXPECT_FALSE (delivered.clips.empty());
}
