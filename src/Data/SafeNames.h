#pragma once

// Names of presets, tracks and projects end up as file names. Checks made
// where a name enters the model, so that no name can reach outside the folder
// it is looked up in.

#include <string>

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::Data
{

// False for a name holding '/' or '\\', the names "." and "..", one starting
// with '~', and an absolute path.
// Also false for a name that is not valid UTF-8 in its shortest forms.
bool isSafeFileName (const std::string& name);

// The file's name without its extension, as shown to the user ("My Song" for
// ".../My Song.zproj"); the framework splits the path, so '/' paths work.
std::string fileDisplayName (const juce::File& file);

} // namespace Zelo::Vemo::Data
