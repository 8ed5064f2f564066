#include "Sampler/Effects/SendReverb.h"

#include <algorithm>

#if defined(__SSE2__) || defined(_M_X64)
 #include <emmintrin.h>
 #define ZELO_REVERB_SSE 1
#else
 #define ZELO_REVERB_SSE 0
#endif

#if ZELO_REVERB_SSE && (defined(__GNUC__) || defined(__clang__))
 #include <immintrin.h>
 #define ZELO_REVERB_AVX 1
#else
 #define ZELO_REVERB_AVX 0
#endif

// The loops over combs and samples in the eight-lane steps are unrolled in
// full, so that the vectors stay in registers.
#if defined(__clang__)
 #define ZELO_REVERB_UNROLL _Pragma ("unroll")
#elif defined(__GNUC__)
 #define ZELO_REVERB_UNROLL _Pragma ("GCC unroll 8")
#else
 #define ZELO_REVERB_UNROLL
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

// A ramp's values for the next numSamples samples, as getNextValue gives
// them one by one; one that has arrived gives its target throughout.
void fillRamp (juce::SmoothedValue<float>& ramp, float* values, int numSamples) noexcept
{
    if (! ramp.isSmoothing())
    {
        juce::FloatVectorOperations::fill (values, ramp.getTargetValue(), numSamples);
        return;
    }
    for (int i = 0; i < numSamples; ++i)
        values[i] = ramp.getNextValue();
}

#if ZELO_REVERB_AVX
// Only the register width differs from the four-lane steps: "avx" brings no
// fused multiply-add, so every product is rounded before it is added.
 #define ZELO_REVERB_TARGET_AVX __attribute__ ((target ("avx")))

// Rows become columns: rows[k][t] ends in rows[t][k].
ZELO_REVERB_TARGET_AVX inline void transpose (__m256 (&rows)[8]) noexcept
{
    const auto t0 = _mm256_unpacklo_ps (rows[0], rows[1]);
    const auto t1 = _mm256_unpackhi_ps (rows[0], rows[1]);
    const auto t2 = _mm256_unpacklo_ps (rows[2], rows[3]);
    const auto t3 = _mm256_unpackhi_ps (rows[2], rows[3]);
    const auto t4 = _mm256_unpacklo_ps (rows[4], rows[5]);
    const auto t5 = _mm256_unpackhi_ps (rows[4], rows[5]);
    const auto t6 = _mm256_unpacklo_ps (rows[6], rows[7]);
    const auto t7 = _mm256_unpackhi_ps (rows[6], rows[7]);
    const auto u0 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u1 = _mm256_shuffle_ps (t0, t2, _MM_SHUFFLE (3, 2, 3, 2));
    const auto u2 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u3 = _mm256_shuffle_ps (t1, t3, _MM_SHUFFLE (3, 2, 3, 2));
    const auto u4 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u5 = _mm256_shuffle_ps (t4, t6, _MM_SHUFFLE (3, 2, 3, 2));
    const auto u6 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (1, 0, 1, 0));
    const auto u7 = _mm256_shuffle_ps (t5, t7, _MM_SHUFFLE (3, 2, 3, 2));
    rows[0] = _mm256_permute2f128_ps (u0, u4, 0x20);
    rows[1] = _mm256_permute2f128_ps (u1, u5, 0x20);
    rows[2] = _mm256_permute2f128_ps (u2, u6, 0x20);
    rows[3] = _mm256_permute2f128_ps (u3, u7, 0x20);
    rows[4] = _mm256_permute2f128_ps (u0, u4, 0x31);
    rows[5] = _mm256_permute2f128_ps (u1, u5, 0x31);
    rows[6] = _mm256_permute2f128_ps (u2, u6, 0x31);
    rows[7] = _mm256_permute2f128_ps (u3, u7, 0x31);
}

ZELO_REVERB_TARGET_AVX inline __m256 guardedWide (__m256 value, __m256 guard) noexcept
{
    return _mm256_sub_ps (_mm256_add_ps (value, guard), guard);
}

