/*
 * Times one emit of a single-threaded signal with 0, 1, 4 and 8 connected slots, which separates
 * the fixed cost of a call from the cost per slot.
 */
#include <vector>

#include <benchmark/benchmark.h>

#include "ZeLib/Signal.h"

// An emit sits on the path of every played note.
static void signalEmit (benchmark::State& state)
{
    nod::signal_type<nod::singlethread_policy, void (int)> signal;
    int sum = 0;
    std::vector<nod::connection> connections;
    for (int i = 0; i < state.range (0); ++i)
        connections.push_back (signal.connect ([&sum] (int v) { sum += v; }));

    for (auto _ : state)
    {
        signal (1);
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (signalEmit)->Arg (0)->Arg (1)->Arg (4)->Arg (8);
