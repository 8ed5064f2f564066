#include "Sampler/Effects/InsertChain.h"

#include <type_traits>

#include "ZeLib/Utilities/Silence.h"

namespace Zelo::Sampler
{

namespace
{
using Coefficients = juce::dsp::IIR::ArrayCoefficients<float>;

using ZeLib::Utilities::isSilent;

// A second-order section (transposed direct form II) fed with zeros whose last
// two outputs are zero has both its states at zero: with a zero input the
// output is the first state, which then takes the second, which becomes
// -a2 times the output.
bool endsAtRest (const juce::dsp::AudioBlock<float>& block) noexcept
{
    const auto n = block.getNumSamples();
    if (n < 2)
        return false;
    for (size_t c = 0; c < block.getNumChannels(); ++c)
    {
        const auto* samples = block.getChannelPointer (c);
        if (samples[n - 1] != 0.0f || samples[n - 2] != 0.0f)
            return false;
    }
    return true;
}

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
    bandAtRest.fill (true);
    preparedChannels = restChannels = spec.numChannels;
    setEqualiser (0.5f, 0.5f, 0.5f);
}

void InsertChain::reset() noexcept
{
    chain.reset();
    bandAtRest.fill (true);
    restChannels = preparedChannels;
}

template <int stage>
void InsertChain::processStage (juce::dsp::AudioBlock<float>& block) noexcept
{
    juce::dsp::ProcessContextReplacing<float> context (block);
    context.isBypassed = chain.isBypassed<stage>();
    chain.get<stage>().process (context);
}

template <int stage>
void InsertChain::processBand (juce::dsp::AudioBlock<float>& block, bool& silent) noexcept
{
    // A flat band (0 dB) is the identity: skipped, it passes the block on as
    // it is and keeps its state at zero, where an identity filter's state
    // stays in any case.
    if (bandFlat[static_cast<size_t> (stage)])
        return;

    auto& atRest = bandAtRest[static_cast<size_t> (stage)];
    if (silent && atRest)
        return;

    processStage<stage> (block);

    // A bypassed band passes its input on while its states keep moving.
    if (silent && ! chain.isBypassed<stage>())
    {
        atRest = endsAtRest (block);
        silent = isSilent (block);
    }
    else
    {
        atRest = false;
    }
}

void InsertChain::process (juce::dsp::AudioBlock<float> block) noexcept
{
    // The stages of the framework's chain one by one, as its own process runs
    // them, so that a band at rest can be passed over.
    if (block.getNumChannels() > restChannels)
        bandAtRest.fill (false);
    restChannels = block.getNumChannels();

    auto silent = isSilent (block);
    if (! silent && block.getNumChannels() <= juce::jmin<size_t> (2, preparedChannels))
    {
        // Sound: every band that is not flat runs, and the bands run
        // together in one pass.
        EqualiserBand* bands[3];
        bool bypassed[3];
        size_t count = 0;
        auto add = [&] (auto stage)
        {
            constexpr int index = decltype (stage)::value;
            if (bandFlat[static_cast<size_t> (index)])
                return;
            bands[count] = &chain.get<index>();
            bypassed[count++] = chain.isBypassed<index>();
            bandAtRest[static_cast<size_t> (index)] = false;
        };
        add (std::integral_constant<int, lowBandStage>());
        add (std::integral_constant<int, midBandStage>());
        add (std::integral_constant<int, highBandStage>());
        EqualiserBand::processInSeries (bands, bypassed, count, block);
    }
    else
    {
        processBand<lowBandStage> (block, silent);
        processBand<midBandStage> (block, silent);
        processBand<highBandStage> (block, silent);
    }
    processStage<distortionStage> (block);
    processStage<convolutionStage> (block);

    // At 0 dB the gain multiplies by one: passed over, as it changes nothing.
    auto& outputGain = chain.get<outputGainStage>();
    if (chain.isBypassed<outputGainStage>() || outputGain.isSmoothing() || outputGain.getGainLinear() != 1.0f)
        processStage<outputGainStage> (block);
}

bool InsertChain::passesSilenceUnchanged (size_t numChannels) const noexcept
{
    if (numChannels != restChannels)
        return false;
    for (size_t band = 0; band < bandFlat.size(); ++band)
        if (! bandFlat[band] && ! bandAtRest[band])
            return false;
    return chain.isBypassed<distortionStage>()
           && chain.get<convolutionStage>().passesSilenceUnchanged (chain.isBypassed<convolutionStage>())
           && ! chain.get<outputGainStage>().isSmoothing();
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

    setBandFlat<lowBandStage> (bandGain (lowGain) == 1.0f);
    setBandFlat<midBandStage> (bandGain (midGain) == 1.0f);
    setBandFlat<highBandStage> (bandGain (highGain) == 1.0f);
}

template <int stage>
void InsertChain::setBandFlat (bool flat) noexcept
{
    auto& wasFlat = bandFlat[static_cast<size_t> (stage)];
    if (wasFlat && ! flat)
    {
        // It starts from the state an identity filter has: zero.
        chain.get<stage>().reset();
        bandAtRest[static_cast<size_t> (stage)] = true;
    }
    wasFlat = flat;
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

ConvolutionStage& InsertChain::getConvolution() noexcept
{
    return chain.get<convolutionStage>();
}

} // namespace Zelo::Sampler
