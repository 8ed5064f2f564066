#pragma once

#include "Sampler/Effects/EffectSettings.h"
#include "Sampler/Effects/InsertChain.h"
#include "Sampler/Effects/SendReverb.h"
#include "Sampler/Effects/StereoDelay.h"

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include <atomic>
#include <memory>

namespace Zelo::Sampler
{

// Everything the sampler does to its output after the voices: the insert chain
// (equaliser, distortion, convolution, output gain) in place, then the reverb
// and delay sends, taken after the output gain, whose returns are added.
//
// Work is cut in effect slices of 256 samples: settings and modulation values
// are taken once at the start of a slice, audio is processed per sample. The
// slice position carries over from one call to the next.
//
// Threads: prepare, reset and the impulse-response setters belong to the
// setting (message) thread; everything else to the audio thread. prepare must
// not run while the audio thread processes (the sampler serialises them).
// After prepare nothing here allocates or waits; denormals are flushed.
class EffectSection
{
public:
    static constexpr int sliceLength = 256;

    EffectSection();
    ~EffectSection();

    EffectSection (const EffectSection&) = delete;
    EffectSection& operator= (const EffectSection&) = delete;

    // Sets everything up for a playback rate: insert chain for {rate, 256, 2},
    // equaliser, reverb, delay lines, send buffers. A rate that is not positive
    // and finite (a state loaded before any rate is known) is refused: returns
    // false and leaves the section as it was. Processing before the first
    // successful prepare passes the sound through untouched.
    // maximumBlockSize only has to be positive (processing runs in slices);
    // numChannels is 1 or 2 (channels past the second are left alone).
    bool prepare (double sampleRate, int maximumBlockSize = sliceLength, int numChannels = 2);
    bool isPrepared() const noexcept { return preparedRate > 0.0; }
    double getSampleRate() const noexcept { return preparedRate; }

    // Silences every effect's memory (delay lines, reverb, filters, convolution
    // history) and starts a new slice at the next sample.
    void reset() noexcept;

    //==========================================================================
    // Processing, audio thread.

    // Processes frames startSample..startSample+numSamples-1 of the buffer in
    // place. Every slice that starts inside this call takes these settings.
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples,
                  const EffectSettings& settings, const EffectDestinations& destinations) noexcept;

    // The same, asking for the settings at the start of every slice: the
    // callable is called as atSliceStart (EffectSettings&, EffectDestinations&)
    // with the values of the previous slice and writes the new ones. This is
    // the place to run the global modulation graph.
    template <typename AtSliceStart>
    void process (juce::AudioBuffer<float>& buffer, int startSample, int numSamples, AtSliceStart&& atSliceStart) noexcept
    {
        const auto first = juce::jmax (0, startSample);
        const auto end = juce::jmin (buffer.getNumSamples(), first + juce::jmax (0, numSamples));

        for (auto position = first; position < end;)
        {
            if (sliceLeft <= 0)
            {
                atSliceStart (nextSettings, nextDestinations);
                startSlice (nextSettings, nextDestinations);
            }

            position += processChunk (buffer, position, end - position);
        }
    }

    // The two steps above, for a caller that keeps its own loop:
    //     if (section.samplesLeftInSlice() == 0) section.startSlice (settings, destinations);
    //     done = section.processChunk (buffer, start, count);
    int samplesLeftInSlice() const noexcept { return sliceLeft; }
    void startSlice (const EffectSettings& settings, const EffectDestinations& destinations) noexcept;
    // Processes at most the rest of the current slice; returns the frames done
    // (0 when no slice is running).
    int processChunk (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;

    //==========================================================================
    // Exact silence. While processing it would return it unchanged, only what
    // moves with time has to move: the slices (their settings and the global
    // modulation through atSliceStart), the send smoothers, the delay's write
    // position. passSilence does that much, so that what follows a silence
    // sounds as it would have after processing it.

    // Processing exact silence on numChannels channels now would return it
    // unchanged: the insert chain passes it over and every enabled send rests.
    bool restsOnSilence (int numChannels) const noexcept;

    // Moves the section over up to numSamples frames of exact silence, as
    // process would, while restsOnSilence holds at each slice start; returns
    // the frames passed. The caller processes the rest.
    template <typename AtSliceStart>
    int passSilence (int numChannels, int numSamples, AtSliceStart&& atSliceStart) noexcept
    {
        int passed = 0;
        while (passed < numSamples)
        {
            if (sliceLeft <= 0)
            {
                atSliceStart (nextSettings, nextDestinations);
                startSlice (nextSettings, nextDestinations);
            }
            if (! restsOnSilence (numChannels))
                break;

            const auto count = juce::jmin (sliceLeft, numSamples - passed);
            passSilentFrames (count);
            sliceLeft -= count;
            passed += count;
        }
        return passed;
    }

    //==========================================================================
    // Immediate actions for parameter changes. Call them on the audio thread or
    // while the render is kept out (e.g. under the sampler's global modulation
    // mutex). startSlice also performs them when it sees the enable flag change.

    // DelayEnable changed: both lines and the loop filters silenced, the time
    // glide jumps.
    void clearDelay() noexcept;
    // ReverbEnable changed: the reverb forgets its tail.
    void resetReverb() noexcept;

    // The same as requests from any thread, without a lock: performed at the
    // start of the next slice. A switch off and on again between two slices
    // leaves the settings as they were, so startSlice alone would miss it.
    void requestDelayClear() noexcept { delayClearRequested.store (true, std::memory_order_release); }
    void requestReverbReset() noexcept { reverbResetRequested.store (true, std::memory_order_release); }

    //==========================================================================
    // Resting sends. A send whose input is silent (its gain at 0, or nothing
    // to send) and whose return has died out is not processed: it would only
    // work on silence. The delay rests once every sample its lines still hold
    // was written below restingLevel, so that no later change of the delay
    // time can bring back anything audible. The reverb rests once its return
    // stayed below reverbRestingLevel() for longer than its longest path, and
    // then starts again from silence. The first sample sent wakes either.
    static constexpr float restingLevel = 1.0e-6f;    // -120 dB
    static constexpr double reverbRestingTime = 0.1;   // s, above the reverb's 75 ms longest path

    // The reverb (the framework's, as SendReverb computes it) never falls
    // silent by itself: the denormal guard in its comb filters' damping keeps
    // a residue circulating, between about
    // -114 dB at room size 0 and -87 dB at room size 1 (it grows with the comb
    // feedback, 0.7 + 0.28 * room size). Its tail counts as died out below
    // twice that residue's reach, restingLevel / (1 - feedback) * 2.
    static float reverbRestingLevel (float roomSize) noexcept;

    bool isReverbResting() const noexcept { return reverbRest.resting; }
    bool isDelayResting() const noexcept { return delayRest.resting; }

    //==========================================================================
    // Convolution impulse response, message thread. The request is handed to
    // the audio thread without a lock it would wait on, and the framework's
    // convolution loads it on the loader thread all convolutions share; until
    // then the old response keeps sounding. Without a response the stage acts
    // as a one-sample unit impulse and passes the sound unchanged; the
    // convolution itself is made with the first real response.

    // The unit impulse is declared at the playback rate (and declared again by
    // every prepare for a new rate): a one-sample response declared at another
    // rate is resampled by the framework and no longer passes the sound
    // unchanged.
    //
    // Files are read (and checked) by the caller: the framework's own file
    // loader would trust a file's header.
    //
    // An impulse response in memory (its first channel is used), declared at
    // the given rate, mono, untrimmed, not normalised. An empty buffer gives
    // the unit impulse.
    void setImpulseResponse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate);
    void setUnitImpulse();
    // Length in samples of the response the convolution uses now (1 for the unit
    // impulse); changes once a new response is installed by processing.
    int getCurrentImpulseResponseSize() noexcept;

