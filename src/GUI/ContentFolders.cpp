/*
 * Builds content folder paths from the application file and the music folder, and lists the
 * project folders that exist and the project files inside them.
 */
#include "GUI/ContentFolders.h"

#include "ZeLib/Utilities/FolderListing.h"

namespace Zelo::Vemo::GUI
{

namespace
{
bool isUsableFolder (const juce::File& folder)
{
    return folder.getFullPathName().isNotEmpty() && folder.isDirectory();
}
} // namespace

juce::File getResourcesFolder (const juce::String& name)
{
    return App::FolderRoots::applicationFile().getParentDirectory().getChildFile ("resources").getChildFile (name);
}

juce::File getFactoryProjectsFolder() { return getResourcesFolder ("Projects"); }

juce::File getProjectsFolder (int location)
{
    if (location != 0)
        return {};
    const auto music = App::FolderRoots::musicFolder();
    // Calling getChildFile on an empty file would still give a non-empty path, and callers could
    // no longer tell that there is no folder.
    if (music.getFullPathName().isEmpty())
        return {};
    return music.getChildFile ("Zelo Vemo Projects");
}

const char* projectFileExtension() { return "zproj"; }

juce::Array<juce::File> getProjectFolders()
{
    juce::Array<juce::File> folders;
    // The user's folder comes before the factory one in the result; an empty or missing path just
    // drops out.
    for (const auto& folder : { getUserProjectsFolder(), getFactoryProjectsFolder() })
        if (isUsableFolder (folder))
            folders.add (folder);
    return folders;
}

juce::Array<juce::File> listProjectFiles (const juce::File& folder)
{
    if (! isUsableFolder (folder))
        return {};
    const auto pattern = juce::String ("*.") + projectFileExtension();
    return ZeLib::Utilities::listFolder (folder, ZeLib::Utilities::FolderEntries::files, pattern, false);
}

} // namespace Zelo::Vemo::GUI
