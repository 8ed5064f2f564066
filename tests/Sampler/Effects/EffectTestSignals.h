#pragma once

// Signals, rendering and measurements shared by the effect section tests.

#include "Sampler/Effects/EffectSection.h"

#include <cmath>
#include <functional>

namespace Zelo::Sampler::Test
{

inline juce::AudioBuffer<float> makeSine (int channels, int numSamples, double frequency, double rate, float amplitude)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int i = 0; i < numSamples; ++i)
    {
        const auto value = amplitude * static_cast<float> (std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / rate));
        for (int c = 0; c < channels; ++c)
            buffer.setSample (c, i, value);
    }
    return buffer;
}

inline juce::AudioBuffer<float> makeSilence (int channels, int numSamples)
{
    juce::AudioBuffer<float> buffer (channels, numSamples);
    buffer.clear();
    return buffer;
}

inline juce::AudioBuffer<float> makeImpulse (int channels, int numSamples, int position, float amplitude = 1.0f)
{
    auto buffer = makeSilence (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        buffer.setSample (c, position, amplitude);
    return buffer;
}

inline juce::AudioBuffer<float> makeNoise (int channels, int numSamples, float amplitude, juce::int64 seed = 1)
{
    juce::Random random (seed);
    juce::AudioBuffer<float> buffer (channels, numSamples);
    for (int c = 0; c < channels; ++c)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (c, i, amplitude * (2.0f * random.nextFloat() - 1.0f));
    return buffer;
}

// Runs the buffer through the section in place, block by block, the way the
// sampler's render hands over its blocks.
inline void render (EffectSection& section, juce::AudioBuffer<float>& buffer, const EffectSettings& settings,
                    const EffectDestinations& destinations, int blockSize = 256, int start = 0, int count = -1)
{
    const auto end = count < 0 ? buffer.getNumSamples() : start + count;
    for (int position = start; position < end; position += blockSize)
        section.process (buffer, position, juce::jmin (blockSize, end - position), settings, destinations);
}

inline double rms (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    double sum = 0.0;
    for (int i = start; i < start + count; ++i)
        sum += static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
    return std::sqrt (sum / juce::jmax (1, count));
}

inline float peak (const juce::AudioBuffer<float>& buffer, int channel, int start, int count)
{
    return buffer.getMagnitude (channel, start, count);
}

inline double decibels (double ratio)
{
    return 20.0 * std::log10 (ratio);
}

inline bool allFinite (const juce::AudioBuffer<float>& buffer)
{
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < buffer.getNumSamples(); ++i)
            if (! std::isfinite (buffer.getSample (c, i)))
                return false;
    return true;
}

// Sum of the samples in a window: the level of an echo whose shape the delay's
// filters have spread over a few samples.
inline double windowSum (const juce::AudioBuffer<float>& buffer, int channel, int centre, int halfWidth)
{
    double sum = 0.0;
    for (int i = centre - halfWidth; i <= centre + halfWidth; ++i)
        sum += buffer.getSample (channel, i);
    return sum;
}

// Position of the energy centre of a window, in samples.
inline double energyCentre (const juce::AudioBuffer<float>& buffer, int channel, int centre, int halfWidth)
{
    double weighted = 0.0, total = 0.0;
    for (int i = centre - halfWidth; i <= centre + halfWidth; ++i)
    {
        const auto energy = static_cast<double> (buffer.getSample (channel, i)) * buffer.getSample (channel, i);
        weighted += energy * i;
        total += energy;
    }
    return total > 0.0 ? weighted / total : -1.0;
}

// Settings with both sends silent, so that only the insert chain is heard.
inline EffectSettings insertOnly()
{
    EffectSettings settings;
    settings.reverbEnable = false;
    settings.delayEnable = false;
    return settings;
}

} // namespace Zelo::Sampler::Test
