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
    //
    // A stage at rest (see isAtRest) handed exact silence returns at once: it
    // would leave the block as it is and stay at rest, so an idle master bus
    // costs next to nothing.
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Every detector's envelope and both reductions are exactly at zero. A
    // tail comes to rest: an envelope below the level where the compressor
    // starts is set to zero (it could only ever be overtaken by a louder input,
    // which replaces it in both cases), and a reduction releasing towards 0 dB
    // is set to zero once it is under restingReductionDb (a gain change far
    // below a float's resolution).
    bool isAtRest() const noexcept;

    static constexpr double restingReductionDb = 1.0e-9;

    // Tests compare the output with and without the early return.
    void setRestShortcutEnabled (bool enabled) noexcept { restShortcutEnabled = enabled; }

private:
    struct Detector
    {
        float envelope = 0.0f;
        double decayFactor = 1.0;
    };

    // Reduction in dB (<= 0) the compressor curve asks for at a level in dB.
    double curveReductionDb (double levelDb) const noexcept;
    // The tails' last steps to rest, at the end of a block (see isAtRest).
    void settleTails (double quietEnvelope) noexcept;

    double sampleRate = 0.0;
    double inputGain = 1.0;
    double compressorReductionDb = 0.0;
    double attackCoefficient = 1.0;
    double releaseCoefficient = 1.0;
    double limiterReductionDb = 0.0;
    double limiterAttackCoefficient = 1.0; // the limiter always catches a peak at once
    double limiterReleaseCoefficient = 1.0;
    std::vector<Detector> detectors;
    bool restShortcutEnabled = true;
};

} // namespace Zelo::Player
