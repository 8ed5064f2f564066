// The audio thread, the MIDI input thread and the message thread working on one
// track filter and the metronome at once, as the player drives them. Run under
// ThreadSanitizer this shows every shared field is guarded.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "PlayerTestRig.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// The counters are atomic because reports can arrive on the audio, input or message thread while
// the test runs.
struct CountingMetronomeDelegate : IMetronomeDelegate
{
    void positionDidChange (const SongPosition&) override { ++positions; }
    void isPlayingDidChange (bool) override { ++playing; }
    void isRecordingDidChange (bool) override { ++recording; }
    std::atomic<int> positions { 0 }, playing { 0 }, recording { 0 };
};

struct CountingFilterDelegate : IMidiFilterDelegate
{
    void sequenceDidAppear() override { ++appeared; }
    void sequenceDidDisappear() override { ++disappeared; }
    void sequenceDidChange (bool) override { ++changed; }
    std::atomic<int> appeared { 0 }, disappeared { 0 }, changed { 0 };
};

struct CountingListener : IMidiListener
{
    void midiMessageDidPlay (const juce::MidiMessage&, const std::string&) override { ++messages; }
    void notesDidReset (const std::string&) override { ++resets; }
    void octaveDidChange (int32_t, const std::string&) override { ++octaves; }
    std::atomic<int> messages { 0 }, resets { 0 }, octaves { 0 };
};
} // namespace

TEST (PlayerThreads, AudioMidiAndMessageThreadsShareAFilterAndTheMetronome)
{
    // Metronome and MidiFilter get plain pointers to these delegates. Locals are destroyed in
    // reverse order, so the delegates must be declared first to outlive both.
    CountingMetronomeDelegate metronomeReports;
    CountingFilterDelegate filterReports;
    Metronome metronome (&metronomeReports);
    auto broadcaster = std::make_shared<MidiBroadcaster>();
    auto listener = std::make_shared<CountingListener>();
    broadcaster->addListener (listener);
    MidiFilter filter (&metronome, broadcaster, &filterReports);
    filter.setTrackName ("Threads");
    metronome.prepareToPlay (48000.0, 128);
    filter.prepareToPlay (48000.0, 128);
    metronome.setClickEnabled (true);
    metronome.setRecording (true);

    std::atomic<bool> done { false };
    std::atomic<int> blocks { 0 };

    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::AudioBuffer<float> none (0, 128);
        juce::MidiBuffer clickMidi, midi;
        // Runs on after done until 2000 blocks are finished, so a fast message thread cannot end
        // the test with hardly any audio work.
        while (! done.load() || blocks.load() < 2000)
        {
            // Empties what the last block left, so that the filter does not get it again as input.
            midi.clear();
            metronome.processBlock (buffer, clickMidi);
            filter.processBlock (none, midi);
            ++blocks;
        }
    });

    std::thread midiInput ([&]
    {
        int i = 0;
        int lastBlock = -1;
        while (! done.load())
        {
            // One burst of input per audio block, as a player's hands would give.
            const auto block = blocks.load();
            // Without this wait the input thread would spin and flood the filter with far more
            // notes than the blocks could take. The loop still checks done, so it ends even if no
            // further block comes.
            if (block == lastBlock)
            {
                std::this_thread::yield();
                continue;
            }
            lastBlock = block;

            const auto note = 40 + i % 24;
            // Live messages are stamped in seconds, hence the factor 0.001 on the millisecond
            // counter.
            filter.addLiveMessage (juce::MidiMessage (0x90, note, 100, juce::Time::getMillisecondCounterHiRes() * 0.001));
            filter.addLiveMessage (juce::MidiMessage (0x80, note, 0, juce::Time::getMillisecondCounterHiRes() * 0.001));
            if (i % 50 == 0)
                filter.addLiveMessage (juce::MidiMessage (0x90, i % 100 == 0 ? 2 : 3, 100, 1.0));
            if (i % 400 == 0)
            {
                // The record transport note: toggle the record switch.
                double position = 0.0, start = 0.0;
                metronome.setRecording (! metronome.getRecordState (position, start));
            }
            // Reads the armed flag from a third thread as well. While the filter is not armed i
            // moves by 2, so an odd i stays odd and the i % 50 and i % 400 branches wait until a
            // step of 1 makes it even.
            i += filter.isArmed() ? 1 : 2;
        }
    });

    // The message thread: the player's operations.
    TrackSequence sequence;
    // Sixteen notes, one every 0.5, each 0.25 long: the last starts at 7.5 and ends at 7.75,
    // inside the length of 8.
    sequence.length = 8;
    for (int n = 0; n < 16; ++n)
    {
        sequence.events.push_back ({ n * 0.5, noteOn (1, 60 + n) });
        sequence.events.push_back ({ n * 0.5 + 0.25, noteOff (1, 60 + n) });
    }
    // The different divisors make the operations meet in changing combinations instead of one
    // fixed order.
    for (int i = 0; i < 3000; ++i)
    {
        // The grid runs from 1 to 8 and the strength through 0, 0.25, 0.5, 0.75 and 1.
        filter.setQuantization (1 + i % 8, (float) (i % 5) / 4.0f);
        TrackSequence copy;
        filter.getSequence (copy, i % 2 == 0);
        TrackSequenceState state;
        filter.getSequenceState (state);
        std::vector<int32_t> notes;
        filter.getPlayingNotes (notes);
        if (i % 10 == 0)
            filter.setArmed (i % 20 == 0);
        if (i % 7 == 0)
            filter.setLoopRegion ((uint32_t) (i % 3), (uint32_t) (i % 2));
        if (i % 25 == 0)
            filter.loadSequence (sequence);
        // At i = 0 the clip is loaded and cleared in the same pass, so the filter is empty until
        // the next load at 25.
        if (i % 99 == 0)
            filter.clearSequence();
        // Changes the listener list while other threads may be sending through the broadcaster.
        if (i % 13 == 0)
        {
            auto extra = std::make_shared<CountingListener>();
            broadcaster->addListener (extra);
            broadcaster->removeListener (extra);
        }
        if (i % 17 == 0)
            filter.octaveUp();
        if (i % 19 == 0)
            filter.octaveDown();
        metronome.setTempo (50.0f + (float) (i % 170));
        // Starts at i = 150, stops at 450, starts again at 750, and so on; the last change, at
        // 2850, is a stop.
        if (i % 300 == 150)
            metronome.setPlaying (i % 600 == 150);
        if (i % 11 == 0)
            filter.setSettings ({ i % 3, 1 + i % 4 });
        filter.getTrackName();
        std::this_thread::yield();
    }
    // Must come before the joins, as both threads loop until they see it.
    done.store (true);
    midiInput.join();
    audio.join();

    EXPECT_GE (blocks.load(), 2000);
    // How often each report comes depends on scheduling, so only its presence is checked, not a
    // count.
    EXPECT_GT (metronomeReports.positions.load(), 0);
    EXPECT_GT (listener->octaves.load(), 0);
    EXPECT_GT (listener->messages.load() + listener->resets.load(), 0);

    TrackSequenceState state;
    filter.getSequenceState (state);
    // The last clear is at i = 2970 and the last load at 2975, so a loaded clip is looked at here.
    EXPECT_GE (state.length, 1.0);
    EXPECT_TRUE (std::isfinite (state.position));
}

