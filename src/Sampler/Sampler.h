#pragma once

// The sound engine of one sampler instrument: the framework's synthesiser
// with sixteen voices playing the Patches of a patch list, thirty parameters
// that set the voices and the effects, a global modulation graph through which
// three MIDI controllers drive effect settings, and the effect section.
//
// Locks, always taken in this order: globalModulationMutex (held by render for
// the whole block), the synthesiser's lock, one voice's lock.

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Sampler/Effects/EffectSection.h"
#include "Sampler/ModulationGraph.h"
#include "Sampler/ModulationNode.h"
#include "Sampler/PatchList.h"
#include "Sampler/Voice.h"
#include "ZeLib/Parameter.h"
#include "ZeLib/Signal.h"

namespace Zelo::Sampler::Data
{

class Sampler : public juce::Synthesiser, public std::enable_shared_from_this<Sampler>
{
public:
    static constexpr int chunkVersion = 3;
    static constexpr int voiceCount = 16;
    static constexpr int effectSliceLength = EffectSection::sliceLength;

    enum GlobalSourceId
    {
        globalCc1Source = 0,
        globalCc12Source = 1,
        globalCc13Source = 2
    };

    enum GlobalDestinationId
    {
        reverbSendDestination = 0,
        delayTimeDestination = 1,
        delayFeedbackDestination = 2,
        delaySendDestination = 3,
        distoInputGainDestination = 4,
        distoOutputGainDestination = 5
    };

    static constexpr int globalSourceCount = 3;
    static constexpr int globalDestinationCount = 6;

    Sampler();
    ~Sampler() override;

    // Sets everything up for a playback rate. A rate that is not positive and
    // finite (no device rate known yet) is refused and changes nothing: the
    // Sampler then stays silent until it is prepared with a real rate.
    void prepare (double rate);
    bool isPrepared() const noexcept { return preparedRate > 0.0; }

    // The rate the patches of a state read next decode their samples at (0:
    // the synthesiser's own). Set to the rate the sampler is about to be
    // prepared at, each sample is decoded once instead of once at the file's
    // rate and again at the device's.
    void setSampleLoadRate (double rate) noexcept { sampleLoadRate = rate; }

    // Renders frames 0..numSamples-1 of output (adding the voices, then the
    // effects in place). Audio thread.
    void render (juce::AudioBuffer<float>& output, const juce::MidiBuffer& midi, int numSamples);

    // A block that brings no MIDI, whose output is exactly silent on entry,
    // while every voice is dormant and the effects rest on silence, would
    // render exactly that silence: render passes over it, moving on only what
    // moves with time (the voices' slices and the LFO slices they owe, the
    // effect slices with the global modulation graph, the send smoothers, the
    // delay's write position), so that the first note after it sounds as if
    // it had been rendered. On by default; a test turns it off to compare.
    void setRestShortcutEnabled (bool enabled) noexcept { restShortcutEnabled = enabled; }
    // Blocks render has passed over whole (read on the audio thread, or while
    // it is kept out).
    std::uint64_t getSilentBlocksPassed() const noexcept { return silentBlocksPassed; }

    void noteOn (int channel, int note, float velocity) override;
    void handleController (int channel, int controller, int value) override;

    // Calls callable on every voice, each fetched under the synthesiser lock
    // and called outside it.
    void forEachVoice (const std::function<void (Voice&)>& callable);
    Voice* getSamplerVoice (int index);

    void clearModulations (bool global);
    bool addModulation (bool global, int source, int destination, const CurveAndRange& mapping, int subModSource);
    void setConvolutionFile (const juce::File& file);

    juce::var writeChunk();
    bool readChunk (const juce::var& payload, int version);

    PatchList patchList;
    juce::File convolutionFile;
    EffectSection effects;

