#pragma once

// Test material made on the spot: generated sample files in a temporary
// sample folder, and helpers that render voices and measure buffers.

#include <functional>
#include <string>

#include <juce_audio_formats/juce_audio_formats.h>

#include "Sampler/Patch.h"
#include "Sampler/Sample.h"
#include "Sampler/SampleLoader.h"

namespace Zelo::Sampler::Test
{

using Generator = std::function<float (int channel, int frame)>;

Generator sine (double frequency, double rate, float amplitude = 0.5f);
Generator saw (double frequency, double rate, float amplitude = 0.5f);
Generator constant (float level);
Generator noise (float amplitude = 0.5f, int seed = 1);
Generator click (int period);

// Writes a 32-bit float WAV file (exact sample values).
juce::File writeWav (const juce::File& file, int channels, double rate, int frames, const Generator& generator);

// A temporary folder set as the only sample folder while it lives.
class SampleFolder
{
public:
    SampleFolder();
    ~SampleFolder();

    juce::File write (const std::string& relativePath, int channels, double rate, int frames, const Generator& generator);

    const juce::File folder;
};

// A Patch playing the file at path (relative to the sample folders), at rate.
Data::Patch::Ptr makePatch (const std::string& relativePath, double rate);

// Frequency of a roughly periodic signal from its rising zero crossings in
// [start, start + length).
double measureFrequency (const float* data, int start, int length, double rate);

float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);
float rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);
// Largest sample-to-sample step (a click shows as a large step).
float largestStep (const juce::AudioBuffer<float>& buffer, int channel, int start, int length);
bool allFinite (const juce::AudioBuffer<float>& buffer);

} // namespace Zelo::Sampler::Test
