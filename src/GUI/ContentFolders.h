#pragma once

// The views' side of the content folders: the factory projects, the project
// folders the home page lists and the project files inside them. The folders
// themselves are named by the shell's folder services (App/ContentFolders).

#include <juce_core/juce_core.h>

#include "App/ContentFolders.h"

namespace Zelo::Vemo::GUI
{

using App::getAppDataFolder;
using App::getArtistPacksResourcesFolder;
using App::getFactoryPresetsFolder;
using App::getFactorySamplesFolder;
using App::getUserProjectsFolder;

// "resources"/name beside the application file; not checked for existence.
juce::File getResourcesFolder (const juce::String& name);
// "resources"/"Projects", existing or not.
juce::File getFactoryProjectsFolder();
// Location 0: the user's projects folder, not created. Any other: empty.
juce::File getProjectsFolder (int location);

// "zproj", without the dot.
const char* projectFileExtension();

// The user's projects folder (created when missing) and the factory projects
// folder, each only when it exists.
juce::Array<juce::File> getProjectFolders();

// The visible project files directly in the folder, in listing order; empty
// for an empty path or a missing folder.
juce::Array<juce::File> listProjectFiles (const juce::File& folder);

} // namespace Zelo::Vemo::GUI
