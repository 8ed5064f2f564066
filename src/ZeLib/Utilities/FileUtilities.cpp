#include "ZeLib/Utilities/FileUtilities.h"

#include "ZeLib/Log.h"

namespace Zelo::ZeLib::Utilities
{

bool ensureDirectory (const juce::File& folder)
{
    if (folder.getFullPathName().isEmpty())
        return false;

    if (folder.exists())
        return true;

    const auto result = folder.createDirectory();
    if (result.wasOk())
        return true;

    log ("Could not create directory with path \"{}\" (Error: {})",
         folder.getFullPathName().toStdString(), result.getErrorMessage().toStdString());
    return false;
}

} // namespace Zelo::ZeLib::Utilities
