#pragma once

// A folder of one fuzzing process's own under the temporary folder, removed
// at exit: the targets that read files write each input there, and several
// processes may fuzz at once.

#include <juce_core/juce_core.h>

namespace Zelo::Fuzz
{

struct FuzzFolder
{
    explicit FuzzFolder (const juce::String& kind)
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getChildFile ("zelo-fuzz-" + kind + "-" + juce::String (juce::Time::currentTimeMillis()) + "-"
                                     + juce::String (juce::Random::getSystemRandom().nextInt (1 << 30))))
    {
        folder.createDirectory();
    }
    ~FuzzFolder() { folder.deleteRecursively(); }

    FuzzFolder (const FuzzFolder&) = delete;
    FuzzFolder& operator= (const FuzzFolder&) = delete;

    const juce::File folder;
};

// Writes the input as the file, an empty input as an empty file (the
// framework's replaceWithData deletes the file for no bytes).
inline bool writeInput (const juce::File& file, const void* data, size_t size)
{
    if (size == 0)
        return file.deleteFile() && file.create().wasOk();
    return file.replaceWithData (data, size);
}

} // namespace Zelo::Fuzz
