#pragma once

// The files a preset names, read for the instrument chains. A project load
// creates many tracks that share a few presets: while a batch of tracks is
// being added, each file is read and parsed once and its parsed form handed
// to every track that names it. Outside a batch every call reads the file.

#include <map>
#include <memory>
#include <string>

#include <juce_core/juce_core.h>

namespace Zelo::Player
{

class PresetReads
{
public:
    // From now until endBatch, what reads is kept and handed out again.
    void beginBatch();
    // Forgets what was kept: files read after this are read afresh.
    void endBatch();

    // readPresetDocument's result (PresetFile.h), with its lines when the
    // file does not read. Only documents that read are kept, so a bad file
    // says why for every track that names it.
    std::shared_ptr<const juce::XmlElement> presetDocument (const std::string& path);

    // The parsed text of a sampler state file (a ".samplerpreset"): false
    // when the file is missing or cannot be read whole. A text that is not
    // JSON gives a void value, which the sampler refuses with its own line.
    bool samplerState (const std::string& path, juce::var& parsed);

private:
    bool inBatch = false;
    std::map<std::string, std::shared_ptr<const juce::XmlElement>> documents;
    std::map<std::string, juce::var> samplerStates;
};

} // namespace Zelo::Player
