// Cost of the sampler: per voice-sample and real-time factor by voice count,
// block size and rate (with one sample and the envelope only, and with a
// factory-like patch set and modulation); the loop crossfade's reads by
// register width; the effect path with each effect on in turn; state loading per MB of samples (wall time); and the same notes on
// the framework's own SamplerVoice for comparison.
//
//     build/bench/Sampler/zelo_bench_sampler [--benchmark_filter=...]

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include <benchmark/benchmark.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include "Sampler/Processor.h"
#include "Sampler/SampleLoader.h"
#include "Sampler/SampleReads.h"
#include "Sampler/Sampler.h"
#include "ZeLib/ChunkEnvelope.h"

using namespace Zelo::Sampler;

namespace
{
// Generated sample material in a temporary folder, made once per run.
struct Material
{
    Material()
    {
        folder = juce::File::createTempFile ("zelo-sampler-bench");
        folder.createDirectory();
        Data::setSampleFolders ({ folder });
        tone44 = write ("tone44.wav", 44100.0, 2 * 44100, 2);
        tone48 = write ("tone48.wav", 48000.0, 2 * 48000, 2);
        for (int i = 0; i < 8; ++i)
            write ("load" + juce::String (i) + ".wav", 44100.0, 65536, 2); // 512 KiB of 32-bit float audio each
        // Long enough for a patch's own loop (60000 + 70000 frames, 16384 of crossfade).
        for (int i = 0; i < 8; ++i)
            write ("voice" + juce::String (i) + ".wav", 48000.0, 4 * 48000, 2, 110.0 * (1.0 + 0.25 * i));
    }

    ~Material()
    {
        Data::setSampleFolders ({});
        folder.deleteRecursively();
    }

    juce::File write (const juce::String& name, double rate, int frames, int channels, double frequency = 220.0)
    {
        juce::AudioBuffer<float> buffer (channels, frames);
        for (int c = 0; c < channels; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.3f * (float) (std::fmod (frequency * (c + 1) * i / rate, 1.0) * 2.0 - 1.0));
        const auto file = folder.getChildFile (name);
        juce::WavAudioFormat wav;
        auto stream = file.createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, (unsigned) channels, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
        return file;
    }

