// After warm-up the audio thread's work allocates nothing while a recorded clip
// plays, with a listener hearing every message and the click sounding.

#include <functional>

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
        // Reads the size of each message and adds to plain counters, so nothing here can grow.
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
    // The rig's own listener copies each message into vectors and would be counted as an
    // allocation, so it is swapped for one that only counts. The metronome's position list is
    // turned off for the same reason.
    rig.broadcaster->removeListener (rig.listener);
    rig.broadcaster->addListener (listener);
    rig.metronomeReports.keepPositions = false;
    return listener;
}

// Spreads the notes evenly over 16 beats with four events for each: note-on, its tagged copy at
// the same time, note-off and a controller. With 400 notes they start 0.04 beat apart, and a pitch
// returns after 48 notes or 1.92 beats, well after its note-off at 0.7.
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
        // Wrapped round the clip's end: the last of 400 notes starts at 15.96, so its note-off
        // lands at about 0.66 in the next pass.
        clip.events.push_back ({ std::fmod (start + 0.7, 16.0), off });
        // Halfway between two note starts, so controllers never share a time with a note-on.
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

    // The buffers are made before the counter and reused by each block, so the test adds no
    // allocation of its own.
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

    // A beat at 44100 Hz and 120 beats per minute is 22050 samples, so 16 beats take 1378.125
    // blocks, rounded up to 1379.
    const int blocksPerPass = (int) std::ceil (16.0 * 22050.0 / 256.0);
    renderBlocks (blocksPerPass + 10);  // warm-up: one whole pass
    const auto heardBefore = listener->messages;

    Zelo::Test::AllocationCounter counter;
    const auto played = renderBlocks (blocksPerPass);
    // Read before the assertions run, so nothing they do can be counted.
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
            // Pitches 40 to 69 in turn. Each note starts and ends inside its own block, so no live
            // note is held over into the next.
            const auto note = 40 + b % 30;
            midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 10);
            midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
            rig.metronome.processBlock (audio, clickMidi);
            rig.filter.processBlock (none, midi);
        }
    };

    // About 2.2 passes of the clip, so the warm-up has met each of its events at least twice.
    renderBlocks (3000);
    Zelo::Test::AllocationCounter counter;
    renderBlocks (3000);
    EXPECT_EQ (counter.count(), 0u);
    // Two live messages in each of the 6000 blocks, warm-up included, make 12000; the clip's own
    // messages have to lift the count above that.
    EXPECT_GT (listener->messages, 3000u * 4u);
}

namespace
{
// One kind of block: what the message thread does before it (not counted) and
// the live input of every counted block.
struct BlockKind
{
    const char* name;
    // Runs after the warm-up and is followed by two uncounted blocks, so its effects have settled
    // before `change`.
    std::function<void (FilterRig&)> prepare;  // after the clip plays warm
    // May allocate itself, as the counter starts after it; only the blocks that react to it are
    // counted.
    std::function<void (FilterRig&)> change;   // just before the counted blocks
    bool liveInput;
    int blocks;
};

void addLiveNotes (juce::MidiBuffer& midi, int block)
{
    const auto note = 40 + block % 30;
    midi.addEvent (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100), 10);
    midi.addEvent (juce::MidiMessage::noteOff (1, note), 200);
}
} // namespace

