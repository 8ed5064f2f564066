#include "Sampler/Effects/InsertChain.h"

namespace Zelo::Sampler
{

namespace
{
using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

// Shelf and peak corners above the usable band at very low rates would give
// unstable or meaningless filters.
float safeBandFrequency (float frequency, double rate) noexcept
{
    return juce::jmin (frequency, static_cast<float> (rate * 0.45));
}
} // namespace

InsertChain::InsertChain()
{
    // Flat second-order sets until the first prepare computes the real ones.
    const std::array<float, 6> flat { { 1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f } };
    *chain.get<lowBandStage>().state = flat;
    *chain.get<midBandStage>().state = flat;
    *chain.get<highBandStage>().state = flat;

    chain.setBypassed<convolutionStage> (true);

    auto& outputGain = chain.get<outputGainStage>();
    outputGain.setRampDurationSeconds (0.0);
    outputGain.setGainDecibels (0.0f);
}

void InsertChain::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;
    chain.prepare (spec);
    setEqualiser (0.5f, 0.5f, 0.5f);
}

void InsertChain::reset() noexcept
{
    chain.reset();
}

void InsertChain::process (juce::dsp::AudioBlock<float> block) noexcept
{
    chain.process (juce::dsp::ProcessContextReplacing<float> (block));
}

float InsertChain::bandGain (float parameterValue) noexcept
{
    const auto decibels = (parameterValue - 0.5f) * 24.0f;
    return juce::Decibels::decibelsToGain (decibels, -100.0f);
}

void InsertChain::setEqualiser (float lowGain, float midGain, float highGain) noexcept
{
    if (sampleRate <= 0.0)
        return;

    *chain.get<lowBandStage>().state = Coefficients::makeLowShelf (
        sampleRate, safeBandFrequency (lowShelfFrequency, sampleRate), bandQ, bandGain (lowGain));
    *chain.get<midBandStage>().state = Coefficients::makePeakFilter (
        sampleRate, safeBandFrequency (midPeakFrequency, sampleRate), bandQ, bandGain (midGain));
    *chain.get<highBandStage>().state = Coefficients::makeHighShelf (
        sampleRate, safeBandFrequency (highShelfFrequency, sampleRate), bandQ, bandGain (highGain));
}

void InsertChain::setDistortionEnabled (bool enabled) noexcept
{
    chain.setBypassed<distortionStage> (! enabled);
}

void InsertChain::setConvolutionEnabled (bool enabled) noexcept
{
    chain.setBypassed<convolutionStage> (! enabled);
}

void InsertChain::setOutputGainDecibels (float decibels) noexcept
{
    chain.get<outputGainStage>().setGainDecibels (decibels);
}

bool InsertChain::isBypassed (Stage stage) const noexcept
{
    switch (stage)
    {
        case lowBandStage:     return chain.isBypassed<lowBandStage>();
        case midBandStage:     return chain.isBypassed<midBandStage>();
        case highBandStage:    return chain.isBypassed<highBandStage>();
        case distortionStage:  return chain.isBypassed<distortionStage>();
        case convolutionStage: return chain.isBypassed<convolutionStage>();
        case outputGainStage:  return chain.isBypassed<outputGainStage>();
    }
    return false;
}

Distortion& InsertChain::getDistortion() noexcept
{
    return chain.get<distortionStage>();
}

juce::dsp::Convolution& InsertChain::getConvolution() noexcept
{
    return chain.get<convolutionStage>().convolution;
}

} // namespace Zelo::Sampler
