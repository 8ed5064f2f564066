// Log lines of the real-time path: no allocation on the posting thread, the
// arguments and order kept.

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
