/*
 * Runs the low-pass filter of many voices in step by giving each voice one lane of a SIMD
 * register. filterVoices takes the voices in order, in the widest groups that still fit, and
 * leaves the remainder to each voice's own StereoFilter::process. A group pass copies coefficients
 * and filter state out of the voices, filters their render buffers in place, then writes the state
 * back, so the next call can put a voice in another lane or group. The voices' filters and buffers
 * are read and written without taking a lock here.
 */
#include "Sampler/VoiceLanes.h"

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
 #if defined (__GNUC__) || defined (__clang__)
  #include <immintrin.h>
  // Needs GCC or Clang, as the AVX code relies on their target attribute and __builtin_cpu_*
  // functions. With other compilers the SSE lanes still work.
  #define ZELO_WIDE_LANES 1
 #endif
#endif

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace Zelo::Sampler::Data
{

#if JUCE_USE_SSE_INTRINSICS
namespace
{
constexpr int lanes = 4;

// The loops over groups, channels, lanes and frames below are unrolled in
// full, so that every register stays a register (at -O2 the compiler keeps
// them as loops over arrays in memory).
#if defined (__clang__)
 #define ZELO_UNROLL _Pragma ("unroll")
#elif defined (__GNUC__)
 // Eight covers every loop marked this way: at most two groups, two channels and four lanes or
 // frames.
 #define ZELO_UNROLL _Pragma ("GCC unroll 8")
#else
 #define ZELO_UNROLL
#endif

// Both channels of `groups` times four voices: two dependency chains per
// group that overlap. The steps are those of Voice::StereoFilter::process,
// lane by lane.
template <int groups>
void filterLanes (Voice* const* voices, int n) noexcept
{
    // Working copy of four voices: lane v of each register belongs to voice v of the group. s1 and
    // s2 are indexed by channel, data by channel and then lane.
    struct Group
    {
        __m128 g, damping, h, s1[2], s2[2];
        float* data[2][lanes];
    };
    Group group[groups];

    // Gathers the voices' scattered values into lanes: with two groups, k = 1 and v = 2 is
    // voices[6]. Coefficients are read once here, so they stay constant for all n frames.
    for (int k = 0; k < groups; ++k)
    {
        alignas (16) float g[lanes], damping[lanes], h[lanes], a1[2][lanes], a2[2][lanes];
        for (int v = 0; v < lanes; ++v)
        {
            auto* voice = voices[k * lanes + v];
            const auto& parameters = *voice->filterParameters;
            g[v] = parameters.g;
            // The factor of s1 in step, summed once per call because neither term changes between
            // frames.
            damping[v] = parameters.R2 + parameters.g;
            h[v] = parameters.h;
            for (int c = 0; c < 2; ++c)
            {
                a1[c][v] = voice->filter.s1[c];
                a2[c][v] = voice->filter.s2[c];
                group[k].data[c][v] = voice->renderBuffer.getWritePointer (c);
            }
        }
        group[k].g = _mm_load_ps (g);
        group[k].damping = _mm_load_ps (damping);
        group[k].h = _mm_load_ps (h);
        for (int c = 0; c < 2; ++c)
        {
            group[k].s1[c] = _mm_load_ps (a1[c]);
            group[k].s2[c] = _mm_load_ps (a2[c]);
        }
    }

    // Advances one channel of a group by one frame and returns the low-pass output. Example with g
    // = 1, damping = 2, h = 1/3 and zero state: x = 3 gives high 1, band 1, low 1 and leaves s1 =
    // s2 = 2. A second x = 3 gives high (3 - 2 - 4) / 3 = -1, band 1, low 3, and leaves s1 = 0, s2
    // = 4.
    const auto step = [] (Group& q, int c, __m128 x) noexcept
    {
        const __m128 high = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, q.s2[c]), _mm_mul_ps (q.s1[c], q.damping)), q.h);
        const __m128 highG = _mm_mul_ps (high, q.g);
        const __m128 band = _mm_add_ps (highG, q.s1[c]);
        // Overwrites s1 only after high and band have read the old value; s2 below likewise waits
        // for low.
        q.s1[c] = _mm_add_ps (highG, band);
        const __m128 bandG = _mm_mul_ps (band, q.g);
        const __m128 low = _mm_add_ps (bandG, q.s2[c]);
        q.s2[c] = _mm_add_ps (bandG, low);
        return low;
    };

    // Four frames of every voice at a time: loaded per voice, turned into
    // one register per frame, and back.
    int i = 0;
    // A full slice of 32 frames takes eight passes. With n = 7 one pass runs and the loop further
    // down filters the other three frames, going on from the same i and state.
    for (; i + 4 <= n; i += 4)
    {
        __m128 frames[groups][2][4];
        ZELO_UNROLL
        for (int k = 0; k < groups; ++k)
            ZELO_UNROLL
            for (int c = 0; c < 2; ++c)
            {
                auto* f = frames[k][c];
                ZELO_UNROLL
                for (int v = 0; v < lanes; ++v)
                    f[v] = _mm_loadu_ps (group[k].data[c][v] + i);
                // Before this f[v] holds four frames of voice v; afterwards f[frame] holds that
                // frame of all four voices, which is the layout step needs.
                _MM_TRANSPOSE4_PS (f[0], f[1], f[2], f[3]);
            }
        // The groups' and channels' chains side by side, frame after frame.
        ZELO_UNROLL
        for (int frame = 0; frame < 4; ++frame)
            ZELO_UNROLL
            for (int k = 0; k < groups; ++k)
                ZELO_UNROLL
                for (int c = 0; c < 2; ++c)
                    frames[k][c][frame] = step (group[k], c, frames[k][c][frame]);
        ZELO_UNROLL
        for (int k = 0; k < groups; ++k)
            ZELO_UNROLL
            for (int c = 0; c < 2; ++c)
            {
                auto* f = frames[k][c];
                // Transposing again restores one register per voice, ready to store at the place
                // it was loaded from.
                _MM_TRANSPOSE4_PS (f[0], f[1], f[2], f[3]);
                ZELO_UNROLL
                for (int v = 0; v < lanes; ++v)
                    _mm_storeu_ps (group[k].data[c][v] + i, f[v]);
            }
    }
    // The last one to three frames, gathered and scattered one sample per voice. They must follow
    // the blocks above, since each frame depends on the state left by the one before.
    for (; i < n; ++i)
        for (int k = 0; k < groups; ++k)
            for (int c = 0; c < 2; ++c)
            {
                alignas (16) float x[lanes];
                for (int v = 0; v < lanes; ++v)
                    x[v] = group[k].data[c][v][i];
                _mm_store_ps (x, step (group[k], c, _mm_load_ps (x)));
                for (int v = 0; v < lanes; ++v)
                    group[k].data[c][v][i] = x[v];
            }

    // Hands the state back to the voices. Without it the next chunk would start from the old state
    // and the output would jump at the boundary.
    for (int k = 0; k < groups; ++k)
        for (int c = 0; c < 2; ++c)
        {
            alignas (16) float a1[lanes], a2[lanes];
            _mm_store_ps (a1, group[k].s1[c]);
            _mm_store_ps (a2, group[k].s2[c]);
            for (int v = 0; v < lanes; ++v)
            {
                voices[k * lanes + v]->filter.s1[c] = a1[v];
                voices[k * lanes + v]->filter.s2[c] = a2[v];
            }
        }
}

