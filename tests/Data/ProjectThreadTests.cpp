// The project with every thread it meets running at once: the board answers
// and reports on its own thread, the MIDI backend delivers on its thread, an
// audio thread renders the player, and the message thread handles the posts.
// The outcome is checked, never the timing; waits are generous.

#include <atomic>
#include <thread>

#include <gtest/gtest.h>

#include "HW/Simulator/SimulatedBoard.h"
#include "ProjectTestSupport.h"
#include "ZeLib/Log.h"

namespace
{
using namespace Zelo::Vemo::Data;
using namespace Zelo::Vemo::Data::Test;
using ::Zelo::Test::CapturedOutput;
using ::Zelo::Test::pumpMessagesUntil;
using Zelo::Vemo::HW::VirtualMidiBackend;
using Zelo::Vemo::HW::Simulator::ModuleInfo;
using Zelo::Vemo::HW::Simulator::SimulatedBoard;

constexpr int longWaitMs = 20000;

// Renders the player on a thread of its own, as the audio device would.
class AudioThread
{
public:
    explicit AudioThread (PlayProcessing& callbackToUse) : callback (callbackToUse), thread ([this] { run(); }) {}
    ~AudioThread() { stop(); }

    void stop()
    {
        running = false;
        if (thread.joinable())
            thread.join();
    }
    float peak() const { return loudest.load(); }
    void resetPeak() { loudest = 0.0f; }

private:
    void run()
    {
        std::vector<float> left ((size_t) testBlockSize), right ((size_t) testBlockSize);
        float* outputs[] = { left.data(), right.data() };
        juce::AudioIODeviceCallbackContext context;
        while (running)
        {
            callback.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, testBlockSize, context);
            float block = 0.0f;
            for (float sample : left)
                block = std::max (block, std::abs (sample));
            if (block > loudest.load())
                loudest = block;
            std::this_thread::sleep_for (std::chrono::microseconds (500));
        }
    }

    PlayProcessing& callback;
    std::atomic<bool> running { true };
    std::atomic<float> loudest { 0.0f };
    std::thread thread;
};

TEST (ProjectThreads, ModulesComeAndGoAndTheBoardPlaysWhileTheAudioThreadRendersAndTheBoardIsPulledOut)
{
    CapturedOutput output;
    ::Zelo::Test::ScopedExchangeTimeouts timeouts { 5000.0, 5000.0 };
    ::Zelo::Test::ScopedVirtualBackend backend { VirtualMidiBackend::Delivery::deliveryThread };
    SimulatedBoard::Options options;
    options.delivery = SimulatedBoard::Delivery::ownThread;
    options.latency = std::chrono::microseconds (50);
    SimulatedBoard board (*backend, options);

    auto root = std::make_shared<DataRoot> (scansOnDemand());
    root->initPlayer();
    auto& project = *root->getProject();
    project.getPlayer()->prepare ({ testSampleRate, testBlockSize });
    AudioThread audio (*root->getPlayProcessing());

    ModuleInfo keys;
    keys.type = static_cast<int> (Module::VemoKeys);
    keys.data = { 4, 4, 4, 4 };
    ASSERT_TRUE (board.plugModule (2, keys));
    project.getDeviceManager().scanDevices();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return project.getTrackCount() == 1 && board.getConfiguration (2).has_value(); },
                                    longWaitMs));

    // Notes from the board's play port, through the MIDI threads to the player.
    ASSERT_TRUE (pumpMessagesUntil ([&] {
        board.sendPlayMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110));
        board.sendPlayMessage (juce::MidiMessage::noteOff (1, 60));
        return audio.peak() > 0.01f;
    }, longWaitMs));

    // Pulled and plugged again while everything runs: the same track.
    auto track = project.tracks[0];
    ASSERT_TRUE (board.pullModule (2));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return ! track->enabled; }, longWaitMs));
    ASSERT_TRUE (board.plugModule (3, keys));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return track->enabled && track->moduleSlot == 3; }, longWaitMs));
    EXPECT_EQ (project.getTrackCount(), 1u);

    // Reports that race the board's removal are dropped, never used.
    ASSERT_TRUE (board.pullModule (3));
    board.unplug();
    project.getDeviceManager().scanDevices();
    ASSERT_TRUE (pumpMessagesUntil ([&] { return project.getEditDevices().empty(); }, longWaitMs));
    ::Zelo::Test::drainMessages (6);
    EXPECT_FALSE (track->enabled);

    // The root goes with its audio thread still rendering through the callback.
    auto callback = root->getPlayProcessing();
    root.reset();
    audio.resetPeak();
    std::this_thread::sleep_for (std::chrono::milliseconds (20));
    EXPECT_EQ (audio.peak(), 0.0f);
    audio.stop();
    ::Zelo::Test::drainMessages (4);
}

TEST (ProjectThreads, TracksErasedAndTheSongClearedWhileItRecordsLiveNotes)
{
    // What the views do while a song records: a track erased, the song
    // cleared or made new, with the audio thread rendering every track's
    // chain and the play port's notes arriving on their own thread.
    CapturedOutput output;
    ::Zelo::Test::ScopedVirtualBackend backend;
    auto root = std::make_shared<DataRoot> (scansOnDemand());
    root->initPlayer();
    auto& project = *root->getProject();
    project.getPlayer()->prepare ({ testSampleRate, testBlockSize });
    auto addTrack = [&] {
        project.addTrack (-1, project.makeUniqueTrackName (Module::VemoKeys), nullptr, {}, "Synth Pluck", {}, {},
                          Module::VemoKeys, ModuleColor {}, nullptr, {}, -1, 1.0f);
    };
    for (int i = 0; i < 4; ++i)
        addTrack();
    ::Zelo::Test::drainMessages (4);

    AudioThread audio (*root->getPlayProcessing());
    std::atomic<bool> done { false };
    std::thread input ([&] {
        for (int i = 0; ! done.load(); ++i)
        {
            const uint8_t bytes[] = { (uint8_t) (i % 2 == 0 ? 0x90 : 0x80), (uint8_t) (48 + i % 24), 100 };
            project.onPlayDeviceData ("Zelo", bytes, sizeof (bytes));
            std::this_thread::sleep_for (std::chrono::milliseconds (5));
        }
    });

    project.togglePlay();
    project.toggleRecord();
    for (int round = 0; round < 40; ++round)
    {
        addTrack();
        pumpMessagesUntil ([] { return false; }, 1 + round % 4);
        project.eraseTrack (round % project.getTrackCount());
        if (round % 10 == 9)
        {
            if (round == 19)
                root->newProject();
            else
                project.clear();
            for (int i = 0; i < 4; ++i)
                addTrack();
            if (! project.isRecording())
                project.toggleRecord();
        }
        pumpMessagesUntil ([] { return false; }, 1 + round % 3);
    }
    done.store (true);
    input.join();
    audio.stop();
    ::Zelo::Test::drainMessages (6);
    Zelo::ZeLib::flushRealtimeLog();

    EXPECT_GT (project.getTrackCount(), 0u);
    EXPECT_EQ (output.out().find ("Couldn't get track name"), std::string::npos);
    EXPECT_EQ (output.err().find ("Couldn't get track name"), std::string::npos);
}

} // namespace
