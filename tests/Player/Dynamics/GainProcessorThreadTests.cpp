#include "TestSignals.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

using namespace Zelo::Player;
using namespace Zelo::Player::TestSignals;

// The audio thread renders while the message thread moves the fader, mutes,
// polls the meters and installs and removes the dynamics stage. The meters must
// always hold a level that one of the settings could have produced.
TEST (GainProcessorThreads, RenderingWhileTheMessageThreadChangesSettings)
{
    GainProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);

    constexpr int blocksToRender = 3000;
    constexpr float maximumGain = 2.0f;
    std::atomic<bool> rendering { true };

    std::thread audio ([&] {
        juce::Random random (5);
        const auto source = makeBuffer (2, blockSize, [&] (int, int) { return random.nextFloat() * 2.0f - 1.0f; });
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::MidiBuffer midi;

        for (int block = 0; block < blocksToRender; ++block)
        {
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);
        }

        rendering = false;
    });

    int polls = 0;
    bool levelsInRange = true;

    while (rendering)
    {
        processor.setGain ((float) (polls % 5) * maximumGain / 4.0f);
        processor.setMuted (polls % 7 == 0);

        if (polls % 11 == 0)
            processor.setDynamicsEnabled (polls % 22 == 0);

        const auto [peakLeft, peakRight] = processor.getPeakLevels();
        const auto [rmsLeft, rmsRight] = processor.getRmsLevels();

        for (const float level : { peakLeft, peakRight, rmsLeft, rmsRight })
            levelsInRange = levelsInRange && std::isfinite (level) && level >= 0.0f && level <= maximumGain;

        ++polls;
    }

    audio.join();
    EXPECT_TRUE (levelsInRange);
    EXPECT_GT (polls, 0);
}
