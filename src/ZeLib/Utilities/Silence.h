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
    // Four samples a step in two 64-bit words (the compiler leaves the
    // one-sample loop scalar): a block at rest is tested on every stage.
    std::uint64_t wide = 0;
    size_t i = 0;
    for (; i + 4 <= numSamples; i += 4)
    {
        std::uint64_t pair[2];
        std::memcpy (pair, samples + i, sizeof (pair));
        wide |= pair[0] | pair[1];
    }
    std::uint32_t bits = (std::uint32_t) (wide & 0x7fffffffu) | (std::uint32_t) ((wide >> 32) & 0x7fffffffu);
    for (; i < numSamples; ++i)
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
