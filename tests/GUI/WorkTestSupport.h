#pragma once

// The work page's views on the real data root: the player started and
// rendering blocks, the board scans on demand on the in-process MIDI backend,
// and tracks made the way plugged modules make them.

#include <memory>
#include <string>

#include "Data/ModuleNames.h"
#include "GuiTestSupport.h"
#include "ProjectTestSupport.h"

namespace Zelo::Vemo::GUI::Test
{

using Data::Test::DataRoot;
using Data::Test::drain;
using Data::Test::renderBlocks;

class WorkFixture : public Data::Test::DataRootFixture
{
protected:
    // A track of the module type playing the type's default preset.
    std::shared_ptr<Data::Track> addModuleTrack (Data::Module type, int colour = 0)
    {
        const auto preset = Data::defaultPresetForModule (project().getPresetGroups(), type);
        auto track = addTrack (type, preset, colour);
        drain();
        return track;
    }

    Data::Workspace& workspace() { return *root->getWorkspace(); }
};

} // namespace Zelo::Vemo::GUI::Test