    ZeLib::FloatParameter env1Attack { "Env1Attack", 0.0f, 5.0f, 0.0f };
    ZeLib::FloatParameter env1Decay { "Env1Decay", 0.0f, 5.0f, 0.0f };
    ZeLib::FloatParameter env1Release { "Env1Release", 0.0f, 5.0f, 0.1f };
    ZeLib::FloatParameter env1Sustain { "Env1Sustain", 0.0f, 1.0f, 1.0f };
    ZeLib::FloatParameter filterCutoff { "FilterCutoff", 20.0f, 19000.0f, 800.0f, 1 };
    ZeLib::FloatParameter filterResonance { "FilterResonance", 0.1f, 20.0f, 0.1f };
    ZeLib::FloatParameter lfo1Freq { "Lfo1Freq", 0.01f, 500.0f, 5.0f, 1 };
    ZeLib::FloatParameter lfo2Freq { "Lfo2Freq", 0.01f, 500.0f, 6.0f, 1 };
    ZeLib::FloatParameter lfo3Freq { "Lfo3Freq", 0.01f, 500.0f, 7.0f, 1 };
    ZeLib::BoolParameter reverbEnable { "ReverbEnable", true };
    ZeLib::FloatParameter reverbRoomSize { "ReverbRoomSize", 0.0f, 1.0f, 0.5f };
    ZeLib::FloatParameter reverbDamping { "ReverbDamping", 0.0f, 1.0f, 0.5f };
    ZeLib::FloatParameter reverbWidth { "ReverbWidth", 0.0f, 1.0f, 1.0f };
    ZeLib::FloatParameter reverbSend { "ReverbSend", 0.0f, 1.0f, 0.0f };
    ZeLib::FloatParameter eqLowGain { "EQLowGain", 0.0f, 1.0f, 0.5f };
    ZeLib::FloatParameter eqMidGain { "EQMidGain", 0.0f, 1.0f, 0.5f };
    ZeLib::FloatParameter eqHighGain { "EQHighGain", 0.0f, 1.0f, 0.5f };
    ZeLib::BoolParameter delayEnable { "DelayEnable", true };
    ZeLib::FloatParameter delayTime { "DelayTime", 0.05f, 5.0f, 0.5f };
    ZeLib::FloatParameter delayFeedback { "DelayFeedback", 0.0f, 1.0f, 0.3f };
    ZeLib::FloatParameter delaySend { "DelaySend", 0.0f, 1.0f, 0.0f };
    ZeLib::FloatParameter delayLPF { "DelayLPF", 20.0f, 22050.0f, 22050.0f, 1 };
    ZeLib::FloatParameter delayHPF { "DelayHPF", 20.0f, 22050.0f, 20.0f, 1 };
    ZeLib::FloatParameter delayWidth { "DelayWidth", 0.0f, 1.0f, 0.5f };
    ZeLib::BoolParameter distoEnable { "DistoEnable", false };
    ZeLib::FloatParameter distoInputGain { "DistoInputGain", 0.0f, 60.0f, 20.0f };
    ZeLib::FloatParameter distoOutputGain { "DistoOutputGain", -48.0f, 20.0f, -20.0f };
    ZeLib::FloatParameter distoTone { "DistoTone", 20.0f, 22050.0f, 22050.0f, 1 };
    ZeLib::BoolParameter convolutionEnable { "ConvolutionEnable", false };
    ZeLib::FloatParameter outputGain { "OutputGain", -48.0f, 6.0f, 0.0f };

    std::mutex globalModulationMutex;

    ConstantNode globalCc1, globalCc12, globalCc13;
    Node reverbSendTarget { 1, 0 };
    Node delayTimeTarget { 1, 0 };
    Node delayFeedbackTarget { 1, 0 };
    Node delaySendTarget { 1, 0 };
    Node distoInputGainTarget { 1, 0 };
    Node distoOutputGainTarget { 1, 0 };
    ModulationGraph globalGraph;

    nod::signal<void()> modulationsChanged;
    nod::signal<void()> globalModulationsChanged;
    nod::signal<void()> convolutionChanged;

    // The parameters in member order (the state reader and the tests walk them).
    std::array<ZeLib::Parameter*, 30> parameters() noexcept;

protected:
    // Renders every voice in step, chunk by chunk up to the voices' common
    // slice boundary, filtering the heard ones four at a time. Audio thread,
    // under the synthesiser lock.
    void renderVoices (juce::AudioBuffer<float>& output, int startSample, int numSamples) override;
    using juce::Synthesiser::renderVoices;

private:
    void createVoices();
    void connectPatchList();
    void onParameterChanged (ZeLib::Parameter* parameter);
    void onPatchAdded (Patch& patch);
    void onPatchRemoved (Patch& patch);
    void freeUnusedRetiredPatches();
    void setGlobalDestination (Node& node, double value);

    // The effect settings and global destination values for the slice that
    // starts now (runs the global graph). Audio thread, under the mutex.
    void fillEffectSlice (EffectSettings& settings, EffectDestinations& destinations) noexcept;

    // The pass over a silent block (see setRestShortcutEnabled); false when
    // the block has to be rendered. Under the mutex.
    bool passSilentBlock (juce::AudioBuffer<float>& output, int numSamples);

    std::array<nod::scoped_connection, 2> patchConnections;
    std::array<Voice*, voiceCount> heardVoices {}; // audio thread: the voices heard in the current chunk
    // Patches taken out of the sound list, kept until no voice holds them
    // (setting thread, under the synthesiser lock).
    juce::ReferenceCountedArray<Patch> retiredPatches;
    double preparedRate = 0.0;
    double sampleLoadRate = 0.0;
    bool restShortcutEnabled = true;
    std::uint64_t silentBlocksPassed = 0;

    // The enable switches as last seen by onParameterChanged (setting thread),
    // so that only a real switch clears the delay or resets the reverb.
    bool reverbEnableSeen = true;
    bool delayEnableSeen = true;

    JUCE_DECLARE_NON_COPYABLE (Sampler)
};

} // namespace Zelo::Sampler::Data
