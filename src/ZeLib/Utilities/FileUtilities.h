#pragma once

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib::Utilities
{

// True when the path exists (as a file or a folder) or the folder and all its
// missing parents could be created; false for an empty path or a failure,
// which is logged.
bool ensureDirectory (const juce::File& folder);

// True when the path lies below folder (not folder itself), decided on the
// paths' components after "." and ".." are resolved, without touching the
// disk and without recursion. The framework's isAChildOf walks up parents
// and never ends on a path it cannot shorten (one holding invalid UTF-8).
bool isPathInside (const juce::File& path, const juce::File& folder);

} // namespace Zelo::ZeLib::Utilities
