/*
 * Decides whether typed text can be a project's file name, and finds a name not yet in use.
 * uniqueProjectName applies the same check, so a refused wish becomes the default name instead of
 * an error.
 */
#include "GUI/ProjectNames.h"

#include "Data/SafeNames.h"
#include "GUI/ContentFolders.h"

namespace Zelo::Vemo::GUI
{

std::string whyProjectNameIsRefused (const std::string& name)
{
    if (name.size() > maximumProjectNameBytes)
        return "A name can be at most " + std::to_string (maximumProjectNameBytes) + " bytes long.";
    // isValidString stops at a zero byte, so find looks for one separately. The length limit above
    // keeps the cast to int in range.
    if (! juce::CharPointer_UTF8::isValidString (name.c_str(), static_cast<int> (name.size()))
        || name.find ('\0') != std::string::npos)
        return "A name must be valid text.";
    // Unsigned, since UTF-8 bytes from 0x80 up could otherwise compare as negative and be refused
    // as control characters.
    for (const unsigned char c : name)
        if (c < 0x20 || c == 0x7f)
            return "A name cannot contain control characters.";
    // The model's own rule for names that become file names first, then what
    // a project's file name must also not be: hidden.
    if (! Data::isSafeFileName (name))
        return "A name cannot contain / or \\, nor begin with ~.";
    if (! name.empty() && name.front() == '.')
        return "A name cannot begin with a dot.";
    return {};
}

std::string uniqueProjectName (const std::string& wanted)
{
    const auto base = (wanted.empty() || ! whyProjectNameIsRefused (wanted).empty()) ? std::string ("My Project") : wanted;
    auto file = getUserProjectsFolder().getChildFile (juce::String::fromUTF8 (base.c_str()) + "." + projectFileExtension());
    // No file is created here, so the name is free only at the moment of the call.
    if (file.existsAsFile())
        file = file.getNonexistentSibling (true);
    return file.getFileNameWithoutExtension().toStdString();
}

std::string projectDisplayName (const juce::File& projectFile)
{
    return Data::fileDisplayName (projectFile);
}

} // namespace Zelo::Vemo::GUI
