// The report hand-over with its threads at once: an audio thread and the
// message thread push while the message loop delivers. Under ThreadSanitizer
// this shows the slots are handed over safely; the outcome shows nothing
// that matters is lost.

#include <atomic>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "Data/PlayerReports.h"
#include "TestSupport.h"

using namespace Zelo::Vemo::Data;

TEST (PlayerReportsThreads, AnAudioThreadAndTheMessageThreadReportWhileTheLoopDelivers)
{
    const std::string names[] = { "Keys", "Pads", "Bass", "Lead" };
    std::set<std::string> changedTracks;
    int lastBar = -1;
    bool positionsInOrder = true;
    std::vector<bool> recording;

    PlayerReports reports ({ [&] (int bar, int, int) {
                                positionsInOrder = positionsInOrder && bar >= lastBar;
                                lastBar = bar;
                            },
                             [] (bool) {},
                             [&] (bool value) { recording.push_back (value); },
                             [&] (const ClipReport& report) {
                                 for (const auto& name : names)
                                     if (report.isFor (name) && report.hasNotes)
                                         changedTracks.insert (name);
                             } });

    constexpr int audioRounds = 20000;
    std::atomic<bool> audioDone { false };
    std::thread audio ([&] {
        for (int i = 0; i < audioRounds; ++i)
        {
            reports.pushSongPosition (i, 1, 1);
            reports.pushClipChange (names[i % 2], true);
            if (i == audioRounds / 2)
                reports.pushRecording (true);
            if (i % 64 == 0)
                std::this_thread::yield();
        }
        reports.pushRecording (false);
        audioDone.store (true);
    });

    // The message thread reports the other two tracks while it delivers.
    for (int i = 0; ! audioDone.load() || i < 200; ++i)
    {
        reports.pushClipCountChange (names[2 + i % 2]);
        reports.pushClipChange (names[2 + i % 2], true);
        Zelo::Test::pumpMessagesFor (1);
    }
    audio.join();
    reports.deliverNow();

    EXPECT_TRUE (positionsInOrder);
    EXPECT_EQ (lastBar, audioRounds - 1);
    EXPECT_EQ (changedTracks, (std::set<std::string> { "Keys", "Pads", "Bass", "Lead" }));
    ASSERT_GE (recording.size(), 2u);
    EXPECT_EQ (recording.back(), false);
    EXPECT_NE (std::find (recording.begin(), recording.end(), true), recording.end());
}
