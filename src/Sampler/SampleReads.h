#pragma once

// How a voice reads its sample: linear interpolation of both channels, four
// frames at a time where all four lie away from the loop's seams and the
// sample's ends, and the loop's equal-power crossfade. The four-frame reads
// do exactly the arithmetic of the frame-by-frame reads, lane by lane, so the
// output does not depend on where a block cuts the frames. Used by Voice
// only. Audio thread.

#include <cmath>

// juce_audio_basics decides JUCE_USE_SSE_INTRINSICS: every file that reads
// this header sees the same reads.
#include <juce_audio_basics/juce_audio_basics.h>

#if JUCE_USE_SSE_INTRINSICS
 #include <emmintrin.h>
#endif

namespace Zelo::Sampler::Data::SampleReads
{

// Linear interpolation of both render channels at x; reads clamp to the
// buffer (the first frame before it, the last frame from the last on).
inline void readFrame (const float* left, const float* right, int lastIndex, double x, float& outLeft, float& outRight) noexcept
{
    if (! (x > 0.0))
    {
        outLeft = left[0];
        outRight = right[0];
        return;
    }
    const auto index = (int) x;
    if (index >= lastIndex)
    {
        outLeft = left[lastIndex];
        outRight = right[lastIndex];
        return;
    }
    const auto fraction = (float) (x - (double) index);
    outLeft = left[index] + (left[index + 1] - left[index]) * fraction;
    outRight = right[index] + (right[index + 1] - right[index]) * fraction;
}

#if JUCE_USE_SSE_INTRINSICS
// The positions of the four frames from `frame` on, the first at pos: the
// steps come four at a time, but the positions are summed one frame after
// the other, in double precision, as the frame-by-frame loops sum them.
// Returns the position of the frame after the four.
inline double fourPositions (__m128 speed, __m128 speedStep, int frame, double pos, double& p1, double& p2, double& p3) noexcept
{
    alignas (16) float steps[4];
    const __m128 frameNumbers = _mm_cvtepi32_ps (_mm_add_epi32 (_mm_set1_epi32 (frame), _mm_setr_epi32 (0, 1, 2, 3)));
    _mm_store_ps (steps, _mm_add_ps (speed, _mm_mul_ps (speedStep, frameNumbers)));
    p1 = pos + (double) steps[0];
    p2 = p1 + (double) steps[1];
    p3 = p2 + (double) steps[2];
    return p3 + (double) steps[3];
}

// Linear interpolation of one channel at four positions whose frames and
// their successors all lie inside the buffer: each frame and its successor
// are read as one pair, then split into the frames and the successors.
inline __m128 interpolateFour (const float* source, const int* index, __m128 fraction) noexcept
{
    const auto pair = [source] (int at) noexcept { return reinterpret_cast<const __m64*> (source + at); };
    const __m128 low = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pair (index[0])), pair (index[1]));
    const __m128 high = _mm_loadh_pi (_mm_loadl_pi (_mm_setzero_ps(), pair (index[2])), pair (index[3]));
    const __m128 a = _mm_shuffle_ps (low, high, _MM_SHUFFLE (2, 0, 2, 0));
    const __m128 b = _mm_shuffle_ps (low, high, _MM_SHUFFLE (3, 1, 3, 1));
    return _mm_add_ps (a, _mm_mul_ps (_mm_sub_ps (b, a), fraction));
}
#endif

// Frames away from the loop's crossfade zones and the sample's ends, four at
// a time for as long as all four lie below `limit`: the arithmetic of the
// frame-by-frame loops, done lane by lane (the positions are still summed
// one frame after the other, in double precision, so that they come out
// exactly the same). Returns whether it read any frame; frame and position
// move on past the frames read.
inline bool readPlainFrames (const float* source0, const float* source1, float* left, float* right, int n,
                             float ratio, float ratioIncrement, int firstIndex, double limit, int& frame, double& position) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    // Worked on in locals, which stay in registers (the caller's are in memory).
    int i = frame;
    double pos = position;
    const int first = i;
    const __m128 speed = _mm_set1_ps (ratio);
    const __m128 speedStep = _mm_set1_ps (ratioIncrement);
    for (; i + 4 <= n; i += 4)
    {
        double p1, p2, p3;
        const double next = fourPositions (speed, speedStep, firstIndex + i, pos, p1, p2, p3);
        if (! (pos < limit && p1 < limit && p2 < limit && p3 < limit))
            break;

        const __m128d low = _mm_setr_pd (pos, p1), high = _mm_setr_pd (p2, p3);
        const __m128i lowIndex = _mm_cvttpd_epi32 (low), highIndex = _mm_cvttpd_epi32 (high);
        const __m128 fraction = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (low, _mm_cvtepi32_pd (lowIndex))),
                                               _mm_cvtpd_ps (_mm_sub_pd (high, _mm_cvtepi32_pd (highIndex))));
        alignas (16) int index[4];
        _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_unpacklo_epi64 (lowIndex, highIndex));

        _mm_storeu_ps (left + i, interpolateFour (source0, index, fraction));
        _mm_storeu_ps (right + i, interpolateFour (source1, index, fraction));
        pos = next;
    }
    frame = i;
    position = pos;
    return i > first;
