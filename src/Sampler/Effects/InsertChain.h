#pragma once

#include "Sampler/Effects/Distortion.h"
#include "Sampler/Effects/EqualiserBand.h"

#include <array>

namespace Zelo::Sampler
{

// The framework's convolution as a chain stage. The framework fades between
// its bypassed and active states over 50 ms and starts active; a stage that is
// bypassed from the start would let its first 50 ms through the convolution.
// So the convolution only hears the sound from the first time the stage is
// enabled; after that, switching on and off is the framework's smooth fade.
class ConvolutionStage
{
public:
    void prepare (const juce::dsp::ProcessSpec& spec) { convolution.prepare (spec); }
    void reset() noexcept { convolution.reset(); }

    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
    {
        if (context.isBypassed && ! engaged)
            return;

        engaged = true;
        convolution.process (context);
    }

    juce::dsp::Convolution convolution;

private:
    bool engaged = false;
};

// The effects every sample of the sampler's output goes through, in order:
// three equaliser bands, distortion, convolution and output gain.
class InsertChain
{
public:
    enum Stage
    {
        lowBandStage = 0,
        midBandStage,
        highBandStage,
        distortionStage,
        convolutionStage,
        outputGainStage
    };

    InsertChain();

    // {rate, 256, 2}: prepares every stage (allocates); the equaliser starts flat.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Runs the stages in order on the block, skipping bypassed ones. A flat
    // equaliser band (0 dB) is not run, and neither is a band at rest (its
    // filter state exactly zero) that is handed exact silence: it would
    // return exact silence and stay at rest, so an idle output and a flat
    // equaliser cost next to nothing.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Equaliser gains as parameter values 0..1 ((value - 0.5) * 24 dB). Rewrites
    // the shared coefficients of the three bands in place (no allocation);
    // nothing happens before prepare.
    void setEqualiser (float lowGain, float midGain, float highGain) noexcept;

    void setDistortionEnabled (bool enabled) noexcept;
    void setConvolutionEnabled (bool enabled) noexcept;
    void setOutputGainDecibels (float decibels) noexcept;

    bool isBypassed (Stage stage) const noexcept;

    Distortion& getDistortion() noexcept;
    juce::dsp::Convolution& getConvolution() noexcept;

    // Band layout of the equaliser.
    static constexpr float lowShelfFrequency = 150.0f;
    static constexpr float midPeakFrequency = 1500.0f;
    static constexpr float highShelfFrequency = 7000.0f;
    static constexpr float bandQ = 0.5f;

    // (value - 0.5) * 24 dB as a linear gain (0 at or below -100 dB).
    static float bandGain (float parameterValue) noexcept;

private:
    template <int stage>
    void processStage (juce::dsp::AudioBlock<float>& block) noexcept;
    template <int stage>
    void processBand (juce::dsp::AudioBlock<float>& block, bool& silent) noexcept;
    template <int stage>
    void setBandFlat (bool flat) noexcept;

    using Band = EqualiserBand;

    juce::dsp::ProcessorChain<Band, Band, Band, Distortion, ConvolutionStage, juce::dsp::Gain<float>> chain;
    double sampleRate = 0.0;
    // Per band: its filter states are known to be exactly zero, on the first
    // restChannels channels (the other channels' filters were not run since).
    std::array<bool, 3> bandAtRest { { false, false, false } };
    // Per band: its gain is 0 dB, so it is not run at all.
    std::array<bool, 3> bandFlat { { true, true, true } };
    size_t restChannels = 0;
    size_t preparedChannels = 0;
};

} // namespace Zelo::Sampler
