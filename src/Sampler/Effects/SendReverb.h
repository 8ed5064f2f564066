#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

namespace Zelo::Sampler
{

// The framework's Freeverb-style stereo reverb (juce::Reverb, wet only as the
// sends use it), computed the same way step for step so that its output is
// the same to the bit, but faster:
//   - the eight comb filters of both channels (sixteen) run side by side in
//     four vector lanes of four, sample after sample;
//   - delay positions wrap at the end of a run instead of by a division per
//     filter and sample;
//   - the all-pass filters run one after the other over the whole block
//     (each is causal, so this changes nothing).
// Every float operation and its order are the framework's, including its
// denormal guard (adding and taking away 0.1), so nothing is rounded
// differently. prepare allocates; process and reset do not.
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
    static constexpr int chunkLength = 64;

    void processChunk (float* left, float* right, int numSamples) noexcept;
    void runCombs (const float* input, const float* damp, const float* feedback, int numSamples) noexcept;
    void runAllPasses (float* samples, int channel, int numSamples) noexcept;

    Parameters parameters;
    float gain = 0.015f;

    std::array<DelayLine, numLanes> combs;
    alignas (16) std::array<float, numLanes> combLast {};
    std::array<std::array<DelayLine, numAllPasses>, 2> allPasses;

    juce::SmoothedValue<float> damping, feedback, dryGain, wetGain1, wetGain2;

    // What each comb read per sample of a chunk, lane by lane.
    alignas (16) std::array<float, chunkLength * numLanes> combOutput {};
};

} // namespace Zelo::Sampler
