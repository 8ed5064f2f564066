#include "Sampler/SampleLoader.h"

#include "Sampler/Sample.h"

namespace Zelo::Sampler::Data
{

SampleLoader::SampleLoader()
{
    formatManager.registerBasicFormats();
}

SampleLoader& sampleLoader()
{
    static SampleLoader loader;
    return loader;
}

void setSampleFolders (const juce::Array<juce::File>& folders)
{
    auto& loader = sampleLoader();
    if (&folders == &loader.sampleFolders)
        return;
    loader.sampleFolders = folders;
}

namespace
{
bool looksAbsolute (const juce::String& path)
{
    return path.startsWithChar ('/') || path.startsWithChar ('\\') || path.startsWithChar ('~')
           || (path.length() >= 2 && path[1] == ':');
}
} // namespace

juce::File findSampleFile (const std::string& relativePath)
{
    // Stored paths may come from a system that separates with backslashes.
    const auto path = juce::String::fromUTF8 (relativePath.c_str()).replaceCharacter ('\\', '/');
    if (path.isEmpty() || looksAbsolute (path))
        return {};

    for (const auto& folder : sampleLoader().sampleFolders)
    {
        if (folder == juce::File())
            continue;

        const auto child = folder.getChildFile (path);
        if (! child.isAChildOf (folder))
            continue;

        if (child.existsAsFile())
            return child;
    }
    return {};
}

std::string relativeSamplePath (const juce::File& file)
{
    if (file.getFullPathName().isEmpty() || ! file.exists())
        return {};

    for (const auto& folder : sampleLoader().sampleFolders)
    {
        if (folder == juce::File() || ! file.isAChildOf (folder))
            continue;

        auto relative = file.getRelativePathFrom (folder);
        relative = relative.replace ("\\\\", "/").replaceCharacter ('\\', '/');
        return relative.toStdString();
    }
    return {};
}

std::shared_ptr<Sample> loadSample (const std::string& relativePath, double rate)
{
    const auto file = findSampleFile (relativePath);
    if (! file.existsAsFile())
        return {};

    auto sample = makeSample (sampleLoader(), file, rate);
    if (sample->wasRefusedAsTooLarge())
        return {};
    return sample;
}

} // namespace Zelo::Sampler::Data
