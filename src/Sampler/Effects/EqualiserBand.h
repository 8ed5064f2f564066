#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

namespace Zelo::Sampler
{

// One equaliser band on every channel: the framework's second-order IIR filter
// (transposed direct form II, juce::dsp::IIR::Filter in a ProcessorDuplicator)
// computed the same way step for step, so its output is the same to the bit,
// but with the channels side by side in one pass: their two dependency chains
// overlap instead of running one after the other.
//
// Like the framework's duplicator it shares one coefficient object (state)
// between its channels, and like the framework's filter it flushes its states
// to zero below 1e-8 at the end of every block. The coefficients must be of
// second order (shelves and peaks are). prepare allocates; nothing else does.
class EqualiserBand
{
public:
    juce::dsp::IIR::Coefficients<float>::Ptr state { new juce::dsp::IIR::Coefficients<float> (1.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f) };

    void prepare (const juce::dsp::ProcessSpec& spec)
    {
        memories.assign (spec.numChannels, Memory {});
    }

    void reset() noexcept
    {
        for (auto& memory : memories)
            memory = Memory {};
    }

    template <typename ProcessContext>
    void process (const ProcessContext& context) noexcept
    {
        auto& block = context.getOutputBlock();
        jassert (context.getInputBlock().getNumChannels() <= memories.size());
        jassert (state->getFilterOrder() == 2);
        const auto channels = juce::jmin (block.getNumChannels(), memories.size());
        const auto numSamples = block.getNumSamples();
        if constexpr (ProcessContext::usesSeparateInputAndOutputBlocks())
            block.copyFrom (context.getInputBlock());

        size_t c = 0;
        for (; c + 1 < channels; c += 2)
            filterPair (block.getChannelPointer (c), block.getChannelPointer (c + 1), memories[c], memories[c + 1], numSamples, context.isBypassed);
        if (c < channels)
            filterPair (block.getChannelPointer (c), nullptr, memories[c], memories[c], numSamples, context.isBypassed);
    }

private:
    struct Memory
    {
        float lv1 = 0.0f, lv2 = 0.0f;
    };

    // Two channels (or one, with second == nullptr), each with the framework's
    // steps and their order. A bypassed band passes its input on while its
    // states keep moving, as the framework's does.
    void filterPair (float* first, float* second, Memory& a, Memory& b, size_t numSamples, bool bypassed) noexcept
    {
        const auto* coeffs = state->getRawCoefficients();
        const auto b0 = coeffs[0], b1 = coeffs[1], b2 = coeffs[2], a1 = coeffs[3], a2 = coeffs[4];

        auto step = [&] (float input, Memory& m) noexcept
        {
            const auto output = (input * b0) + m.lv1;
            m.lv1 = (input * b1) - (output * a1) + m.lv2;
            m.lv2 = (input * b2) - (output * a2);
            return bypassed ? input : output;
        };

        auto ma = a;
        if (second != nullptr)
        {
            auto mb = b;
            for (size_t i = 0; i < numSamples; ++i)
            {
                first[i] = step (first[i], ma);
                second[i] = step (second[i], mb);
            }
            b = flushed (mb);
        }
        else
        {
            for (size_t i = 0; i < numSamples; ++i)
                first[i] = step (first[i], ma);
        }
        a = flushed (ma);
    }

    static Memory flushed (Memory m) noexcept
    {
        juce::dsp::util::snapToZero (m.lv1);
        juce::dsp::util::snapToZero (m.lv2);
        return m;
    }

    std::vector<Memory> memories;
};

} // namespace Zelo::Sampler
