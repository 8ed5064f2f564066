#include "Player/ContentSearchPaths.h"

#include <algorithm>

#include <juce_core/juce_core.h>

#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/FolderListing.h"
#include "ZeLib/Utilities/Utf8.h"

namespace Zelo::Player
{

namespace
{
juce::File folderOf (const std::string& path)
{
    const auto text = juce::String::fromUTF8 (path.c_str());
    if (! juce::File::isAbsolutePath (text))
        return {};
    return juce::File (text);
}
} // namespace

bool isSafeContentName (const std::string& name)
{
    // The checks below read bytes, the file system gets the framework's
    // decoding of them: only a name that decodes to its own bytes (no
    // overlong "C0 AE" for '.') means to both what it says.
    if (! ZeLib::Utilities::decodesToItself (name))
        return false;
    // Without a separator only "." and ".." lead out of a folder ("Pad..Soft" does not).
    if (name.empty() || name == "." || name == ".." || name.find ('/') != std::string::npos
        || name.find ('\\') != std::string::npos || name.find ('\0') != std::string::npos)
        return false;
    return ! juce::File::isAbsolutePath (juce::String::fromUTF8 (name.c_str()));
}

bool ContentSearchPaths::findFile (const std::string& name, const std::string& extension, std::string& path) const
{
    return findFileWithExtensions (name, { extension }, path);
}

bool ContentSearchPaths::findFileWithExtensions (const std::string& name, const std::vector<std::string>& extensions,
                                                 std::string& path) const
{
    if (! isSafeContentName (name))
        return false;

    for (const auto& location : locations)
    {
        const auto folder = folderOf (location.second);
        if (folder == juce::File())
            continue;

        for (const auto& extension : extensions)
        {
            const auto candidate = folder.getChildFile (juce::String::fromUTF8 ((name + extension).c_str()));
            if (candidate.getParentDirectory() != folder || ! ZeLib::Utilities::isPathInside (candidate, folder))
                continue;
            if (candidate.existsAsFile())
            {
                path = candidate.getFullPathName().toStdString();
                return true;
            }
        }
    }
    return false;
}

bool ContentSearchPaths::getCategory (const std::string& key, std::vector<std::string>& folders) const
{
    const auto found = categories.find (key);
    if (found == categories.end())
        return false;
    folders = found->second;
    return true;
}

void ContentSearchPaths::setCategory (const std::string& key, const std::vector<std::string>& folders)
{
    categories[key] = folders;
}

void ContentSearchPaths::listNames (const std::string& extension, const std::string& location,
                                    std::vector<std::string>& names) const
{
    const auto entry = std::find_if (locations.begin(), locations.end(),
                                     [&location] (const auto& l) { return l.first == location; });
    if (entry == locations.end())
        return;

    const auto folder = folderOf (entry->second);
    if (! folder.isDirectory())
        return;

    // Listed sorted (the platform's order is arbitrary), so the browser lists
    // the same content the same way on every machine.
    const auto files = ZeLib::Utilities::listFolder (folder, ZeLib::Utilities::FolderEntries::files,
                                                     "*" + juce::String::fromUTF8 (extension.c_str()));

    for (const auto& file : files)
    {
        const auto name = file.getFileNameWithoutExtension().toStdString();
        if (std::find (names.begin(), names.end(), name) == names.end())
            names.push_back (name);
    }
}

} // namespace Zelo::Player
