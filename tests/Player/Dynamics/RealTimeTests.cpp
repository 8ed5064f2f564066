/*
 * Counts allocations while prepared stages render, and expects none. Each test prepares its stage
 * and builds its buffers before creating the counter, so setup is not counted. The processor runs
 * with and without dynamics while its settings change; the dynamics stage is also run alone.
 */
#include "TestSignals.h"

#include "AllocationCounter.h"

#include <gtest/gtest.h>

using namespace Zelo::Player;
using namespace Zelo::Player::TestSignals;

// After prepareToPlay, a block allocates nothing: not the gain glide, not the
// meters, not the dynamics stage, whatever the settings do meanwhile.
TEST (GainProcessorRealTime, ProcessBlockAllocatesNothingAfterPrepare)
{
    for (const bool withDynamics : { false, true })
    {
        SCOPED_TRACE (withDynamics ? "master stage with dynamics" : "plain gain stage");
        GainProcessor processor;
        processor.setDynamicsEnabled (withDynamics);
        processor.prepareToPlay (sampleRate, blockSize);

        juce::Random random (1);
        auto source = makeBuffer (2, blockSize, [&] (int, int) { return (random.nextFloat() * 2.0f - 1.0f) * 2.0f; });
        juce::AudioBuffer<float> buffer (2, blockSize);
        juce::AudioBuffer<float> shortBuffer (2, blockSize / 3);
        juce::MidiBuffer midi;

        Zelo::Test::AllocationCounter counter;

        for (int block = 0; block < 400; ++block)
        {
            // Gain alternates between 0.5 and 1.5 every 50 blocks, and mute flips every 70, so
            // glides start at different moments and coincide at blocks 0 and 350.
            if (block % 50 == 0)
                processor.setGain (block % 100 == 0 ? 0.5f : 1.5f);
            if (block % 70 == 0)
                processor.setMuted (block % 140 == 0);

            // The true argument makes JUCE reuse the buffer's storage; a reallocation here would
            // be counted against the processor.
            buffer.makeCopyOf (source, true);
            processor.processBlock (buffer, midi);

            if (block % 9 == 0)
            {
                shortBuffer.clear(); // a silent block on the way
                processor.processBlock (shortBuffer, midi);
            }

            (void) processor.getPeakLevels();
            (void) processor.getRmsLevels();
        }

        EXPECT_EQ (counter.count(), 0u);
    }
}

TEST (DynamicsStageRealTime, ProcessAllocatesNothingAfterPrepare)
{
    DynamicsStage stage;
    stage.prepare (stereoSpec());
    auto buffer = makeBuffer (2, (int) sampleRate, [] (int ch, int i) { return sine (i, ch == 0 ? 3.0 : 0.2, 440.0); });

    Zelo::Test::AllocationCounter counter;
    processInBlocks (stage, buffer, 128);
    EXPECT_EQ (counter.count(), 0u);
}
