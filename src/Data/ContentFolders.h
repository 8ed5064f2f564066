#pragma once

// Where the application finds its factory content and keeps the user's files.
// An empty juce::File stands for "no folder". The names belong to the shell
// (namespace App); the functions live with the project model, which finds its
// content through them, so that nothing below the shell reaches up into it.

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::App
{

// "resources"/"Samples" beside the application file, or empty when missing.
juce::File getFactorySamplesFolder();
// "resources"/"Presets" beside the application file, or empty when missing.
juce::File getFactoryPresetsFolder();
// "resources"/"ArtistPacks" beside the application file, existing or not.
juce::File getArtistPacksResourcesFolder();
// "Zelo Vemo Projects" in the user's music folder, created when missing.
juce::File getUserProjectsFolder();
// "ZeloVemo" in the per-user application-data folder, or empty when it could
// not be created.
juce::File getAppDataFolder();

// The places the getters above start from. By default they are the running
// application file, the user's music folder and the per-user application-data
// folder; tests and tools can point them elsewhere.
struct FolderRoots
{
    static juce::File applicationFile();
    static juce::File musicFolder();
    static juce::File applicationDataFolder();

    // Overrides one root; an empty file then stands for "no such folder".
    static void setApplicationFile (const juce::File& file);
    static void setMusicFolder (const juce::File& folder);
    static void setApplicationDataFolder (const juce::File& folder);

    // Back to the platform's locations.
    static void resetToDefaults();
};

} // namespace Zelo::Vemo::App
