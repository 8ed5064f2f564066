#pragma once

// The player's rest over a silent graph. While the transport stands and every
// stage would only carry silence, rendering the processor graph (its buffers,
// its MIDI lists and some sixteen nodes) gives the same exact silence as not
// rendering it. A block at rest runs only what moves with time, node by node
// as the graph would: each track's filter (its live input, its reports), its
// sampler (whose own silence shortcut moves its voices and effects on) and the
// level stages on silence (their glides and meters), the click and the master
// stage; the master's output is the block's. The rest ends in the block that
// anything arrives: when a track's sampler renders more than silence, the
// tracks already run keep their blocks (see Sampler::Processor::renderAhead
// and MidiFilter::markBlockDoneAhead) and the graph renders the block, taking
// those instead of rendering them twice.
//
// Threads: setPlan on the message thread, after every rebuild of the graph;
// the audio thread only tries the plan lock (the block is then rendered), so
// it never waits. The plan holds its nodes, so no processor it names is freed
// while the audio thread may run it.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

namespace Zelo::Sampler
{
class Processor;
}

namespace Zelo::Player
{

class GainProcessor;
class Metronome;
class MidiFilter;

class GraphRest
{
public:
    using NodePtr = juce::AudioProcessorGraph::Node::Ptr;

    // One track's chain: filter -> sampler (or none) -> level stage.
    struct Chain
    {
        NodePtr filterNode, samplerNode, gainNode;
        MidiFilter* filter = nullptr;
        Sampler::Processor* sampler = nullptr;
        GainProcessor* gain = nullptr;
    };

    // What the graph holds. A graph with any node the plan does not name (a
    // hosted plug-in, an effect) never rests.
    struct Plan
    {
        bool complete = false;
        Metronome* metronome = nullptr;
        GainProcessor* metronomeGain = nullptr;
        GainProcessor* masterGain = nullptr;
        std::vector<Chain> chains;
    };

    GraphRest();
    ~GraphRest();

    // Message thread; the old plan is freed here, outside the lock.
    void setPlan (Plan plan);

    // Audio thread. Renders the block into left and right without the graph
    // and returns true when it is at rest (the metronome has begun it
    // already); otherwise returns false and the caller renders it with the
    // graph, then calls endGraphBlock. scratch is a two-channel buffer of the
    // block's length that the graph is not using.
    bool passBlock (juce::AudioBuffer<float>& scratch, float* left, float* right);
    void endGraphBlock();

    // Off, every block is rendered (the tests' reference).
    void setEnabled (bool shouldRest) noexcept { enabled.store (shouldRest); }
    // Blocks passed at rest so far.
    std::uint64_t getBlocksPassed() const noexcept { return blocksPassed.load(); }

private:
    bool chainsPassSilence() const;
    void dropBlocksRunAhead();

    std::mutex planLock;
    Plan plan;                                  // under planLock
    std::unique_lock<std::mutex> graphBlockLock;  // audio thread: held from a refused pass to endGraphBlock
    size_t chainsRunAhead = 0;                  // audio thread
    juce::MidiBuffer chainMidi;                 // audio thread: a filter's output for its sampler
    std::atomic<bool> enabled { true };
    std::atomic<std::uint64_t> blocksPassed { 0 };

    JUCE_DECLARE_NON_COPYABLE (GraphRest)
};

} // namespace Zelo::Player