// The sixteen combs (line[0..7] the left channel's, line[8..15] the right's)
// over whole groups of eight samples, none of which reaches a line's end:
// every comb's eight samples are read as one vector, added up into the
// channel outputs, and transposed so that the eight combs of a channel step
// sample by sample side by side. Returns the samples done.
ZELO_REVERB_TARGET_AVX int runCombsWide (float* const* line, float* last, const float* input, const float* damp,
                                         const float* feedbackLevel, float* outLeft, float* outRight,
                                         int numSamples) noexcept
{
    const auto guard = _mm256_set1_ps (denormalGuard);
    auto lastLeft = _mm256_loadu_ps (last);
    auto lastRight = _mm256_loadu_ps (last + 8);

    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        __m256 left[8], right[8];
        ZELO_REVERB_UNROLL
        for (int k = 0; k < 8; ++k)
        {
            left[k] = _mm256_loadu_ps (line[k] + i);
            right[k] = _mm256_loadu_ps (line[8 + k] + i);
        }

        // The comb outputs added up in the framework's order, comb 0 first
        // onto 0.
        auto sumLeft = _mm256_setzero_ps(), sumRight = _mm256_setzero_ps();
        ZELO_REVERB_UNROLL
        for (int k = 0; k < 8; ++k)
        {
            sumLeft = _mm256_add_ps (sumLeft, left[k]);
            sumRight = _mm256_add_ps (sumRight, right[k]);
        }
        _mm256_storeu_ps (outLeft + i, sumLeft);
        _mm256_storeu_ps (outRight + i, sumRight);

        transpose (left);
        transpose (right);
        ZELO_REVERB_UNROLL
        for (int t = 0; t < 8; ++t)
        {
            const auto d = _mm256_set1_ps (damp[i + t]);
            const auto undamped = _mm256_set1_ps (1.0f - damp[i + t]);
            const auto in = _mm256_set1_ps (input[i + t]);
            const auto fb = _mm256_set1_ps (feedbackLevel[i + t]);

            // last = output * (1 - damp) + last * damp, guarded;
            // written = input + last * feedback, guarded
            lastLeft = guardedWide (_mm256_add_ps (_mm256_mul_ps (left[t], undamped), _mm256_mul_ps (lastLeft, d)), guard);
            lastRight = guardedWide (_mm256_add_ps (_mm256_mul_ps (right[t], undamped), _mm256_mul_ps (lastRight, d)), guard);
            left[t] = guardedWide (_mm256_add_ps (in, _mm256_mul_ps (lastLeft, fb)), guard);
            right[t] = guardedWide (_mm256_add_ps (in, _mm256_mul_ps (lastRight, fb)), guard);
        }
        transpose (left);
        transpose (right);

        ZELO_REVERB_UNROLL
        for (int k = 0; k < 8; ++k)
        {
            _mm256_storeu_ps (line[k] + i, left[k]);
            _mm256_storeu_ps (line[8 + k] + i, right[k]);
        }
    }

    _mm256_storeu_ps (last, lastLeft);
    _mm256_storeu_ps (last + 8, lastRight);
    return i;
}

// One all-pass filter over a run of samples, eight at a time: its line holds
// at least eight, so none of them reads what another writes. Returns the
// samples done (a multiple of eight).
ZELO_REVERB_TARGET_AVX int runAllPassWide (float* x, float* line, int numSamples) noexcept
{
    const auto guard = _mm256_set1_ps (denormalGuard);
    const auto half = _mm256_set1_ps (0.5f);
    int i = 0;
    for (; i + 8 <= numSamples; i += 8)
    {
        const auto input = _mm256_loadu_ps (x + i);
        const auto buffered = _mm256_loadu_ps (line + i);
        _mm256_storeu_ps (line + i, guardedWide (_mm256_add_ps (input, _mm256_mul_ps (buffered, half)), guard));
        _mm256_storeu_ps (x + i, _mm256_sub_ps (buffered, input));
    }
    return i;
}

// Asked once, before main: the audio thread only reads it.
const bool processorHasAvx = []
{
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
#endif
} // namespace

bool SendReverb::wideLanesAvailable() noexcept
{
#if ZELO_REVERB_AVX
    return processorHasAvx;
#else
    return false;
#endif
}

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
    float input[chunkLength], damp[chunkLength], feedbackLevel[chunkLength];
    int first = 0;
#if ZELO_REVERB_SSE
    const auto inputGain = _mm_set1_ps (gain);
    for (; first + 4 <= numSamples; first += 4)
        _mm_storeu_ps (input + first, _mm_mul_ps (_mm_add_ps (_mm_loadu_ps (left + first), _mm_loadu_ps (right + first)), inputGain));
