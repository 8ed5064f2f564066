// The player's rest over a silent graph: a player that passes over its graph
// while nothing sounds renders, block by block and bit for bit, what one that
// renders every block does, through live notes, clips that start and stop,
// the click, the effects' tails and level changes made at rest; it rests in
// the silences and ends the rest in the block a note arrives.

#include <cstring>
#include <functional>

#include <gtest/gtest.h>

#include "JucePlayerRig.h"
#include "PlayerTestRig.h"
#include "Player/MidiFilter.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
constexpr double rate = 48000.0;
constexpr int blockSize = 256;
const char* const trackPresets[] = { "Orbelle-Echo", "Area-Space", "VemoKeys-SynthPluck" };

JucePlayerConfig restConfig()
{
    auto config = factoryConfig();
    config.masterDynamics = true;  // as the application plays
    return config;
}

// Two players fed alike: `resting` passes over its graph at rest, `reference`
// renders every block.
class RestPair
{
public:
    RestPair()
    {
        reference.player.setRestEnabled (false);
        forBoth ([] (PlayerRig& rig)
        {
            int32_t status = -1;
            for (const auto* preset : trackPresets)
            {
                ASSERT_TRUE (rig.player.createTrack (preset, "", preset, -1, &status));
                ASSERT_EQ (status, TrackStatus::connected) << preset;
            }
        });
    }

    void forBoth (const std::function<void (PlayerRig&)>& change)
    {
        change (reference);
        change (resting);
    }

    // A live message queued on a track's filter, stamped long enough ago that
    // the queue places it at the block's first sample in both players.
    void live (const char* track, const Bytes& bytes)
    {
        forBoth ([&] (PlayerRig& rig)
        {
            juce::MidiMessage message (bytes.data(), (int) bytes.size(),
                                       juce::Time::getMillisecondCounterHiRes() * 0.001 - 1.0);
            rig.player.findInstrument (track)->getMidiFilter()->addLiveMessage (message);
        });
    }

    // Renders blocks in both and checks them bit for bit; returns the blocks
    // the resting player passed over meanwhile.
    uint64_t render (int blocks, const std::string& what)
    {
        const auto passedBefore = resting.player.getBlocksPassedAtRest();
        for (int block = 0; block < blocks; ++block)
        {
            reference.render();
            resting.render();
            const bool same = std::memcmp (reference.left.data(), resting.left.data(), sizeof (float) * blockSize) == 0
                              && std::memcmp (reference.right.data(), resting.right.data(), sizeof (float) * blockSize) == 0;
            if (! same)
            {
                ADD_FAILURE() << what << ": block " << block << " differs";
                break;
            }
            loudest = std::max (loudest, peakOf (resting.left));
        }
        return resting.player.getBlocksPassedAtRest() - passedBefore;
    }

    PlayerRig reference { restConfig(), rate, blockSize };
    PlayerRig resting { restConfig(), rate, blockSize };
    float loudest = 0.0f;
};

// Blocks in a number of seconds.
int blocksOf (double seconds) { return (int) (seconds * rate / blockSize) + 1; }

TrackSequence arpeggio()
{
    TrackSequence clip;
    clip.length = 4;
    for (int step = 0; step < 8; ++step)
    {
        const auto note = (uint8_t) (48 + step * 3);
        clip.events.push_back ({ step * 0.5, { 0x90, note, 110 } });
        clip.events.push_back ({ step * 0.5 + 0.25, { 0x80, note, 0 } });
    }
    return clip;
}
} // namespace

TEST (PlayerRest, ASilentPlayerRestsAndALiveNoteEndsTheRestInItsBlock)
{
    RestPair pair;
    // The tracks' effects settle from their first blocks; then the player rests.
    pair.render (blocksOf (1.0), "start");
    EXPECT_GT (pair.render (blocksOf (0.5), "silence"), (uint64_t) blocksOf (0.5) - 2);

    pair.live ("VemoKeys-SynthPluck", noteOn (1, 60, 100));
    EXPECT_EQ (pair.render (1, "the note's block"), 0u);
    EXPECT_GT (peakOf (pair.resting.left), 0.0f);
    pair.render (blocksOf (0.3), "held note");
    pair.live ("VemoKeys-SynthPluck", noteOff (1, 60));
    // The release and the effects' tails die out to exact silence (some
    // seconds), and the rest comes back.
    EXPECT_GT (pair.render (blocksOf (12.0), "release and tails"), 0u);
    EXPECT_GT (pair.loudest, 0.01f);
}

