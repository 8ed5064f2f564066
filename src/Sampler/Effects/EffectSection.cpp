#include "Sampler/Effects/EffectSection.h"

#include "ZeLib/Utilities/Silence.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace Zelo::Sampler
{

// A convolution impulse response on its way from the setting thread to the
// audio thread, which alone may hand it to the framework's convolution.
struct EffectSection::ImpulseRequest
{
    juce::AudioBuffer<float> impulse;
    double impulseRate = 44100.0;
};

namespace
{
constexpr float sendCurve = 0.7f;

// A value from the outside that is not finite keeps the previous one; every
// value ends inside its parameter's range.
float cleaned (float value, float previous, float lowest, float highest) noexcept
{
    return juce::jlimit (lowest, highest, std::isfinite (value) ? value : previous);
}

// Tests the exponent bits, four samples at a time; std::isfinite per sample
// costs a comparison and a branch each.
bool allFinite (const float* samples, int numSamples) noexcept
{
    int i = 0;
#if JUCE_USE_SSE_INTRINSICS
    const auto exponent = _mm_set1_epi32 (0x7f800000);
    auto badLanes = _mm_setzero_si128();
    for (; i + 4 <= numSamples; i += 4)
    {
        const auto bits = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (samples + i));
        badLanes = _mm_or_si128 (badLanes, _mm_cmpeq_epi32 (_mm_and_si128 (bits, exponent), exponent));
    }
    if (_mm_movemask_epi8 (badLanes) != 0)
        return false;
#endif
    std::uint32_t bad = 0;
    for (; i < numSamples; ++i)
    {
        std::uint32_t bits;
        std::memcpy (&bits, samples + i, sizeof (bits));
        bad |= static_cast<std::uint32_t> ((bits & 0x7f800000u) == 0x7f800000u);
    }
    return bad == 0;
}

bool takeRequest (std::atomic<bool>& request) noexcept
{
    return request.load (std::memory_order_relaxed) && request.exchange (false, std::memory_order_acq_rel);
}

// The send gain of a smoother that stays at 0 for now.
bool isShut (const juce::LinearSmoothedValue<float>& smoother) noexcept
{
    return ! smoother.isSmoothing() && smoother.getCurrentValue() == 0.0f;
}

// The smoother moves on as if numSamples had been sent.
void advance (juce::LinearSmoothedValue<float>& smoother, int numSamples) noexcept
{
    if (smoother.isSmoothing())
        for (int i = 0; i < numSamples; ++i)
            smoother.getNextValue();
}

float returnPeak (const juce::AudioBuffer<float>& send, int numSamples) noexcept
{
    return juce::jmax (send.getMagnitude (0, 0, numSamples), send.getMagnitude (1, 0, numSamples));
}

void zeroNonFinite (float* samples, int numSamples) noexcept
{
    for (int i = 0; i < numSamples; ++i)
        if (! std::isfinite (samples[i]))
            samples[i] = 0.0f;
}

SendReverb::Parameters reverbParameters (const EffectSettings& settings) noexcept
{
    SendReverb::Parameters parameters;
    parameters.roomSize = settings.reverbRoomSize;
    parameters.damping = settings.reverbDamping;
    parameters.wetLevel = 1.0f;
    parameters.dryLevel = 0.0f;
    parameters.width = settings.reverbWidth;
    parameters.freezeMode = 0.0f;
    return parameters;
}
} // namespace

EffectSection::EffectSection()
{
    reverbSendSmoother.reset (sliceLength);
    delaySendSmoother.reset (sliceLength);
    reverbSendSmoother.setCurrentAndTargetValue (0.0f);
    delaySendSmoother.setCurrentAndTargetValue (0.0f);

    reverb.setParameters (reverbParameters (applied));

    delay.time = appliedDestinations.delayTime;
    delay.feedback = appliedDestinations.delayFeedback;
    delay.currentTime = delay.time;

    auto& distortion = insertChain.getDistortion();
    distortion.inputGainDb = appliedDestinations.distoInputGain;
    distortion.outputGainDb = appliedDestinations.distoOutputGain;
    distortion.update (false);
    insertChain.setDistortionEnabled (applied.distoEnable);
}

EffectSection::~EffectSection() = default;

