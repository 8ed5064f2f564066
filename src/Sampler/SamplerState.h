#pragma once

// Saved state of a Sampler: the lists of modulations of one graph, and the
// callable that copies one modulation into a voice. The Sampler and Patch
// payloads themselves are read and written by Sampler::readChunk/writeChunk
// and Patch::readChunk/writeChunk.

#include <juce_core/juce_core.h>

#include "Sampler/ModulationGraph.h"

namespace Zelo::Sampler::Data
{

class Voice;

juce::var writeVoiceModulations (const Voice& voice);
juce::var writeGlobalModulations (const ModulationGraph& graph);

struct VoiceModulationSetter
{
    void operator() (Voice& voice) const;

    int destination = 0;
    int source = 0;
    int curve = 0;
    float rangeMin = 0.0f;
    float rangeMax = 1.0f;
    int subModSource = -1;
};

} // namespace Zelo::Sampler::Data
