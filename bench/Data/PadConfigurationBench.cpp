// Building a module's configuration for every pad and option combination:
// it runs whenever a module is plugged in or a track's options change.

#include <benchmark/benchmark.h>

#include "Data/Pads/Pad.h"

namespace
{
using namespace Zelo::Vemo::Data;

// One input for the timed loop: the module type picks the pad, and data holds one chosen value for
// each option key.
struct Combination
{
    Module type;
    InstrumentData data;
};

// Every value each pad offers (its own option lists and the preset options
// glissando and bending), crossed.
std::vector<Combination> allCombinations()
{
    std::vector<Combination> combinations;
    for (const int t : { 22, 23, 24, 25 })
    {
        const auto type = static_cast<Module> (t);
        // Starts with one empty entry, not none, because cross multiplies what is already here:
        // options of 3 and 2 values give 1 x 3 x 2 = 6 entries. An option without values would
        // leave no entries for this type.
        std::vector<InstrumentData> datas { {} };
        auto cross = [&] (const std::string& key, const std::vector<std::string>& values) {
            std::vector<InstrumentData> next;
            for (const auto& d : datas)
                for (const auto& v : values)
                {
                    // Each value gets its own copy, so the entries in datas stay unchanged for the
                    // values that follow.
                    auto e = d;
                    e[key] = v;
                    next.push_back (e);
                }
            datas = next;
        };
        for (const auto& option : createPad (type)->getOptions())
        {
            std::vector<std::string> values;
            for (const auto& [value, label] : option.values)
                values.push_back (value);
            cross (option.name, values);
        }
        if (t != 25)
            cross ("glissando", { "true", "false" });
        // With glissando crossed first, these four values make 2 x 4 = 8 entries from each one the
        // pad's own options gave.
        if (t == 24)
            cross ("bending", { "soft", "medium", "high", "" });
        for (auto& d : datas)
            combinations.push_back ({ type, d });
    }
    return combinations;
}

// An onlyType of 0 keeps every type; it matches none of the types built above.
void buildEveryCombination (benchmark::State& state, int onlyType)
{
    // Chosen before the timed loop, so that crossing and copying the options is not measured.
    std::vector<Combination> combinations;
    for (auto& c : allCombinations())
        if (onlyType == 0 || static_cast<int> (c.type) == onlyType)
            combinations.push_back (c);

    for (auto _ : state)
        for (const auto& c : combinations)
        {
            // Making the pad is timed along with building its bytes.
            auto bytes = createPad (c.type)->buildConfiguration (c.data);
            benchmark::DoNotOptimize (bytes.data());
        }
    state.SetItemsProcessed (state.iterations() * static_cast<int64_t> (combinations.size()));
    state.counters["configurations"] = static_cast<double> (combinations.size());
    // The inverted rate is seconds per configuration: 1,000 built in 2 ms give 0.000002, printed
    // with a micro suffix.
    state.counters["us_per_configuration"] = benchmark::Counter (
        static_cast<double> (state.iterations() * static_cast<int64_t> (combinations.size())),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert, benchmark::Counter::kIs1000);
}

BENCHMARK_CAPTURE (buildEveryCombination, all, 0)->Unit (benchmark::kMillisecond);
BENCHMARK_CAPTURE (buildEveryCombination, piano, 22)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildEveryCombination, keys, 23)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildEveryCombination, guitar, 24)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (buildEveryCombination, drum, 25)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
