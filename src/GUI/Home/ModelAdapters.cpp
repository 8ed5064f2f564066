/*
 * Hands preview sources to the data root's preview mixer and holds a shared reference to each in
 * held for as long as the mixer has its raw pointer.
 */
#include "GUI/Home/ModelAdapters.h"

#include <algorithm>

namespace Zelo::Vemo::GUI
{

PreviewSourcesOfModel::~PreviewSourcesOfModel()
{
    // The mixer lets go of each source before the source can be freed.
    if (auto mixer = root.getPreviewPlayProcessing())
        for (auto& source : held)
            mixer->removeSource (source.get());
}

void PreviewSourcesOfModel::addSource (std::shared_ptr<juce::AudioTransportSource> source)
{
    // Null and already held sources are ignored, so a source enters the mixer once.
    if (source == nullptr || std::find (held.begin(), held.end(), source) != held.end())
        return;
    held.push_back (source);
    root.getPreviewPlayProcessing()->addSource (source.get());
}

void PreviewSourcesOfModel::removeSource (const std::shared_ptr<juce::AudioTransportSource>& source)
{
    const auto found = std::find (held.begin(), held.end(), source);
    if (found == held.end())
        return;
    // The mixer drops its pointer before erase() releases what may be the last reference.
    root.getPreviewPlayProcessing()->removeSource (source.get());
    held.erase (found);
}

void PreviewSourcesOfModel::stopAllSources() { root.getPreviewPlayProcessing()->stopAllSources(); }

} // namespace Zelo::Vemo::GUI
