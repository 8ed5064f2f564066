/*
 * Runs the sound in place through a four-stage chain. The public fields are only wishes: process
 * never reads them, and a change is heard once update, or prepare through it, has pushed it into
 * the stages.
 */
#include "Sampler/Effects/Distortion.h"

namespace Zelo::Sampler
{

namespace
{
constexpr double gainRampSeconds = 0.02;
}

Distortion::Distortion()
{
    // The shaper calls through this pointer for each sample, so it must be set before any block
    // runs.
    chain.get<shaperStage>().functionToUse = &Distortion::shape;
    chain.get<inputGainStage>().setRampDurationSeconds (gainRampSeconds);
    chain.get<outputGainStage>().setRampDurationSeconds (gainRampSeconds);

    // A second-order set from the start, so the filters never change order (and
    // reallocate their state) once processing runs.
    *chain.get<toneStage>().state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (
        sampleRate, safeCutoff (toneFrequency, sampleRate));
    update (true);
}

float Distortion::safeCutoff (float frequency, double rate) noexcept
{
    // At 44100 Hz the limit is 19845 Hz, so the default tone of 22050 Hz runs at 19845.
    const auto highest = static_cast<float> (rate * 0.45);
    if (! std::isfinite (frequency))
        return highest;
    return juce::jlimit (1.0f, juce::jmax (1.0f, highest), frequency);
}

void Distortion::prepare (const juce::dsp::ProcessSpec& spec)
{
    // Stored before update, which computes the tone coefficients from it.
    sampleRate = spec.sampleRate;
    chain.prepare (spec);   // the gains restart at their targets with 0.02 s ramps
    update (true);
}

void Distortion::reset() noexcept
{
    chain.reset();
}

void Distortion::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    if (context.isBypassed)
        return;

    chain.process (context);
}

void Distortion::update (bool toneChanged) noexcept
{
    if (toneChanged && sampleRate > 0.0)
        *chain.get<toneStage>().state = juce::dsp::IIR::ArrayCoefficients<float>::makeLowPass (
            sampleRate, safeCutoff (toneFrequency, sampleRate));

    // With the defaults, 0.05 is raised tenfold to 0.5, shaped to about 0.462 and lowered to
    // 0.0462.
    chain.get<inputGainStage>().setGainDecibels (inputGainDb);
    chain.get<outputGainStage>().setGainDecibels (outputGainDb);
}

} // namespace Zelo::Sampler
