/*
 * Keeps the list, selection and current Patch in step, changing each before its signal runs so
 * that handlers read the new state.
 */
#include "Sampler/PatchList.h"

namespace Zelo::Sampler::Data
{

void PatchList::add (Patch::Ptr patch)
{
    if (patch == nullptr)
        return;

    patches.add (patch);
    // Handlers run while the previous selection and current Patch still stand.
    patchAdded (*patch, (std::size_t) (patches.size() - 1));
    select (*patch);
    patchesChanged();
}

void PatchList::remove (Patch& patch)
{
    const auto index = patches.indexOf (&patch);
    if (index < 0)
        return;

    // Held until the signal has run: the list may hold the last reference.
    Patch::Ptr keepAlive (&patch);
    patches.remove (index);

    // The selection holds bare pointers, so the Patch must leave it before keepAlive goes.
    if (selection.contains (&patch))
    {
        selection.removeAllInstancesOf (&patch);
        selectionChanged();
    }
    if (current.get() == &patch)
    {
        // No neighbour takes over here.
        current = nullptr;
        currentChanged();
    }

    patchRemoved (patch);
    patchesChanged();
}

void PatchList::select (Patch& patch)
{
    if (! (selection.size() == 1 && selection.getFirst() == &patch))
    {
        // Going from A to B signals twice: handlers see an empty selection, then B alone.
        selection.clear();
        selectionChanged();
        selection.add (&patch);
        selectionChanged();
    }

    if (current.get() != &patch)
    {
        current = &patch;
        currentChanged();
    }
}

} // namespace Zelo::Sampler::Data
