#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace Zelo::Player
{

// The master bus's loudness stage: an input trim, a soft-knee compressor whose
// channels share one gain (so the stereo image does not wander), a makeup gain
// and a limiter without look-ahead that pulls any sample over the ceiling back
// at once. Everything is computed sample by sample.
//
// The settings are plain fields; after changing a time or the input gain call
// updateCoefficients(). The stage is not thread-safe: its owner serialises
// prepare, process and any change of the settings.
class DynamicsStage
{
public:
    DynamicsStage() = default;

    // Settings, with the values the master bus uses.
    float inputGainDb = -6.0f;      // dB
    float attack = 0.2f;            // s
    float release = 0.1f;           // s
    float makeupDb = 8.5f;          // dB
    float thresholdDb = -23.0f;     // dB
    float slope = 0.5f;             // output dB per input dB above the threshold
    float kneeDb = 0.0f;            // dB
    float limiterRelease = 0.1f;    // s
    float ceilingDb = -1.0f;        // dB

    // Stores the rate, makes one level detector per channel (envelopes start
    // again from silence) and updates the coefficients. The compressor and
    // limiter reductions carry on. Allocates; call it off the audio path.
    void prepare (const juce::dsp::ProcessSpec& spec);

    // Turns the times and the input gain into per-sample coefficients. Does
    // nothing while no sample rate is known: the stage then works with instant
    // coefficients and unity input gain.
    void updateCoefficients();

    // Processes the block in place. Allocates nothing. A sample that is not a
    // finite number (or overflows on the way) is silenced and never reaches the
    // detectors, so one bad block from an instrument cannot pin the envelope or
    // the reductions.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

private:
    struct Detector
    {
        float envelope = 0.0f;
        double decayFactor = 1.0;
    };

    // Reduction in dB (<= 0) the compressor curve asks for at a level in dB.
    double curveReductionDb (double levelDb) const noexcept;

    double sampleRate = 0.0;
    double inputGain = 1.0;
    double compressorReductionDb = 0.0;
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    double limiterReductionDb = 0.0;
    double limiterAttackCoefficient = 1.0; // the limiter always catches a peak at once
    double limiterReleaseCoefficient = 1.0;
    std::vector<Detector> detectors;
};

} // namespace Zelo::Player
