#pragma once

// The sampler as a node of the audio engine's processor graph. It renders the
// current Sampler and loads a new sound by building a complete new Sampler
// from saved state and swapping it in; the audio thread only tries the state
// lock, so it never waits on a load and never sees a half-built Sampler.
// prepareToPlay takes the state lock too (it waits for a load in progress),
// so a rate change and a load never cross. The replaced Sampler is freed on a
// background thread.

#include <memory>
#include <mutex>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Sampler/Instance.h"

namespace Zelo::Sampler
{

class Processor : public juce::AudioProcessor
{
public:
    Processor();
    ~Processor() override;

    const juce::String getName() const override { return "Sampler"; }
    void prepareToPlay (double sampleRate, int blockSize) override;
    void releaseResources() override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    using juce::AudioProcessor::processBlock;

    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return false; }
    bool supportsMPE() const override { return false; }
    bool isMidiEffect() const override { return false; }
    double getTailLengthSeconds() const override { return 0.0; }

    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }

    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}

    void getStateInformation (juce::MemoryBlock& destination) override;
    void setStateInformation (const void* data, int sizeInBytes) override;
    // As setStateInformation, from a state text already parsed (a void value
    // for a text that was not JSON): tracks that share a state file parse it once.
    void setParsedState (const juce::var& parsed);
    // The state text setStateInformation reads, parsed: a void value for an
    // empty text or one that is not JSON.
    static juce::var parseState (const void* data, int sizeInBytes);

    bool isBusesLayoutSupported (const BusesLayout& layout) const override;

    // The player's rest over a silent graph (Player::JucePlayer) renders this
    // node's block ahead of the graph: renderAhead renders it, with the MIDI
    // the node's filter gave, into a block of its own and says whether it is
    // exactly silent. When the player then runs the graph after all, the
    // node's processBlock of that length hands the block over instead of
    // rendering it again. Audio thread.
    bool renderAhead (juce::MidiBuffer& midi, int numSamples);
    void dropAhead() noexcept { aheadSamples = 0; }

    Data::Instance& getInstance() noexcept { return *instance; }
    std::shared_ptr<Data::Sampler> getSampler() const { return instance->sampler; }

private:
    // Builds and swaps in the new Sampler under the state lock; the one it
    // replaces is handed back to be freed outside.
    void loadState (const juce::var& parsed, std::shared_ptr<Data::Sampler>& replaced);
    // Renders the current Sampler into buffer (silence without one, or while
    // a load holds the state lock); true when the Sampler passed over the
    // whole block, which is then the cleared one. clearFirst false: buffer
    // is known to hold exact silence already.
    bool renderBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi, bool clearFirst = true);

    std::shared_ptr<Data::Instance> instance;
    std::mutex stateMutex;
    double deviceRate = 0.0; // the last prepareToPlay's rate, under stateMutex
    juce::AudioBuffer<float> monoScratch; // written under stateMutex, read by the audio thread holding it
    juce::AudioBuffer<float> aheadBlock;  // sized by prepareToPlay, rendered into by renderAhead
    int aheadSamples = 0;                 // audio thread: length of the block held in aheadBlock, 0: none
    int aheadClearSamples = 0;            // audio thread: leading frames of aheadBlock known to be exact zeros

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (Processor)
};

} // namespace Zelo::Sampler
