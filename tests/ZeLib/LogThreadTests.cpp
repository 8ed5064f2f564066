// Many threads logging at once, through both paths: every line comes out
// whole, and a full real-time queue says how many lines it lost.

#include <cstdio>
#include <map>
#include <sstream>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/Log.h"

using namespace Zelo::ZeLib;

TEST (LogThreads, LinesFromConcurrentThreadsNeverBreak)
{
    // Eight threads with 3000 lines apiece make 24000 lines, of which the four even-numbered
    // threads send 12000 by the direct path.
    constexpr int threads = 8;
    constexpr int linesPerThread = 3000;
    Zelo::Test::CapturedOutput output;
    startRealtimeLog();

    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t)
    {
        writers.emplace_back ([t]
        {
            for (int i = 0; i < linesPerThread; ++i)
            {
                // The tail of a direct line is 0 to 96 characters long, so line lengths keep
                // changing and a torn or mixed line shows up as a wrong tail.
                if (t % 2 == 0)
                    log ("direct {} {} {}", t, i, std::string ((size_t) (i % 97), 'x'));
                else
                    logRealtime ("realtime {} {}", t, i);
            }
        });
    }
    // The joins come before the flush, so that no line can still be posted after it and the text
    // read below is final.
    for (auto& writer : writers)
        writer.join();
    flushRealtimeLog();

    std::istringstream lines (output.out());
    std::string line;
    std::map<int, int> nextOfThread;
    int broken = 0, dropped = 0, total = 0;
    while (std::getline (lines, line))
    {
        std::istringstream words (line);
        std::string kind;
        int t = -1, i = -1;
        words >> kind;
        // The notice of lost lines carries no thread number, so it has to be sorted out before t
        // and i are read.
        if (kind == "Real-time")
        {
            int lost = 0;
            EXPECT_EQ (std::sscanf (line.c_str(), "Real-time log full: %d lines dropped", &lost), 1) << line;
            dropped += lost;
            continue;
        }
        words >> t >> i;
        const bool direct = kind == "direct" && t % 2 == 0;
        const bool realtime = kind == "realtime" && t % 2 == 1;
        // When i is a multiple of 97 the direct line has no third word. The read then fails and
        // leaves the tail empty, which equals zero times 'x'.
        std::string tail;
        words >> tail;
        const bool tailWhole = ! direct || tail == std::string ((size_t) (i % 97), 'x');
        if (! (direct || realtime) || ! tailWhole || i < 0 || i >= linesPerThread)
        {
            ++broken;
            continue;
        }
        // Each thread's lines keep their order (dropped ones leave gaps).
        if (i < nextOfThread[t])
            ++broken;
        // A repeated line counts as broken too, since the next one must be at least i + 1. A
        // thread not met before starts at 0, the value the map gives a new entry.
        nextOfThread[t] = i + 1;
        ++total;
    }
    EXPECT_EQ (broken, 0);
    // A real-time line is either written or counted in a notice, so both sums together must give
    // 24000.
    EXPECT_EQ (total + dropped, threads * linesPerThread);
    EXPECT_GE (total, threads / 2 * linesPerThread);  // the direct lines all arrive
}
