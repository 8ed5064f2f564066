/*
 * Creates folders on demand and tells whether one path lies below another. The path test works on
 * the text alone, part by part, without asking the disk.
 */
#include "ZeLib/Utilities/FileUtilities.h"

#include <vector>

#include "ZeLib/Log.h"

namespace Zelo::ZeLib::Utilities
{

namespace
{
// The components of an absolute path with "." and empty parts dropped and
// ".." taking away the one before it (never above the root).
std::vector<juce::String> normalisedComponents (const juce::String& path)
{
    std::vector<juce::String> parts;
    int start = 0;
    const int length = path.length();
    // A closing slash leaves start equal to length, which yields one last empty part that is
    // dropped. "/a/./b/../c/" gives "a" and "c".
    while (start <= length)
    {
        int end = path.indexOfChar (start, '/');
        if (end < 0)
            end = length;
        const auto part = path.substring (start, end);
        if (part == "..")
        {
            if (! parts.empty())
                parts.pop_back();
        }
        else if (part.isNotEmpty() && part != ".")
        {
            parts.push_back (part);
        }
        start = end + 1;
    }
    return parts;
}
} // namespace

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

bool isPathInside (const juce::File& path, const juce::File& folder)
{
    const auto pathText = path.getFullPathName();
    const auto folderText = folder.getFullPathName();
    // Relative or empty paths have no root to compare from, so they count as outside.
    if (! juce::File::isAbsolutePath (pathText) || ! juce::File::isAbsolutePath (folderText))
        return false;
    const auto pathParts = normalisedComponents (pathText);
    const auto folderParts = normalisedComponents (folderText);
    // A folder is not inside itself: the path needs at least one part more.
    if (pathParts.size() <= folderParts.size())
        return false;
    // Whole parts are compared, so "/a/bc" is not taken to be inside "/a/b", as a plain text
    // prefix would have it.
    for (size_t i = 0; i < folderParts.size(); ++i)
        if (pathParts[i] != folderParts[i])
            return false;
    return true;
}

} // namespace Zelo::ZeLib::Utilities