#else
    juce::ignoreUnused (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, limit, frame, position);
    return false;
#endif
}

// The equal-power crossfade's gain curve, sin (fade * pi / 2) for fades from
// 0 to 1, as an odd polynomial of degree 9 in single precision (least squares
// on [0, 1], the first coefficient rounded so that a fade of 1 gives exactly
// 1): within 2.5e-7 of the sine, an error 132 dB under the signal it scales,
// far below hearing and below 16-bit rounding (96 dB under full scale). Every
// frame of a crossfade needs two gains; unlike a table read, the polynomial
// runs in every lane of a register. The fade is clamped to [0, 1] in double
// precision, then rounded to single.
namespace CrossfadeCurve
{
constexpr float c1 = 1.57079637f, c3 = -0.64596343f, c5 = 0.0796887353f, c7 = -0.00467254827f, c9 = 0.000150956083f;
}

inline float crossfadeGain (double fade) noexcept
{
    using namespace CrossfadeCurve;
    const auto x = (float) juce::jlimit (0.0, 1.0, fade);
    const float x2 = x * x;
    return ((((c9 * x2 + c7) * x2 + c5) * x2 + c3) * x2 + c1) * x;
}

// The equal-power crossfade: the frame and its partner across the loop.
inline void mixPartner (double fade, float& left, float& right, float partnerLeft, float partnerRight) noexcept
{
    const float mainGain = crossfadeGain (1.0 - fade);
    const float partnerGain = crossfadeGain (fade);
    left = mainGain * left + partnerGain * partnerLeft;
    right = mainGain * right + partnerGain * partnerRight;
}

#if JUCE_USE_SSE_INTRINSICS
// Four lanes of the gain curve: the arithmetic of crossfadeGain, lane by lane.
inline __m128 crossfadeGains (__m128d lowFades, __m128d highFades) noexcept
{
    using namespace CrossfadeCurve;
    const auto clamp = [] (__m128d fade) noexcept { return _mm_min_pd (_mm_max_pd (fade, _mm_setzero_pd()), _mm_set1_pd (1.0)); };
    const __m128 x = _mm_movelh_ps (_mm_cvtpd_ps (clamp (lowFades)), _mm_cvtpd_ps (clamp (highFades)));
    const __m128 x2 = _mm_mul_ps (x, x);
    __m128 p = _mm_add_ps (_mm_mul_ps (_mm_set1_ps (c9), x2), _mm_set1_ps (c7));
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (c5));
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (c3));
    p = _mm_add_ps (_mm_mul_ps (p, x2), _mm_set1_ps (c1));
    return _mm_mul_ps (p, x);
}
#endif

