#pragma once

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib::Utilities
{

// True when the path exists (as a file or a folder) or the folder and all its
// missing parents could be created; false for an empty path or a failure,
// which is logged.
bool ensureDirectory (const juce::File& folder);

} // namespace Zelo::ZeLib::Utilities