bool EffectSection::prepare (double sampleRate, int maximumBlockSize, int numChannels)
{
    if (! (sampleRate > 0.0) || ! std::isfinite (sampleRate) || maximumBlockSize <= 0 || numChannels <= 0)
        return false;

    if (unitImpulseWanted && sampleRate != preparedRate)
        handOverImpulse (makeUnitImpulseRequest (sampleRate));

    // A response set before this prepare goes in now: the convolution builds
    // its engine from it synchronously while preparing.
    {
        const juce::SpinLock::ScopedLockType lock (impulseLock);
        takePendingImpulse();
    }

    // Lines that were never sized hold nothing; lines that held nothing
    // audible still hold nothing audible after a resize or a new rate.
    const auto delayWasQuiet = ! delay.isPrepared() || delayRest.canRest();

    const juce::dsp::ProcessSpec spec { sampleRate, static_cast<juce::uint32> (sliceLength), 2 };
    insertChain.prepare (spec);
    insertChain.setEqualiser (applied.eqLowGain, applied.eqMidGain, applied.eqHighGain);

    reverb.prepare (sampleRate);
    delay.prepare (sampleRate);

    // The framework's reverb starts from silence when prepared.
    reverbRest.restAfter = static_cast<int> (std::ceil (sampleRate * reverbRestingTime));
    reverbRest.resting = false;
    reverbRest.markQuiet();
    delayRest.restAfter = delay.getLineLength();
    delayRest.markSounding();
    if (delayWasQuiet)
        delayRest.markQuiet();

    reverbSendBuffer.setSize (2, sliceLength);
    delaySendBuffer.setSize (2, sliceLength);
    reverbSendBuffer.clear();
    delaySendBuffer.clear();

    preparedRate = sampleRate;
    sliceLeft = 0;
    firstSlice = true;
    return true;
}

void EffectSection::reset() noexcept
{
    insertChain.reset();
    reverb.reset();
    delay.reset();
    reverbRest.markQuiet();
    delayRest.markQuiet();
    reverbSendSmoother.setCurrentAndTargetValue (reverbSendSmoother.getTargetValue());
    delaySendSmoother.setCurrentAndTargetValue (delaySendSmoother.getTargetValue());
    sliceLeft = 0;
    firstSlice = true;
}

void EffectSection::clearDelay() noexcept
{
    // The loop filters too: what rings in them would come back as echoes.
    delay.reset();
    delayRest.markQuiet();
}

void EffectSection::resetReverb() noexcept
{
    reverb.reset();
    reverbRest.markQuiet();
}

float EffectSection::reverbRestingLevel (float roomSize) noexcept
{
    const auto feedback = juce::jlimit (0.0f, 1.0f, roomSize) * 0.28f + 0.7f;
    return 2.0f * restingLevel / (1.0f - feedback);
}

//==============================================================================
void EffectSection::process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                             const EffectSettings& settings, const EffectDestinations& destinations) noexcept
{
    process (buffer, startSample, numSamples, [&settings, &destinations] (EffectSettings& s, EffectDestinations& d)
    {
        s = settings;
        d = destinations;
    });
}

void EffectSection::startSlice (const EffectSettings& settings, const EffectDestinations& destinations) noexcept
{
    {
        const juce::SpinLock::ScopedTryLockType lock (impulseLock);
        if (lock.isLocked())
            takePendingImpulse();
    }

    const auto clearDelayNow = takeRequest (delayClearRequested);
    const auto resetReverbNow = takeRequest (reverbResetRequested);
    applySettings (settings, ! settingsApplied, clearDelayNow, resetReverbNow);
    applyDestinations (destinations);
    settingsApplied = true;

    // Nothing has sounded through the delay yet: start at the delay time the
    // settings ask for instead of gliding there from the previous one.
    if (firstSlice)
        delay.currentTime = delay.time;
    firstSlice = false;
    delay.snapFiltersToZero();
    nextSettings = applied;
    nextDestinations = appliedDestinations;
    sliceLeft = sliceLength;
}

