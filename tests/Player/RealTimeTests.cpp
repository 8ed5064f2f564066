// After warm-up the audio thread's work allocates nothing while a recorded clip
// plays, with a listener hearing every message and the click sounding.

#include <gtest/gtest.h>

#include "AllocationCounter.h"
#include "PlayerTestRig.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// Hears every message without allocating itself.
struct CountingListener : IMidiListener
{
    void midiMessageDidPlay (const juce::MidiMessage& m, const std::string&) override
    {
        ++messages;
        bytes += (size_t) m.getRawDataSize();
    }
    void notesDidReset (const std::string&) override { ++resets; }
    void octaveDidChange (int32_t, const std::string&) override {}

    size_t messages = 0;
    size_t bytes = 0;
    size_t resets = 0;
};

std::shared_ptr<CountingListener> listenQuietly (FilterRig& rig)
{
    auto listener = std::make_shared<CountingListener>();
    rig.broadcaster->removeListener (rig.listener);
    rig.broadcaster->addListener (listener);
    rig.metronomeReports.keepPositions = false;
    return listener;
}

TrackSequence denseClip (int notes)
{
    TrackSequence clip;
    clip.length = 16;
    for (int i = 0; i < notes; ++i)
    {
        const double start = 16.0 * i / notes;
        const auto note = 36 + i % 48;
        const auto on = noteOn (1 + i % 3, note);
        const auto off = noteOff (1 + i % 3, note);
        clip.events.push_back ({ start, on });
        const auto tag = encodeTaggedMidiMessage ({ i, juce::MidiMessage (on.data(), 3) });
        clip.events.push_back ({ start, Bytes (tag.getRawData(), tag.getRawData() + tag.getRawDataSize()) });
        clip.events.push_back ({ std::fmod (start + 0.7, 16.0), off });
        clip.events.push_back ({ 16.0 * (i + 0.5) / notes, controlChange (1, 1, i % 128) });
    }
    return clip;
}
} // namespace

TEST (PlayerRealTime, PlayingARecordedClipAllocatesNothingAfterWarmUp)
{
    FilterRig rig (44100.0, 256);
    const auto listener = listenQuietly (rig);
    rig.filter.loadSequence (denseClip (400));
    rig.filter.setQuantization (8, 0.5f);
    rig.filter.addControllerTransform ({ 1, 11, 0 });
    rig.metronome.setClickEnabled (true);
    rig.metronome.setPlaying (true);

    juce::AudioBuffer<float> audio (2, 256);
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer clickMidi;
    juce::MidiBuffer midi;

    auto renderBlocks = [&] (int blocks)
    {
        size_t played = 0;
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            rig.metronome.processBlock (audio, clickMidi);
            rig.filter.processBlock (none, midi);
            played += (size_t) midi.getNumEvents();
        }
        return played;
    };

    const int blocksPerPass = (int) std::ceil (16.0 * 22050.0 / 256.0);
    renderBlocks (blocksPerPass + 10);  // warm-up: one whole pass
    const auto heardBefore = listener->messages;

    Zelo::Test::AllocationCounter counter;
    const auto played = renderBlocks (blocksPerPass);
    const auto allocations = counter.count();

    EXPECT_EQ (allocations, 0u);
    EXPECT_GE (played, 1600u);  // every event of the clip
    EXPECT_GT (rig.metronomeReports.positionReports, 0u);
    EXPECT_GT (listener->messages, heardBefore);
}

TEST (PlayerRealTime, LiveInputThroughAnArmedTrackAllocatesNothingWhilePlaying)
{
    FilterRig rig (44100.0, 256);
    const auto listener = listenQuietly (rig);
    rig.filter.loadSequence (denseClip (50));
    rig.metronome.setPlaying (true);

    juce::AudioBuffer<float> audio (2, 256);
    juce::AudioBuffer<float> none (0, 256);
    juce::MidiBuffer clickMidi;
    juce::MidiBuffer midi;
    auto renderBlocks = [&] (int blocks)
    {
        for (int b = 0; b < blocks; ++b)
        {
            midi.clear();
            const auto note = 40 + b % 30;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
            rig.metronome.processBlock (audio, clickMidi);
            rig.filter.processBlock (none, midi);
        }
    };

    renderBlocks (3000);
    Zelo::Test::AllocationCounter counter;
    renderBlocks (3000);
    EXPECT_EQ (counter.count(), 0u);
    EXPECT_GT (listener->messages, 3000u * 4u);
}
