#include "Sampler/Effects/SendReverb.h"

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZELO_REVERB_SSE 1
#else
 #define ZELO_REVERB_SSE 0
#endif

namespace Zelo::Sampler
{

namespace
{
// The framework's denormal guard: adding and taking away 0.1 flushes a value
// too small to matter to zero (and rounds everything else the same way as the
// framework does).
constexpr float denormalGuard = 0.1f;

inline float guarded (float value) noexcept
{
    value += denormalGuard;
    value -= denormalGuard;
    return value;
}
} // namespace

void SendReverb::DelayLine::setSize (int newSize)
{
    // A line of at least one sample, so that a run always moves on.
    newSize = juce::jmax (1, newSize);
    // A line of a new size comes silent from assign: it is not filled again.
    if (newSize != size())
    {
        buffer.assign (static_cast<size_t> (newSize), 0.0f);
        index = 0;
    }
    else
    {
        std::fill (buffer.begin(), buffer.end(), 0.0f);
    }
}

SendReverb::SendReverb()
{
    // The framework's order: default parameters, then its default rate.
    setParameters (Parameters());
    prepare (44100.0);
}

void SendReverb::setParameters (const Parameters& newParameters) noexcept
{
    constexpr float wetScaleFactor = 3.0f;
    constexpr float dryScaleFactor = 2.0f;
    constexpr float roomScaleFactor = 0.28f;
    constexpr float roomOffset = 0.7f;
    constexpr float dampScaleFactor = 0.4f;
    const auto frozen = newParameters.freezeMode >= 0.5f;

    const float wet = newParameters.wetLevel * wetScaleFactor;
    dryGain.setTargetValue (newParameters.dryLevel * dryScaleFactor);
    wetGain1.setTargetValue (0.5f * wet * (1.0f + newParameters.width));
    wetGain2.setTargetValue (0.5f * wet * (1.0f - newParameters.width));

    gain = frozen ? 0.0f : 0.015f;
    parameters = newParameters;

    if (frozen)
    {
        damping.setTargetValue (0.0f);
        feedback.setTargetValue (1.0f);
    }
    else
    {
        damping.setTargetValue (parameters.damping * dampScaleFactor);
        feedback.setTargetValue (parameters.roomSize * roomScaleFactor + roomOffset);
    }
}

void SendReverb::prepare (double sampleRate)
{
    // Freeverb's tunings at 44.1 kHz, the right channel's lines a little longer.
    static constexpr short combTunings[numCombs] = { 1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617 };
    static constexpr short allPassTunings[numAllPasses] = { 556, 441, 341, 225 };
    constexpr int stereoSpread = 23;
    const auto intSampleRate = static_cast<int> (sampleRate);

    for (int i = 0; i < numCombs; ++i)
    {
        combs[static_cast<size_t> (i)].setSize ((intSampleRate * combTunings[i]) / 44100);
        combs[static_cast<size_t> (numCombs + i)].setSize ((intSampleRate * (combTunings[i] + stereoSpread)) / 44100);
    }

    for (int i = 0; i < numAllPasses; ++i)
    {
        allPasses[0][static_cast<size_t> (i)].setSize ((intSampleRate * allPassTunings[i]) / 44100);
        allPasses[1][static_cast<size_t> (i)].setSize ((intSampleRate * (allPassTunings[i] + stereoSpread)) / 44100);
    }
    combLast.fill (0.0f);

    constexpr double smoothTime = 0.01;
    damping.reset (sampleRate, smoothTime);
    feedback.reset (sampleRate, smoothTime);
    dryGain.reset (sampleRate, smoothTime);
    wetGain1.reset (sampleRate, smoothTime);
    wetGain2.reset (sampleRate, smoothTime);
}

void SendReverb::reset() noexcept
{
    for (auto& line : combs)
        std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    for (auto& channel : allPasses)
        for (auto& line : channel)
            std::fill (line.buffer.begin(), line.buffer.end(), 0.0f);
    combLast.fill (0.0f);
}

void SendReverb::processStereo (float* left, float* right, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        const auto count = juce::jmin (chunkLength, numSamples - done);
        processChunk (left + done, right + done, count);
        done += count;
    }
}

void SendReverb::processChunk (float* left, float* right, int numSamples) noexcept
{
    // The ramps, stepped once per sample as the framework steps them.
    float input[chunkLength] {}, damp[chunkLength] {}, feedbackLevel[chunkLength] {};
    for (int i = 0; i < numSamples; ++i)
    {
        input[i] = (left[i] + right[i]) * gain;
        damp[i] = damping.getNextValue();
        feedbackLevel[i] = feedback.getNextValue();
    }

    runCombs (input, damp, feedbackLevel, numSamples);

    // The comb outputs added up in the framework's order, comb 0 first.
    float outLeft[chunkLength] {}, outRight[chunkLength] {};
    for (int i = 0; i < numSamples; ++i)
    {
        const auto* read = combOutput.data() + i * numLanes;
        float sumLeft = 0.0f, sumRight = 0.0f;
        for (int j = 0; j < numCombs; ++j)
        {
            sumLeft += read[j];
            sumRight += read[numCombs + j];
        }
        outLeft[i] = sumLeft;
        outRight[i] = sumRight;
    }

    runAllPasses (outLeft, 0, numSamples);
    runAllPasses (outRight, 1, numSamples);

    for (int i = 0; i < numSamples; ++i)
    {
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        left[i] = outLeft[i] * wet1 + outRight[i] * wet2 + left[i] * dry;
        right[i] = outRight[i] * wet1 + outLeft[i] * wet2 + right[i] * dry;
    }
}

