// Log lines of the real-time path: no allocation on the posting thread, the
// arguments and order kept.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "TestSupport.h"
#include "ZeLib/Log.h"

using namespace Zelo::ZeLib;

TEST (RealtimeLog, PostsWithoutAllocatingAndWritesTheLinesInOrder)
{
    Zelo::Test::CapturedOutput output;
    startRealtimeLog();
    {
        Zelo::Test::AllocationCounter counter;
        logRealtime ("Play note off : {}:{}", 3, 64);
        logRealtime ("Send live note off : {}:{}", 16, 127);
        logRealtime ("no arguments");
        logRealtime ("{} {} {} {}", -1, (int64_t) 1 << 40, (uint8_t) 200, (short) -7);
        EXPECT_EQ (counter.count(), 0u);
    }
    flushRealtimeLog();
    EXPECT_EQ (output.out(), "Play note off : 3:64\nSend live note off : 16:127\nno arguments\n"
                             "-1 1099511627776 200 -7\n");
}

TEST (RealtimeLog, DirectLinesAreWholeLinesWithTheirLineEnd)
{
    Zelo::Test::CapturedOutput output;
    log ("{} + {} = {}", 1, 2, 3);
    logLine ("plain");
    logError ("ERROR: {}", "bad");
    EXPECT_EQ (output.out(), "1 + 2 = 3\nplain\n");
    EXPECT_EQ (output.err(), "ERROR: bad\n");
}

TEST (RealtimeLog, ALinePostedAfterALongQuietSpellIsWrittenWithoutAFlush)
{
    Zelo::Test::CapturedOutput output;
    startRealtimeLog();
    flushRealtimeLog();
    // Long enough for the writer to look only seldom.
    std::this_thread::sleep_for (std::chrono::milliseconds (400));
    logRealtime ("after the quiet {}", 1);
    const auto start = std::chrono::steady_clock::now();
    while (output.out().find ("after the quiet 1\n") == std::string::npos
           && std::chrono::steady_clock::now() - start < std::chrono::seconds (2))
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_NE (output.out().find ("after the quiet 1\n"), std::string::npos);
    // The writer never sleeps long: the line is out within a fraction of a second.
    EXPECT_LT (waited, std::chrono::milliseconds (500));
}
