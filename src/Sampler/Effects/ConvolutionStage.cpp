#include "Sampler/Effects/ConvolutionStage.h"

namespace Zelo::Sampler
{

ConvolutionStage::ConvolutionStage()
    : convolution (juce::dsp::Convolution::Latency { 0 }, loader->queue)
{
}

void ConvolutionStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Runs the queued commands (this convolution's load among them) here, so
    // the engine is built from the current response before the first block.
    convolution.prepare (spec);
}

void ConvolutionStage::reset() noexcept
{
    const juce::SpinLock::ScopedLockType lock (loader->pushLock);
    convolution.reset();
}

void ConvolutionStage::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed && ! engaged)
        return;

    engaged = true;
    const juce::SpinLock::ScopedLockType lock (loader->pushLock);
    convolution.process (context);
}

void ConvolutionStage::loadImpulseResponse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate) noexcept
{
    using Conv = juce::dsp::Convolution;
    const juce::SpinLock::ScopedLockType lock (loader->pushLock);
    convolution.loadImpulseResponse (std::move (impulse), impulseSampleRate,
                                     Conv::Stereo::no, Conv::Trim::no, Conv::Normalise::no);
}

} // namespace Zelo::Sampler
