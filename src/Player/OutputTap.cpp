/*
 * Copies the first two channels of each block to two raw pointers that the tap borrows and never
 * frees, leaving the buffer itself unchanged.
 */
#include "Player/OutputTap.h"

namespace Zelo::Player
{

OutputTap::OutputTap()
    : ProcessorBase (BusesProperties().withInput ("Input", juce::AudioChannelSet::stereo(), true))
{
}

void OutputTap::setDestination (float* left, float* right)
{
    destination[0] = left;
    destination[1] = right;
}

void OutputTap::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    const int numSamples = buffer.getNumSamples();
    for (int channel = 0; channel < 2; ++channel)
    {
        if (destination[channel] == nullptr)
            continue;
        // A mono buffer fills the left destination and zeroes the right, so no old samples stay
        // there.
        if (channel < buffer.getNumChannels())
            juce::FloatVectorOperations::copy (destination[channel], buffer.getReadPointer (channel), numSamples);
        else
            juce::FloatVectorOperations::clear (destination[channel], numSamples);
    }
}

} // namespace Zelo::Player
