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

// One channel of four voices. The steps are those of
// Voice::StereoFilter::process, lane by lane.
void filterFour (Voice* const* four, int channel, int n) noexcept
{
    alignas (16) float g[lanes], damping[lanes], h[lanes], a1[lanes], a2[lanes];
    float* data[lanes];
    for (int v = 0; v < lanes; ++v)
    {
        const auto& parameters = *four[v]->filterParameters;
        g[v] = parameters.g;
        damping[v] = parameters.R2 + parameters.g;
        h[v] = parameters.h;
        a1[v] = four[v]->filter.s1[channel];
        a2[v] = four[v]->filter.s2[channel];
        data[v] = four[v]->renderBuffer.getWritePointer (channel);
    }

    const __m128 vg = _mm_load_ps (g), vd = _mm_load_ps (damping), vh = _mm_load_ps (h);
    __m128 s1 = _mm_load_ps (a1), s2 = _mm_load_ps (a2);

    const auto step = [&] (__m128 x) noexcept
    {
        const __m128 high = _mm_mul_ps (_mm_sub_ps (_mm_sub_ps (x, s2), _mm_mul_ps (s1, vd)), vh);
        const __m128 highG = _mm_mul_ps (high, vg);
        const __m128 band = _mm_add_ps (highG, s1);
        s1 = _mm_add_ps (highG, band);
        const __m128 bandG = _mm_mul_ps (band, vg);
        const __m128 low = _mm_add_ps (bandG, s2);
        s2 = _mm_add_ps (bandG, low);
        return low;
    };

    // Four frames of four voices at a time: loaded per voice, turned into
    // one register per frame, and back.
    int i = 0;
    for (; i + 4 <= n; i += 4)
    {
        __m128 r0 = _mm_loadu_ps (data[0] + i), r1 = _mm_loadu_ps (data[1] + i);
        __m128 r2 = _mm_loadu_ps (data[2] + i), r3 = _mm_loadu_ps (data[3] + i);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        r0 = step (r0);
        r1 = step (r1);
        r2 = step (r2);
        r3 = step (r3);
        _MM_TRANSPOSE4_PS (r0, r1, r2, r3);
        _mm_storeu_ps (data[0] + i, r0);
        _mm_storeu_ps (data[1] + i, r1);
        _mm_storeu_ps (data[2] + i, r2);
        _mm_storeu_ps (data[3] + i, r3);
    }
    for (; i < n; ++i)
    {
        alignas (16) float x[lanes];
        for (int v = 0; v < lanes; ++v)
            x[v] = data[v][i];
        _mm_store_ps (x, step (_mm_load_ps (x)));
        for (int v = 0; v < lanes; ++v)
            data[v][i] = x[v];
    }

    _mm_store_ps (a1, s1);
    _mm_store_ps (a2, s2);
    for (int v = 0; v < lanes; ++v)
    {
        four[v]->filter.s1[channel] = a1[v];
        four[v]->filter.s2[channel] = a2[v];
    }
}
} // namespace

void filterVoices (Voice* const* voices, int count, int n) noexcept
{
    int v = 0;
    for (; v + lanes <= count; v += lanes)
        for (int channel = 0; channel < 2; ++channel)
            filterFour (voices + v, channel, n);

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
