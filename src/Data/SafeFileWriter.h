#pragma once

// Every file the project model writes goes through here: the text is written
// to a temporary file beside the target, flushed, checked, and only then put
// in the target's place in one rename, so a failed or interrupted write
// leaves the old file as it was.

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::Data
{

// The whole text, written to the temporary file in large parts and synced to
// the disk before the rename; the file it replaces is closed, and its blocks
// freed, off the calling thread. False (with a line) when any step fails; the
// target is then untouched and no temporary file is left.
bool writeFileAtomically (const juce::File& target, const juce::String& text);
bool writeFileAtomically (const juce::File& target, const void* data, size_t size);

// Moves source to target only when target does not exist (checked by the
// system in the same step, so a file that appears meanwhile is not
// overwritten). Both must lie on one file system.
bool moveFileWithoutOverwriting (const juce::File& source, const juce::File& target);

} // namespace Zelo::Vemo::Data
