#pragma once

// The end of the player's graph: copies the master bus into the two channel
// buffers of the block being rendered. The framework's own output node is not
// used because every graph edit on the message thread rewrites a field of it
// that the audio thread reads while it renders; the tap has no such field.
// Its destination is set by the thread that renders, just before each block.

#include "Player/Dynamics/ProcessorBase.h"

namespace Zelo::Player
{

class OutputTap : public ProcessorBase
{
public:
    OutputTap();

    // The buffers the next blocks are copied into (at least numSamples long).
    void setDestination (float* left, float* right);

    const juce::String getName() const override { return "Output"; }
    void prepareToPlay (double, int) override {}
    void processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

private:
    float* destination[2] = { nullptr, nullptr };
};

} // namespace Zelo::Player
