// Any bytes as a name from an outside file (a preset's instrument, a track,
// a project, an archive entry): whatever a name check accepts must mean the
// same to the framework as its bytes say and stay inside the folder it is
// looked up in.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "Data/SafeNames.h"
#include "Player/ContentSearchPaths.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/Utf8.h"
#include "ZeLib/Utilities/ZipUnpacking.h"

namespace
{
using namespace Zelo::ZeLib::Utilities;

const juce::File folder ("/home/user/Zelo Vemo/Content");

// The name, as the framework reads it, names one child of the folder.
bool namesOneChild (const std::string& name)
{
    const auto child = folder.getChildFile (juce::String::fromUTF8 (name.data(), (int) name.size()));
    return child.getParentDirectory() == folder && isPathInside (child, folder);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const std::string name (reinterpret_cast<const char*> (data), size);

    if (Zelo::Player::isSafeContentName (name) && (! decodesToItself (name) || ! namesOneChild (name)))
        std::abort();

    if (Zelo::Vemo::Data::isSafeFileName (name) && ! name.empty() && name != "."
        && (! decodesToItself (name) || ! namesOneChild (name)))
        std::abort();

    if (whyZipEntryNameIsRefused (name).empty())
    {
        const auto text = juce::String::fromUTF8 (name.data(), (int) name.size());
        if (! isValidUtf8 (name) || hasControlCharacters (name) || text.toStdString() != name
            || ! isPathInside (juce::File (folder.getFullPathName() + "/" + text), folder))
            std::abort();
    }
    return 0;
}
