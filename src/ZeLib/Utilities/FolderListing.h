#pragma once

// Lists the entries of one folder that comes from the user or from others
// (projects, presets, pack content). The framework's directory iterators make
// every name into a string unchecked, and a name that is not valid UTF-8 (a
// Latin-1 name from a FAT stick or another system's archive) writes past the
// string's buffer. Here names are read as bytes, and one that is not valid
// UTF-8 or holds control characters is skipped with a line before it becomes
// a framework string.

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib::Utilities
{

enum class FolderEntries
{
    files,
    folders,
    filesAndFolders
};

// The folder's entries of that kind whose names match the wildcard (as
// the framework's listings match them), sorted by name; "." and ".."
// are never listed, hidden entries (leading dot) only when asked for. Links
// count as what they point to. Empty for a folder that cannot be read.
juce::Array<juce::File> listFolder (const juce::File& folder, FolderEntries kind, const juce::String& wildcard = "*",
                                    bool includeHidden = true);

} // namespace Zelo::ZeLib::Utilities
