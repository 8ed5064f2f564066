// Renders 16 held notes through the sampler as fast as it can and prints the
// wall time per voice-sample: the sampler alone, for profiling (the side by
// side with FluidSynth is zelo_compare_with_fluidsynth).
//
//     zelo_sampler_hold_notes [--seconds S] [--effects]
//
// The notes are MIDI 40, 42, ... 70 at velocity 100 on one looped stereo
// sample (4 s, its patch's own loop), 48 kHz, 256-sample blocks, the voice
// filter on every voice; --effects adds the equaliser, reverb and delay.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "HeldNotesSampler.h"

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
    Bench::HeldNotesSampleFolder folder (rate);
    auto sampler = folder.makeSampler (rate, effects);

    juce::AudioBuffer<float> buffer (2, blockSize);
    const auto start = Bench::heldNoteOns();
    const juce::MidiBuffer none;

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
    return 0;
}
