// The voice's sample reads: the crossfade's gain curve against the sine it
// stands for, and the four-frame reads on four lanes and on the processor's
// widest registers against the frame-by-frame reads: the same frames, to the
// bit, and the same position after them, at every speed and zone edge, so
// that the sound depends neither on where a block cuts the frames nor on the
// processor it plays on.

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include <gtest/gtest.h>

#include "Sampler/SampleReads.h"

using namespace Zelo::Sampler::Data::SampleReads;

namespace
{
constexpr int sampleFrames = 20000;
constexpr int loopStart = 6000, loopEnd = 16000, crossfade = 3000;
constexpr int chunk = 32;

struct Source
{
    Source() : left ((size_t) sampleFrames), right ((size_t) sampleFrames)
    {
        // Not periodic over a few frames, so that a frame read from the wrong
        // place shows.
        for (int i = 0; i < sampleFrames; ++i)
        {
            left[(size_t) i] = (float) std::sin (i * 0.0123 + 0.3 * std::sin (i * 0.00071));
            right[(size_t) i] = (float) std::cos (i * 0.0311) * 0.7f;
        }
    }
    std::vector<float> left, right;
};

struct Read
{
    std::vector<float> left = std::vector<float> ((size_t) chunk, -9.0f), right = std::vector<float> ((size_t) chunk, -9.0f);
    int framesRead = 0;
    double position = 0.0;
};

bool sameBits (const std::vector<float>& a, const std::vector<float>& b)
{
    return std::memcmp (a.data(), b.data(), a.size() * sizeof (float)) == 0;
}

// The voice's frame-by-frame crossfade loop, frames frames from pos.
Read readFrameByFrame (const Source& source, bool headZone, double pos, float ratio, float increment, int firstIndex, int frames)
{
    const double half = crossfade * 0.5, fadeScale = 1.0 / crossfade;
    Read r;
    for (int i = 0; i < frames; ++i)
    {
        const double partner = headZone ? pos - loopStart + loopEnd : loopStart - (loopEnd - pos);
        const double fade = headZone ? (loopStart + half - pos) * fadeScale : (pos - (loopEnd - half)) * fadeScale;
        float l, rr, pl, pr;
        readFrame (source.left.data(), source.right.data(), sampleFrames - 1, pos, l, rr);
        readFrame (source.left.data(), source.right.data(), sampleFrames - 1, partner, pl, pr);
        mixPartner (fade, l, rr, pl, pr);
        r.left[(size_t) i] = l;
        r.right[(size_t) i] = rr;
        pos += ratio + increment * (float) (firstIndex + i);
        if (pos >= loopEnd)
            pos = pos - loopEnd + loopStart;
    }
    r.framesRead = frames;
    r.position = pos;
    return r;
}
} // namespace

TEST (SampleReads, CrossfadeGainFollowsTheEqualPowerCurve)
{
    // The polynomial against the sine: the bound its comment gives, and the
    // ends exact, so that a crossfade starts and ends without a step.
    double worst = 0.0, worstPower = 0.0;
    for (int k = 0; k <= 100000; ++k)
    {
        const double fade = k / 100000.0;
        const double gain = crossfadeGain (fade), other = crossfadeGain (1.0 - fade);
        worst = std::max (worst, std::abs (gain - std::sin (fade * juce::MathConstants<double>::halfPi)));
        worstPower = std::max (worstPower, std::abs (gain * gain + other * other - 1.0));
    }
    EXPECT_LT (worst, 2.5e-7);
    EXPECT_LT (worstPower, 1.0e-6);
    EXPECT_EQ (crossfadeGain (0.0), 0.0f);
    EXPECT_EQ (crossfadeGain (1.0), 1.0f);
    EXPECT_EQ (crossfadeGain (-0.5), 0.0f); // clamped
    EXPECT_EQ (crossfadeGain (1.5), 1.0f);
}

TEST (SampleReads, FourFrameCrossfadeReadsMatchTheFrameByFrameReadsToTheBit)
{

    const Source source;
    const double half = crossfade * 0.5;
    const double headEnd = loopStart + half, tailStart = loopEnd - half;

    struct Case
    {
        bool headZone;
        double start;    // position of the first frame
        float ratio;     // speed at the first frame of the slice
        float increment; // speed change per frame of the slice
        int firstIndex;  // where in its slice the chunk starts
    };
    const Case cases[] = {
        { true, loopStart + 0.25, 1.0f, 0.0f, 0 },
        { true, loopStart + 17.3, 1.7491f, 0.00031f, 5 },
        { true, headEnd - 40.0, 2.37f, -0.0012f, 0 },    // leaves the zone inside the chunk
        { true, loopStart + 100.9, 0.1234f, 0.0f, 28 },  // only a few frames left in the slice
        { false, tailStart + 0.5, 1.0f, 0.0f, 0 },
        { false, tailStart + 123.456, 0.61803f, 0.0007f, 3 },
        { false, loopEnd - 30.2, 1.9999f, 0.0f, 0 },      // wraps to the loop start
        { false, loopEnd - 3.0, 0.5f, -0.0001f, 16 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << (c.headZone ? "head" : "tail") << " zone from " << c.start << " at " << c.ratio
                                         << " + " << c.increment << " from slice frame " << c.firstIndex);
        const int n = chunk - c.firstIndex;
        const auto run = [&] (bool wide)
        {
            Read r;
            r.position = c.start;
            const auto read = c.headZone ? (wide ? readCrossfadeFramesWide<true> : readCrossfadeFrames<true>)
                                         : (wide ? readCrossfadeFramesWide<false> : readCrossfadeFrames<false>);
            read (source.left.data(), source.right.data(), r.left.data(), r.right.data(), n, c.ratio, c.increment, c.firstIndex,
                  sampleFrames - 1, loopStart, loopEnd, c.headZone ? headEnd : tailStart, 1.0 / crossfade, r.framesRead, r.position);
            return r;
        };
        const auto four = run (false);
        ASSERT_GT (four.framesRead, 0); // the case reads frames at all
        auto expected = readFrameByFrame (source, c.headZone, c.start, c.ratio, c.increment, c.firstIndex, four.framesRead);
        EXPECT_EQ (four.position, expected.position);
        for (int i = four.framesRead; i < chunk; ++i)
            expected.left[(size_t) i] = expected.right[(size_t) i] = -9.0f; // not written
        EXPECT_TRUE (sameBits (four.left, expected.left));
        EXPECT_TRUE (sameBits (four.right, expected.right));

        if (! wideReadsAvailable())
            continue; // no AVX2 here
        const auto wide = run (true);
        EXPECT_EQ (wide.framesRead, four.framesRead);
        EXPECT_EQ (wide.position, four.position);
        EXPECT_TRUE (sameBits (wide.left, four.left));
        EXPECT_TRUE (sameBits (wide.right, four.right));
    }
}
