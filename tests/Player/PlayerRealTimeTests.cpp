// The whole player's device block allocates nothing once it runs: eight
// tracks of factory instruments playing recorded clips through their effects.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "JucePlayerRig.h"
#include "Player/MidiFilter.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
const char* const presets[] = { "VemoPads-HipHop", "VemoLirado-GuitarClean", "VemoKeys-SynthPluck", "VemoTonvex-SynthWave",
                                "Area-Space", "Orbelle-Echo", "Lanetto-Drive", "Cirvo-Sweep" };

// Four-note chords on every beat of a 4-beat clip, each held half a beat.
TrackSequence chords (int root)
{
    TrackSequence clip;
    clip.length = 4;
    for (int beat = 0; beat < 4; ++beat)
        for (int voice = 0; voice < 4; ++voice)
        {
            const auto note = (uint8_t) (root + beat * 2 + voice * 4);
            clip.events.push_back ({ (double) beat, { 0x90, note, 100 } });
            clip.events.push_back ({ beat + 0.5, { 0x80, note, 0 } });
        }
    return clip;
}
} // namespace

TEST (PlayerRealTime, EightPlayingTracksRenderWithoutAllocating)
{
    PlayerRig rig (factoryConfig(), 48000.0, 256);
    int32_t status = -1;
    for (int i = 0; i < 8; ++i)
    {
        const auto name = "Track" + std::to_string (i);
        ASSERT_TRUE (rig.player.createTrack (name, "", presets[i], -1, &status));
        ASSERT_EQ (status, TrackStatus::connected) << presets[i];
        ASSERT_TRUE (rig.player.loadTrackSequence (name, chords (i == 0 ? 36 : 48)));
    }
    rig.player.setMetronomeEnabled (true);
    rig.player.setPlaying (true);

    // Two passes of the clip: every voice, effect and queue has reached its size.
    const int blocksPerPass = (int) (4 * 0.5 * 48000.0 / 256) + 1;
    for (int i = 0; i < 2 * blocksPerPass; ++i)
        rig.render();

    float peak = 0.0f;
    bool finite = true;
    Zelo::Test::AllocationCounter counter;
    for (int i = 0; i < blocksPerPass; ++i)
    {
        rig.render();
        for (auto s : rig.left)
        {
            peak = std::max (peak, std::abs (s));
            finite = finite && std::isfinite (s);
        }
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_TRUE (finite);
    EXPECT_GT (peak, 0.05f);
}

// Blocks at rest, the block that ends the rest (a live note) and the blocks
// rendered while it sounds allocate nothing either, nor free anything.
TEST (PlayerRealTime, BlocksAtRestAndTheBlockThatEndsTheRestDoNotAllocate)
{
    JucePlayerConfig config = factoryConfig();
    config.masterDynamics = true;
    PlayerRig rig (config, 48000.0, 256);
    int32_t status = -1;
    for (int i = 0; i < 4; ++i)
        ASSERT_TRUE (rig.player.createTrack ("Track" + std::to_string (i), "", presets[i], -1, &status));
    // A note played and its tails died out: every list has its room.
    auto* filter = rig.player.findInstrument ("Track0")->getMidiFilter();
    filter->addLiveMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    for (int i = 0; i < 200; ++i)
        rig.render();
    filter->addLiveMessage (juce::MidiMessage::noteOff (1, 60));
    for (int i = 0; i < 3000; ++i)
        rig.render();
    const auto passedBefore = rig.player.getBlocksPassedAtRest();

    Zelo::Test::AllocationCounter counter;
    for (int i = 0; i < 100; ++i)
        rig.render();
    EXPECT_EQ (rig.player.getBlocksPassedAtRest() - passedBefore, 100u);
    {
        const Zelo::Test::AllocationCounter::Pause pause;
        filter->addLiveMessage (juce::MidiMessage::noteOn (1, 62, (juce::uint8) 100));
    }
    float peak = 0.0f;
    for (int i = 0; i < 50; ++i)
    {
        rig.render();
        peak = std::max (peak, peakOf (rig.left));
    }
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_EQ (counter.freeCount(), 0u);
    EXPECT_GT (peak, 0.01f);
}
