/*
 * The stage forwards to an engine that may be absent, and every call checks for it first. An
 * engine is built complete by makeEngine, installed once, and from then on receives the loads,
 * resets and blocks. Those three take the spin lock that all engines share through the loader.
 */
#include "Sampler/Effects/ConvolutionStage.h"

namespace Zelo::Sampler
{

// The loader member is declared before the convolution, so its queue exists when the convolution
// is constructed and outlives it on destruction.
ConvolutionStage::Engine::Engine()
    : convolution (juce::dsp::Convolution::Latency { 0 }, loader->queue)
{
}

std::unique_ptr<ConvolutionStage::Engine> ConvolutionStage::makeEngine (double unitImpulseRate,
                                                                        const juce::dsp::ProcessSpec* spec)
{
    auto made = std::make_unique<Engine>();
    juce::AudioBuffer<float> unit (1, 1);
    unit.setSample (0, 0, 1.0f);
    // Loading comes before preparing, because prepare is what turns the queued impulse into a
    // running engine.
    load (*made, std::move (unit), unitImpulseRate);
    // Runs the queued commands here: the engine is built before it is installed.
    if (spec != nullptr)
        made->convolution.prepare (*spec);
    return made;
}

void ConvolutionStage::installEngine (std::unique_ptr<Engine> made) noexcept
{
    // The first engine wins: a second one is not swapped in but freed with the parameter, on the
    // calling thread.
    if (engine == nullptr)
        engine = std::move (made);
}

void ConvolutionStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Runs the queued commands (this convolution's load among them) here, so
    // the engine is built from the current response before the first block.
    if (engine != nullptr)
        engine->convolution.prepare (spec);
}

void ConvolutionStage::reset() noexcept
{
    if (engine == nullptr)
        return;
    const juce::SpinLock::ScopedLockType lock (engine->loader->pushLock);
    engine->convolution.reset();
}

void ConvolutionStage::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    // Returning here leaves engaged false. Once it is set, nothing in this class clears it, not
    // even reset or prepare, and bypassed blocks go on to the convolution, which needs them for
    // its fade.
    if (context.isBypassed && ! engaged)
        return;

    engaged = true;
    if (engine == nullptr)
        return;  // the unit impulse
    const juce::SpinLock::ScopedLockType lock (engine->loader->pushLock);
    engine->convolution.process (context);
}

void ConvolutionStage::loadImpulseResponse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate) noexcept
{
    // Without an engine the response is dropped, not kept for later, so installEngine has to come
    // first.
    if (engine != nullptr)
        load (*engine, std::move (impulse), impulseSampleRate);
}

int ConvolutionStage::getCurrentImpulseResponseSize() const noexcept
{
    return engine != nullptr ? engine->convolution.getCurrentIRSize() : 1;
}

void ConvolutionStage::load (Engine& target, juce::AudioBuffer<float>&& impulse, double impulseSampleRate) noexcept
{
    using Conv = juce::dsp::Convolution;
    const juce::SpinLock::ScopedLockType lock (target.loader->pushLock);
    target.convolution.loadImpulseResponse (std::move (impulse), impulseSampleRate,
                                            Conv::Stereo::no, Conv::Trim::no, Conv::Normalise::no);
}

} // namespace Zelo::Sampler