    //==========================================================================
    // Inspection (tests, benchmarks).
    const InsertChain& getInsertChain() const noexcept { return insertChain; }
    const StereoDelay& getDelay() const noexcept { return delay; }
    const EffectSettings& getAppliedSettings() const noexcept { return applied; }
    const EffectDestinations& getAppliedDestinations() const noexcept { return appliedDestinations; }

private:
    struct ImpulseRequest;
    static std::unique_ptr<ImpulseRequest> makeUnitImpulseRequest (double rate);
    void handOverImpulse (std::unique_ptr<ImpulseRequest> request);

    void applySettings (const EffectSettings& settings, bool force, bool clearDelayNow, bool resetReverbNow) noexcept;
    void applyDestinations (const EffectDestinations& destinations) noexcept;
    void takePendingImpulse() noexcept;
    void processFrames (juce::AudioBuffer<float>& buffer, int startSample, int numSamples) noexcept;
    void passSilentFrames (int numSamples) noexcept;

    // Consecutive samples a send has been silent with a return below
    // restingLevel, and how many it takes to rest.
    struct SendRest
    {
        int quietSamples = 0;
        int restAfter = 0;
        bool resting = false;

        bool canRest() const noexcept { return restAfter > 0 && quietSamples >= restAfter; }
        void markQuiet() noexcept { quietSamples = restAfter; }
        void markSounding() noexcept { quietSamples = 0; resting = false; }
        void count (bool quiet, int numSamples) noexcept
        {
            quietSamples = quiet ? juce::jmin (restAfter, quietSamples + numSamples) : 0;
        }
    };
    void recoverFromNonFiniteState() noexcept;

    InsertChain insertChain;
    juce::AudioBuffer<float> reverbSendBuffer;
    SendReverb reverb;
    juce::AudioBuffer<float> delaySendBuffer;
    StereoDelay delay;
    juce::LinearSmoothedValue<float> reverbSendSmoother;
    juce::LinearSmoothedValue<float> delaySendSmoother;

    EffectSettings applied;
    EffectDestinations appliedDestinations;
    EffectSettings nextSettings;
    EffectDestinations nextDestinations;
    SendRest reverbRest;
    SendRest delayRest;
    std::atomic<bool> delayClearRequested { false };
    std::atomic<bool> reverbResetRequested { false };
    bool settingsApplied = false;
    bool destinationsApplied = false;   // the send and distortion gain targets follow appliedDestinations
    bool firstSlice = true;             // the first slice after prepare or reset
    bool unitImpulseWanted = true;      // setting thread: the last request was the unit impulse

    double preparedRate = 0.0;
    int sliceLeft = 0;

    std::unique_ptr<ImpulseRequest> pendingImpulse;   // written under impulseLock by the setters
    std::unique_ptr<ImpulseRequest> audioImpulse;     // owned by the audio thread
    // The convolution, made by the first setter of a real response and
    // installed by the audio thread with that response.
    std::unique_ptr<ConvolutionStage::Engine> pendingEngine;   // under impulseLock
    bool engineMade = false;            // setting thread
    juce::SpinLock impulseLock;
};

} // namespace Zelo::Sampler
