#pragma once

// Signals and rendering helpers shared by the gain and dynamics tests.

#include "Player/Dynamics/DynamicsStage.h"
#include "Player/Dynamics/GainProcessor.h"

#include <cmath>
#include <functional>

namespace Zelo::Player::TestSignals
{

constexpr double sampleRate = 48000.0;
constexpr int blockSize = 256;

inline double decibelsToGain (double decibels)
{
    return std::pow (10.0, decibels / 20.0);
}

inline double gainToDecibels (double gain)
{
    return 20.0 * std::log10 (gain);
}

// A buffer whose sample i of channel ch is fill (ch, i).
inline juce::AudioBuffer<float> makeBuffer (int numChannels, int numSamples,
                                            const std::function<float (int, int)>& fill)
{
    juce::AudioBuffer<float> buffer (numChannels, numSamples);

    for (int ch = 0; ch < numChannels; ++ch)
        for (int i = 0; i < numSamples; ++i)
            buffer.setSample (ch, i, fill (ch, i));

    return buffer;
}

// A 1 kHz square wave at 48 kHz: its magnitude never changes, so a peak
// detector sees one steady level.
inline float square (int i, double amplitude)
{
    return (float) ((i / 24) % 2 == 0 ? amplitude : -amplitude);
}

inline float sine (int i, double amplitude, double frequency)
{
    return (float) (amplitude * std::sin (2.0 * juce::MathConstants<double>::pi * frequency * i / sampleRate));
}

inline juce::dsp::ProcessSpec stereoSpec()
{
    return { sampleRate, (juce::uint32) blockSize, 2 };
}

// Runs the stage over the whole buffer in blocks of the given size.
inline void processInBlocks (DynamicsStage& stage, juce::AudioBuffer<float>& buffer, int samplesPerBlock = blockSize)
{
    juce::dsp::AudioBlock<float> whole (buffer);

    for (int start = 0; start < buffer.getNumSamples(); start += samplesPerBlock)
    {
        const int length = juce::jmin (samplesPerBlock, buffer.getNumSamples() - start);
        auto part = whole.getSubBlock ((size_t) start, (size_t) length);
        stage.process (juce::dsp::ProcessContextReplacing<float> (part));
    }
}

// Runs the processor over the whole buffer in blocks of the given size.
inline void processInBlocks (GainProcessor& processor, juce::AudioBuffer<float>& buffer, int samplesPerBlock = blockSize)
{
    juce::MidiBuffer midi;

    for (int start = 0; start < buffer.getNumSamples(); start += samplesPerBlock)
    {
        const int length = juce::jmin (samplesPerBlock, buffer.getNumSamples() - start);
        juce::AudioBuffer<float> part (buffer.getArrayOfWritePointers(), buffer.getNumChannels(), start, length);
        processor.processBlock (part, midi);
    }
}

} // namespace Zelo::Player::TestSignals
