/*
 * Times the parse of one large generated JSON text together with the load of the chunk it holds;
 * building the text stays outside the timed loop.
 */
#include <benchmark/benchmark.h>

#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"

namespace
{
struct Payload
{
    // Equal to the 3 that makeDocument passes to makeChunk, so the document carries the target's
    // own version.
    static constexpr int chunkVersion = 3;
    // Looks at no event, so the time measured is that of the parse and the envelope.
    bool readChunk (const juce::var& payload, int) { return payload.isObject(); }
};

// About 1 MB of JSON: an envelope around an object holding an array of
// small objects, like a project with long recorded clips.
juce::String makeDocument()
{
    juce::Array<juce::var> events;
    auto payload = std::make_unique<juce::DynamicObject>();
    for (int i = 0; i < 16000; ++i)
    {
        auto event = std::make_unique<juce::DynamicObject>();
        event->setProperty ("time", i * 0.125);
        event->setProperty ("note", i % 128);
        event->setProperty ("velocity", 100);
        events.add (juce::var (event.release()));
    }
    payload->setProperty ("events", events);
    return Zelo::ZeLib::chunkToJsonText (Zelo::ZeLib::makeChunk (juce::var (payload.release()), 3));
}
} // namespace

static void envelopeReadOneMegabyte (benchmark::State& state)
{
    const auto text = makeDocument();
    for (auto _ : state)
    {
        // Made anew in each pass, so freeing the parsed tree is timed too.
        juce::var value;
        Zelo::ZeLib::parseJson (text, value);
        Payload target;
        benchmark::DoNotOptimize (Zelo::ZeLib::loadChunk (value, target));
    }
    state.SetBytesProcessed (static_cast<int64_t> (state.iterations()) * text.getNumBytesAsUTF8());
    state.counters["documentBytes"] = static_cast<double> (text.getNumBytesAsUTF8());
}
BENCHMARK (envelopeReadOneMegabyte)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
