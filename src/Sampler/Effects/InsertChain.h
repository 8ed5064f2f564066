#pragma once

#include "Sampler/Effects/ConvolutionStage.h"
#include "Sampler/Effects/Distortion.h"
#include "Sampler/Effects/EqualiserBand.h"

#include <array>

namespace Zelo::Sampler
{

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
    // equaliser cost next to nothing. On sound, the bands that run go
    // through the block together in one pass (EqualiserBand::processInSeries).
    // An output gain of 0 dB is not run either: it would multiply by one.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Processing exact silence on numChannels channels would return it
    // unchanged and change no state: every band flat or at rest, the
    // distortion bypassed, the convolution passing it over, the output gain
    // not gliding (bypassed or not, its glide moves with time).
    bool passesSilenceUnchanged (size_t numChannels) const noexcept;

    // Equaliser gains as parameter values 0..1 ((value - 0.5) * 24 dB). Rewrites
    // the shared coefficients of the three bands in place (no allocation);
    // nothing happens before prepare.
    void setEqualiser (float lowGain, float midGain, float highGain) noexcept;

    void setDistortionEnabled (bool enabled) noexcept;
    void setConvolutionEnabled (bool enabled) noexcept;
    void setOutputGainDecibels (float decibels) noexcept;

    bool isBypassed (Stage stage) const noexcept;

    Distortion& getDistortion() noexcept;
    ConvolutionStage& getConvolution() noexcept;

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
