/*
 * Keeps parsed presets and sampler states for the length of a batch, so tracks that share a path
 * share one parse. A hit in either map skips the disk; a miss reads the file and stores only a
 * usable result.
 */
#include "Player/PresetReads.h"

#include "Player/PresetFile.h"
#include "Sampler/Processor.h"

namespace Zelo::Player
{

void PresetReads::beginBatch()
{
    inBatch = true;
}

void PresetReads::endBatch()
{
    inBatch = false;
    // The map and the callers share ownership, so a document already handed out outlives this
    // clearing.
    documents.clear();
    samplerStates.clear();
}

std::shared_ptr<const juce::XmlElement> PresetReads::presetDocument (const std::string& path)
{
    if (inBatch)
        if (const auto kept = documents.find (path); kept != documents.end())
            return kept->second;

    std::shared_ptr<const juce::XmlElement> document = readPresetDocument (path);
    if (inBatch && document != nullptr)
        documents.emplace (path, document);
    return document;
}

bool PresetReads::samplerState (const std::string& path, juce::var& parsed)
{
    if (inBatch)
        if (const auto kept = samplerStates.find (path); kept != samplerStates.end())
        {
            parsed = kept->second;
            return true;
        }

    const juce::File file (juce::String::fromUTF8 (path.c_str()));
    if (! file.existsAsFile())
        return false;
    juce::MemoryBlock bytes;
    // A size that differs from the file's means a short read, and parsed then keeps its old value.
    if (! file.loadFileAsData (bytes) || bytes.getSize() != (size_t) file.getSize())
        return false;

    parsed = Sampler::Processor::parseState (bytes.getData(), (int) bytes.getSize());
    // A text that does not parse is read again by the next track, so that
    // every track that names it says so.
    if (inBatch && ! parsed.isVoid())
        samplerStates.emplace (path, parsed);
    return true;
}

} // namespace Zelo::Player