#if ZELO_WIDE_LANES
// The same on processors with AVX: eight voices in the lanes of one 256-bit
// register, so that a pass does the work of two four-lane passes with the
// same instructions. Only the register width differs: there is no fused
// multiply-add (its single rounding would change the result), every lane
// rounds exactly as the four-lane and one-voice filters do.
#define ZELO_AVX __attribute__ ((target ("avx")))
constexpr int wideLanes = 8;

// The eight-voice counterpart of Group, at namespace scope because wideStep and filterWideLanes
// share it.
struct WideGroup
{
    __m256 g, damping, h, s1[2], s2[2];
    float* data[2][wideLanes];
};

// A function of its own rather than a lambda, so that it carries ZELO_AVX: the compiler inlines
// AVX intrinsics only into functions built for that target.
ZELO_AVX inline __m256 wideStep (WideGroup& q, int c, __m256 x) noexcept
{
    const __m256 high = _mm256_mul_ps (_mm256_sub_ps (_mm256_sub_ps (x, q.s2[c]), _mm256_mul_ps (q.s1[c], q.damping)), q.h);
    const __m256 highG = _mm256_mul_ps (high, q.g);
    const __m256 band = _mm256_add_ps (highG, q.s1[c]);
    q.s1[c] = _mm256_add_ps (highG, band);
    const __m256 bandG = _mm256_mul_ps (band, q.g);
    const __m256 low = _mm256_add_ps (bandG, q.s2[c]);
    q.s2[c] = _mm256_add_ps (bandG, low);
    return low;
}

