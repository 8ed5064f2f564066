#pragma once

#include "Player/Dynamics/DynamicsStage.h"
#include "Player/Dynamics/ProcessorBase.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <utility>

namespace Zelo::Player
{

// The level stage at the end of a track, after the click and on the master bus:
// a linear gain that glides over one block whenever it changes, a mute, peak and
// RMS meters of what leaves the stage, and (on the master only) an optional
// dynamics stage in front of the gain.
//
// The block callback holds the processor's mutex for the whole block; setters
// take it only to store a value, so they wait at most one block. The meters are
// atomics written at the end of each block, so a view can poll them without
// ever holding up the audio thread.
class GainProcessor : public ProcessorBase
{
public:
    using Levels = std::pair<float, float>; // left, right

    GainProcessor();
    ~GainProcessor() override;

    // Linear gain; heard from the next block, reached at the end of it.
    void setGain (float newGain);
    void setMuted (bool shouldBeMuted);

    // Of the last block, after gain and mute.
    Levels getPeakLevels() const;
    Levels getRmsLevels() const;

    // True installs a dynamics stage with the master bus's settings when there
    // is none (ready for the last prepared rate, if any); false removes it.
    void setDynamicsEnabled (bool shouldBeEnabled);

    // True when a block of exact silence (+0) would come out as the same
    // silence: both gains of the glide finite and not negative, and no
    // dynamics stage or one at rest (the meters then read 0). The player's
    // rest over a silent graph asks it of every track's stage.
    bool passesSilence() const;
    // What processBlock does with a block of exact silence while
    // passesSilence holds, without reading it: the glide reaches its target
    // and the meters read 0. Only a stage without dynamics (a track's, the
    // click's) can; false (nothing done) for one with, which processes it.
    bool passSilentBlock();

    const juce::String getName() const override;
    void prepareToPlay (double sampleRate, int maximumExpectedSamplesPerBlock) override;
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midiMessages) override;
    using juce::AudioProcessor::processBlock;

private:
    static constexpr int meteredChannels = 2;

    void updateMeters (const juce::AudioBuffer<float>& buffer);
    juce::dsp::ProcessSpec stageSpec() const;

    mutable std::mutex mutex;
    bool muted = false;
    float gain = 1.0f;
    float lastGain = 1.0f;
    std::atomic<float> peakLeft { 0.0f };
    std::atomic<float> peakRight { 0.0f };
    std::atomic<float> rmsLeft { 0.0f };
    std::atomic<float> rmsRight { 0.0f };
    std::unique_ptr<DynamicsStage> dynamics;

    // What the processor was last prepared for; a stage installed later starts
    // ready for it rather than waiting for the next prepare.
    double preparedSampleRate = 0.0;
    int preparedBlockSize = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (GainProcessor)
};

} // namespace Zelo::Player
