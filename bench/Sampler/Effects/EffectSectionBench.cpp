// The effect section alone, one effect on at a time and all together, at
// 48 kHz in 256-sample blocks (one effect slice per block). Reported: time
// per block and how many times faster than real time that is.

#include <benchmark/benchmark.h>

#include "Sampler/Effects/EffectSection.h"

#include <cmath>

namespace
{
using Zelo::Sampler::EffectDestinations;
using Zelo::Sampler::EffectSection;
using Zelo::Sampler::EffectSettings;

constexpr double rate = 48000.0;
constexpr int blockSize = 256;

enum Effect
{
    none,
    equaliser,
    distortion,
    convolution,
    reverb,
    delay,
    equaliserReverbDelay,   // the set the sampler's speed goal names
    everything
};

// Fills in what a case varies and leaves the other fields as they were, so it expects freshly made
// structs. `sends` covers the two combined cases: both turn on equaliser, reverb and delay, and
// everything adds distortion and convolution.
void configure (Effect effect, EffectSettings& s, EffectDestinations& d)
{
    const auto sends = effect == equaliserReverbDelay || effect == everything;
    s.reverbEnable = effect == reverb || sends;
    s.delayEnable = effect == delay || sends;
    s.distoEnable = effect == distortion || effect == everything;
    s.convolutionEnable = effect == convolution || effect == everything;
    if (effect == equaliser || sends)
    {
        s.eqLowGain = 0.7f;
        s.eqMidGain = 0.3f;
        s.eqHighGain = 0.6f;
    }
    // A disabled effect gets a send of 0 as well; the delay's time, feedback and filter limits
    // below are the same in every case.
    d.reverbSend = s.reverbEnable ? 0.5f : 0.0f;
    d.delaySend = s.delayEnable ? 0.5f : 0.0f;
    d.delayTime = 0.3f;
    d.delayFeedback = 0.5f;
    s.delayLPF = 8000.0f;
    s.delayHPF = 100.0f;
}

void effectSection (benchmark::State& state, Effect effect)
{
    EffectSection section;

    // Half a second of decaying noise: a small room.
    juce::AudioBuffer<float> impulse (1, static_cast<int> (rate / 2));
    // The fixed seed repeats the same noise on every run, which keeps the convolution figures
    // comparable. The envelope falls from 1 to exp (-4), about 0.018, over the 24000 samples.
    juce::Random random (3);
    for (int i = 0; i < impulse.getNumSamples(); ++i)
        impulse.setSample (0, i, (2.0f * random.nextFloat() - 1.0f) * std::exp (-8.0f * static_cast<float> (i) / static_cast<float> (rate)));
    section.setImpulseResponse (std::move (impulse), rate);
    section.prepare (rate);

    EffectSettings settings;
    EffectDestinations destinations;
    configure (effect, settings, destinations);

    juce::AudioBuffer<float> block (2, blockSize);
    // 0.05 radians a sample is about 382 Hz at 48 kHz; the second channel runs one sample ahead,
    // so the two differ.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < blockSize; ++i)
            block.setSample (c, i, 0.25f * std::sin (0.05f * static_cast<float> (i + c)));
    const juce::AudioBuffer<float> source (block);

    for (auto _ : state)
    {
        // Without this copy an iteration would be fed the previous one's output. The copy is timed
        // too, in every case, so noEffect shows the cost that the others share.
        block.makeCopyOf (source, true);
        section.process (block, 0, blockSize, settings, destinations);
        benchmark::DoNotOptimize (block.getReadPointer (0));
        benchmark::ClobberMemory();
    }

    state.SetItemsProcessed (state.iterations() * blockSize);
    // The flag multiplies the value by the iterations and divides by the time: a block lasts 256 /
    // 48000 = 5.33 ms, so 10 us a block reads as about 533.
    state.counters["xRealTime"] = benchmark::Counter (static_cast<double> (blockSize) / rate,
                                                      benchmark::Counter::kIsIterationInvariantRate);
}

} // namespace

BENCHMARK_CAPTURE (effectSection, noEffect, none)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (effectSection, equaliser, equaliser)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (effectSection, distortion, distortion)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (effectSection, convolutionHalfSecond, convolution)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (effectSection, reverb, reverb)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (effectSection, delay, delay)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (effectSection, equaliserReverbDelay, equaliserReverbDelay)->Unit (benchmark::kMicrosecond);
BENCHMARK_CAPTURE (effectSection, everything, everything)->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
