#pragma once

// One voice of the sampler: plays a Patch's Sample at the note's pitch,
// loops it with an equal-power crossfade, filters it with a low-pass
// state-variable filter and adds it to the output with its modulated gain.
// Pitch, gain and filter come from the voice's own modulation graph, which is
// evaluated once per 32-sample control slice.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_dsp/juce_dsp.h>

#include "Sampler/ModulationGraph.h"
#include "Sampler/ModulationNode.h"
#include "Sampler/Patch.h"

namespace Zelo::Sampler::Data
{

class Sample;

class Voice : public juce::SynthesiserVoice
{
public:
    static constexpr int sliceLength = 32;

    enum PlayMode : std::uint8_t
    {
        idle = 0,
        playThrough = 1,
        loop = 2
    };

    enum Transition
    {
        none = 0,
        waiting = 1, // a note waits (or the sounding note is to be cut) while another sounds
        fading = 2   // the sounding note fades to silence in this slice
    };

    // Ids of the voice graph's sources and destinations, as stored in state.
    enum SourceId
    {
        lfo1Source = 0,
        lfo2Source = 1,
        lfo3Source = 2,
        envelopeSource = 3,
        velocitySource = 4,
        pitchBendSource = 5,
        cc1Source = 6,
        cc12Source = 7,
        cc13Source = 8
    };

    enum DestinationId
    {
        lfo1Rate = 0,
        lfo2Rate = 1,
        lfo3Rate = 2,
        filterCutoffDestination = 3,
        filterQDestination = 4,
        pitchDestination = 5,
        gainDestination = 6,
        envAttack = 7,
        envDecay = 8,
        envSustain = 9,
        envRelease = 10
    };

    static constexpr int sourceCount = 9;
    static constexpr int destinationCount = 11;

    // Limits that keep a modulated voice playable whatever its modulation
    // ranges: pitch within eight octaves, gain within +-24 dB, the filter's
    // cutoff safely below the Nyquist frequency, some damping left in the
    // filter's resonance.
    static constexpr double maxPitchCents = 9600.0;
    static constexpr double maxGain = 16.0;
    static constexpr double maxCutoffFraction = 0.49;
    static constexpr double maxResonance = 100.0;

    Voice();
    ~Voice() override;

