/*
 * Looks for the marker file and keeps the first match as a URL, whose presence alone means that
 * the mode is on.
 */
#include "GUI/KioskSettings.h"

#include "GUI/ContentFolders.h"
#include "ZeLib/Log.h"
#include "ZeLib/Utilities/FolderListing.h"

namespace Zelo::Vemo::GUI
{

namespace
{
const juce::String kioskBaseName ("kiosk");
}

KioskSettings& KioskSettings::getInstance()
{
    static KioskSettings instance (getUserProjectsFolder());
    return instance;
}

KioskSettings::KioskSettings (const juce::File& projectsFolder)
{
    if (projectsFolder.getFullPathName().isNotEmpty() && projectsFolder.isDirectory())
    {
        const auto projectExtension = juce::String (".") + projectFileExtension();
        for (const auto& file : ZeLib::Utilities::listFolder (projectsFolder, ZeLib::Utilities::FolderEntries::files))
        {
            // Files "kiosk" and "kiosk.txt" match, "Kiosk.txt" and "kiosk.tar.gz" do not. A
            // project that happens to be called kiosk is left out by its extension.
            if (file.getFileNameWithoutExtension() == kioskBaseName && file.getFileExtension() != projectExtension)
            {
                kioskFileUrl = juce::URL (file);
                break;
            }
        }
    }
    ZeLib::logLine (isEnabled() ? "Kiosk mode enabled" : "Kiosk mode disabled");
}

} // namespace Zelo::Vemo::GUI