// Call only when processorHasAvx is true; on another processor its instructions are illegal and
// end the program.
template <int groups>
ZELO_AVX void filterWideLanes (Voice* const* voices, int n) noexcept
{
    WideGroup group[groups];
    for (int k = 0; k < groups; ++k)
    {
        // The aligned 256-bit loads below require 32-byte alignment; a 16-byte aligned array could
        // fault.
        alignas (32) float g[wideLanes], damping[wideLanes], h[wideLanes], a1[2][wideLanes], a2[2][wideLanes];
        for (int v = 0; v < wideLanes; ++v)
        {
            auto* voice = voices[k * wideLanes + v];
            const auto& parameters = *voice->filterParameters;
            g[v] = parameters.g;
            damping[v] = parameters.R2 + parameters.g;
            h[v] = parameters.h;
            for (int c = 0; c < 2; ++c)
            {
                a1[c][v] = voice->filter.s1[c];
                a2[c][v] = voice->filter.s2[c];
                group[k].data[c][v] = voice->renderBuffer.getWritePointer (c);
            }
        }
        group[k].g = _mm256_load_ps (g);
        group[k].damping = _mm256_load_ps (damping);
        group[k].h = _mm256_load_ps (h);
        for (int c = 0; c < 2; ++c)
        {
            group[k].s1[c] = _mm256_load_ps (a1[c]);
            group[k].s2[c] = _mm256_load_ps (a2[c]);
        }
    }

    // Four frames of every voice at a time: two four-by-four transposes (the
    // voices 0-3 and 4-7) joined into one register per frame, and back.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m256 frames[groups][2][4];
        ZELO_UNROLL
        for (int k = 0; k < groups; ++k)
            ZELO_UNROLL
            for (int c = 0; c < 2; ++c)
            {
                __m128 low[4], high[4];
                ZELO_UNROLL
                for (int v = 0; v < 4; ++v)
                {
                    low[v] = _mm_loadu_ps (group[k].data[c][v] + i);
                    high[v] = _mm_loadu_ps (group[k].data[c][v + 4] + i);
                }
                _MM_TRANSPOSE4_PS (low[0], low[1], low[2], low[3]);
                _MM_TRANSPOSE4_PS (high[0], high[1], high[2], high[3]);
                // Voices 0-3 go to the lower half and 4-7 to the upper. The cast leaves the upper
                // half undefined until the insert fills it.
                ZELO_UNROLL
                for (int frame = 0; frame < 4; ++frame)
                    frames[k][c][frame] = _mm256_insertf128_ps (_mm256_castps128_ps256 (low[frame]), high[frame], 1);
            }
        ZELO_UNROLL
        for (int frame = 0; frame < 4; ++frame)
            ZELO_UNROLL
            for (int k = 0; k < groups; ++k)
                ZELO_UNROLL
                for (int c = 0; c < 2; ++c)
                    frames[k][c][frame] = wideStep (group[k], c, frames[k][c][frame]);
        ZELO_UNROLL
        for (int k = 0; k < groups; ++k)
            ZELO_UNROLL
            for (int c = 0; c < 2; ++c)
            {
                __m128 low[4], high[4];
                ZELO_UNROLL
                for (int frame = 0; frame < 4; ++frame)
                {
                    // Splits each frame back into its two halves, so that the same four-by-four
                    // transposes can undo the layout.
                    low[frame] = _mm256_castps256_ps128 (frames[k][c][frame]);
                    high[frame] = _mm256_extractf128_ps (frames[k][c][frame], 1);
                }
                _MM_TRANSPOSE4_PS (low[0], low[1], low[2], low[3]);
                _MM_TRANSPOSE4_PS (high[0], high[1], high[2], high[3]);
                ZELO_UNROLL
                for (int v = 0; v < 4; ++v)
                {
                    _mm_storeu_ps (group[k].data[c][v] + i, low[v]);
                    _mm_storeu_ps (group[k].data[c][v + 4] + i, high[v]);
                }
            }
    }
    for (; i < n; ++i)
        for (int k = 0; k < groups; ++k)
            for (int c = 0; c < 2; ++c)
            {
                alignas (32) float x[wideLanes];
                for (int v = 0; v < wideLanes; ++v)
                    x[v] = group[k].data[c][v][i];
                _mm256_store_ps (x, wideStep (group[k], c, _mm256_load_ps (x)));
                for (int v = 0; v < wideLanes; ++v)
                    group[k].data[c][v][i] = x[v];
            }

    for (int k = 0; k < groups; ++k)
        for (int c = 0; c < 2; ++c)
        {
            alignas (32) float a1[wideLanes], a2[wideLanes];
            _mm256_store_ps (a1, group[k].s1[c]);
            _mm256_store_ps (a2, group[k].s2[c]);
            for (int v = 0; v < wideLanes; ++v)
            {
                voices[k * wideLanes + v]->filter.s1[c] = a1[v];
                voices[k * wideLanes + v]->filter.s2[c] = a2[v];
            }
        }
}

