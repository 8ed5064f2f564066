// A track removed while the audio thread is inside a block that runs its
// chain: the graph keeps running the removed filter until that block ends, and
// the filter's reports of what it records there must reach nothing that the
// removal freed. A gate node in front of the filter holds the block at a known
// point, so the removal happens exactly inside it; run under AddressSanitizer
// any use of the freed chain is a failure.

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "JucePlayerRig.h"
#include "Player/Dynamics/ProcessorBase.h"
#include "Player/MidiFilter.h"
#include "ZeLib/Log.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;

namespace
{
// A MIDI-only node that, once closed, holds the first block that reaches it
// until it is opened.
class BlockGate : public ProcessorBase
{
public:
    BlockGate() : ProcessorBase (BusesProperties()) {}

    void close() { closed.store (true); }
    void open() { closed.store (false); }
    bool waitUntilHolding (std::chrono::milliseconds timeout) const
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (! holding.load())
        {
            if (std::chrono::steady_clock::now() > deadline)
                return false;
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        }
        return true;
    }

    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override
    {
        if (! closed.load())
            return;
        holding.store (true);
        while (closed.load())
            std::this_thread::sleep_for (std::chrono::microseconds (100));
        holding.store (false);
    }

    const juce::String getName() const override { return "Gate"; }
    void prepareToPlay (double, int) override {}
    bool acceptsMidi() const override { return true; }
    bool producesMidi() const override { return true; }

private:
    std::atomic<bool> closed { false }, holding { false };
};

// A recording player with one armed track on port "Zelo" and a gate in front
// of the track's filter.
struct GatedTrack
{
    GatedTrack()
    {
        int32_t status = -1;
        EXPECT_TRUE (rig.player.createTrack ("Keys", "Zelo", "VemoKeys-SynthPluck", -1, &status));
        rig.player.setPlaying (true);
        rig.renderBlocks (4);
        rig.player.setRecording (true);  // while playing: no count-in
        rig.renderBlocks (4);

        auto& graph = rig.player.getGraph();
        auto node = graph.addNode (std::make_unique<BlockGate>());
        gate = dynamic_cast<BlockGate*> (node->getProcessor());
        const auto filter = rig.player.findInstrument ("Keys")->getMidiFilterNode();
        EXPECT_TRUE (graph.addConnection ({ { node->nodeID, juce::AudioProcessorGraph::midiChannelIndex },
                                            { filter->nodeID, juce::AudioProcessorGraph::midiChannelIndex } }));
        rig.renderBlocks (2);
        rig.reports.take();
    }

    // Holds the next block at the gate with one live note queued for the
    // filter, runs `whileHeld` on this (the message) thread, then lets the
    // block finish.
    template <typename Body>
    void removeInsideABlock (Body&& whileHeld)
    {
        gate->close();
        const uint8_t note[] = { 0x90, 60, 100 };
        rig.player.processMidiInput ("Zelo", note, sizeof (note));
        std::thread audio ([this] { rig.render(); });
        ASSERT_TRUE (gate->waitUntilHolding (std::chrono::seconds (10)));
        whileHeld();
        gate->open();
        audio.join();
        rig.renderBlocks (2);  // the next block runs the graph without the chain
    }

    PlayerRig rig;
    BlockGate* gate = nullptr;
};
} // namespace

TEST (TrackRemoval, ATrackRemovedInsideABlockThatRecordsIntoItReportsNothingAndFreesNothingInUse)
{
    struct Case
    {
        const char* name;
        void (*remove) (JucePlayer&);
    };
    const Case cases[] = {
        { "removeTrack", [] (JucePlayer& player) { EXPECT_TRUE (player.removeTrack ("Keys")); } },
        { "clearTracks", [] (JucePlayer& player) { player.clearTracks(); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        Zelo::Test::CapturedOutput output;
        GatedTrack track;
        track.removeInsideABlock ([&] { c.remove (track.rig.player); });
        Zelo::ZeLib::flushRealtimeLog();

        EXPECT_EQ (track.rig.player.findInstrument ("Keys"), nullptr);
        for (const auto& report : track.rig.reports.take())
            EXPECT_EQ (report.find ("Keys"), std::string::npos) << report;
        EXPECT_EQ (output.out().find ("Couldn't get track name"), std::string::npos) << output.out();
        EXPECT_EQ (output.err().find ("Couldn't get track name"), std::string::npos) << output.err();
    }
}

TEST (TrackRemoval, TheGatedBlockRecordsTheLiveNoteWhenTheTrackStays)
{
    // The rig itself: without a removal the held block records the note and
    // reports it under the track's name, so the test above removes a chain
    // that is really reporting.
    Zelo::Test::CapturedOutput output;
    GatedTrack track;
    track.removeInsideABlock ([] {});
    const auto reports = track.rig.reports.take();
    EXPECT_TRUE (std::find (reports.begin(), reports.end(), "clipCount Keys true") != reports.end())
        << ::testing::PrintToString (reports);
}
