#include "Sampler/VoiceLanes.h"

#if JUCE_USE_SSE_INTRINSICS
 #include <xmmintrin.h>
#endif

JUCE_BEGIN_IGNORE_WARNINGS_GCC_LIKE ("-Wdeprecated-declarations")

namespace Zelo::Sampler::Data
{

#if JUCE_USE_SSE_INTRINSICS
namespace
{
constexpr int lanes = 4;

// Both channels of four voices: two dependency chains that overlap. The
// steps are those of Voice::StereoFilter::process, lane by lane.
void filterFour (Voice* const* four, int n) noexcept
{
    alignas (16) float g[lanes], damping[lanes], h[lanes], a1[2][lanes], a2[2][lanes];
    float* data[2][lanes];
    for (int v = 0; v < lanes; ++v)
    {
        const auto& parameters = *four[v]->filterParameters;
        g[v] = parameters.g;
        damping[v] = parameters.R2 + parameters.g;
        h[v] = parameters.h;
        for (int c = 0; c < 2; ++c)
        {
            a1[c][v] = four[v]->filter.s1[c];
            a2[c][v] = four[v]->filter.s2[c];
            data[c][v] = four[v]->renderBuffer.getWritePointer (c);
        }
    }

    const __m128 vg = _mm_load_ps (g), vd = _mm_load_ps (damping), vh = _mm_load_ps (h);
    __m128 s1[2] = { _mm_load_ps (a1[0]), _mm_load_ps (a1[1]) };
    __m128 s2[2] = { _mm_load_ps (a2[0]), _mm_load_ps (a2[1]) };

    const auto step = [&] (int c, __m128 x) noexcept
    {
        const __m128 high = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, s2[c]), _mm_mul_ps (s1[c], vd)), vh);
        const __m128 highG = _mm_mul_ps (high, vg);
        const __m128 band = _mm_add_ps (highG, s1[c]);
        s1[c] = _mm_add_ps (highG, band);
        const __m128 bandG = _mm_mul_ps (band, vg);
        const __m128 low = _mm_add_ps (bandG, s2[c]);
        s2[c] = _mm_add_ps (bandG, low);
        return low;
    };

    // Four frames of four voices at a time: loaded per voice, turned into
    // one register per frame, and back.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 l0 = _mm_loadu_ps (data[0][0] + i), l1 = _mm_loadu_ps (data[0][1] + i);
        __m128 l2 = _mm_loadu_ps (data[0][2] + i), l3 = _mm_loadu_ps (data[0][3] + i);
        __m128 r0 = _mm_loadu_ps (data[1][0] + i), r1 = _mm_loadu_ps (data[1][1] + i);
        __m128 r2 = _mm_loadu_ps (data[1][2] + i), r3 = _mm_loadu_ps (data[1][3] + i);
        _MM_TRANSPOSE4_PS (l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        l0 = step (0, l0);
        r0 = step (1, r0);
        l1 = step (0, l1);
        r1 = step (1, r1);
        l2 = step (0, l2);
        r2 = step (1, r2);
        l3 = step (0, l3);
        r3 = step (1, r3);
        _MM_TRANSPOSE4_PS (l0, l1, l2, l3);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (data[0][0] + i, l0);
        _mm_storeu_ps (data[0][1] + i, l1);
        _mm_storeu_ps (data[0][2] + i, l2);
        _mm_storeu_ps (data[0][3] + i, l3);
        _mm_storeu_ps (data[1][0] + i, r0);
        _mm_storeu_ps (data[1][1] + i, r1);
        _mm_storeu_ps (data[1][2] + i, r2);
        _mm_storeu_ps (data[1][3] + i, r3);
    }
    for (; i < n; ++i)
    {
        for (int c = 0; c < 2; ++c)
        {
            alignas (16) float x[lanes];
            for (int v = 0; v < lanes; ++v)
                x[v] = data[c][v][i];
            _mm_store_ps (x, step (c, _mm_load_ps (x)));
            for (int v = 0; v < lanes; ++v)
                data[c][v][i] = x[v];
        }
    }

    for (int c = 0; c < 2; ++c)
    {
        _mm_store_ps (a1[c], s1[c]);
        _mm_store_ps (a2[c], s2[c]);
        for (int v = 0; v < lanes; ++v)
        {
            four[v]->filter.s1[c] = a1[c][v];
            four[v]->filter.s2[c] = a2[c][v];
        }
    }
}
} // namespace

void filterVoices (Voice* const* voices, int count, int n) noexcept
{
    int v = 0;
    for (; v + lanes <= count; v += lanes)
        filterFour (voices + v, n);

    for (; v < count; ++v)
        voices[v]->filter.process (voices[v]->renderBuffer.getWritePointer (0), voices[v]->renderBuffer.getWritePointer (1), n,
                                   *voices[v]->filterParameters);
}
#else
void filterVoices (Voice* const* voices, int count, int n) noexcept
{
    for (int v = 0; v < count; ++v)
        voices[v]->filter.process (voices[v]->renderBuffer.getWritePointer (0), voices[v]->renderBuffer.getWritePointer (1), n,
                                   *voices[v]->filterParameters);
}
#endif

} // namespace Zelo::Sampler::Data

JUCE_END_IGNORE_WARNINGS_GCC_LIKE
