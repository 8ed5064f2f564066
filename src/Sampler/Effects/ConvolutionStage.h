#pragma once

#include <juce_dsp/juce_dsp.h>

namespace Zelo::Sampler
{

// The background loader every convolution of the process shares: the
// framework's message queue with its one thread, which builds new engines
// from impulse responses and frees old ones. It exists while at least one
// convolution does (held through juce::SharedResourcePointer), so a process
// with sixteen tracks runs one loader thread, and one without tracks none.
//
// The framework's queue takes commands from one thread at a time. Its
// convolutions push onto it while processing (a pending load, the engine a
// crossfade left behind), while being reset and while being given a new
// response, and these happen on the audio thread for playing tracks and on
// the message thread (or the bounce thread) for a track being prepared. So
// every call that can push holds pushLock; what it guards is a short copy
// into the queue or one convolution's block, never an allocation or a load.
class SharedConvolutionLoader
{
public:
    // Room for the commands of many convolutions between two passes of the
    // loader (each load and each finished crossfade is one command).
    static constexpr int queueEntries = 4096;

    SharedConvolutionLoader() : queue (queueEntries) {}

    juce::dsp::ConvolutionMessageQueue queue;
    juce::SpinLock pushLock;
};

// The framework's convolution as a chain stage, loaded through the shared
// loader. The framework fades between its bypassed and active states over
// 50 ms and starts active; a stage that is bypassed from the start would let
// its first 50 ms through the convolution. So the convolution only hears the
// sound from the first time the stage is enabled; after that, switching on
// and off is the framework's smooth fade.
class ConvolutionStage
{
public:
    ConvolutionStage();

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Mono, untrimmed, not normalised; built on the loader's thread (or by the
    // next prepare) and installed by a later process.
    void loadImpulseResponse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate) noexcept;

    int getCurrentImpulseResponseSize() const noexcept { return convolution.getCurrentIRSize(); }

private:
    juce::SharedResourcePointer<SharedConvolutionLoader> loader;
    juce::dsp::Convolution convolution;
    bool engaged = false;
};

} // namespace Zelo::Sampler
