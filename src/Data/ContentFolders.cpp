/*
 * Resolves the application's content folders from three root locations, each of which is either
 * the platform's own or a replacement held in one process-wide object. The getters ask for their
 * root again on every call, so a replaced root takes effect at the next lookup. Factory folders
 * are only looked up, while the user's folders are created on demand.
 */
#include "Data/ContentFolders.h"

#include <optional>

#include "ZeLib/Log.h"
#include "ZeLib/Utilities/FileUtilities.h"

namespace Zelo::Vemo::App
{

namespace
{
struct Overrides
{
    // An unset optional means the platform's location, while a set one holding an empty file means
    // there is no such folder. A plain juce::File could not tell the two apart.
    std::optional<juce::File> applicationFile, musicFolder, applicationDataFolder;
};

Overrides& overrides()
{
    // Built on first use, so a call made while another source file initialises its statics still
    // finds it constructed.
    static Overrides instance;
    return instance;
}

juce::File orDefault (const std::optional<juce::File>& chosen, juce::File::SpecialLocationType location)
{
    return chosen.has_value() ? *chosen : juce::File::getSpecialLocation (location);
}

juce::File resourcesChild (const char* name)
{
    return FolderRoots::applicationFile().getParentDirectory().getChildFile ("resources").getChildFile (name);
}

juce::File existingOrEmpty (const juce::File& folder)
{
    return (folder.getFullPathName().isNotEmpty() && folder.exists()) ? folder : juce::File();
}

bool isEmptyPath (const juce::File& f)
{
    return f.getFullPathName().isEmpty();
}
} // namespace

juce::File FolderRoots::applicationFile() { return orDefault (overrides().applicationFile, juce::File::currentApplicationFile); }
juce::File FolderRoots::musicFolder() { return orDefault (overrides().musicFolder, juce::File::userMusicDirectory); }
juce::File FolderRoots::applicationDataFolder()
{
    return orDefault (overrides().applicationDataFolder, juce::File::userApplicationDataDirectory);
}

void FolderRoots::setApplicationFile (const juce::File& file) { overrides().applicationFile = file; }
void FolderRoots::setMusicFolder (const juce::File& folder) { overrides().musicFolder = folder; }
void FolderRoots::setApplicationDataFolder (const juce::File& folder) { overrides().applicationDataFolder = folder; }
// Assigning a fresh object unsets all three optionals at once, including any that held an empty
// file.
void FolderRoots::resetToDefaults() { overrides() = Overrides(); }

juce::File getFactorySamplesFolder() { return existingOrEmpty (resourcesChild ("Samples")); }
juce::File getFactoryPresetsFolder() { return existingOrEmpty (resourcesChild ("Presets")); }
juce::File getArtistPacksResourcesFolder() { return resourcesChild ("ArtistPacks"); }

juce::File getUserProjectsFolder()
{
    // The music folder itself is what can be missing: a child of an empty
    // path would be a folder at the file-system root.
    const auto music = FolderRoots::musicFolder();
    if (isEmptyPath (music))
    {
        ZeLib::logLine ("Could not get content directory");
        return {};
    }

    const auto folder = music.getChildFile ("Zelo Vemo Projects");
    ZeLib::Utilities::ensureDirectory (folder);
    return folder;
}

juce::File getAppDataFolder()
{
    const auto base = FolderRoots::applicationDataFolder();
    if (isEmptyPath (base))
        return {};

    const auto folder = base.getChildFile ("ZeloVemo");
    return ZeLib::Utilities::ensureDirectory (folder) ? folder : juce::File();
}

} // namespace Zelo::Vemo::App
