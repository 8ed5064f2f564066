#pragma once

#include <juce_dsp/juce_dsp.h>

#include <vector>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZELO_EQUALISER_SSE 1
#else
 #define ZELO_EQUALISER_SSE 0
#endif

namespace Zelo::Sampler
{

// One equaliser band on every channel: the framework's second-order IIR filter
// (transposed direct form II, juce::dsp::IIR::Filter in a ProcessorDuplicator)
// computed the same way step for step, so its output is the same to the bit,
// but with the channels side by side in one pass: their two dependency chains
// overlap instead of running one after the other.
//
// Bands that follow one another can also run together, sample by sample
// (processInSeries): one band's chain of dependent steps then overlaps the
// next band's instead of waiting for it, and with both channels in the lanes
// of one register a step serves both. Each band still computes exactly what
// it computes alone.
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

    static constexpr size_t maximumInSeries = 3;

    // The bands one after the other on a block of one or two channels (a
    // band marked bypassed passes its input on while its states move), as
    // running each band's process over the block in turn would give.
    static void processInSeries (EqualiserBand* const* bands, const bool* bypassed, size_t count,
                                 const juce::dsp::AudioBlock<float>& block) noexcept
    {
        jassert (count <= maximumInSeries && block.getNumChannels() <= 2);
        const auto channels = block.getNumChannels();
        if (count == 0 || channels == 0)
            return;
        for (size_t b = 0; b < count; ++b)
        {
            jassert (bands[b]->state->getFilterOrder() == 2 && channels <= bands[b]->memories.size());
            if (channels > bands[b]->memories.size())
                return;
        }

        auto* first = block.getChannelPointer (0);
        auto* second = channels > 1 ? block.getChannelPointer (1) : nullptr;
        const auto numSamples = block.getNumSamples();

#if ZELO_EQUALISER_SSE
        // A count known when compiling keeps every band's state in registers.
        switch (count)
        {
            case 1:  runInSeries<1> (bands, bypassed, first, second, numSamples); break;
            case 2:  runInSeries<2> (bands, bypassed, first, second, numSamples); break;
            default: runInSeries<3> (bands, bypassed, first, second, numSamples); break;
        }
#else
        for (size_t b = 0; b < count; ++b)
            bands[b]->filterPair (first, second, bands[b]->memories[0], bands[b]->memories[channels - 1], numSamples, bypassed[b]);
#endif
    }

private:
#if ZELO_EQUALISER_SSE
    // Lanes: left, right (zero for a mono block, whose right memories are
    // kept as they were).
    template <size_t count>
    static void runInSeries (EqualiserBand* const* bands, const bool* bypassed, float* first, float* second,
                             size_t numSamples) noexcept
    {
        __m128 b0[count], b1[count], b2[count], a1[count], a2[count], lv1[count], lv2[count];
        bool through[count];
        for (size_t b = 0; b < count; ++b)
        {
            const auto* c = bands[b]->state->getRawCoefficients();
            const auto& m = bands[b]->memories;
            b0[b] = _mm_set1_ps (c[0]);
            b1[b] = _mm_set1_ps (c[1]);
            b2[b] = _mm_set1_ps (c[2]);
            a1[b] = _mm_set1_ps (c[3]);
            a2[b] = _mm_set1_ps (c[4]);
            lv1[b] = _mm_setr_ps (m[0].lv1, second != nullptr ? m[1].lv1 : 0.0f, 0.0f, 0.0f);
            lv2[b] = _mm_setr_ps (m[0].lv2, second != nullptr ? m[1].lv2 : 0.0f, 0.0f, 0.0f);
            through[b] = bypassed[b];
        }

        for (size_t i = 0; i < numSamples; ++i)
        {
            auto x = _mm_unpacklo_ps (_mm_load_ss (first + i), second != nullptr ? _mm_load_ss (second + i) : _mm_setzero_ps());
           #if defined(__GNUC__) && ! defined(__clang__)
            #pragma GCC unroll 3
           #endif
            for (size_t b = 0; b < count; ++b)
            {
                const auto output = _mm_add_ps (_mm_mul_ps (x, b0[b]), lv1[b]);
                lv1[b] = _mm_add_ps (_mm_sub_ps (_mm_mul_ps (x, b1[b]), _mm_mul_ps (output, a1[b])), lv2[b]);
                lv2[b] = _mm_sub_ps (_mm_mul_ps (x, b2[b]), _mm_mul_ps (output, a2[b]));
                x = through[b] ? x : output;
            }
            _mm_store_ss (first + i, x);
            if (second != nullptr)
                _mm_store_ss (second + i, _mm_shuffle_ps (x, x, _MM_SHUFFLE (1, 1, 1, 1)));
        }

        for (size_t b = 0; b < count; ++b)
        {
            alignas (16) float v1[4], v2[4];
            _mm_store_ps (v1, lv1[b]);
            _mm_store_ps (v2, lv2[b]);
            bands[b]->memories[0] = flushed (Memory { v1[0], v2[0] });
            if (second != nullptr)
                bands[b]->memories[1] = flushed (Memory { v1[1], v2[1] });
        }
    }
#endif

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