void EffectSection::applySettings (const EffectSettings& wanted, bool force, bool clearDelayNow, bool resetReverbNow) noexcept
{
    auto s = applied;
    s.reverbEnable = wanted.reverbEnable;
    s.reverbRoomSize = cleaned (wanted.reverbRoomSize, applied.reverbRoomSize, 0.0f, 1.0f);
    s.reverbDamping = cleaned (wanted.reverbDamping, applied.reverbDamping, 0.0f, 1.0f);
    s.reverbWidth = cleaned (wanted.reverbWidth, applied.reverbWidth, 0.0f, 1.0f);
    s.eqLowGain = cleaned (wanted.eqLowGain, applied.eqLowGain, 0.0f, 1.0f);
    s.eqMidGain = cleaned (wanted.eqMidGain, applied.eqMidGain, 0.0f, 1.0f);
    s.eqHighGain = cleaned (wanted.eqHighGain, applied.eqHighGain, 0.0f, 1.0f);
    s.delayEnable = wanted.delayEnable;
    s.delayLPF = cleaned (wanted.delayLPF, applied.delayLPF, 20.0f, 22050.0f);
    s.delayHPF = cleaned (wanted.delayHPF, applied.delayHPF, 20.0f, 22050.0f);
    s.delayWidth = cleaned (wanted.delayWidth, applied.delayWidth, 0.0f, 1.0f);
    s.distoEnable = wanted.distoEnable;
    s.distoTone = cleaned (wanted.distoTone, applied.distoTone, 20.0f, 22050.0f);
    s.convolutionEnable = wanted.convolutionEnable;
    s.outputGain = cleaned (wanted.outputGain, applied.outputGain, -48.0f, 6.0f);

    // Switching a send on or off starts it from silence.
    if (clearDelayNow || (! force && s.delayEnable != applied.delayEnable))
        clearDelay();
    if (resetReverbNow || (! force && s.reverbEnable != applied.reverbEnable))
        resetReverb();

    if (force || s.reverbRoomSize != applied.reverbRoomSize || s.reverbDamping != applied.reverbDamping
        || s.reverbWidth != applied.reverbWidth)
        reverb.setParameters (reverbParameters (s));

    if (force || s.eqLowGain != applied.eqLowGain || s.eqMidGain != applied.eqMidGain || s.eqHighGain != applied.eqHighGain)
        insertChain.setEqualiser (s.eqLowGain, s.eqMidGain, s.eqHighGain);

    insertChain.setDistortionEnabled (s.distoEnable);
    insertChain.setConvolutionEnabled (s.convolutionEnable);
    // The gain's target only moves when the setting does; working out the
    // same target again (a power per slice) would leave it where it is.
    if (force || s.outputGain != applied.outputGain)
        insertChain.setOutputGainDecibels (s.outputGain);

    const auto lowPassChanged = force || delay.lowPassFrequency != s.delayLPF;
    const auto highPassChanged = force || delay.highPassFrequency != s.delayHPF;
    delay.lowPassFrequency = s.delayLPF;
    delay.highPassFrequency = s.delayHPF;
    delay.width = s.delayWidth;
    delay.wet = 1.0f;
    if (lowPassChanged)
        delay.updateLowPass();
    if (highPassChanged)
        delay.updateHighPass();

    auto& distortion = insertChain.getDistortion();
    const auto toneChanged = force || distortion.toneFrequency != s.distoTone;
    distortion.toneFrequency = s.distoTone;
    // The distortion's gains come with the destinations; its update runs there.
    if (toneChanged)
        distortion.update (true);

    applied = s;
}

void EffectSection::applyDestinations (const EffectDestinations& wanted) noexcept
{
    auto& previous = appliedDestinations;
    EffectDestinations d;
    d.reverbSend = cleaned (wanted.reverbSend, previous.reverbSend, 0.0f, 1.0f);
    d.delayTime = cleaned (wanted.delayTime, previous.delayTime, 0.05f, static_cast<float> (delay.maxTime));
    d.delayFeedback = cleaned (wanted.delayFeedback, previous.delayFeedback, 0.0f, 1.0f);
    d.delaySend = cleaned (wanted.delaySend, previous.delaySend, 0.0f, 1.0f);
    d.distoInputGain = cleaned (wanted.distoInputGain, previous.distoInputGain, 0.0f, 60.0f);
    d.distoOutputGain = cleaned (wanted.distoOutputGain, previous.distoOutputGain, -48.0f, 20.0f);

    // The targets below only move when their destination does: the same
    // values worked out again (powers, decibels) would leave them as they are.
    const auto force = ! destinationsApplied;
    if (force || d.reverbSend != previous.reverbSend)
        reverbSendSmoother.setTargetValue (std::pow (d.reverbSend, sendCurve));

    delay.time = d.delayTime;
    delay.feedback = d.delayFeedback;

    if (force || d.delaySend != previous.delaySend)
        delaySendSmoother.setTargetValue (std::pow (d.delaySend, sendCurve));

    auto& distortion = insertChain.getDistortion();
    if (force || d.distoInputGain != previous.distoInputGain || d.distoOutputGain != previous.distoOutputGain)
    {
        distortion.inputGainDb = d.distoInputGain;
        distortion.outputGainDb = d.distoOutputGain;
        distortion.update (false);
    }

    appliedDestinations = d;
    destinationsApplied = true;
}

int EffectSection::processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const auto available = buffer.getNumSamples() - startSample;
    const auto count = juce::jmin (numSamples, sliceLeft, available);
    if (count <= 0 || startSample < 0)
        return 0;

    if (isPrepared() && buffer.getNumChannels() > 0)
        processFrames (buffer, startSample, count);

    sliceLeft -= count;
    return count;
}

