#include "Player/Dynamics/DynamicsStage.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ZeLib/Utilities/Silence.h"

namespace Zelo::Player
{

namespace
{
// Levels are never taken below this; gains at or below it are silence.
constexpr double floorDb = -100.0;

// Smoothers and detectors are specified by the time they take to cover 99 %
// of a step.
const double logOfOnePercent = std::log (1.0 - 0.99);

// The detectors' envelope falls to 1 % of a peak in this time.
constexpr double detectorFallSeconds = 0.05;

// 10^(dB/20) through exp, which is cheaper than pow on the per-sample path.
const double nepersPerDb = std::log (10.0) / 20.0;

double decibelsToGain (double decibels) noexcept
{
    return decibels > floorDb ? std::exp (decibels * nepersPerDb) : 0.0;
}

double magnitudeToDecibels (double magnitude) noexcept
{
    return magnitude > 0.0 ? std::max (floorDb, 20.0 * std::log10 (magnitude)) : floorDb;
}

// Per-sample factor of a one-pole smoother that covers 99 % in `seconds`;
// 0 (instant) for a time of zero or less.
double remainingFactor (double seconds, double sampleRate) noexcept
{
    return seconds > 0.0 ? std::exp (logOfOnePercent / (seconds * sampleRate)) : 0.0;
}

// Below this linear magnitude a level in dB is certainly at or under `decibels`,
// so the logarithm can be skipped. The margin keeps samples right at the
// boundary on the exact path. -1 means "always take the logarithm" (a boundary
// under the level floor is passed by every level, silence included).
double certainlyBelow (double decibels) noexcept
{
    return decibels >= floorDb ? decibelsToGain (decibels) * (1.0 - 1.0e-6) : -1.0;
}

float finiteOrSilence (float sample) noexcept
{
    return std::isfinite (sample) ? sample : 0.0f;
}

using ZeLib::Utilities::isSilent;
} // namespace

bool DynamicsStage::isAtRest() const noexcept
{
    if (compressorReductionDb != 0.0 || limiterReductionDb != 0.0)
        return false;
    return std::all_of (detectors.begin(), detectors.end(), [] (const Detector& d) { return d.envelope == 0.0f; });
}

void DynamicsStage::prepare (const juce::dsp::ProcessSpec& spec)
{
    sampleRate = spec.sampleRate;

    Detector fresh;
    fresh.decayFactor = sampleRate > 0.0
                            ? std::exp (logOfOnePercent / (sampleRate * detectorFallSeconds))
                            : 0.0;
    detectors.assign (spec.numChannels, fresh);

    updateCoefficients();
}

void DynamicsStage::updateCoefficients()
{
    if (sampleRate <= 0.0)
        return;

    inputGain = inputGainDb > floorDb ? std::pow (10.0, (double) inputGainDb / 20.0) : 0.0;
    attackCoefficient = 1.0 - remainingFactor (attack, sampleRate);
    releaseCoefficient = 1.0 - remainingFactor (release, sampleRate);
    limiterReleaseCoefficient = 1.0 - remainingFactor (limiterRelease, sampleRate);
}

double DynamicsStage::curveReductionDb (double levelDb) const noexcept
{
    const double threshold = thresholdDb;
    const double knee = kneeDb;
    const double ratioTerm = (double) slope - 1.0;

    if (levelDb <= threshold - knee / 2.0)
        return 0.0;

    if (knee > 0.0 && levelDb <= threshold + knee / 2.0)
    {
        const double intoKnee = levelDb - threshold + knee / 2.0;
        return intoKnee * intoKnee * ratioTerm / (2.0 * knee);
    }

    return (levelDb - threshold) * slope + threshold - levelDb;
}

void DynamicsStage::process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept
{
    juce::ScopedNoDenormals noDenormals;

    auto& block = context.getOutputBlock();
    const auto numChannels = block.getNumChannels();
    const auto numSamples = block.getNumSamples();
    const auto numDetected = std::min (numChannels, detectors.size());

    // The curve gives no reduction up to the start of the knee, and the limiter
    // does nothing up to the ceiling: below those, no logarithm is needed.
    const double quietEnvelope = certainlyBelow ((double) thresholdDb - (double) kneeDb / 2.0);
    const double quietPeak = certainlyBelow (ceilingDb);

    // At rest, silence comes out as it went in (zero times the gain, with its
    // sign) and every state stays at zero. Only while silence asks for no
    // reduction: a threshold under the level floor compresses silence too.
    if (restShortcutEnabled && quietEnvelope > 0.0 && isAtRest() && isSilent (block))
        return;

    double cachedGainDb = std::numeric_limits<double>::quiet_NaN();
    double cachedGain = 0.0;

    for (size_t i = 0; i < numSamples; ++i)
    {
        // 1. Detection. Every curve point is a non-increasing function of the
        //    level, so the linked reduction (the smallest over the channels) is
        //    the one of the loudest envelope.
        float loudestEnvelope = 0.0f;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            data[i] = finiteOrSilence (data[i]);

            if (ch >= numDetected)
                continue;

            auto x = (float) std::abs ((double) data[i] * inputGain);

            if (! std::isfinite (x))
            {
                data[i] = 0.0f;
                x = 0.0f;
            }

            auto& detector = detectors[ch];
            detector.envelope = x > detector.envelope
                                    ? x
                                    : (float) ((double) detector.envelope * detector.decayFactor);
            loudestEnvelope = std::max (loudestEnvelope, detector.envelope);
        }

        double wantedDb = 0.0;

        if (numDetected > 0 && ! ((double) loudestEnvelope < quietEnvelope))
            wantedDb = std::min (0.0, curveReductionDb (magnitudeToDecibels (loudestEnvelope)));

        // 2. Smoothing: attack while more reduction is wanted, release otherwise.
        const double coefficient = compressorReductionDb >= wantedDb ? attackCoefficient
                                                                      : releaseCoefficient;
        compressorReductionDb += coefficient * (wantedDb - compressorReductionDb);

        // 3. Input gain, reduction and makeup in one multiplication.
        const double gainDb = (double) makeupDb + compressorReductionDb;

        if (gainDb != cachedGainDb)
        {
            cachedGainDb = gainDb;
            cachedGain = decibelsToGain (gainDb);
        }

        const auto sampleGain = (float) (cachedGain * inputGain);
        float loudestSample = 0.0f;

        for (size_t ch = 0; ch < numChannels; ++ch)
        {
            auto* data = block.getChannelPointer (ch);
            data[i] = finiteOrSilence (data[i] * sampleGain);
            loudestSample = std::max (loudestSample, std::abs (data[i]));
        }

        // 4. Limiter on the very sample it scales: the loudest channel sets the
        //    target for all of them.
        double limiterTargetDb = 0.0;

        if (! ((double) loudestSample < quietPeak))
        {
            const double levelDb = magnitudeToDecibels (loudestSample);

            if (levelDb > (double) ceilingDb)
                limiterTargetDb = (double) ceilingDb - levelDb;
        }

        const double limiterCoefficient = limiterReductionDb >= limiterTargetDb
                                              ? limiterAttackCoefficient
                                              : limiterReleaseCoefficient;
        limiterReductionDb += limiterCoefficient * (limiterTargetDb - limiterReductionDb);

        if (limiterReductionDb != 0.0)
        {
            const auto limiterGain = (float) decibelsToGain (limiterReductionDb);

            for (size_t ch = 0; ch < numChannels; ++ch)
                block.getChannelPointer (ch)[i] *= limiterGain;
        }
    }

    settleTails (quietEnvelope);
}

void DynamicsStage::settleTails (double quietEnvelope) noexcept
{
    if (! (quietEnvelope > 0.0))
        return;

    auto loudestEnvelope = 0.0f;
    for (auto& detector : detectors)
    {
        if ((double) detector.envelope < quietEnvelope)
            detector.envelope = 0.0f;
        loudestEnvelope = std::max (loudestEnvelope, detector.envelope);
    }

    // Only reductions on their way back to 0 dB: nothing louder holds them.
    if (loudestEnvelope == 0.0f && std::abs (compressorReductionDb) < restingReductionDb)
        compressorReductionDb = 0.0;
    // 1e-9 dB is a gain of 1 - 1.2e-10, which rounds to exactly 1.0f.
    if (std::abs (limiterReductionDb) < restingReductionDb)
        limiterReductionDb = 0.0;
}

} // namespace Zelo::Player
