#pragma once

#include <juce_dsp/juce_dsp.h>

#include <memory>

namespace Zelo::Sampler
{

// The background loader every convolution of the process shares: the
// framework's message queue with its one thread, which builds new engines
// from impulse responses and frees old ones. It exists while at least one
// convolution does (held through juce::SharedResourcePointer), so a process
// with sixteen tracks that use responses runs one loader thread, and one
// whose tracks use none runs none.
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
// loader. Until a response other than the one-sample unit impulse is wanted
// the stage has no convolution at all and passes the sound on as it is (which
// is what the unit impulse does), so tracks without a response keep no loader
// thread awake. The framework fades between its bypassed and active states
// over 50 ms and starts active; a stage that is bypassed from the start would
// let its first 50 ms through the convolution. So the convolution only hears
// the sound from the first time the stage is enabled; after that, switching
// on and off is the framework's smooth fade.
class ConvolutionStage
{
public:
    // The convolution with its hold on the shared loader.
    struct Engine
    {
        Engine();

        juce::SharedResourcePointer<SharedConvolutionLoader> loader;
        juce::dsp::Convolution convolution;
    };

    // Made off the audio thread (allocates): holds the unit impulse declared at
    // the given rate and, with a spec, is prepared for it, so that installed it
    // passes the sound as the stage did without one and cross-fades into the
    // first response loaded into it.
    static std::unique_ptr<Engine> makeEngine (double unitImpulseRate, const juce::dsp::ProcessSpec* spec);

    // Takes the engine over (a pointer move); the stage keeps it from then on.
    void installEngine (std::unique_ptr<Engine> made) noexcept;
    bool hasEngine() const noexcept { return engine != nullptr; }

    void prepare (const juce::dsp::ProcessSpec& spec);
    void reset() noexcept;
    void process (const juce::dsp::ProcessContextReplacing<float>& context) noexcept;

    // Mono, untrimmed, not normalised; built on the loader's thread (or by the
    // next prepare) and installed by a later process. Without an engine only
    // the unit impulse is there to load, and nothing needs doing.
    void loadImpulseResponse (juce::AudioBuffer<float>&& impulse, double impulseSampleRate) noexcept;

    // 1 (the unit impulse) without an engine.
    int getCurrentImpulseResponseSize() const noexcept;

    // Processing exact silence would leave it and this stage as they are: no
    // convolution runs on it (bypassed before ever being enabled, or no engine
    // yet), and the first enabled block has been seen.
    bool passesSilenceUnchanged (bool bypassed) const noexcept
    {
        return bypassed ? (engine == nullptr || ! engaged) : (engine == nullptr && engaged);
    }

private:
    static void load (Engine& target, juce::AudioBuffer<float>&& impulse, double impulseSampleRate) noexcept;

    std::unique_ptr<Engine> engine;
    bool engaged = false;
};

} // namespace Zelo::Sampler