void EffectSection::processFrames (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept
{
    const juce::ScopedNoDenormals noDenormals;
    const auto channels = juce::jmin (2, buffer.getNumChannels());

    // Whatever the voices produced, nothing that is not finite may enter the
    // effects' memories: it would stay there for good.
    for (int c = 0; c < channels; ++c)
    {
        auto* samples = buffer.getWritePointer (c, startSample);
        if (! allFinite (samples, numSamples))
            zeroNonFinite (samples, numSamples);
    }

    juce::dsp::AudioBlock<float> output (buffer.getArrayOfWritePointers(), static_cast<size_t> (channels),
                                         static_cast<size_t> (startSample), static_cast<size_t> (numSamples));
    insertChain.process (output);

    const auto* left = buffer.getReadPointer (0, startSample);
    const auto* right = buffer.getReadPointer (channels - 1, startSample);

    // The sends are taken after the output gain; a mono output feeds both
    // send channels.
    auto fillSend = [&] (juce::AudioBuffer<float>& send, juce::LinearSmoothedValue<float>& smoother)
    {
        auto* sendLeft = send.getWritePointer (0);
        auto* sendRight = send.getWritePointer (1);
        if (! smoother.isSmoothing())
        {
            // A steady gain, the same product without stepping the smoother.
            juce::FloatVectorOperations::copyWithMultiply (sendLeft, left, smoother.getTargetValue(), numSamples);
            juce::FloatVectorOperations::copyWithMultiply (sendRight, right, smoother.getTargetValue(), numSamples);
            return juce::dsp::AudioBlock<float> (send).getSubBlock (0, static_cast<size_t> (numSamples));
        }
        for (int j = 0; j < numSamples; ++j)
        {
            const auto gain = smoother.getNextValue();
            sendLeft[j] = gain * left[j];
            sendRight[j] = gain * right[j];
        }
        return juce::dsp::AudioBlock<float> (send).getSubBlock (0, static_cast<size_t> (numSamples));
    };

    // Silence in the output is silence in both sends, whatever their gains;
    // looked at only when a send gain is open.
    int outputSilence = -1;
    auto sendIsSilent = [&] (const juce::LinearSmoothedValue<float>& smoother)
    {
        if (isShut (smoother))
            return true;
        if (outputSilence < 0)
        {
            const auto length = static_cast<size_t> (numSamples);
            outputSilence = ZeLib::Utilities::isSilent (left, length) && ZeLib::Utilities::isSilent (right, length) ? 1 : 0;
        }
        return outputSilence == 1;
    };

    auto addReturn = [&] (const juce::AudioBuffer<float>& send)
    {
        if (channels == 2)
        {
            buffer.addFrom (0, startSample, send, 0, 0, numSamples);
            buffer.addFrom (1, startSample, send, 1, 0, numSamples);
        }
        else
        {
            buffer.addFrom (0, startSample, send, 0, 0, numSamples, 0.5f);
            buffer.addFrom (0, startSample, send, 1, 0, numSamples, 0.5f);
        }
    };

    bool reverbReturns = false;
    if (applied.reverbEnable)
    {
        const auto silentSend = sendIsSilent (reverbSendSmoother);
        if (silentSend && reverbRest.canRest())
        {
            // What is left of the tail lies below restingLevel: drop it, so
            // that waking up starts from true silence.
            if (! reverbRest.resting)
                reverb.reset();
            reverbRest.resting = true;
            advance (reverbSendSmoother, numSamples);
        }
        else
        {
            reverbRest.resting = false;
            fillSend (reverbSendBuffer, reverbSendSmoother);
            reverb.processStereo (reverbSendBuffer.getWritePointer (0), reverbSendBuffer.getWritePointer (1), numSamples);
            reverbRest.count (silentSend && returnPeak (reverbSendBuffer, numSamples) < reverbRestingLevel (applied.reverbRoomSize), numSamples);
            reverbReturns = true;
        }
    }

    bool delayReturns = false;
    if (applied.delayEnable)
    {
        const auto silentSend = sendIsSilent (delaySendSmoother);
        if (silentSend && delayRest.canRest())
        {
            delayRest.resting = true;
            delay.skip (numSamples);
            advance (delaySendSmoother, numSamples);
        }
        else
        {
            delayRest.resting = false;
            delay.process (fillSend (delaySendBuffer, delaySendSmoother));
            // With a silent send, the lines are written with the return
            // times the feedback, which is at most the return.
            delayRest.count (silentSend && returnPeak (delaySendBuffer, numSamples) < restingLevel, numSamples);
            delayReturns = true;
        }
    }

    if (reverbReturns)
        addReturn (reverbSendBuffer);
    if (delayReturns)
        addReturn (delaySendBuffer);

    // A finite input can still overflow somewhere (a huge sample level, say):
    // then the effects start again from silence instead of staying broken.
    for (int c = 0; c < channels; ++c)
    {
        if (! allFinite (buffer.getReadPointer (c, startSample), numSamples))
        {
            recoverFromNonFiniteState();
            for (int k = 0; k < channels; ++k)
                buffer.clear (k, startSample, numSamples);
            break;
        }
    }
}

bool EffectSection::restsOnSilence (int numChannels) const noexcept
{
    if (! isPrepared())
        return true;
    return insertChain.passesSilenceUnchanged (static_cast<size_t> (juce::jlimit (1, 2, numChannels)))
           && (! applied.reverbEnable || reverbRest.canRest())
           && (! applied.delayEnable || delayRest.canRest());
}

void EffectSection::passSilentFrames (int numSamples) noexcept
{
    // What processFrames does with exact silence once both sends can rest.
    if (! isPrepared())
        return;
    if (applied.reverbEnable)
    {
        if (! reverbRest.resting)
            reverb.reset();
        reverbRest.resting = true;
        advance (reverbSendSmoother, numSamples);
    }
    if (applied.delayEnable)
    {
        delayRest.resting = true;
        delay.skip (numSamples);
        advance (delaySendSmoother, numSamples);
    }
}

void EffectSection::recoverFromNonFiniteState() noexcept
{
    insertChain.reset();
    reverb.reset();
    delay.reset();
    reverbRest.markQuiet();
    delayRest.markQuiet();
}

//==============================================================================
std::unique_ptr<EffectSection::ImpulseRequest> EffectSection::makeUnitImpulseRequest (double rate)
{
    auto request = std::make_unique<EffectSection::ImpulseRequest>();
    request->impulse.setSize (1, 1);
    request->impulse.setSample (0, 0, 1.0f);
    request->impulseRate = rate > 0.0 ? rate : 44100.0;
    return request;
}

void EffectSection::handOverImpulse (std::unique_ptr<ImpulseRequest> request)
{
    std::unique_ptr<ImpulseRequest> spent;
    {
        const juce::SpinLock::ScopedLockType lock (impulseLock);
        std::swap (pendingImpulse, request);
        std::swap (spent, audioImpulse);
    }
    // The replaced requests are freed here, on the setting thread.
}

void EffectSection::setImpulseResponse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate)
{
    auto request = std::make_unique<ImpulseRequest>();
    request->impulse = std::move (impulse);
    request->impulseRate = impulseSampleRate > 0.0 && std::isfinite (impulseSampleRate) ? impulseSampleRate : 44100.0;

    if (request->impulse.getNumChannels() == 0 || request->impulse.getNumSamples() == 0)
    {
        setUnitImpulse();
        return;
    }

    unitImpulseWanted = false;
    if (! engineMade)
    {
        // Made here, where allocating is fine; prepared now when the rate is
        // known, otherwise by the next prepare.
        const juce::dsp::ProcessSpec spec { preparedRate, static_cast<juce::uint32> (sliceLength), 2 };
        auto made = ConvolutionStage::makeEngine (preparedRate > 0.0 ? preparedRate : 44100.0,
                                                  preparedRate > 0.0 ? &spec : nullptr);
        const juce::SpinLock::ScopedLockType lock (impulseLock);
        pendingEngine = std::move (made);
        engineMade = true;
    }
    handOverImpulse (std::move (request));
}

void EffectSection::setUnitImpulse()
{
    unitImpulseWanted = true;
    handOverImpulse (makeUnitImpulseRequest (preparedRate));
}

void EffectSection::takePendingImpulse() noexcept
{
    // Called with impulseLock held. The spent request stays in audioImpulse
    // until the next setter frees it on its own thread.
    if (pendingEngine != nullptr)
        insertChain.getConvolution().installEngine (std::move (pendingEngine));

    if (pendingImpulse == nullptr || audioImpulse != nullptr)
        return;

    audioImpulse = std::move (pendingImpulse);
    insertChain.getConvolution().loadImpulseResponse (std::move (audioImpulse->impulse), audioImpulse->impulseRate);
}

int EffectSection::getCurrentImpulseResponseSize() noexcept
{
    return insertChain.getConvolution().getCurrentImpulseResponseSize();
}

} // namespace Zelo::Sampler
