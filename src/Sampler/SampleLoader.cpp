/*
 * Turns stored sample paths into files inside the sample folders, and files into decoded Samples
 * shared across the process. loadSample resolves the path, then loadSampleFile looks in the cache,
 * decodes on a miss and offers the result to the cache, which decides whose copy is used. The
 * cache holds weak references under its own mutex, and decoding runs outside that mutex, so a long
 * decode does not block other lookups.
 */
#include "Sampler/SampleLoader.h"

#include <map>
#include <mutex>
#include <tuple>

#include "Sampler/Sample.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/Utf8.h"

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
    // sampleFolders is public, so a caller may pass the loader's own list back.
    if (&folders == &loader.sampleFolders)
        return;
    loader.sampleFolders = folders;
}

namespace
{
bool looksAbsolute (const juce::String& path)
{
    // Tested on the text alone, so "C:/kick.wav" is refused on every platform. getChildFile would
    // take an absolute path as it stands and ignore the folder.
    return path.startsWithChar ('/') || path.startsWithChar ('\\') || path.startsWithChar ('~')
           || (path.length() >= 2 && path[1] == ':');
}
} // namespace

juce::File findSampleFile (const std::string& relativePath)
{
    // Stored paths may come from a system that separates with backslashes.
    if (! ZeLib::Utilities::decodesToItself (relativePath))
        return {};
    const auto path = juce::String::fromUTF8 (relativePath.c_str()).replaceCharacter ('\\', '/');
    if (path.isEmpty() || looksAbsolute (path))
        return {};

    for (const auto& folder : sampleLoader().sampleFolders)
    {
        if (folder == juce::File())
            continue;

        const auto child = folder.getChildFile (path);
        // getChildFile has resolved any ".." by now, so "../kick.wav" lands beside the folder and
        // is passed over here.
        if (! ZeLib::Utilities::isPathInside (child, folder))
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
        if (folder == juce::File() || ! ZeLib::Utilities::isPathInside (file, folder))
            continue;

        auto relative = file.getRelativePathFrom (folder);
        // Doubled backslashes go first: replaced one by one, each pair would leave "//" in the
        // stored path.
        relative = relative.replace ("\\\\", "/").replaceCharacter ('\\', '/');
        return relative.toStdString();
    }
    return {};
}

namespace
{
// A file as it is on disk now, at the rate it is to be played at: a file
// rewritten since (new time or size) is a new key and is decoded anew.
using SampleKey = std::tuple<juce::String, juce::int64, juce::int64, double>;

class SampleCache
{
public:
    std::shared_ptr<Sample> find (const SampleKey& key)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        const auto found = samples.find (key);
        return found != samples.end() ? found->second.lock() : nullptr;
    }

    // The Sample now shared under key: an equal one another thread decoded
    // meanwhile wins over sample.
    std::shared_ptr<Sample> insert (const SampleKey& key, std::shared_ptr<Sample> sample)
    {
        const std::lock_guard<std::mutex> guard (mutex);
        // Entries of freed Samples are swept only here, so dead keys last until the next insert.
        for (auto i = samples.begin(); i != samples.end();)
            i = i->second.expired() ? samples.erase (i) : std::next (i);
        // A new key gets an empty weak reference, whose lock gives null just as an expired one
        // does.
        auto& entry = samples[key];
        if (auto existing = entry.lock())
            return existing;
        entry = sample;
        return sample;
    }

    std::vector<std::shared_ptr<Sample>> holdAll()
    {
        const std::lock_guard<std::mutex> guard (mutex);
        std::vector<std::shared_ptr<Sample>> held;
        held.reserve (samples.size());
        for (const auto& entry : samples)
            if (auto sample = entry.second.lock())
                held.push_back (std::move (sample));
        return held;
    }

private:
    std::mutex mutex;
    std::map<SampleKey, std::weak_ptr<Sample>> samples;
};

SampleCache& sampleCache()
{
    static SampleCache cache;
    return cache;
}
} // namespace

std::shared_ptr<Sample> loadSampleFile (const juce::File& file, double rate)
{
    if (! file.existsAsFile())
        return {};

    // Rates of zero or less all mean the file's own rate, so -1 and 0 become one key and share one
    // Sample.
    const SampleKey key { file.getFullPathName(), file.getLastModificationTime().toMilliseconds(), file.getSize(),
                          rate > 0.0 ? rate : 0.0 };
    if (auto shared = sampleCache().find (key))
        return shared;

    auto sample = makeSample (sampleLoader(), file, rate);
    // A refused file is not cached, so each request tries it again; an unreadable one passes on
    // and is shared as an empty Sample.
    if (sample->wasRefusedAsTooLarge())
        return {};
    return sampleCache().insert (key, std::move (sample));
}

std::shared_ptr<Sample> loadSample (const std::string& relativePath, double rate)
{
    return loadSampleFile (findSampleFile (relativePath), rate);
}

std::vector<std::shared_ptr<Sample>> holdSharedSamples() { return sampleCache().holdAll(); }

} // namespace Zelo::Sampler::Data
