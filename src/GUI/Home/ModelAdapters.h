#pragma once

// The data root behind the narrow model interfaces of the shared views (the
// credits pages' panel switch, the preview buttons' preview player).
// Message thread only.

#include <memory>
#include <vector>

#include "Data/Zelo.h"
#include "GUI/ModelServices.h"

namespace Zelo::Vemo::GUI
{

class WorkspacePanelsOfModel : public WorkspacePanels
{
public:
    explicit WorkspacePanelsOfModel (Data::Zelo& root) : root (root) {}
    void togglePanel1() override { root.getWorkspace()->togglePanel1(); }

private:
    Data::Zelo& root;
};

// Keeps every source it hands to the preview mixer alive until it is removed
// or this adapter goes (it removes them all then).
class PreviewSourcesOfModel : public PreviewSources
{
public:
    explicit PreviewSourcesOfModel (Data::Zelo& root) : root (root) {}
    ~PreviewSourcesOfModel() override;

    void addSource (std::shared_ptr<juce::AudioTransportSource> source) override;
    void removeSource (const std::shared_ptr<juce::AudioTransportSource>& source) override;
    void stopAllSources() override;

private:
    Data::Zelo& root;
    std::vector<std::shared_ptr<juce::AudioTransportSource>> held;
};

} // namespace Zelo::Vemo::GUI
