/*
 * Provides the AVX2 form of the loop crossfade read and the test for whether the processor can run
 * it. A caller asks wideReadsAvailable first, then readCrossfadeFramesWide handles groups of four
 * frames and moves i and pos past them. Frames it declines stay with the caller, which continues
 * from the same i and pos. Builds without the needed compiler support forward to
 * readCrossfadeFrames.
 */
#include "Sampler/SampleReads.h"

#if JUCE_USE_SSE_INTRINSICS && (defined (__GNUC__) || defined (__clang__))
 #include <immintrin.h>
 #define ZELO_WIDE_READS 1
#endif

namespace Zelo::Sampler::Data::SampleReads
{

#if ZELO_WIDE_READS
namespace
{
// Asked once, before main: the audio thread only reads it.
const bool processorHasAvx2 = []
{
    // Static initialisers may run before the compiler's runtime has gathered the processor data
    // that __builtin_cpu_supports reads, so it is gathered here first.
    __builtin_cpu_init();
    return __builtin_cpu_supports ("avx2") != 0;
}();
} // namespace

bool wideReadsAvailable() noexcept
{
    return processorHasAvx2;
}

 // Enables AVX2 for the marked functions alone, so the rest of the file still runs on processors
 // without it. The attribute does not ask for FMA, whose single rounding would change the last
 // bits of the output.
 #define ZELO_AVX2 __attribute__ ((target ("avx2")))

namespace
{
ZELO_AVX2 inline __m256d clamp (__m256d fade) noexcept
{
    return _mm256_min_pd (_mm256_max_pd (fade, _mm256_setzero_pd()), _mm256_set1_pd (1.0));
}

// The gain curve at the four frames' fades and at one minus them, all eight
// lanes in one register: the arithmetic of crossfadeGain, lane by lane.
ZELO_AVX2 inline void wideCrossfadeGains (__m256d fade, __m128& mainGain, __m128& partnerGain) noexcept
{
    using namespace CrossfadeCurve;
    // The low half holds one minus the fades, for the frames, and the high half the fades, for the
    // partners. A fade of 0.25 puts 0.75 and 0.25 here, giving gains of about 0.924 and 0.383,
    // whose squares add up to 1.
    const __m256 x = _mm256_insertf128_ps (_mm256_castps128_ps256 (_mm256_cvtpd_ps (clamp (_mm256_sub_pd (_mm256_set1_pd (1.0), fade)))),
                                           _mm256_cvtpd_ps (clamp (fade)), 1);
    const __m256 x2 = _mm256_mul_ps (x, x);
    __m256 p = _mm256_add_ps (_mm256_mul_ps (_mm256_set1_ps (c9), x2), _mm256_set1_ps (c7));
    p = _mm256_add_ps (_mm256_mul_ps (p, x2), _mm256_set1_ps (c5));
    p = _mm256_add_ps (_mm256_mul_ps (p, x2), _mm256_set1_ps (c3));
    p = _mm256_add_ps (_mm256_mul_ps (p, x2), _mm256_set1_ps (c1));
    p = _mm256_mul_ps (p, x);
    mainGain = _mm256_castps256_ps128 (p);
    partnerGain = _mm256_extractf128_ps (p, 1);
}

// Both channels at four positions inside the buffer, as interpolateFour.
ZELO_AVX2 inline void wideInterpolate (const float* source0, const float* source1, __m256d at, __m128& outLeft,
                                       __m128& outRight) noexcept
{
    // Truncation equals rounding down because the caller admits only positions above zero: 10.25
    // gives frame 10 and fraction 0.25. The fraction is taken in double and then rounded to float,
    // as readFrame does.
    const __m128i index = _mm256_cvttpd_epi32 (at);
    const __m128 fraction = _mm256_cvtpd_ps (_mm256_sub_pd (at, _mm256_cvtepi32_pd (index)));
    alignas (16) int frames[4];
    _mm_store_si128 (reinterpret_cast<__m128i*> (frames), index);
    outLeft = interpolateFour (source0, frames, fraction);
    outRight = interpolateFour (source1, frames, fraction);
}

// headZone picks the zone at compile time: true covers loopStart up to zoneEdge, false covers
// zoneEdge up to loopEnd. The loop stops at the first group it cannot read whole, with i and pos
// still at that group's first frame.
template <bool headZone>
ZELO_AVX2 void crossfadeFramesAvx2 (const float* source0, const float* source1, float* left, float* right, int n,
                                    float ratio, float ratioIncrement, int firstIndex, int lastIndex, double loopStart,
                                    double loopEnd, double zoneEdge, double fadeScale, int& i, double& pos) noexcept
{
    const __m128 speed = _mm_set1_ps (ratio);
    const __m128 speedStep = _mm_set1_ps (ratioIncrement);
    const __m256d scale = _mm256_set1_pd (fadeScale);
    const __m256d edge = _mm256_set1_pd (zoneEdge);
    const __m256d start = _mm256_set1_pd (loopStart), end = _mm256_set1_pd (loopEnd);
    const __m256d zero = _mm256_setzero_pd();
    const __m256d lastRead = _mm256_set1_pd ((double) lastIndex);
    const auto inZone = [&] (double p) noexcept
    {
        return headZone ? (p >= loopStart && p < zoneEdge) : (p > zoneEdge && p < loopEnd);
    };
    for (; i + 4 <= n; i += 4)
    {
        double p1, p2, p3;
        // Steps depend on firstIndex + i, the frame's number beyond this block. With ratio 1.5, no
        // increment and pos 100, the group is 100, 101.5, 103 and 104.5, and next is 106.
        const double next = fourPositions (speed, speedStep, firstIndex + i, pos, p1, p2, p3);
        if (! (inZone (pos) && inZone (p1) && inZone (p2) && inZone (p3)))
            break;

        const __m256d at = _mm256_setr_pd (pos, p1, p2, p3);
        // With a loop from 1000 to 5000, head position 1010 pairs with 5010, past the loop end,
        // and tail position 4990 with 990, before the loop start. The order of the operations
        // matters, as another order could round differently.
        const __m256d partner = headZone ? _mm256_add_pd (_mm256_sub_pd (at, start), end)
                                         : _mm256_sub_pd (start, _mm256_sub_pd (end, at));
        // The reads the frame-by-frame loop would clamp are left to it (the
        // positions rise, so the first is the lowest and the last the highest).
        const __m256d inside = _mm256_and_pd (_mm256_cmp_pd (partner, zero, _CMP_GT_OQ), _mm256_cmp_pd (partner, lastRead, _CMP_LT_OQ));
        // Staying below lastIndex matters because interpolation also reads the following frame.
        // The mask 0xf means that all four partner lanes passed both tests.
        if (! (pos > 0.0 && p3 < (double) lastIndex && _mm256_movemask_pd (inside) == 0xf))
            break;

        // For a crossfade of 100 frames, position 1010 with the head edge at 1100 gives 90 x 0.01
        // = 0.9, and so does 4990 with the tail edge at 4900. The partner is thus loudest next to
        // the loop's seam.
        const __m256d fade = _mm256_mul_pd (headZone ? _mm256_sub_pd (edge, at) : _mm256_sub_pd (at, edge), scale);
        __m128 mainGain, partnerGain;
        wideCrossfadeGains (fade, mainGain, partnerGain);

        __m128 mainLeft, mainRight, partnerLeft, partnerRight;
        wideInterpolate (source0, source1, at, mainLeft, mainRight);
        wideInterpolate (source0, source1, partner, partnerLeft, partnerRight);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_mul_ps (mainGain, mainLeft), _mm_mul_ps (partnerGain, partnerLeft)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_mul_ps (mainGain, mainRight), _mm_mul_ps (partnerGain, partnerRight)));