TEST (PlayerRealTime, EveryKindOfBlockAllocatesNothing)
{
    // Starts two notes on different channels without ending them, in a block of its own. It builds
    // its buffers here and so allocates, which is why it serves only in `prepare`.
    const auto holdNotes = [] (FilterRig& rig)
    {
        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100), 0);
        midi.addEvent (juce::MidiMessage::noteOn (2, 64, (juce::uint8) 100), 0);
        juce::AudioBuffer<float> audio (2, 256), none (0, 256);
        juce::MidiBuffer clickMidi;
        rig.metronome.processBlock (audio, clickMidi);
        rig.filter.processBlock (none, midi);
    };
    const auto nothing = [] (FilterRig&) {};

    // Block counts fit what each kind has to reach. The 1500 recorded blocks are more than one
    // pass of 1379, so a take runs past the clip's end, while stopping or disarming with notes
    // held gets 3 blocks.
    const std::vector<BlockKind> kinds {
        { "playing", nothing, nothing, false, 400 },
        { "playing with live input", nothing, nothing, true, 400 },
        { "recording two live messages a block", nothing,
          [] (FilterRig& rig) { rig.metronome.setRecording (true); }, true, 1500 },
        { "recording quantised", [] (FilterRig& rig) { rig.filter.setQuantization (4, 1.0f); },
          [] (FilterRig& rig) { rig.metronome.setRecording (true); }, true, 1500 },
        { "count-in and the start of the take",
          [] (FilterRig& rig) { rig.metronome.setPlaying (false); },
          [] (FilterRig& rig) { rig.metronome.setRecording (true); }, true, 500 },
        { "end of a take with notes held",
          [=] (FilterRig& rig) { rig.metronome.setRecording (true); holdNotes (rig); },
          [] (FilterRig& rig) { rig.metronome.setRecording (false); }, false, 3 },
        { "stopping with notes sounding", nothing, [] (FilterRig& rig) { rig.metronome.setPlaying (false); }, false, 3 },
        { "flush after a loop region change", nothing,
          [] (FilterRig& rig) { rig.filter.setLoopRegion (1, 1); }, false, 1000 },
        { "quantisation change", nothing, [] (FilterRig& rig) { rig.filter.setQuantization (16, 0.75f); }, false, 400 },
        { "load", nothing, [] (FilterRig& rig) { rig.filter.loadSequence (denseClip (300)); }, false, 400 },
        { "disarm with live notes held", holdNotes, [] (FilterRig& rig) { rig.filter.setArmed (false); }, false, 3 },
        { "re-arm", [] (FilterRig& rig) { rig.filter.setArmed (false); },
          [] (FilterRig& rig) { rig.filter.setArmed (true); }, true, 100 },
    };

    for (const auto& kind : kinds)
    {
        SCOPED_TRACE (kind.name);
        // A new rig for each kind keeps the state that one leaves behind, such as a stopped
        // transport or a disarmed filter, out of the next.
        FilterRig rig (44100.0, 256);
        const auto listener = listenQuietly (rig);
        rig.filterReports.changes.reserve (100000);  // the recorder's own bookkeeping
        rig.filter.loadSequence (denseClip (400));
        rig.filter.addControllerTransform ({ 1, 11, 0 });
        rig.metronome.setClickEnabled (true);
        rig.metronome.setPlaying (true);

        juce::AudioBuffer<float> audio (2, 256);
        juce::AudioBuffer<float> none (0, 256);
        juce::MidiBuffer clickMidi;
        juce::MidiBuffer midi;
        // Reserved up front, so a block with many events doesn't make the test's own buffer grow.
        midi.ensureSize (64 * 1024);
        auto renderBlocks = [&] (int blocks, bool live)
        {
            for (int b = 0; b < blocks; ++b)
            {
                midi.clear();
                if (live)
                    addLiveNotes (midi, b);
                rig.metronome.processBlock (audio, clickMidi);
                rig.filter.processBlock (none, midi);
            }
        };

        // Live notes are mixed in here even for kinds that count blocks without them, so the paths
        // for live input are warm in each case.
        renderBlocks ((int) std::ceil (16.0 * 22050.0 / 256.0) + 10, true);  // warm-up: one whole pass
        kind.prepare (rig);
        renderBlocks (2, false);
        kind.change (rig);

        // Has to stand after `change` and before the first block that sees it: that block does the
        // work of switching, and more warm-up would hide its allocations.
        Zelo::Test::AllocationCounter counter;
        renderBlocks (kind.blocks, kind.liveInput);
        EXPECT_EQ (counter.count(), 0u);
    }
}
