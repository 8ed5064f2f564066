#pragma once

// Names the user types for projects become file names in the user's projects
// folder: only one plain file name is accepted, and a wanted name is turned
// into one that no project file has yet.

#include <string>

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::GUI
{

// The longest name accepted, in UTF-8 bytes: the file name with its extension
// and a number in brackets must stay within the 255 bytes a file system allows.
constexpr size_t maximumProjectNameBytes = 240;

// Empty when the name can be a project's file name; otherwise the reason it is
// refused, for the user. Refused: separators ('/', '\'), "..", a leading '.' or
// '~', control characters, more than maximumProjectNameBytes bytes. The empty
// name is accepted (it stands for the default name).
std::string whyProjectNameIsRefused (const std::string& name);

// A name for a new project file in the user's projects folder: the wanted
// name ("My Project" when empty or refused), numbered "(2)", "(3)"... when a
// project file of that name exists.
std::string uniqueProjectName (const std::string& wanted);

// The name the user sees for a project file: its file name without extension.
std::string projectDisplayName (const juce::File& projectFile);

} // namespace Zelo::Vemo::GUI