// Message-thread work that reads a clip without the lock while the blocks record.
enum class ClipWork
{
    requantise,
    readRecorded,
    readQuantised
};

// Runs the same recording once for each kind of message-thread work, so a failure names the
// operation that lost or doubled an event.
class ClipWorkWhileRecording : public ::testing::TestWithParam<ClipWork>
{
};

TEST_P (ClipWorkWhileRecording, KeepsEveryRecordedEventOnce)
{
    // A rebuild or read works on a clip without the lock while the blocks
    // record on: what they record meanwhile must reach both clips, once.
    CountingMetronomeDelegate metronomeReports;
    CountingFilterDelegate filterReports;
    Metronome metronome (&metronomeReports);
    MidiFilter filter (&metronome, std::make_shared<MidiBroadcaster>(), &filterReports);
    metronome.prepareToPlay (48000.0, 128);
    filter.prepareToPlay (48000.0, 128);

    TrackSequence clip;
    // 10000 events make each rebuild or read long enough for blocks to record while it runs. They
    // lie 0.0016 apart, so event 5000 is at 8.0.
    clip.length = 16;
    for (int i = 0; i < 10000; ++i)
        clip.events.push_back ({ 16.0 * i / 10000.0, controlChange (1, 7, i % 128) });
    filter.loadSequence (clip);
    metronome.setPlaying (true);
    metronome.setRecording (true);  // while playing: no count-in

    constexpr int blocks = 3000;
    std::atomic<bool> done { false };
    std::thread audio ([&]
    {
        juce::AudioBuffer<float> buffer (2, 128);
        juce::AudioBuffer<float> none (0, 128);
        juce::MidiBuffer clickMidi, midi;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            // Channel 2 keeps the recorded controllers apart from the loaded ones on channel 1.
            // Offsets 10 and 100 both lie inside the 128-frame block.
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 1, b % 128), 10);
            midi.addEvent (juce::MidiMessage::controllerEvent (2, 2, b % 128), 100);
            metronome.processBlock (buffer, clickMidi);
            filter.processBlock (none, midi);
            // Paced like a device's callbacks, which leave the lock free between blocks.
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        // Here the audio thread ends the test: the number of blocks is fixed, and with it the
        // expected number of events.
        done.store (true);
    });

    int rebuilds = 0;
    while (! done.load())
    {
        // Quantising controllers changes nothing: the clips must stay equal.
        TrackSequence copy;
        if (GetParam() == ClipWork::requantise)
            filter.setQuantization (rebuilds % 2 == 0 ? 4 : 8, 1.0f);
        else
            filter.getSequence (copy, GetParam() == ClipWork::readQuantised);
        ++rebuilds;
    }
    audio.join();
    // More than one pass is needed for requantising to have used both grids, 4 and 8.
    EXPECT_GT (rebuilds, 1);

    TrackSequence recorded, playback;
    filter.getSequence (recorded, false);
    filter.getSequence (playback, true);
    // Each block records its two messages and their tags.
    ASSERT_EQ (recorded.events.size(), (size_t) (10000 + 4 * blocks));
    // Must stop the test on failure, since the loop below indexes both clips by the size of one.
    // With 3000 blocks each holds 10000 + 12000 = 22000 events.
    ASSERT_EQ (playback.events.size(), recorded.events.size());
    for (size_t e = 0; e < recorded.events.size(); ++e)
    {
        ASSERT_EQ (playback.events[e].time, recorded.events[e].time) << e;
        ASSERT_EQ (playback.events[e].bytes, recorded.events[e].bytes) << e;
    }
}

// The lambda gives each run a readable name; GoogleTest allows only letters, digits and
// underscores there.
INSTANTIATE_TEST_SUITE_P (PlayerThreads, ClipWorkWhileRecording,
                          ::testing::Values (ClipWork::requantise, ClipWork::readRecorded, ClipWork::readQuantised),
                          [] (const ::testing::TestParamInfo<ClipWork>& info)
                          {
                              return info.param == ClipWork::requantise     ? "Requantise"
                                     : info.param == ClipWork::readRecorded ? "ReadRecorded"
                                                                            : "ReadQuantised";
                          });
