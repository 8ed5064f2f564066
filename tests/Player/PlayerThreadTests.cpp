// The whole player under its three threads at once: the device renders, the
// play port's input thread routes notes and works the transport, and the
// message thread creates, re-ports and removes tracks and registers listeners.
// Run under ThreadSanitizer this shows the track table, the port names and the
// listener set are handed over safely.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "JucePlayerRig.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
struct QuietListener : IMidiListener
{
    void midiMessageDidPlay (const juce::MidiMessage&, const std::string&) override { ++messages; }
    void notesDidReset (const std::string&) override { ++resets; }
    void octaveDidChange (int32_t, const std::string&) override { ++octaves; }
    std::atomic<int> messages { 0 }, resets { 0 }, octaves { 0 };
};
} // namespace

TEST (PlayerThreads, DeviceInputAndMessageThreadsShareTheTracksAndListeners)
{
    Zelo::Test::CapturedOutput quiet;  // the tracks' chatter
    PlayerRig rig (factoryConfig(), 48000.0, 128);
    int32_t status = -1;
    ASSERT_TRUE (rig.player.createTrack ("Steady", "", "VemoPads-HipHop", -1, &status));
    TrackSequence clip;
    clip.length = 1;
    clip.events.push_back ({ 0.0, { 0x90, 36, 100 } });
    clip.events.push_back ({ 0.5, { 0x80, 36, 0 } });
    rig.player.loadTrackSequence ("Steady", clip);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 }, deliveries { 0 };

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
        const std::string ports[] = { "A", "B" };
        for (int i = 0; ! done.load(); ++i)
        {
            const uint8_t note = (uint8_t) (36 + i % 12);
            const uint8_t bytes[] = { 0x90, note, 100, 0x80, note, 0, 0x90, (uint8_t) (2 + i % 2), 100, 0xB0, 1, (uint8_t) (i % 128) };
            rig.player.processMidiInput (ports[i % 2], bytes, sizeof (bytes));
            if (i % 64 == 0)
            {
                const uint8_t play[] = { 0x90, 1, 100 };
                rig.player.processMidiInput (ports[0], play, sizeof (play));
            }
            deliveries.fetch_add (1);
            // At a player's pace, not a flood: each block takes what arrived since the last.
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    });

    // The message thread.
    const char* const presets[] = { "VemoPads-HipHop", "Missing", "VemoKeys-SynthPluck" };
    for (int round = 0; round < 24; ++round)
    {
        auto listener = std::make_shared<QuietListener>();
        rig.player.addMidiListener (listener);
        const auto name = "T" + std::to_string (round % 4);
        rig.player.createTrack (name, round % 2 == 0 ? "A" : "", presets[round % 3], -1, &status);
        rig.player.setTrackMidiPort (name, round % 3 == 0 ? "B" : "");
        rig.player.setTrackArmed (name, round % 5 != 0);
        rig.player.setTrackVolume (name, 0.5f);
        rig.player.loadTrackSequence (name, clip);
        if (round % 2 == 1)
            rig.player.removeTrack ("T" + std::to_string ((round + 2) % 4));
        rig.player.removeMidiListener (listener);
        Zelo::Test::pumpMessagesFor (1);
    }

    // Both other threads have done real work meanwhile.
    const auto deadline = juce::Time::getMillisecondCounter() + 30000;
    while ((blocks.load() < 200 || deliveries.load() < 200) && juce::Time::getMillisecondCounter() < deadline)
        std::this_thread::yield();
    done.store (true);
    device.join();
    input.join();

    EXPECT_GE (blocks.load(), 200);
    EXPECT_GE (deliveries.load(), 200);
    rig.player.clearTracks();
    EXPECT_EQ (rig.player.findInstrument ("Steady"), nullptr);
}