    bool canPlaySound (juce::SynthesiserSound*) override { return true; }
    void startNote (int note, float velocity, juce::SynthesiserSound* sound, int pitchWheel) override;
    void stopNote (float velocity, bool allowTailOff) override;
    void pitchWheelMoved (int value) override;
    void controllerMoved (int controller, int value) override;
    void renderNextBlock (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::SynthesiserVoice::renderNextBlock;
    void setCurrentPlaybackSampleRate (double rate) override;

    // Rendering in steps, for a caller that filters many voices at once (the
    // Sampler renders all its voices chunk by chunk in step this way;
    // renderNextBlock does the same for one voice). Audio thread; sourceChunk
    // under the voice's lock.
    //   n = chunkLength (wanted);                  at most to the slice's end
    //   if (sourceChunk (n))                      renderBuffer holds the source
    //       { filter renderBuffer's n frames;  mixChunk (out, out, n); }
    //   endChunk (n);
    bool canRender() const noexcept { return hasFilter; }
    int chunkLength (int wanted) const noexcept;
    bool sourceChunk (int n);
    void mixChunk (float* outLeft, float* outRight, int n) noexcept;
    void endChunk (int n) noexcept { samplesLeftInSlice -= n; }

    // Nothing plays or waits to play and the filter holds nothing: until a
    // note starts, the voice adds exactly nothing to the output.
    bool isDormant() const noexcept;
    // Moves a dormant voice on by numSamples as rendering it would (its slice
    // position, the LFO slices it owes), without rendering. Under the lock.
    void passSilence (int numSamples);

    void setEnvelope (float attack, float decay, float sustain, float release);
    void setLfoRate (int index, double rate);
    void setFilter (double cutoff, double resonance);
    bool addModulation (int sourceId, int destinationId, const CurveAndRange& mapping, int subModSourceId);
    void clearModulations();
    int modulationCount() const;
    bool getModulation (int index, int& sourceId, int& destinationId, CurveAndRange& mapping, int& subModSourceId) const;

    std::uint8_t playMode = idle;
    int samplesLeftInSlice = 0;
    Patch::Ptr currentPatch;
    Patch::Ptr pendingPatch;
    // The sounding note's Sample, taken from currentPatch when the note starts
    // and given back to it when the note ends (see Patch::acquireSample).
    std::shared_ptr<Sample> currentSample;
    int transition = none;
    double position = 0.0;
    bool crossfading = false;
    float pitchRatio = 1.0f;
    float pendingPitchRatio = 1.0f;
    double playbackRate = 44100.0;

    JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")
    using FilterParameters = juce::dsp::StateVariableFilter::Parameters<float>;
    JUCE_END_IGNORE_WARNINGS_GCC_LIKE

    // The low-pass of both channels: the framework's state-variable (TPT)
    // filter equations on the coefficients in filterParameters, with both
    // channels stepped together so that their two dependency chains overlap.
    struct StereoFilter
    {
        void reset() noexcept { s1[0] = s1[1] = s2[0] = s2[1] = 0.0f; }
        void process (float* left, float* right, int n, const FilterParameters& parameters) noexcept;
        // Ends a tail that would otherwise hang on just above zero.
        void snapToZero() noexcept;
        bool isAtRest() const noexcept;

        float s1[2] {}, s2[2] {};
    };

    FilterParameters::Ptr filterParameters;
    StereoFilter filter;
    bool hasFilter = false; // set with the first playback rate
    bool silent = true;

    // While the voice is dormant their phases lag behind: the slices it slept
    // through are added in one go before their rate changes or the graph
    // runs again (catchUpLfos).
    std::array<LFONode, 3> lfos;
    EnvNode envelope;
    ConstantNode velocity;
    ConstantNode pitchBend;
    ConstantNode cc1, cc12, cc13;
    Node cutoffTarget { 1, 0 };
    Node resonanceTarget { 1, 0 };
    Node pitchTarget { 1, 0 };
    Node gainTarget { 1, 0 };
    ModulationGraph graph;

    juce::AudioBuffer<float> renderBuffer { 2, sliceLength };
    mutable std::mutex lock;

private:
    void startSlice();
    void catchUpLfos() noexcept;
    void startPendingNote();
    void endCurrentNote();
    void dropCurrentPatch() noexcept;
    void updateFilter();
    bool isSounding() const noexcept { return currentPatch != nullptr && playMode != idle; }

    // Reads n frames of the sounding note into renderBuffer, frame i at the
    // speed ratio + ratioIncrement * (firstIndex + i); returns whether the
    // position reached the end of the Sample.
    bool renderSample (const Sample* sample, int n, float ratio, float ratioIncrement, int firstIndex);

    bool renderBufferClear = true;
    bool chunkWasPlaying = false;
    std::uint64_t lfoSlicesOwed = 0; // dormant slices the LFO phases have not moved for yet

    // The cutoff and resonance the filter coefficients were last made for:
    // unchanged values need no new coefficients. The one cache of the filter,
    // compared every slice; a new rate empties it.
    double filterCutoffUsed = -1.0;
    double filterResonanceUsed = -1.0;
    // Effective gain at the start of the current slice and the gain it ramps
    // to. A new voice starts from silence, so its first note never jumps in.
    double sliceStartGain = 0.0;
    double sliceEndGain = 0.0;
    // The pitch modulation's speed factor, kept while the pitch holds still.
    double pitchCentsUsed = 0.0;
    double pitchFactor = 1.0;
    // Playback speed (pitch and note ratio) at the start and end of the slice.
    float sliceStartRatio = 1.0f;
    float sliceEndRatio = 1.0f;

    JUCE_DECLARE_NON_COPYABLE (Voice)
};

} // namespace Zelo::Sampler::Data
