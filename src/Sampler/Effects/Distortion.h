#pragma once

#include <juce_dsp/juce_dsp.h>

namespace Zelo::Sampler
{

// Soft-clipping distortion: tone low-pass, input gain, tanh shaper, output gain.
// The gains glide over 0.02 s so that modulated gains do not click.
class Distortion
{
public:
    Distortion();

    // Keeps the rate, prepares the chain (allocation happens here only) and
    // applies the current fields.
    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;

    // Honours context.isBypassed: a bypassed distortion leaves the sound untouched.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Applies the fields below: the tone filter only when toneChanged (its
    // coefficients are rewritten in place, nothing is allocated), the two gain
    // targets always.
    void update (bool toneChanged) noexcept;

    // The tone cutoff the filter really uses: kept between 1 Hz and 0.45 of the
    // rate, because a biquad low-pass at half the rate has its poles on the unit
    // circle and grows without bound.
    static float safeCutoff (float frequency, double sampleRate) noexcept;

    float toneFrequency = 22050.0f; // Hz
    float inputGainDb = 20.0f;
    float outputGainDb = -20.0f;
    double sampleRate = 44100.0;

private:
    static float shape (float x) noexcept { return std::tanh (x); }

    using ToneFilter = juce::dsp::ProcessorDuplicator<juce::dsp::IIR::Filter<float>,
                                                      juce::dsp::IIR::Coefficients<float>>;
    enum Stage { toneStage, inputGainStage, shaperStage, outputGainStage };

    juce::dsp::ProcessorChain<ToneFilter,
                              juce::dsp::Gain<float>,
                              juce::dsp::WaveShaper<float, float (*) (float) noexcept>,
                              juce::dsp::Gain<float>> chain;
};

} // namespace Zelo::Sampler
