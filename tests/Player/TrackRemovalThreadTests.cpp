// Tracks made and removed on the message thread while the device renders a
// recording song and the play port's input thread sends a note every 0.2 ms:
// the blocks keep running removed chains until they end, and every one of
// those chains is recording. Under ThreadSanitizer a report reaching a freed
// chain is a failure; the removed tracks' reports never come under a name
// the table no longer holds. Bounded by time, with a floor of removals.

#include <atomic>
#include <chrono>
#include <random>
#include <thread>

#include <gtest/gtest.h>

#include "JucePlayerRig.h"
#include "ZeLib/Log.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
constexpr int playingTracks = 6;
constexpr auto churnTime = std::chrono::milliseconds (2500);
constexpr int minimumRemovals = 40;

TrackSequence pulse (uint8_t note)
{
    TrackSequence clip;
    clip.length = 1;
    clip.events.push_back ({ 0.0, { 0x90, note, 100 } });
    clip.events.push_back ({ 0.25, { 0x80, note, 0 } });
    return clip;
}

void makePlayingTrack (JucePlayer& player, const std::string& name, uint8_t note)
{
    int32_t status = -1;
    player.createTrack (name, "Zelo", "VemoPads-HipHop", -1, &status);
    player.loadTrackSequence (name, pulse (note));
}
} // namespace

TEST (TrackRemovalThreads, TracksComeAndGoWhileEveryTrackRecordsLiveNotes)
{
    Zelo::Test::CapturedOutput output;
    PlayerRig rig (factoryConfig(), 48000.0, 128);
    for (int i = 0; i < playingTracks; ++i)
        makePlayingTrack (rig.player, "Track" + std::to_string (i), (uint8_t) (36 + i));
    rig.player.setPlaying (true);
    rig.renderBlocks (4);
    rig.player.setRecording (true);  // while playing: no count-in

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, notes { 0 };

    std::thread device ([&]
    {
        std::vector<float> left (128), right (128);
        while (! done.load())
        {
            rig.player.render (left.data(), right.data(), 128);
            blocks.fetch_add (1);
        }
    });

    std::thread input ([&]
    {
        for (int i = 0; ! done.load(); ++i)
        {
            const uint8_t key = (uint8_t) (48 + i % 24);
            const uint8_t bytes[] = { (uint8_t) (i % 2 == 0 ? 0x90 : 0x80), key, 100 };
            rig.player.processMidiInput ("Zelo", bytes, sizeof (bytes));
            notes.fetch_add (1);
            std::this_thread::sleep_for (std::chrono::microseconds (200));
        }
    });

    // The message thread: one track made and removed every 1-4 ms, and now
    // and then the whole song cleared and made again.
    std::minstd_rand random (20);
    std::uniform_int_distribution<int> pause (1, 4);
    int removals = 0;
    const auto end = std::chrono::steady_clock::now() + churnTime;
    while (std::chrono::steady_clock::now() < end || removals < minimumRemovals)
    {
        makePlayingTrack (rig.player, "Churn", 60);
        std::this_thread::sleep_for (std::chrono::milliseconds (pause (random)));
        EXPECT_TRUE (rig.player.removeTrack ("Churn"));
        ++removals;
        if (removals % 25 == 0)
        {
            rig.player.clearTracks();
            for (int i = 0; i < playingTracks; ++i)
                makePlayingTrack (rig.player, "Track" + std::to_string (i), (uint8_t) (36 + i));
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (pause (random)));
    }

    // The other threads have done real work meanwhile.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
    while ((blocks.load() < 200 || notes.load() < 200) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    done.store (true);
    device.join();
    input.join();
    Zelo::ZeLib::flushRealtimeLog();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_GE (notes.load(), 200);
    EXPECT_GE (removals, minimumRemovals);
    // The playing tracks recorded the live notes and reported it.
    EXPECT_TRUE (rig.reports.has ("clip Track0 true"));
    EXPECT_EQ (output.out().find ("Couldn't get track name"), std::string::npos);
    EXPECT_EQ (output.err().find ("Couldn't get track name"), std::string::npos);
    rig.player.clearTracks();
}
