// Renders 16 held notes through the sampler as fast as it can and prints the
// wall time per voice-sample: the sampler's half of the side-by-side script
// bench/compare-with-fluidsynth.sh.
//
//     zelo_sampler_hold_notes [--seconds S] [--effects]
//
// The notes are MIDI 40, 42, ... 70 at velocity 100 on one looped stereo
// sample (4 s, its patch's own loop), 48 kHz, 256-sample blocks, the voice
// filter on every voice; --effects adds the equaliser, reverb and delay.

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

#include <juce_audio_formats/juce_audio_formats.h>

#include "Sampler/SampleLoader.h"
#include "Sampler/Sampler.h"

using namespace Zelo::Sampler;

int main (int argc, char** argv)
{
    double seconds = 60.0;
    bool effects = false;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp (argv[i], "--effects") == 0)
            effects = true;
        else if (std::strcmp (argv[i], "--seconds") == 0 && i + 1 < argc)
            seconds = std::max (1.0, std::atof (argv[++i]));
    }

    constexpr double rate = 48000.0;
    constexpr int blockSize = 256;
    auto folder = juce::File::createTempFile ("zelo-hold-notes");
    folder.createDirectory();
    Data::setSampleFolders ({ folder });
    {
        const int frames = 4 * 48000;
        juce::AudioBuffer<float> buffer (2, frames);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                buffer.setSample (c, i, 0.2f * (float) (std::fmod (220.0 * (c + 1) * i / rate, 1.0) * 2.0 - 1.0));
        juce::WavAudioFormat wav;
        auto stream = folder.getChildFile ("held.wav").createOutputStream();
        std::unique_ptr<juce::AudioFormatWriter> writer (wav.createWriterFor (stream.get(), rate, 2, 32, {}, 0));
        stream.release();
        writer->writeFromAudioSampleBuffer (buffer, 0, frames);
    }

    auto sampler = std::make_shared<Data::Sampler>();
    Data::Patch::Ptr patch (new Data::Patch (0.0));
    patch->setSample (Data::loadSample ("held.wav", 0.0));
    sampler->patchList.add (patch);
    sampler->filterCutoff.setFloatValue (4000.0f);
    sampler->filterResonance.setFloatValue (1.0f);
    sampler->reverbEnable.setIntValue (effects ? 1 : 0);
    sampler->delayEnable.setIntValue (effects ? 1 : 0);
    if (effects)
    {
        sampler->eqLowGain.setFloatValue (0.7f);
        sampler->eqHighGain.setFloatValue (0.6f);
        sampler->reverbSend.setFloatValue (0.3f);
        sampler->delaySend.setFloatValue (0.3f);
    }
    sampler->prepare (rate);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer start, none;
    for (int i = 0; i < 16; ++i)
        start.addEvent (juce::MidiMessage::noteOn (1, 40 + 2 * i, (juce::uint8) 100), 0);

    const int blocks = (int) (seconds * rate / blockSize);
    float loudest = 0.0f;
    const auto begin = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        buffer.clear();
        sampler->render (buffer, b == 0 ? start : none, blockSize);
        loudest = std::max (loudest, buffer.getMagnitude (0, 0, blockSize));
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - begin).count();

    const double voiceSamples = 16.0 * blocks * blockSize;
    std::printf ("sampler%s: %.3f s for %.0f s of 16 notes, %.2f ns per voice-sample, %.0fx real time (peak %.2f)\n",
                 effects ? " with equaliser, reverb and delay" : "", elapsed, blocks * blockSize / rate,
                 elapsed * 1.0e9 / voiceSamples, blocks * blockSize / rate / elapsed, (double) loudest);

    sampler.reset();
    Data::setSampleFolders ({});
    folder.deleteRecursively();
    return 0;
}
