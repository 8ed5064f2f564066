/*
 * Runs each block in place through an optional dynamics stage, then a gain glide, then the meters,
 * with one mutex held throughout. Setters store only the wanted gain or mute; the next block picks
 * them up and keeps in lastGain where its glide ended, which is where the following glide begins.
 * Meter values leave through relaxed atomics, so reading them takes no lock. For a silent block
 * the caller asks passesSilence first, and passSilentBlock then does the bookkeeping without a
 * buffer.
 */
#include "Player/Dynamics/GainProcessor.h"

#include "ZeLib/Utilities/Silence.h"

#include <cmath>

namespace Zelo::Player
{

GainProcessor::GainProcessor()
    : ProcessorBase (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true))
{
}

GainProcessor::~GainProcessor() = default;

void GainProcessor::setGain (float newGain)
{
    const std::lock_guard<std::mutex> lock (mutex);
    gain = newGain;
}

// Leaves gain untouched, so unmuting glides back to the last value set, even one set while muted.
void GainProcessor::setMuted (bool shouldBeMuted)
{
    const std::lock_guard<std::mutex> lock (mutex);
    muted = shouldBeMuted;
}

GainProcessor::Levels GainProcessor::getPeakLevels() const
{
    // Two separate loads: left and right may come from neighbouring blocks.
    return { peakLeft.load (std::memory_order_relaxed), peakRight.load (std::memory_order_relaxed) };
}

GainProcessor::Levels GainProcessor::getRmsLevels() const
{
    return { rmsLeft.load (std::memory_order_relaxed), rmsRight.load (std::memory_order_relaxed) };
}

// Reads the prepared fields without locking, so the caller must hold the mutex. A negative block
// size becomes 0 before the unsigned cast.
juce::dsp::ProcessSpec GainProcessor::stageSpec() const
{
    return { preparedSampleRate, (juce::uint32) juce::jmax (0, preparedBlockSize), (juce::uint32) meteredChannels };
}

void GainProcessor::setDynamicsEnabled (bool shouldBeEnabled)
{
    // The stage is built, prepared and destroyed outside the lock, so the audio
    // thread never waits for an allocation; only the pointer swap is guarded.
    if (! shouldBeEnabled)
    {
        // Declared outside the inner scope so that it outlives the guard and the stage is
        // destroyed after the unlock.
        std::unique_ptr<DynamicsStage> removed;
        {
            const std::lock_guard<std::mutex> lock (mutex);
            removed = std::move (dynamics);
        }
        return;
    }

    // The rate stays 0 until the first prepareToPlay; the new stage is then installed unprepared
    // and prepareToPlay prepares it later.
    juce::dsp::ProcessSpec spec {};
    {
        const std::lock_guard<std::mutex> lock (mutex);
        if (dynamics != nullptr)
            return;
        spec = stageSpec();
    }

    auto stage = std::make_unique<DynamicsStage>();
    stage->updateCoefficients();

    if (spec.sampleRate > 0.0)
        stage->prepare (spec);

    const std::lock_guard<std::mutex> lock (mutex);

    if (dynamics != nullptr)
        return; // installed meanwhile; ours is freed after the lock is released

    // The processor was prepared again meanwhile: follow it.
    if (preparedSampleRate > 0.0 && stageSpec() != spec)
        stage->prepare (stageSpec());

    dynamics = std::move (stage);
}

// Zero times an infinite or NaN gain is NaN, and times a negative gain is -0, so neither keeps +0
// intact. Both ends of the glide count: muting gives a target of 0, but lastGain must pass too.
bool GainProcessor::passesSilence() const
{
    const std::lock_guard<std::mutex> lock (mutex);
    const auto passes = [] (float value) { return std::isfinite (value) && value >= 0.0f; };
    return passes (lastGain) && passes (muted ? 0.0f : gain) && (dynamics == nullptr || dynamics->isAtRest());
}

bool GainProcessor::passSilentBlock()
{
    const std::lock_guard<std::mutex> lock (mutex);
    // Refuses before touching lastGain or the meters, so the caller can still run processBlock on
    // the same block.
    if (dynamics != nullptr)
        return false;
    // The glide is finished unheard: after a change from 1 to 0.5, the next block starts at 0.5.
    lastGain = muted ? 0.0f : gain;
    peakLeft.store (0.0f, std::memory_order_relaxed);
    peakRight.store (0.0f, std::memory_order_relaxed);
    rmsLeft.store (0.0f, std::memory_order_relaxed);
    rmsRight.store (0.0f, std::memory_order_relaxed);
    return true;
}

const juce::String GainProcessor::getName() const
{
    return "GainProcessor";
}

void GainProcessor::prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock)
{
    const std::lock_guard<std::mutex> lock (mutex);
    preparedSampleRate = sampleRate;
    preparedBlockSize = maximumExpectedSamplesPerBlock;

    if (dynamics != nullptr)
        dynamics->prepare (stageSpec());
}

void GainProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const std::lock_guard<std::mutex> lock (mutex);

    const int numSamples = buffer.getNumSamples();

    if (dynamics != nullptr)
    {
        juce::dsp::AudioBlock<float> block (buffer);
        dynamics->process (juce::dsp::ProcessContextReplacing<float> (block));
    }

    // One target serves all channels. With four samples from 1 to 0 the factors are 1, 0.75, 0.5
    // and 0.25; the next block continues at 0.
    const float target = muted ? 0.0f : gain;

    if (numSamples > 0)
    {
        // Equal gains multiply the block by one value (1 leaves it, 0 clears it);
        // otherwise the gain glides linearly over the block.
        for (int ch = 0; ch < buffer.getNumChannels(); ++ch)
            buffer.applyGainRamp (ch, 0, numSamples, lastGain, target);
    }

    lastGain = target;
    updateMeters (buffer);
}

void GainProcessor::updateMeters (const juce::AudioBuffer<float>& buffer)
{
    const int numSamples = buffer.getNumSamples();

    // Zeroed first, so a silent or absent channel reads 0: a mono buffer leaves the right meter at
    // 0.
    float peaks[meteredChannels] {};
    float rms[meteredChannels] {};

    for (int ch = 0; ch < meteredChannels; ++ch)
    {
        if (ch < buffer.getNumChannels() && numSamples > 0)
        {
            // Both read 0 for a buffer marked silent, and for exact silence,
            // which an idle track's block is: told from its bits at once.
            if (ZeLib::Utilities::isSilent (buffer.getReadPointer (ch), (size_t) numSamples))
                continue;
            peaks[ch] = buffer.getMagnitude (ch, 0, numSamples);
            rms[ch] = buffer.getRMSLevel (ch, 0, numSamples);
        }
    }

    peakLeft.store (peaks[0], std::memory_order_relaxed);
    peakRight.store (peaks[1], std::memory_order_relaxed);
    rmsLeft.store (rms[0], std::memory_order_relaxed);
    rmsRight.store (rms[1], std::memory_order_relaxed);
}

} // namespace Zelo::Player
