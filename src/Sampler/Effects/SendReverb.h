#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Zelo::Sampler
{

// The framework's Freeverb-style stereo reverb (juce::Reverb, wet only as the
// sends use it), computed the same way step for step so that its output is
// the same to the bit, but faster:
//   - a comb filter reads what it wrote a line length (over a thousand
//     samples) ago, so only its one-pole damping is a chain from sample to
//     sample. Where the processor has AVX, eight samples of eight combs are
//     loaded as eight vectors, summed as they are (the channel's output,
//     sample by sample) and transposed so that the eight combs of a channel
//     step through the eight samples side by side, and transposed back to
//     be written; elsewhere, and for the last samples before a line wraps,
//     the sixteen combs step sample by sample in four four-lane groups;
//   - delay positions wrap at the end of a run instead of by a division per
//     filter and sample;
//   - the all-pass filters run one after the other over the whole block
//     (each is causal, so this changes nothing), eight samples at a time
//     where the processor has AVX, four elsewhere;
//   - a parameter ramp that has arrived is a constant, not a step per sample.
// Every float operation and its order are the framework's, including its
// denormal guard (adding and taking away 0.1), and there is no fused
// multiply-add, so nothing is rounded differently. prepare allocates;
// process and reset do not.
class SendReverb
{
public:
    using Parameters = juce::Reverb::Parameters;

    SendReverb();

    void setParameters (const Parameters& newParameters) noexcept;
    const Parameters& getParameters() const noexcept { return parameters; }

    // Sizes the delay lines for the rate and silences them; the parameter
    // ramps jump to their targets.
    void prepare (double sampleRate);
    // Silences the delay lines (the parameter ramps carry on).
    void reset() noexcept;

    // Replaces both channels with the reverb's output (dry level included).
    void processStereo (float* left, float* right, int numSamples) noexcept;

    static constexpr int numCombs = 8;
    static constexpr int numAllPasses = 4;

    // Whether the combs and all-pass filters may use eight-lane registers
    // where the processor has AVX (the default); off, they take the four-lane
    // steps everywhere. Both give the same output to the bit.
    void setWideLanes (bool allowed) noexcept { wideLanesAllowed = allowed; }
    static bool wideLanesAvailable() noexcept;

private:
    struct DelayLine
    {
        std::vector<float> buffer;
        int index = 0;

        int size() const noexcept { return static_cast<int> (buffer.size()); }
        void setSize (int newSize);
        int leftBeforeWrap() const noexcept { return size() - index; }
        void advance (int count) noexcept
        {
            index += count;
            if (index >= size())
                index -= size();
        }
    };

    static constexpr int numLanes = 2 * numCombs;   // left combs, then right combs
    // A whole effect slice, so that runs break only where a line wraps.
    static constexpr int chunkLength = 256;

    void processChunk (float* left, float* right, int numSamples) noexcept;
    void runCombs (const float* input, const float* damp, const float* feedback,
                   float* outLeft, float* outRight, int numSamples) noexcept;
    void runAllPasses (float* samples, int channel, int numSamples) noexcept;

    Parameters parameters;
    float gain = 0.015f;

    std::array<DelayLine, numLanes> combs;
    alignas (16) std::array<float, numLanes> combLast {};
    std::array<std::array<DelayLine, numAllPasses>, 2> allPasses;

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;
    bool wideLanesAllowed = true;
};

} // namespace Zelo::Sampler
