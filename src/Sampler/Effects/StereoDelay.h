#pragma once

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>

#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
#include <sys/mman.h>
#endif

namespace Zelo::Sampler
{

// A delay line's samples, silent when first sized. Five seconds of line are
// megabytes per channel, and a song of sixteen tracks sizes thirty-two lines
// at once: they are mapped straight from the system, as pages it hands out
// already zero and only once written, rather than written zero by zero on the
// thread that prepares. (calloc does the same only while the allocator maps
// blocks of this size itself; once one such block has been freed, it serves
// the next from its heap and writes all of it.) Unmapping gives them back, so
// a song's lines stay resident only while it is loaded. Resizing keeps the
// samples the shorter length holds, as a vector does.
class LineSamples
{
public:
    LineSamples() = default;
    ~LineSamples() { release (samples, count); }
    LineSamples (const LineSamples&) = delete;
    LineSamples& operator= (const LineSamples&) = delete;

    void resize (size_t newSize, float)
    {
        if (newSize == count)
            return;
        auto* fresh = acquire (newSize);
        if (samples != nullptr)
            std::memcpy (fresh, samples, std::min (count, newSize) * sizeof (float));
        release (samples, count);
        samples = fresh;
        count = newSize;
    }
    void shrink_to_fit() noexcept {}

    float* data() noexcept { return samples; }
    const float* data() const noexcept { return samples; }
    float* begin() noexcept { return samples; }
    float* end() noexcept { return samples + count; }
    size_t size() const noexcept { return count; }
    bool empty() const noexcept { return count == 0; }

private:
    static size_t bytesFor (size_t size) noexcept { return std::max<size_t> (size, 1) * sizeof (float); }

    static float* acquire (size_t size)
    {
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        void* mapped = ::mmap (nullptr, bytesFor (size), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (mapped == MAP_FAILED)
            throw std::bad_alloc();
        return static_cast<float*> (mapped);
#else
        auto* fresh = static_cast<float*> (std::calloc (std::max<size_t> (size, 1), sizeof (float)));
        if (fresh == nullptr)
            throw std::bad_alloc();
        return fresh;
#endif
    }

    static void release (float* memory, size_t size) noexcept
    {
        if (memory == nullptr)
            return;
#if JUCE_LINUX || JUCE_BSD || JUCE_MAC
        ::munmap (memory, bytesFor (size));
#else
        juce::ignoreUnused (size);
        std::free (memory);
#endif
    }

    float* samples = nullptr;
    size_t count = 0;
};

// One channel's circular buffer; its length is a power of two so that reading
// and writing wrap with a mask.
struct DelayLine
{
    LineSamples buffer;
    std::int32_t writeIndex = 0;
    std::int32_t mask = 0;
};

// Two delay lines with a filtered feedback path. Each echo passes the low-pass
// and then the high-pass once per repeat. The delay time glides towards its
// target, and the two channels' times are spread apart by the width.
//
// A block is worked through step by step rather than sample by sample, with
// the same float and double operations in the same order as a sample-by-
// sample loop, so the result is the same to the bit: the read positions of
// every sample (one for the block once the glide has arrived), the
// interpolated reads, the loop filters (their one chain of dependent steps,
// the left and right low-pass and high-pass filters side by side in one
// vector register), then the writes into the lines and the output. A read
// never reaches a sample written in the same step, as the delay is at least
// one sample: a step is at most as long as the shortest delay in it.
class StereoDelay
{
public:
    StereoDelay();

    // Sizes the lines for maxTime at the rate (allocates; keeps the content of
    // lines that already had that size), sets the filters and the glide.
    // A rate that is not positive and finite is refused (returns false, nothing
    // changes).
    bool prepare (double rate);
    bool isPrepared() const noexcept { return ! lines[0].buffer.empty(); }

    // Processes a two-channel block in place (a one-channel block uses the left
    // line only). Does nothing before prepare.
    void process (juce::dsp::AudioBlock<float> block) noexcept;

    // Lets numSamples of silence pass without processing them: the write
    // position and the time glide move on as processing would, the lines and
    // filters are left as they are. Only for a delay whose lines and return
    // have died out, where processing silence would change nothing audible.
    void skip (int numSamples) noexcept;

    // Ends loop-filter tails that would otherwise hang on just above zero.
    // Called at fixed points of the timeline (effect slice starts), never per
    // processed block, so that the host's block size changes nothing.
    void snapFiltersToZero() noexcept;

    // Samples each line holds (0 before prepare).
    int getLineLength() const noexcept { return static_cast<int> (lines[0].buffer.size()); }

    // Recompute the filter coefficients from the frequency fields (in place,
    // no allocation).
    void updateLowPass() noexcept;
    void updateHighPass() noexcept;

    // Fills both lines with silence and lets the smoothed time jump to its
    // target (write positions and filter states stay).
    void clear() noexcept;

    // Clears the lines and the filter states.
    void reset() noexcept;

    // The cutoff the filters really use: between 1 Hz and 0.45 of the rate, so
    // that a default of 22050 Hz at 44.1 kHz stays a stable filter.
    static float safeCutoff (float frequency, double sampleRate) noexcept;

    DelayLine lines[2];
    // The loop filters' coefficients (in the framework's filters) and their
    // transposed direct form II states, kept here so that the per-sample
    // step runs inline on coefficients read once per block.
    juce::dsp::IIR::Filter<float> highPass[2];
    juce::dsp::IIR::Filter<float> lowPass[2];
    float highPassState[2][2] {};
    float lowPassState[2][2] {};
    double maxTime = 5.0;
    double time = 0.5;
    float feedback = 0.3f;
    float highPassFrequency = 0.1f;
    float lowPassFrequency = 22050.0f;
    float width = 1.0f;
    float dry = 0.0f;
    float wet = 1.0f;
    double sampleRate = 44100.0;
    double currentTime = 0.5;

private:
    // The framework's second-order step, in its order of operations.
    struct Biquad
    {
        float b0, b1, b2, a1, a2;

        static Biquad from (const juce::dsp::IIR::Filter<float>& filter) noexcept
        {
            const auto* c = filter.coefficients->getRawCoefficients();
            return { c[0], c[1], c[2], c[3], c[4] };
        }

        float step (float sample, float* state) const noexcept
        {
            const auto output = (b0 * sample) + state[0];
            state[0] = (b1 * sample) - (a1 * output) + state[1];
            state[1] = (b2 * sample) - (a2 * output);
            return output;
        }
    };

    // Work is done in pieces of at most this many samples (stack buffers).
    static constexpr int pieceLength = 256;

    // Where a channel reads, for one sample.
    struct ReadPosition
    {
        std::int32_t whole;
        float fraction;
    };
    ReadPosition readPosition (int channel, double seconds) const noexcept;

    void processPiece (float* left, float* right, int numSamples) noexcept;
    void filterLoop (const float* const* x, float* const* y, int channels, int numSamples) noexcept;
};

} // namespace Zelo::Sampler