// Asked once, before main: the audio thread only reads it.
const bool processorHasAvx = []
{
    // Fills in the processor data that __builtin_cpu_supports reads. It comes first because this
    // runs during static initialisation, possibly before the runtime has done so itself.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx") != 0;
}();
#endif
} // namespace

// Tells whether LaneWidth::widest makes filterVoices use eight lanes; if false, both widths take
// the same path.
bool wideLanesAvailable() noexcept
{
#if ZELO_WIDE_LANES
    return processorHasAvx;
#else
    return false;
#endif
}

// Filters the first n frames of every voice's renderBuffer in place. Each voice needs its
// filterParameters set, n may not exceed the buffer's length, and no voice may appear twice: two
// lanes would start from the same state and the later store would win. With AVX, 31 voices go as
// 16 + 8 + 4 and three single ones. A count of zero does nothing.
void filterVoices (Voice* const* voices, int count, int n, LaneWidth width) noexcept
{
    int v = 0;
#if ZELO_WIDE_LANES
    if (width == LaneWidth::widest && processorHasAvx)
    {
        for (; v + 2 * wideLanes <= count; v += 2 * wideLanes)
            filterWideLanes<2> (voices + v, n);
        // Runs at most once, as fewer than sixteen voices are left. Up to seven then pass on to
        // the four-lane loops, which continue from the same v.
        for (; v + wideLanes <= count; v += wideLanes)
            filterWideLanes<1> (voices + v, n);
    }
#else
    juce::ignoreUnused (width);
#endif

    // Two groups at a time: one group's chains alone still leave the
    // processor waiting.
    for (; v + 2 * lanes <= count; v += 2 * lanes)
        filterLanes<2> (voices + v, n);
    for (; v + lanes <= count; v += lanes)
        filterLanes<1> (voices + v, n);

    // At most three voices remain, too few to fill a register.
    for (; v < count; ++v)
        voices[v]->filter.process (voices[v]->renderBuffer.getWritePointer (0), voices[v]->renderBuffer.getWritePointer (1), n,
                                   *voices[v]->filterParameters);
}
#else
bool wideLanesAvailable() noexcept
{
    return false;
}

// Without SSE every voice goes through its own filter, and the width has no effect.
void filterVoices (Voice* const* voices, int count, int n, LaneWidth) noexcept
{
    for (int v = 0; v < count; ++v)
        voices[v]->filter.process (voices[v]->renderBuffer.getWritePointer (0), voices[v]->renderBuffer.getWritePointer (1), n,
                                   *voices[v]->filterParameters);
}
#endif

} // namespace Zelo::Sampler::Data

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
