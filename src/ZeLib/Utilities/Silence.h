#pragma once

// Exact silence, as the stages that pass over it test for it: every sample
// +0 or -0. Read as bits, so that a denormal or a NaN is never taken for
// silence and the test costs no floating-point comparisons.

#include <cstdint>
#include <cstring>

#include <juce_dsp/juce_dsp.h>

namespace Zelo::ZeLib::Utilities
{

inline bool isSilent (const float* samples, size_t numSamples) noexcept
{
    std::uint32_t bits = 0;
    for (size_t i = 0; i < numSamples; ++i)
    {
        std::uint32_t sample;
        std::memcpy (&sample, samples + i, sizeof (sample));
        bits |= sample & 0x7fffffffu;
    }
    return bits == 0;
}

inline bool isSilent (const juce::dsp::AudioBlock<float>& block) noexcept
{
    for (size_t c = 0; c < block.getNumChannels(); ++c)
        if (! isSilent (block.getChannelPointer (c), block.getNumSamples()))
            return false;
    return true;
}

} // namespace Zelo::ZeLib::Utilities
