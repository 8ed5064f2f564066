// Any bytes as an artist pack's bundle: unpacking must refuse it with a line
// and leave nothing behind, or unpack entries that all lie inside the new
// folder under names that are valid UTF-8; never crash, write elsewhere or
// hang. Each input is written to a file, as bundles are files.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "FuzzFolder.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/FolderListing.h"
#include "ZeLib/Utilities/ZipUnpacking.h"

namespace
{
using namespace Zelo::ZeLib::Utilities;

// The bundle and, in a folder of its own, where it unpacks.
struct Workspace
{
    Workspace() { content.createDirectory(); }

    const Zelo::Fuzz::FuzzFolder own { "bundle" };
    const juce::File root = own.folder;
    const juce::File bundle = root.getChildFile ("bundle.zip");
    const juce::File content = root.getChildFile ("content");
    const juce::File pack = content.getChildFile ("Pack");
};

const Workspace& workspace()
{
    static const Workspace instance;
    return instance;
}

// Every entry below the folder is inside it and can be listed, folders
// walked with a work list rather than recursion.
bool everythingLiesInside (const juce::File& top)
{
    juce::Array<juce::File> pending { top };
    int seen = 0;
    while (! pending.isEmpty())
    {
        const auto folder = pending.removeAndReturn (pending.size() - 1);
        for (const auto& entry : listFolder (folder, FolderEntries::filesAndFolders))
        {
            if (! isPathInside (entry, top) || ++seen > 200000)
                return false;
            if (entry.isDirectory())
                pending.add (entry);
        }
    }
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const auto& place = workspace();
    if (! place.bundle.replaceWithData (data, size))
        std::abort();

    const bool unpacked = unpackZipArchive (place.bundle, place.pack, 8 << 20);
    const auto left = listFolder (place.content, FolderEntries::filesAndFolders);
    if (unpacked)
    {
        if (left.size() != 1 || left[0] != place.pack || ! everythingLiesInside (place.pack))
            std::abort();
    }
    else if (! left.isEmpty())
    {
        std::abort(); // a refused bundle leaves nothing
    }
    for (const auto& entry : listFolder (place.root, FolderEntries::filesAndFolders))
        if (entry != place.bundle && entry != place.content)
            std::abort(); // nothing written beside the content folder
    place.pack.deleteRecursively();
    return 0;
}
