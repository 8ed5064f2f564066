// Cost of the master bus's dynamics stage and of one gain stage.
//
// BM_DynamicsStageOneSecond processes one second of stereo audio at 48 kHz in
// 256-sample blocks per iteration: its time is the CPU cost per second of
// audio (goal: under 5 ms).

#include "Player/Dynamics/DynamicsStage.h"
#include "Player/Dynamics/GainProcessor.h"

#include <benchmark/benchmark.h>

#include <cmath>

namespace
{

using namespace Zelo::Player;

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;
constexpr int secondOfAudio = 48000;

enum class Material
{
    silence,
    music,    // loud and soft passages: the compressor works, the limiter now and then
    overload, // far over the ceiling: the limiter works on every sample
};

juce::AudioBuffer<float> makeMaterial (Material material)
{
    juce::AudioBuffer<float> buffer (2, secondOfAudio);
    juce::Random random (11);

    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < secondOfAudio; ++i)
        {
            const double t = i / sampleRate;
            double value = 0.0;

            if (material == Material::music)
                value = ((i / 6000) % 2 == 0 ? 0.8 : 0.1) * std::sin (2.0 * juce::MathConstants<double>::pi * (ch == 0 ? 220.0 : 330.0) * t)
                        + 0.05 * (random.nextFloat() - 0.5f);
            else if (material == Material::overload)
                value = 4.0 * std::sin (2.0 * juce::MathConstants<double>::pi * 110.0 * t);

            buffer.setSample (ch, i, (float) value);
        }

    return buffer;
}

void BM_DynamicsStageOneSecond (benchmark::State& state)
{
    const auto material = (Material) state.range (0);
    const auto source = makeMaterial (material);
    juce::AudioBuffer<float> work (2, secondOfAudio);

    DynamicsStage stage;
    stage.prepare ({ sampleRate, (juce::uint32) blockSize, 2 });

    for (auto _ : state)
    {
        state.PauseTiming();
        work.makeCopyOf (source, true);
        state.ResumeTiming();

        juce::dsp::AudioBlock<float> whole (work);

        for (int start = 0; start < secondOfAudio; start += blockSize)
        {
            auto part = whole.getSubBlock ((size_t) start, (size_t) juce::jmin (blockSize, secondOfAudio - start));
            stage.process (juce::dsp::ProcessContextReplacing<float> (part));
        }

        benchmark::DoNotOptimize (work.getReadPointer (0));
    }

    state.SetLabel (material == Material::silence ? "silence" : material == Material::music ? "music" : "overload");
}
BENCHMARK (BM_DynamicsStageOneSecond)->Arg ((int) Material::silence)->Arg ((int) Material::music)->Arg ((int) Material::overload)->Unit (benchmark::kMillisecond);

// One 256-sample stereo block through a gain stage whose gain changes every
// block (so the glide runs), with and without the dynamics stage.
void BM_GainProcessorBlock (benchmark::State& state)
{
    const bool withDynamics = state.range (0) != 0;
    const auto source = makeMaterial (Material::music);

    GainProcessor processor;
    processor.setDynamicsEnabled (withDynamics);
    processor.prepareToPlay (sampleRate, blockSize);

    juce::AudioBuffer<float> block (2, blockSize);
    juce::MidiBuffer midi;
    int blockIndex = 0;

    for (auto _ : state)
    {
        const int start = (blockIndex * blockSize) % (secondOfAudio - blockSize);
        for (int ch = 0; ch < 2; ++ch)
            block.copyFrom (ch, 0, source, ch, start, blockSize);

        processor.setGain (blockIndex % 2 == 0 ? 0.7f : 0.9f);
        processor.processBlock (block, midi);
        benchmark::DoNotOptimize (processor.getPeakLevels());
        ++blockIndex;
    }

    state.SetLabel (withDynamics ? "with dynamics" : "gain only");
}
BENCHMARK (BM_GainProcessorBlock)->Arg (0)->Arg (1)->Unit (benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