    juce::File folder, tone44, tone48;
};

Material& material()
{
    static Material m;
    return m;
}

std::shared_ptr<Data::Sampler> makeSampler (double rate, bool effects)
{
    material();
    auto sampler = std::make_shared<Data::Sampler>();
    Data::Patch::Ptr patch (new Data::Patch (0.0));
    patch->setSample (Data::loadSample (rate == 48000.0 ? "tone48.wav" : "tone44.wav", 0.0));
    patch->loopStart.setIntValue (1000);
    patch->loopLength.setIntValue (60000);
    patch->loopCrossfadeDuration.setIntValue (4096);
    sampler->patchList.add (patch);
    sampler->filterCutoff.setFloatValue (4000.0f);
    sampler->filterResonance.setFloatValue (2.0f);
    sampler->reverbEnable.setIntValue (effects ? 1 : 0);
    sampler->delayEnable.setIntValue (effects ? 1 : 0);
    if (effects)
    {
        sampler->eqLowGain.setFloatValue (0.7f);
        sampler->eqMidGain.setFloatValue (0.3f);
        sampler->eqHighGain.setFloatValue (0.6f);
        sampler->reverbSend.setFloatValue (0.3f);
        sampler->delaySend.setFloatValue (0.3f);
    }
    sampler->prepare (rate);
    return sampler;
}

// Closer to a factory preset: eight patches with different samples and their
// own default loop, two LFOs (cutoff and pitch) and velocity on the cutoff
// besides the envelope on the gain.
std::shared_ptr<Data::Sampler> makeFactoryLikeSampler (double rate, bool effects)
{
    material();
    auto sampler = makeSampler (rate, effects);
    sampler->patchList.remove (*sampler->patchList[0]);
    for (int i = 0; i < 8; ++i)
    {
        Data::Patch::Ptr patch (new Data::Patch (0.0));
        patch->setSample (Data::loadSample (("voice" + std::to_string (i) + ".wav"), 0.0));
        patch->noteMin.setIntValue (i == 0 ? 0 : 40 + 4 * i);
        patch->noteMax.setIntValue (i == 7 ? 127 : 43 + 4 * i);
        patch->baseNote.setIntValue (41 + 4 * i);
        sampler->patchList.add (patch);
    }
    using Data::CurveAndRange;
    using Data::Voice;
    sampler->addModulation (false, Voice::lfo1Source, Voice::filterCutoffDestination, { CurveAndRange::linear, -1000.0, 1000.0 }, -1);
    sampler->addModulation (false, Voice::lfo2Source, Voice::pitchDestination, { CurveAndRange::linear, -10.0, 10.0 }, -1);
    sampler->addModulation (false, Voice::velocitySource, Voice::filterCutoffDestination, { CurveAndRange::exponential, 0.0, 3000.0 }, -1);
    sampler->prepare (rate);
    return sampler;
}

// Holds `voices` notes (the seventeenth note, when asked for, keeps stealing:
// one of seventeen notes is retriggered every block).
void renderVoices (benchmark::State& state, bool effects, bool factoryLike = false)
{
    const int voices = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const double rate = (double) state.range (2);
    auto sampler = factoryLike ? makeFactoryLikeSampler (rate, effects) : makeSampler (rate, effects);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer start, steal, none;
    for (int i = 0; i < std::min (voices, 16); ++i)
        start.addEvent (juce::MidiMessage::noteOn (1, 40 + i * 2, (juce::uint8) 100), 0);
    buffer.clear();
    sampler->render (buffer, start, blockSize);

    int next = 0;
    for (auto _ : state)
    {
        juce::MidiBuffer* midi = &none;
        if (voices > 16)
        {
            steal.clear();
            steal.addEvent (juce::MidiMessage::noteOn (1, 40 + (next++ % 17) * 2, (juce::uint8) 100), 0);
            midi = &steal;
        }
        buffer.clear();
        sampler->render (buffer, *midi, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    const double samples = (double) state.iterations() * blockSize;
    state.counters["realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    if (voices > 0)
        state.counters["per_voice_sample"] = benchmark::Counter (samples * std::min (voices, 16),
                                                                 benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One sample, one patch, the envelope on the gain only.
void BM_SamplerVoices (benchmark::State& state) { renderVoices (state, false); }
// The same with equaliser, reverb and delay.
void BM_SamplerFull (benchmark::State& state) { renderVoices (state, true); }
// The effect path of BM_SamplerFull with no voice sounding.
void BM_SamplerFullIdle (benchmark::State& state) { renderVoices (state, true); }
// Eight samples, the patches' own loops, LFOs and velocity modulating.
void BM_SamplerFactoryLikeVoices (benchmark::State& state) { renderVoices (state, false, true); }
void BM_SamplerFactoryLikeFull (benchmark::State& state) { renderVoices (state, true, true); }

void voiceArguments (benchmark::internal::Benchmark* b)
{
    for (int rate : { 44100, 48000 })
        for (int block : { 32, 64, 256, 512 })
            for (int voices : { 0, 1, 4, 16, 17 })
                b->Args ({ voices, block, rate });
}

BENCHMARK (BM_SamplerVoices)->Apply (voiceArguments)->MinTime (0.1);
BENCHMARK (BM_SamplerFull)->Args ({ 16, 256, 48000 })->MinTime (0.5);
BENCHMARK (BM_SamplerFullIdle)->Args ({ 0, 256, 48000 })->MinTime (0.5);
BENCHMARK (BM_SamplerFactoryLikeVoices)->Args ({ 16, 256, 48000 })->MinTime (0.5);
BENCHMARK (BM_SamplerFactoryLikeFull)->Args ({ 16, 256, 48000 })->MinTime (0.5);

// A sampler with its default settings (reverb and delay enabled, sends at 0)
// and no note.
void BM_SamplerIdleDefault (benchmark::State& state)
{
    Data::Sampler sampler;
    sampler.prepare (48000.0);
    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer none;
    for (auto _ : state)
    {
        buffer.clear();
        sampler.render (buffer, none, 256);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * 256 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SamplerIdleDefault)->MinTime (0.2);

// The sampler's effect path with no voice sounding and one effect on at a time.
void BM_SamplerEffectPath (benchmark::State& state)
{
    auto sampler = makeSampler (48000.0, false);
    switch (state.range (0))
    {
        case 1: sampler->eqLowGain.setFloatValue (0.8f); sampler->eqMidGain.setFloatValue (0.2f); sampler->eqHighGain.setFloatValue (0.7f); break;
        case 2: sampler->distoEnable.setIntValue (1); break;
        case 3: sampler->convolutionEnable.setIntValue (1); sampler->setConvolutionFile (material().folder.getChildFile ("load0.wav")); break;
        case 4: sampler->reverbEnable.setIntValue (1); sampler->reverbSend.setFloatValue (0.5f); break;
        case 5: sampler->delayEnable.setIntValue (1); sampler->delaySend.setFloatValue (0.5f); break;
        default: break;
    }
    static const char* names[] = { "none", "equaliser", "distortion", "convolution (65536-frame response)", "reverb", "delay" };
    state.SetLabel (names[state.range (0)]);

    juce::AudioBuffer<float> buffer (2, 256);
    juce::MidiBuffer none;
    for (int i = 0; i < 200; ++i) // lets the convolution install its response
    {
        sampler->render (buffer, none, 256);
        juce::Thread::sleep (state.range (0) == 3 ? 2 : 0);
    }
    // The input, made once: only a copy of it is in the timed loop.
    juce::AudioBuffer<float> input (2, 256);
    juce::Random random (3);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < 256; ++i)
            input.setSample (c, i, random.nextFloat() * 0.2f - 0.1f);
    for (auto _ : state)
    {
        buffer.makeCopyOf (input, true);
        sampler->render (buffer, none, 256);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    state.counters["realtime"] = benchmark::Counter ((double) state.iterations() * 256 / 48000.0, benchmark::Counter::kIsRate);
}
BENCHMARK (BM_SamplerEffectPath)->DenseRange (0, 5)->MinTime (0.2);

// Loading a state with 8 patches of 512 KiB sample files each (4 MiB).
void BM_StateLoad (benchmark::State& state)
{
    material();
    Data::Sampler sampler;
    for (int i = 0; i < 8; ++i)
    {
        Data::Patch::Ptr patch (new Data::Patch (0.0));
        patch->setSample (Data::loadSample (("load" + std::to_string (i) + ".wav"), 0.0));
        sampler.patchList.add (patch);
    }
    const auto text = Zelo::ZeLib::chunkToJsonText (Zelo::ZeLib::makeChunk (sampler.writeChunk(), 3));
    double megabytes = 0.0;
    for (int i = 0; i < 8; ++i)
        megabytes += (double) material().folder.getChildFile ("load" + juce::String (i) + ".wav").getSize() / (1024.0 * 1024.0);

    Processor processor;
    processor.setRateAndBufferSizeDetails ((double) state.range (0), 256);
    for (auto _ : state)
        processor.setStateInformation (text.toRawUTF8(), (int) text.getNumBytesAsUTF8());
    state.counters["per_MB"] = benchmark::Counter ((double) state.iterations() * megabytes, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetLabel (state.range (0) == 44100 ? "at the files' rate" : "converted to 48 kHz");
}
// Wall time: the caller waits for whatever the load does on other threads too.
BENCHMARK (BM_StateLoad)->Arg (44100)->Arg (48000)->Unit (benchmark::kMillisecond)->MinTime (0.5)->UseRealTime();

// Note-offs and note-ons of `voices` notes.
juce::MidiBuffer retrigger (int voices)
{
    juce::MidiBuffer midi;
    for (int i = 0; i < voices; ++i)
        midi.addEvent (juce::MidiMessage::noteOff (1, 40 + i * 2), 0);
    for (int i = 0; i < voices; ++i)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + i * 2, (juce::uint8) 100), 1);
    return midi;
}

// The framework's own sampler voice playing the same notes (no filter, no effects).
std::unique_ptr<juce::Synthesiser> makeFrameworkSampler (double rate)
{
    auto synth = std::make_unique<juce::Synthesiser>();
    for (int i = 0; i < 16; ++i)
        synth->addVoice (new juce::SamplerVoice());
    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (rate == 48000.0 ? material().tone48 : material().tone44));
    juce::BigInteger notes;
    notes.setRange (0, 128, true);
    synth->addSound (new juce::SamplerSound ("tone", *reader, notes, 60, 0.0, 0.1, 10.0));
    synth->setCurrentPlaybackSampleRate (rate);
    return synth;
}

void BM_FrameworkSamplerVoices (benchmark::State& state)
{
    const int voices = (int) state.range (0);
    const int blockSize = (int) state.range (1);
    const double rate = (double) state.range (2);
    material();
    auto synth = makeFrameworkSampler (rate);
    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto start = retrigger (voices);
    juce::MidiBuffer none;
    // Its voice plays the file once: the notes are struck again every second.
    const int blocksPerSecond = (int) (rate / blockSize);
    int block = 0;
    for (auto _ : state)
    {
        buffer.clear();
        synth->renderNextBlock (buffer, block++ % blocksPerSecond == 0 ? start : none, 0, blockSize);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }
    const double samples = (double) state.iterations() * blockSize;
    state.counters["realtime"] = benchmark::Counter (samples / rate, benchmark::Counter::kIsRate);
    if (voices > 0)
        state.counters["per_voice_sample"] = benchmark::Counter (samples * voices, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_FrameworkSamplerVoices)->Args ({ 1, 256, 48000 })->Args ({ 16, 256, 48000 })->MinTime (0.2);

// The loop crossfade's reads alone, a 32-frame chunk at a time across the
// tail zone: on four lanes (0) and on AVX2 where the processor has it (1).
void BM_CrossfadeReads (benchmark::State& state)
{
    const bool wide = state.range (0) != 0;
    if (wide && ! Data::SampleReads::wideReadsAvailable())
    {
        state.SkipWithError ("this processor has no AVX2");
        return;
    }
    constexpr int frames = 4 * 48000, chunk = 32;
    constexpr double loopStart = 60000.0, loopEnd = 130000.0, crossfade = 16384.0;
    std::vector<float> left ((size_t) frames), right ((size_t) frames), outLeft ((size_t) chunk), outRight ((size_t) chunk);
    for (int i = 0; i < frames; ++i)
    {
        left[(size_t) i] = (float) std::sin (i * 0.01);
        right[(size_t) i] = (float) std::cos (i * 0.013);
    }
    const auto read = wide ? Data::SampleReads::readCrossfadeFramesWide<false> : Data::SampleReads::readCrossfadeFrames<false>;
    const double tailStart = loopEnd - crossfade * 0.5;
    double pos = tailStart + 1.0;
    for (auto _ : state)
    {
        int i = 0;
        read (left.data(), right.data(), outLeft.data(), outRight.data(), chunk, 1.0f, 0.0f, 0, frames - 1, loopStart, loopEnd,
              tailStart, 1.0 / crossfade, i, pos);
        if (i < chunk || pos >= loopEnd - 64.0)
            pos = tailStart + 1.0;
        benchmark::DoNotOptimize (outLeft.data());
    }
    state.counters["per_frame"] = benchmark::Counter ((double) state.iterations() * chunk, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK (BM_CrossfadeReads)->Arg (0)->Arg (1)->MinTime (0.2);

// Seconds to render `seconds` of audio with 16 held notes.
template <typename Render>
double timeRender (Render&& render, double rate, double seconds)
{
    const int blocks = (int) (seconds * rate / 256);
    const auto begin = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
        render();
    return std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();
}

void printFrameworkRatio()
{
    const double rate = 48000.0;
    auto ours = makeSampler (rate, false);
    auto theirs = makeFrameworkSampler (rate);
    juce::AudioBuffer<float> buffer (2, 256);
    const auto start = retrigger (16);
    const juce::MidiBuffer none;
    // Both strike the same 16 notes every second (the framework's voice plays
    // its file once, 2 s long).
    int oursBlock = 0, theirsBlock = 0;
    const double oursSeconds = timeRender ([&]
    {
        buffer.clear();
        ours->render (buffer, oursBlock++ % 187 == 0 ? start : none, 256);
    }, rate, 20.0);
    const double theirsSeconds = timeRender ([&]
    {
        buffer.clear();
        theirs->renderNextBlock (buffer, theirsBlock++ % 187 == 0 ? start : none, 0, 256);
    }, rate, 20.0);
    std::printf ("\n16 notes struck every second, 20 s at 48 kHz in 256-sample blocks:\n"
                 "  Zelo sampler (two filters per voice, modulation graph): %.1f ms (%.0fx real time)\n"
                 "  juce::SamplerVoice / juce::SamplerSound (no filter):    %.1f ms (%.0fx real time)\n"
                 "  ratio Zelo / framework: %.2f\n",
                 oursSeconds * 1000.0, 20.0 / oursSeconds, theirsSeconds * 1000.0, 20.0 / theirsSeconds, oursSeconds / theirsSeconds);
}
} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI juce;
    bool filtered = false;
    for (int i = 1; i < argc; ++i)
        filtered = filtered || juce::String (argv[i]).startsWith ("--benchmark_filter");
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    if (! filtered)
        printFrameworkRatio();
    benchmark::Shutdown();
    return 0;
}