        pos = next;
        // Only next can have reached the loop end, since inZone kept the four frames before it. In
        // a loop from 1000 to 5000, 5002.5 becomes 1002.5, which keeps the fractional part.
        if (pos >= loopEnd)
            pos = pos - loopEnd + loopStart;
    }
}
} // namespace

// The declaration's function, without a target of its own (a target on it
// would make it a second version of itself): it hands on to the AVX2 one.
template <bool headZone>
void readCrossfadeFramesWide (const float* source0, const float* source1, float* left, float* right, int n, float ratio,
                              float ratioIncrement, int firstIndex, int lastIndex, double loopStart, double loopEnd,
                              double zoneEdge, double fadeScale, int& i, double& pos) noexcept
{
    crossfadeFramesAvx2<headZone> (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex, loopStart,
                                   loopEnd, zoneEdge, fadeScale, i, pos);
}
#else
// With no AVX2 path built, the answer is false on every processor; the template below still exists
// so that calls to it link.
bool wideReadsAvailable() noexcept
{
    return false;
}

template <bool headZone>
void readCrossfadeFramesWide (const float* source0, const float* source1, float* left, float* right, int n, float ratio,
                              float ratioIncrement, int firstIndex, int lastIndex, double loopStart, double loopEnd,
                              double zoneEdge, double fadeScale, int& i, double& pos) noexcept
{
    readCrossfadeFrames<headZone> (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex,
                                   loopStart, loopEnd, zoneEdge, fadeScale, i, pos);
}
#endif

// The header only declares the template and its body lives in this file, so both values of
// headZone must be instantiated here or callers elsewhere would not link.
template void readCrossfadeFramesWide<true> (const float*, const float*, float*, float*, int, float, float, int, int, double,
                                             double, double, double, int&, double&) noexcept;
template void readCrossfadeFramesWide<false> (const float*, const float*, float*, float*, int, float, float, int, int,
                                              double, double, double, double, int&, double&) noexcept;

} // namespace Zelo::Sampler::Data::SampleReads
