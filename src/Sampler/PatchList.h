#pragma once

// The Patches of one Sampler in order of addition, with the selection and the
// current Patch the editor works on.

#include <cstddef>

#include <juce_audio_basics/juce_audio_basics.h>

#include "Sampler/Patch.h"
#include "ZeLib/Signal.h"

namespace Zelo::Sampler::Data
{

class PatchList
{
public:
    // Appends the Patch, selects it and makes it current.
    void add (Patch::Ptr patch);
    // Takes the Patch out of the list, the selection and the current slot.
    void remove (Patch& patch);
    void select (Patch& patch);

    int size() const noexcept { return patches.size(); }
    Patch* operator[] (int index) const noexcept { return patches[index].get(); }

    juce::ReferenceCountedArray<Patch> patches;
    juce::Array<Patch*> selection;
    Patch::Ptr current;

    nod::signal<void (Patch&, std::size_t)> patchAdded;
    nod::signal<void (Patch&)> patchRemoved;
    nod::signal<void()> patchesChanged;
    nod::signal<void()> currentChanged;
    nod::signal<void()> selectionChanged;
};

} // namespace Zelo::Sampler::Data
