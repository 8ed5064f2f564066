#include "Data/SafeNames.h"

#include "ZeLib/Utilities/Utf8.h"

namespace Zelo::Vemo::Data
{

bool isSafeFileName (const std::string& name)
{
    // The checks below read bytes, the file system gets the framework's
    // decoding of them: only a name that decodes to its own bytes (no
    // overlong "C0 AE" for '.') means to both what it says.
    if (! ZeLib::Utilities::decodesToItself (name))
        return false;
    if (name.find ('/') != std::string::npos || name.find ('\\') != std::string::npos)
        return false;
    // With no separator, only the names "." and ".." lead out of the folder:
    // "Pad..Soft" is a plain name.
    if (name == "." || name == "..")
        return false;
    if (! name.empty() && name.front() == '~')
        return false;
    return ! juce::File::isAbsolutePath (juce::String::fromUTF8 (name.data(), static_cast<int> (name.size())));
}

std::string fileDisplayName (const juce::File& file)
{
    return file.getFileNameWithoutExtension().toStdString();
}

} // namespace Zelo::Vemo::Data