// Frames inside a crossfade under way, four at a time for as long as all
// four lie inside the zone (the head zone from the loop start, or the tail
// zone before the loop end) and every read, the frame's and its partner's,
// lies inside the buffer: the arithmetic of the frame-by-frame loops, lane
// by lane, as in readPlainFrames. i and pos move on past the frames read; a
// position that reaches the loop end is wrapped as those loops wrap it.
// fadeScale is one over the crossfade's length: a fade is the distance into
// the zone times it, a product rather than a division, in every path alike.
template <bool headZone>
inline void readCrossfadeFrames (const float* source0, const float* source1, float* left, float* right, int n,
                                 float ratio, float ratioIncrement, int firstIndex, int lastIndex, double loopStart,
                                 double loopEnd, double zoneEdge, double fadeScale, int& i, double& pos) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    const __m128 speed = _mm_set1_ps (ratio);
    const __m128 speedStep = _mm_set1_ps (ratioIncrement);
    const __m128d scale = _mm_set1_pd (fadeScale);
    const __m128d edge = _mm_set1_pd (zoneEdge);
    const __m128d start = _mm_set1_pd (loopStart), end = _mm_set1_pd (loopEnd);
    const double lastRead = (double) lastIndex;
    const auto inZone = [&] (double p) noexcept
    {
        return headZone ? (p >= loopStart && p < zoneEdge) : (p > zoneEdge && p < loopEnd);
    };
    for (; i + 4 <= n; i += 4)
    {
        double p1, p2, p3;
        const double next = fourPositions (speed, speedStep, firstIndex + i, pos, p1, p2, p3);
        if (! (inZone (pos) && inZone (p1) && inZone (p2) && inZone (p3)))
            break;

        const __m128d low = _mm_setr_pd (pos, p1), high = _mm_setr_pd (p2, p3);
        // head: partner pos - loopStart + loopEnd, fade (edge - pos) / length;
        // tail: partner loopStart - (loopEnd - pos), fade (pos - edge) / length.
        const __m128d partnerLow = headZone ? _mm_add_pd (_mm_sub_pd (low, start), end) : _mm_sub_pd (start, _mm_sub_pd (end, low));
        const __m128d partnerHigh = headZone ? _mm_add_pd (_mm_sub_pd (high, start), end) : _mm_sub_pd (start, _mm_sub_pd (end, high));
        alignas (16) double partners[4];
        _mm_store_pd (partners, partnerLow);
        _mm_store_pd (partners + 2, partnerHigh);
        // The reads the frame-by-frame loop would clamp are left to it.
        if (! (pos > 0.0 && p3 < lastRead && partners[0] > 0.0 && partners[1] > 0.0 && partners[2] > 0.0 && partners[3] > 0.0
               && partners[0] < lastRead && partners[1] < lastRead && partners[2] < lastRead && partners[3] < lastRead))
            break;

        const __m128d fadeLow = _mm_mul_pd (headZone ? _mm_sub_pd (edge, low) : _mm_sub_pd (low, edge), scale);
        const __m128d fadeHigh = _mm_mul_pd (headZone ? _mm_sub_pd (edge, high) : _mm_sub_pd (high, edge), scale);
        const __m128d one = _mm_set1_pd (1.0);
        const __m128 mainGain = crossfadeGains (_mm_sub_pd (one, fadeLow), _mm_sub_pd (one, fadeHigh));
        const __m128 partnerGain = crossfadeGains (fadeLow, fadeHigh);

        // Both channels of the frames, then of their partners.
        const auto interpolate = [source0, source1] (__m128d at0, __m128d at1, __m128& outLeft, __m128& outRight) noexcept
        {
            const __m128i index0 = _mm_cvttpd_epi32 (at0), index1 = _mm_cvttpd_epi32 (at1);
            const __m128 fraction = _mm_movelh_ps (_mm_cvtpd_ps (_mm_sub_pd (at0, _mm_cvtepi32_pd (index0))),
                                                   _mm_cvtpd_ps (_mm_sub_pd (at1, _mm_cvtepi32_pd (index1))));
            alignas (16) int index[4];
            _mm_store_si128 (reinterpret_cast<__m128i*> (index), _mm_unpacklo_epi64 (index0, index1));
            outLeft = interpolateFour (source0, index, fraction);
            outRight = interpolateFour (source1, index, fraction);
        };
        __m128 mainLeft, mainRight, partnerLeft, partnerRight;
        interpolate (low, high, mainLeft, mainRight);
        interpolate (partnerLow, partnerHigh, partnerLeft, partnerRight);
        _mm_storeu_ps (left + i, _mm_add_ps (_mm_mul_ps (mainGain, mainLeft), _mm_mul_ps (partnerGain, partnerLeft)));
        _mm_storeu_ps (right + i, _mm_add_ps (_mm_mul_ps (mainGain, mainRight), _mm_mul_ps (partnerGain, partnerRight)));

        pos = next;
        if (pos >= loopEnd)
            pos = pos - loopEnd + loopStart;
    }
#else
    juce::ignoreUnused (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, lastIndex, loopStart, loopEnd,
                        zoneEdge, fadeScale, i, pos);
#endif
}

// Whether this processor runs readCrossfadeFramesWide (it has AVX2).
bool wideReadsAvailable() noexcept;

// readCrossfadeFrames on processors with AVX2: the four frames' positions,
// partners and fades in one 256-bit register each and the gain curve read
// for four lanes at once, with the same operations in the same order lane by
// lane (no fused multiply-add), so the output is the same to the bit. Only
// call it where wideReadsAvailable().
template <bool headZone>
void readCrossfadeFramesWide (const float* source0, const float* source1, float* left, float* right, int n,
                              float ratio, float ratioIncrement, int firstIndex, int lastIndex, double loopStart,
                              double loopEnd, double zoneEdge, double fadeScale, int& i, double& pos) noexcept;

} // namespace Zelo::Sampler::Data::SampleReads