void SendReverb::runCombs (const float* input, const float* damp, const float* feedbackLevel, int numSamples) noexcept
{
    for (int done = 0; done < numSamples;)
    {
        // A run in which no line reaches its end.
        auto run = numSamples - done;
        float* line[numLanes];
        for (size_t k = 0; k < combs.size(); ++k)
        {
            run = juce::jmin (run, combs[k].leftBeforeWrap());
            line[k] = combs[k].buffer.data() + combs[k].index;
        }

#if ZELO_REVERB_SSE
        constexpr int groups = numLanes / 4;
        __m128 last[groups];
        for (int g = 0; g < groups; ++g)
            last[g] = _mm_load_ps (combLast.data() + 4 * g);
        const auto guard = _mm_set1_ps (denormalGuard);

        for (int i = 0; i < run; ++i)
        {
            const auto s = done + i;
            const auto in = _mm_set1_ps (input[s]);
            const auto d = _mm_set1_ps (damp[s]);
            const auto undamped = _mm_set1_ps (1.0f - damp[s]);
            const auto fb = _mm_set1_ps (feedbackLevel[s]);
            auto* read = combOutput.data() + s * numLanes;

           #if defined(__GNUC__) && ! defined(__clang__)
            #pragma GCC unroll 4
           #endif
            for (int g = 0; g < groups; ++g)
            {
                float* const* lanes = line + 4 * g;
                const auto output = _mm_setr_ps (lanes[0][i], lanes[1][i], lanes[2][i], lanes[3][i]);
                _mm_store_ps (read + 4 * g, output);

                // last = output * (1 - damp) + last * damp, guarded
                auto l = _mm_add_ps (_mm_mul_ps (output, undamped), _mm_mul_ps (last[g], d));
                l = _mm_sub_ps (_mm_add_ps (l, guard), guard);
                last[g] = l;

                // written = input + last * feedback, guarded
                auto written = _mm_add_ps (in, _mm_mul_ps (l, fb));
                written = _mm_sub_ps (_mm_add_ps (written, guard), guard);

                alignas (16) float w[4];
                _mm_store_ps (w, written);
                lanes[0][i] = w[0];
                lanes[1][i] = w[1];
                lanes[2][i] = w[2];
                lanes[3][i] = w[3];
            }
        }

        for (int g = 0; g < groups; ++g)
            _mm_store_ps (combLast.data() + 4 * g, last[g]);
#else
        for (int i = 0; i < run; ++i)
        {
            const auto s = done + i;
            const float undamped = 1.0f - damp[s];
            auto* read = combOutput.data() + s * numLanes;
            for (int k = 0; k < numLanes; ++k)
            {
                const float output = line[k][i];
                read[k] = output;
                auto& l = combLast[static_cast<size_t> (k)];
                l = guarded (output * undamped + l * damp[s]);
                line[k][i] = guarded (input[s] + l * feedbackLevel[s]);
            }
        }
#endif

        for (auto& comb : combs)
            comb.advance (run);
        done += run;
    }
}

void SendReverb::runAllPasses (float* samples, int channel, int numSamples) noexcept
{
    for (auto& allPass : allPasses[static_cast<size_t> (channel)])
    {
        for (int done = 0; done < numSamples;)
        {
            const auto run = juce::jmin (numSamples - done, allPass.leftBeforeWrap());
            auto* line = allPass.buffer.data() + allPass.index;
            auto* x = samples + done;
            int i = 0;
#if ZELO_REVERB_SSE
            // Four samples at a time: a line holds far more than four, so
            // none of them reads what another writes.
            if (allPass.size() >= 4)
            {
                const auto guard = _mm_set1_ps (denormalGuard);
                const auto half = _mm_set1_ps (0.5f);
                for (; i + 4 <= run; i += 4)
                {
                    const auto input = _mm_loadu_ps (x + i);
                    const auto buffered = _mm_loadu_ps (line + i);
                    auto written = _mm_add_ps (input, _mm_mul_ps (buffered, half));
                    written = _mm_sub_ps (_mm_add_ps (written, guard), guard);
                    _mm_storeu_ps (line + i, written);
                    _mm_storeu_ps (x + i, _mm_sub_ps (buffered, input));
                }
            }
#endif
            for (; i < run; ++i)
            {
                const float input = x[i];
                const float buffered = line[i];
                line[i] = guarded (input + buffered * 0.5f);
                x[i] = buffered - input;
            }
            allPass.advance (run);
            done += run;
        }
    }
}

} // namespace Zelo::Sampler
