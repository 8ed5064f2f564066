#pragma once

// The data root's preview mixer behind the preview buttons' narrow interface.
// Message thread only.

#include <memory>

#include "Data/Zelo.h"
#include "GUI/ModelServices.h"

namespace Zelo::Vemo::GUI
{

class PreviewSourcesOfModel : public PreviewSources
{
public:
    explicit PreviewSourcesOfModel (Data::Zelo& root) : root (root) {}

    // The mixer keeps each source alive while it is listed.
    void addSource (std::shared_ptr<juce::AudioTransportSource> source) override
    {
        root.getPreviewPlayProcessing()->addSource (std::move (source));
    }
    void removeSource (const std::shared_ptr<juce::AudioTransportSource>& source) override
    {
        root.getPreviewPlayProcessing()->removeSource (source);
    }
    void stopAllSources() override { root.getPreviewPlayProcessing()->stopAllSources(); }

private:
    Data::Zelo& root;
};

} // namespace Zelo::Vemo::GUI