TEST (PlayerRest, RestingPlayersRenderWhatEveryBlockRenders)
{
    struct Case
    {
        const char* name;
        std::function<void (RestPair&)> run;
    };
    const Case cases[] = {
        { "live notes on every track with silences between", [] (RestPair& pair)
          {
              for (const auto* track : trackPresets)
              {
                  pair.live (track, noteOn (1, 64, 90));
                  pair.render (blocksOf (0.2), track);
                  pair.live (track, noteOff (1, 64));
                  pair.render (blocksOf (2.5), track);
              }
          } },
        { "a clip played, stopped and its tails", [] (RestPair& pair)
          {
              pair.forBoth ([] (PlayerRig& rig) { ASSERT_TRUE (rig.player.loadTrackSequence ("Orbelle-Echo", arpeggio())); });
              pair.forBoth ([] (PlayerRig& rig) { rig.player.setPlaying (true); });
              pair.render (blocksOf (2.5), "playing");
              pair.forBoth ([] (PlayerRig& rig) { rig.player.setPlaying (false); });
              pair.render (blocksOf (5.0), "stopped");
              pair.forBoth ([] (PlayerRig& rig) { rig.player.setPlaying (true); });
              pair.render (blocksOf (1.0), "played again");
              pair.forBoth ([] (PlayerRig& rig) { rig.player.setPlaying (false); });
              pair.render (blocksOf (4.0), "stopped again");
          } },
        { "the click of a count-in and a recording", [] (RestPair& pair)
          {
              pair.forBoth ([] (PlayerRig& rig)
              {
                  rig.player.setMetronomeEnabled (true);
                  rig.player.setRecording (true);
              });
              pair.render (blocksOf (2.5), "count-in");
              pair.live ("Area-Space", noteOn (1, 57, 100));
              pair.render (blocksOf (0.5), "recorded note");
              pair.live ("Area-Space", noteOff (1, 57));
              pair.render (blocksOf (0.5), "recorded release");
              pair.forBoth ([] (PlayerRig& rig) { rig.player.setPlaying (false); });
              pair.render (blocksOf (4.0), "after the recording");
          } },
        { "levels changed at rest", [] (RestPair& pair)
          {
              pair.forBoth ([] (PlayerRig& rig)
              {
                  rig.player.setTrackVolume ("VemoKeys-SynthPluck", 0.4f);
                  rig.player.setMasterVolume (0.7f);
              });
              pair.render (blocksOf (0.5), "after the change");
              pair.live ("VemoKeys-SynthPluck", noteOn (1, 67, 127));
              pair.render (blocksOf (0.2), "note");
              pair.forBoth ([] (PlayerRig& rig) { rig.player.setTrackMuted ("VemoKeys-SynthPluck", true); });
              pair.render (blocksOf (0.2), "muted");
              pair.forBoth ([] (PlayerRig& rig) { rig.player.setTrackMuted ("VemoKeys-SynthPluck", false); });
              pair.live ("VemoKeys-SynthPluck", noteOff (1, 67));
              pair.render (blocksOf (3.0), "released");
          } },
    };

    for (const auto& testCase : cases)
    {
        SCOPED_TRACE (testCase.name);
        RestPair pair;
        pair.render (blocksOf (1.0), "start");
        testCase.run (pair);
        EXPECT_GT (pair.loudest, 0.001f);
        EXPECT_GT (pair.render (blocksOf (12.0), "the tails"), 0u);
    }
}

TEST (PlayerRest, ATrackAddedOrRemovedAtRestIsFollowed)
{
    RestPair pair;
    pair.render (blocksOf (1.0), "start");
    pair.forBoth ([] (PlayerRig& rig)
    {
        int32_t status = -1;
        ASSERT_TRUE (rig.player.createTrack ("Added", "", "Lanetto-Drive", -1, &status));
        ASSERT_TRUE (rig.player.removeTrack ("Area-Space"));
    });
    pair.render (blocksOf (1.0), "after the edit");
    pair.live ("Added", noteOn (1, 50, 100));
    EXPECT_EQ (pair.render (1, "the added track's note"), 0u);
    EXPECT_GT (peakOf (pair.resting.left), 0.0f);
    pair.live ("Added", noteOff (1, 50));
    EXPECT_GT (pair.render (blocksOf (12.0), "its release"), 0u);
}
