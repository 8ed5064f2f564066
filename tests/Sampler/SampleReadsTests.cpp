// The voice's sample reads on the processor's widest registers against the
// four-lane reads: the same frames, to the bit, and the same position after
// them, at every speed and zone edge, so that the sound does not depend on
// the processor it plays on.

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
} // namespace

TEST (SampleReads, CrossfadeReadsOnWideRegistersMatchTheFourLaneReadsToTheBit)
{
    if (! wideReadsAvailable())
        GTEST_SKIP() << "this processor has no AVX2";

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
                  sampleFrames - 1, loopStart, loopEnd, c.headZone ? headEnd : tailStart, crossfade, r.framesRead, r.position);
            return r;
        };
        const auto four = run (false), wide = run (true);

        EXPECT_GT (four.framesRead, 0); // the case reads frames at all
        EXPECT_EQ (wide.framesRead, four.framesRead);
        EXPECT_EQ (wide.position, four.position);
        EXPECT_TRUE (sameBits (wide.left, four.left));
        EXPECT_TRUE (sameBits (wide.right, four.right));
    }
}
