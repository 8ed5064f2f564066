#include "Player/GraphRest.h"

#include <utility>

#include "Player/Dynamics/GainProcessor.h"
#include "Player/Metronome.h"
#include "Player/MidiFilter.h"
#include "Sampler/Processor.h"

namespace Zelo::Player
{

namespace
{
// Room for what a filter sends its sampler in one block at rest (a few
// note-offs at most), so that the audio thread does not allocate.
constexpr size_t reservedChainMidiBytes = 8192;
} // namespace

GraphRest::GraphRest()
{
    chainMidi.ensureSize (reservedChainMidiBytes);
}

GraphRest::~GraphRest() = default;

void GraphRest::setPlan (Plan newPlan)
{
    {
        const std::lock_guard<std::mutex> guard (planLock);
        std::swap (plan, newPlan);
    }
    // newPlan (the old one) goes here, on the message thread.
}

bool GraphRest::chainsPassSilence() const
{
    if (! plan.masterGain->passesSilence() || ! plan.metronomeGain->passesSilence())
        return false;
    for (const auto& chain : plan.chains)
        if (! chain.gain->passesSilence())
            return false;
    return true;
}

bool GraphRest::passBlock (juce::AudioBuffer<float>& scratch, float* left, float* right)
{
    std::unique_lock<std::mutex> guard (planLock, std::try_to_lock);
    if (! guard.owns_lock() || ! enabled.load() || ! plan.complete)
        return false;

    const auto transport = plan.metronome->getTransportState();
    if (transport.playing || transport.recording || ! chainsPassSilence())
        return false;

    const auto numSamples = scratch.getNumSamples();
    juce::MidiBuffer& midi = chainMidi;

    // Each track's filter and sampler run as in the graph; the first sampler
    // that sounds ends the rest, and the graph takes over the blocks run so far.
    chainsRunAhead = 0;
    for (const auto& chain : plan.chains)
    {
        midi.clear();
        chain.filter->processBlock (scratch, midi);
        chain.filter->markBlockDoneAhead (numSamples);
        ++chainsRunAhead;
        if (chain.sampler != nullptr && ! chain.sampler->renderAhead (midi, numSamples))
        {
            midi.clear();
            graphBlockLock = std::move (guard);
            return false;
        }
    }
    midi.clear();
    dropBlocksRunAhead();

    // Every stage after the samplers now carries exact silence: the level
    // stages move on without reading it, the master (with its dynamics) works
    // on it, and its output is the block's.
    scratch.clear();
    const auto passSilence = [&] (GainProcessor& gain)
    {
        if (! gain.passSilentBlock())
        {
            gain.processBlock (scratch, midi);
            scratch.clear();
        }
    };
    for (const auto& chain : plan.chains)
        passSilence (*chain.gain);
    plan.metronome->processBlock (scratch, midi);
    passSilence (*plan.metronomeGain);
    plan.masterGain->processBlock (scratch, midi);
    juce::FloatVectorOperations::copy (left, scratch.getReadPointer (0), numSamples);
    juce::FloatVectorOperations::copy (right, scratch.getReadPointer (1), numSamples);
    midi.clear();

    blocksPassed.fetch_add (1);
    return true;
}

void GraphRest::dropBlocksRunAhead()
{
    for (size_t index = 0; index < chainsRunAhead && index < plan.chains.size(); ++index)
    {
        plan.chains[index].filter->dropAhead();
        if (auto* sampler = plan.chains[index].sampler)
            sampler->dropAhead();
    }
    chainsRunAhead = 0;
}

void GraphRest::endGraphBlock()
{
    if (! graphBlockLock.owns_lock())
        return;
    // The graph has taken every block run ahead; one it did not reach (a node
    // that left its sequence) must not be handed to a later block.
    dropBlocksRunAhead();
    graphBlockLock.unlock();
}

} // namespace Zelo::Player
