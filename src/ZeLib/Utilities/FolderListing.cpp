/*
 * Reads one folder through opendir and readdir and turns the entries that pass into a sorted list
 * of framework files. A name is tested as bytes first, then against the wildcard, and only a match
 * costs a stat call on the disk. A refused name is logged and the listing goes on, while a folder
 * that cannot be opened gives an empty list with no line.
 */
#include "ZeLib/Utilities/FolderListing.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

#include "ZeLib/Log.h"
#include "ZeLib/Utilities/Utf8.h"

namespace Zelo::ZeLib::Utilities
{

namespace
{
struct FolderCloser
{
    void operator() (DIR* dir) const { closedir (dir); }
};

// stat follows links, so a link to a folder counts as a folder. Pipes, sockets and devices match
// no kind.
bool isWanted (const std::string& path, FolderEntries kind)
{
    struct stat info {};
    if (stat (path.c_str(), &info) != 0)
        return false; // a dangling link or an entry gone meanwhile
    const bool isFolder = S_ISDIR (info.st_mode);
    switch (kind)
    {
        case FolderEntries::files: return S_ISREG (info.st_mode);
        case FolderEntries::folders: return isFolder;
        case FolderEntries::filesAndFolders: return isFolder || S_ISREG (info.st_mode);
    }
    return false;
}
// One match is enough, and an empty pattern list matches nothing. Patterns are trimmed, so "*.png;
// *.jpg" works despite the space.
bool matchesAny (const juce::String& name, const juce::StringArray& patterns)
{
    for (const auto& pattern : patterns)
        if (name.matchesWildcard (pattern.trim(), ! juce::File::areFileNamesCaseSensitive()))
            return true;
    return false;
}
} // namespace

juce::Array<juce::File> listFolder (const juce::File& folder, FolderEntries kind, const juce::String& wildcard,
                                    bool includeHidden)
{
    juce::Array<juce::File> entries;
    const auto folderPath = folder.getFullPathName().toStdString();
    if (folderPath.empty())
        return entries;

    // Several patterns are separated by ';', as in the framework's listings.
    const auto patterns = juce::StringArray::fromTokens (wildcard, ";", "");
    std::unique_ptr<DIR, FolderCloser> dir (opendir (folderPath.c_str()));
    if (dir == nullptr)
        return entries;

    while (const auto* entry = readdir (dir.get()))
    {
        // Copied, since the next readdir may overwrite the entry.
        const std::string name (entry->d_name);
        if (name == "." || name == "..")
            continue;
        if (! isValidUtf8 (name) || hasControlCharacters (name))
        {
            log ("Skipped \"{}\" in {}: its name is not valid UTF-8 text", escapedForLog (name), folderPath);
            continue;
        }
        if (! includeHidden && name.front() == '.')
            continue;
        const auto text = juce::String::fromUTF8 (name.data(), static_cast<int> (name.size()));
        if (! matchesAny (text, patterns))
            continue;
        if (! isWanted (folderPath + "/" + name, kind))
            continue;
        // Not getChildFile: it takes a name starting with '~' for the home folder.
        entries.add (juce::File (folder.getFullPathName() + "/" + text));
    }
    entries.sort();
    return entries;
}

} // namespace Zelo::ZeLib::Utilities
