#pragma once

// The sampler side of the held-notes benchmarks: one looped stereo sample
// (4 s of two saw waves, its patch's own loop) in a temporary sample folder,
// the voice filter on every voice, and optionally the equaliser, reverb and
// delay. The notes are MIDI 40, 42, ... 70 at velocity 100, held.

#include <memory>

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include "Sampler/Sampler.h"

namespace Zelo::Sampler::Bench
{

constexpr int heldNoteCount = 16;
inline int heldNote (int index) { return 40 + 2 * index; }

// Owns the sample folder for as long as the samplers made from it live.
class HeldNotesSampleFolder
{
public:
    explicit HeldNotesSampleFolder (double rate);
    ~HeldNotesSampleFolder();

    // A prepared sampler on the folder's sample, its notes not yet started.
    std::shared_ptr<Data::Sampler> makeSampler (double rate, bool effects) const;

private:
    juce::File folder;
    JUCE_DECLARE_NON_COPYABLE (HeldNotesSampleFolder)
};

// The note-ons of the held notes, all at the block's first sample.
juce::MidiBuffer heldNoteOns();

} // namespace Zelo::Sampler::Bench
