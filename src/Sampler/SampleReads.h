#pragma once

// How a voice reads its sample: linear interpolation of both channels, four
// frames at a time where all four lie away from the loop's seams and the
// sample's ends, and the loop's equal-power crossfade. The four-frame reads
// do exactly the arithmetic of the frame-by-frame reads, lane by lane, so the
// output does not depend on where a block cuts the frames. Used by Voice
// only. Audio thread.

#include <array>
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
// exactly the same). Returns whether it read any frame; i and pos move on
// past the frames read.
inline bool readPlainFrames (const float* source0, const float* source1, float* left, float* right, int n,
                             float ratio, float ratioIncrement, int firstIndex, double limit, int& i, double& pos) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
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
    return i > first;
#else
    juce::ignoreUnused (source0, source1, left, right, n, ratio, ratioIncrement, firstIndex, limit, i, pos);
    return false;
#endif
}

// The equal-power crossfade's gain curve, sin (fade * pi / 2) for fades from
// 0 to 1, in a table read with linear interpolation: every frame of a
// crossfade needs a sine and a cosine, and the table costs two reads. At
// 4096 steps the interpolation is off the curve by at most
// (pi / 2 / 4096)^2 / 8, about 2e-8: below the rounding of the float gains.
class CrossfadeGainTable
{
public:
    CrossfadeGainTable()
    {
        for (int i = 0; i <= steps; ++i)
            gains[(size_t) i] = (float) std::sin ((double) i / steps * juce::MathConstants<double>::halfPi);
        gains[steps + 1] = gains[steps]; // read (times a zero fraction) at a fade of exactly 1
    }

    // sin (fade * pi / 2); the cosine is the same curve read at 1 - fade.
    float operator() (double fade) const noexcept
    {
        const double x = juce::jlimit (0.0, 1.0, fade) * steps;
        const auto index = (int) x;
        return interpolate (index, (float) (x - (double) index));
    }

    // The curve between step `index` (0 to stepCount) and the next.
    float interpolate (int index, float fraction) const noexcept
    {
        return gains[(size_t) index] + (gains[(size_t) index + 1] - gains[(size_t) index]) * fraction;
    }

    static constexpr double stepCount() noexcept { return steps; }
    // The curve's steps, for reads of several lanes at once.
    const float* data() const noexcept { return gains.data(); }

private:
    static constexpr int steps = 4096;
    std::array<float, steps + 2> gains {};
};

// The one table, filled before main (so that the audio thread never builds it).
extern const CrossfadeGainTable crossfadeGain;

// The equal-power crossfade: the frame and its partner across the loop.
inline void mixPartner (double fade, float& left, float& right, float partnerLeft, float partnerRight) noexcept
{
    const float mainGain = crossfadeGain (1.0 - fade);
    const float partnerGain = crossfadeGain (fade);
    left = mainGain * left + partnerGain * partnerLeft;
    right = mainGain * right + partnerGain * partnerRight;
}

#if JUCE_USE_SSE_INTRINSICS
// Four lanes of the crossfade's gain curve: the arithmetic of
// CrossfadeGainTable::operator(), lane by lane, on fades from 0 to 1.
inline __m128 crossfadeGains (__m128d lowFades, __m128d highFades) noexcept
{
    const __m128d steps = _mm_set1_pd (crossfadeGain.stepCount());
    const auto lookUp = [&] (__m128d fade, float* out) noexcept
    {
        const __m128d x = _mm_mul_pd (_mm_min_pd (_mm_max_pd (fade, _mm_setzero_pd()), _mm_set1_pd (1.0)), steps);
        const __m128i index = _mm_cvttpd_epi32 (x);
        alignas (16) float fraction[4];
        alignas (16) int at[4];
        _mm_store_ps (fraction, _mm_cvtpd_ps (_mm_sub_pd (x, _mm_cvtepi32_pd (index))));
        _mm_store_si128 (reinterpret_cast<__m128i*> (at), index);
        for (int k = 0; k < 2; ++k)
            out[k] = crossfadeGain.interpolate (at[k], fraction[k]);
    };
    alignas (16) float gains[4];
    lookUp (lowFades, gains);
    lookUp (highFades, gains + 2);
    return _mm_load_ps (gains);
}
#endif

// Frames inside a crossfade under way, four at a time for as long as all
// four lie inside the zone (the head zone from the loop start, or the tail
// zone before the loop end) and every read, the frame's and its partner's,
// lies inside the buffer: the arithmetic of the frame-by-frame loops, lane
// by lane, as in readPlainFrames. i and pos move on past the frames read; a
// position that reaches the loop end is wrapped as those loops wrap it.
template <bool headZone>
inline void readCrossfadeFrames (const float* source0, const float* source1, float* left, float* right, int n,
                                 float ratio, float ratioIncrement, int firstIndex, int lastIndex, double loopStart,
                                 double loopEnd, double zoneEdge, double crossfade, int& i, double& pos) noexcept
{
#if JUCE_USE_SSE_INTRINSICS
    const __m128 speed = _mm_set1_ps (ratio);
    const __m128 speedStep = _mm_set1_ps (ratioIncrement);
    const __m128d length = _mm_set1_pd (crossfade);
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

        const __m128d fadeLow = _mm_div_pd (headZone ? _mm_sub_pd (edge, low) : _mm_sub_pd (low, edge), length);
        const __m128d fadeHigh = _mm_div_pd (headZone ? _mm_sub_pd (edge, high) : _mm_sub_pd (high, edge), length);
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
                        zoneEdge, crossfade, i, pos);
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
                              double loopEnd, double zoneEdge, double crossfade, int& i, double& pos) noexcept;

} // namespace Zelo::Sampler::Data::SampleReads