#endif
    for (int i = first; i < numSamples; ++i)
        input[i] = (left[i] + right[i]) * gain;
    fillRamp (damping, damp, numSamples);
    fillRamp (feedback, feedbackLevel, numSamples);

    float outLeft[chunkLength], outRight[chunkLength];
    runCombs (input, damp, feedbackLevel, outLeft, outRight, numSamples);

    runAllPasses (outLeft, 0, numSamples);
    runAllPasses (outRight, 1, numSamples);

    if (! dryGain.isSmoothing() && ! wetGain1.isSmoothing() && ! wetGain2.isSmoothing())
    {
        const float dry = dryGain.getTargetValue();
        const float wet1 = wetGain1.getTargetValue();
        const float wet2 = wetGain2.getTargetValue();
        int i = 0;
#if ZELO_REVERB_SSE
        const auto d = _mm_set1_ps (dry), w1 = _mm_set1_ps (wet1), w2 = _mm_set1_ps (wet2);
        for (; i + 4 <= numSamples; i += 4)
        {
            const auto l = _mm_loadu_ps (outLeft + i), r = _mm_loadu_ps (outRight + i);
            const auto newLeft = _mm_add_ps (_mm_add_ps (_mm_mul_ps (l, w1), _mm_mul_ps (r, w2)), _mm_mul_ps (_mm_loadu_ps (left + i), d));
            const auto newRight = _mm_add_ps (_mm_add_ps (_mm_mul_ps (r, w1), _mm_mul_ps (l, w2)), _mm_mul_ps (_mm_loadu_ps (right + i), d));
            _mm_storeu_ps (left + i, newLeft);
            _mm_storeu_ps (right + i, newRight);
        }
#endif
        for (; i < numSamples; ++i)
        {
            left[i] = outLeft[i] * wet1 + outRight[i] * wet2 + left[i] * dry;
            right[i] = outRight[i] * wet1 + outLeft[i] * wet2 + right[i] * dry;
        }
        return;
    }

    for (int i = 0; i < numSamples; ++i)
    {
        const float dry = dryGain.getNextValue();
        const float wet1 = wetGain1.getNextValue();
        const float wet2 = wetGain2.getNextValue();
        left[i] = outLeft[i] * wet1 + outRight[i] * wet2 + left[i] * dry;
        right[i] = outRight[i] * wet1 + outLeft[i] * wet2 + right[i] * dry;
    }
}

void SendReverb::runCombs (const float* input, const float* damp, const float* feedbackLevel,
                           float* outLeft, float* outRight, int numSamples) noexcept
{
#if ZELO_REVERB_AVX
    const auto wide = wideLanesAllowed && processorHasAvx;
#endif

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

        int i = 0;
#if ZELO_REVERB_AVX
        if (wide)
            i = runCombsWide (line, combLast.data(), input + done, damp + done, feedbackLevel + done,
                              outLeft + done, outRight + done, run);
#endif

#if ZELO_REVERB_SSE
        constexpr int groups = numLanes / 4;
        __m128 last[groups];
        for (int g = 0; g < groups; ++g)
            last[g] = _mm_load_ps (combLast.data() + 4 * g);
        const auto guard = _mm_set1_ps (denormalGuard);

        for (; i < run; ++i)
        {
            const auto s = done + i;
            const auto in = _mm_set1_ps (input[s]);
            const auto d = _mm_set1_ps (damp[s]);
            const auto undamped = _mm_set1_ps (1.0f - damp[s]);
            const auto fb = _mm_set1_ps (feedbackLevel[s]);
            alignas (16) float read[numLanes];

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

            // The comb outputs added up in the framework's order, comb 0 first.
            float sumLeft = 0.0f, sumRight = 0.0f;
            for (int j = 0; j < numCombs; ++j)
            {
                sumLeft += read[j];
                sumRight += read[numCombs + j];
            }
            outLeft[s] = sumLeft;
            outRight[s] = sumRight;
        }

        for (int g = 0; g < groups; ++g)
            _mm_store_ps (combLast.data() + 4 * g, last[g]);
#else
        for (; i < run; ++i)
        {
            const auto s = done + i;
            const float undamped = 1.0f - damp[s];
            float sumLeft = 0.0f, sumRight = 0.0f;
            for (int k = 0; k < numLanes; ++k)
            {
                const float output = line[k][i];
                if (k < numCombs)
                    sumLeft += output;
                else
                    sumRight += output;
                auto& l = combLast[static_cast<size_t> (k)];
                l = guarded (output * undamped + l * damp[s]);
                line[k][i] = guarded (input[s] + l * feedbackLevel[s]);
            }
            outLeft[s] = sumLeft;
            outRight[s] = sumRight;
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
#if ZELO_REVERB_AVX
            if (wideLanesAllowed && processorHasAvx && allPass.size() >= 8)
                i = runAllPassWide (x, line, run);
#endif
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
