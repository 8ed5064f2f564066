/*
 * Builds one track's chain of graph nodes from a preset file, changes it for the next preset and
 * takes it apart again. A load parses the XML, keeps or replaces the instrument, sets out one
 * empty slot per effect and asks for hosted plug-ins, which may arrive later in any order. Each
 * arrival fills its place, and the one that leaves no gap wires the chain and reports success. A
 * load counter, shared with waiting requests through a token, makes arrivals of an older load fall
 * away. Changes to the graph go through the edit object shared with the player.
 */
#include "Player/Instrument.h"

#include <cstdio>

#include "Player/Dynamics/GainProcessor.h"
#include "Player/MidiFilter.h"
#include "Player/PresetFile.h"
#include "Player/PresetReads.h"
#include "Sampler/Processor.h"
#include "Sampler/SampleLoader.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

namespace
{
using NodePtr = juce::AudioProcessorGraph::Node::Ptr;

void logWithoutLineEnd (const char* text)
{
    std::fputs (text, stdout);
    std::fflush (stdout);
}

// Looks the node up by its ID and compares addresses, so a node that is still held here but has
// already left the graph counts as absent, as does null.
bool inGraph (const juce::AudioProcessorGraph& graph, const NodePtr& node)
{
    return node != nullptr && graph.getNodeForId (node->nodeID) == node.get();
}

// A name from a preset that becomes a file name must stay a plain name.
bool checkContentName (const std::string& name, const std::string& presetPath)
{
    if (isSafeContentName (name))
        return true;
    ZeLib::log ("Refused name \"{}\" in preset {} : not a plain file name", name, presetPath);
    return false;
}
} // namespace

Instrument::Instrument (ContentSearchPaths* searchPathsToUse, PresetReads* presetReadsToUse,
                        IInstrumentDelegate* delegateToUse, GraphEdits* editsToUse,
                        juce::AudioPluginFormatManager* formatManagerToUse, juce::KnownPluginList* knownPluginsToUse)
    : searchPaths (searchPathsToUse),
      presetReads (presetReadsToUse),
      delegate (delegateToUse),
      edits (editsToUse),
      graph (&editsToUse->graph),
      formatManager (formatManagerToUse),
      knownPlugins (knownPluginsToUse),
      token (std::make_shared<Token>())
{
    token->instrument = this;
}

// The token goes first, so that a completion still waiting finds it expired and never reaches an
// object half taken down. removeNodes may have run already, as when a whole song is cleared; the
// node pointers are null by then and there is nothing left to remove.
Instrument::~Instrument()
{
    token.reset();
    removeNodes();
}

void Instrument::stopReports()
{
    if (auto* filter = getMidiFilter())
        filter->detachDelegate();
}

void Instrument::removeNodes()
{
    stopReports();
    const GraphEdits::Batch batch (*edits);
    removeInstrumentNode();
    removeEffectNodes();
    removeNode (filterNode);
    removeNode (gainNode);
}

// Makes the two nodes that do not depend on a preset; loadPreset adds the rest. An existing node
// is kept, so a second call makes no duplicates. The filter gets this object as its delegate, a
// tie that stopReports must cut before the object dies.
bool Instrument::createNodes (Metronome* metronome, std::shared_ptr<MidiBroadcaster> broadcaster)
{
    if (filterNode == nullptr)
        filterNode = edits->addNode (std::make_unique<MidiFilter> (metronome, std::move (broadcaster), this));
    if (gainNode == nullptr)
        gainNode = edits->addNode (std::make_unique<GainProcessor>());
    return true;
}

MidiFilter* Instrument::getMidiFilter() const
{
    return filterNode != nullptr ? dynamic_cast<MidiFilter*> (filterNode->getProcessor()) : nullptr;
}

GainProcessor* Instrument::getGain() const
{
    return gainNode != nullptr ? dynamic_cast<GainProcessor*> (gainNode->getProcessor()) : nullptr;
}

// Null has two meanings here: no instrument node yet, or a node that holds something else, such as
// a hosted plug-in. loadPreset treats both alike and builds a new sampler.
Sampler::Processor* Instrument::getSampler() const
{
    return instrumentNode != nullptr ? dynamic_cast<Sampler::Processor*> (instrumentNode->getProcessor()) : nullptr;
}

// Decides between keeping the node and asking for a new one. The match is on JUCE's whole
// identifier string, so an "id" in a preset must be spelt exactly as createIdentifierString gives
// it to count as the same plug-in.
bool Instrument::hostsPlugin (const std::string& identifier) const
{
    if (instrumentNode == nullptr)
        return false;
    const auto* plugin = dynamic_cast<juce::AudioPluginInstance*> (instrumentNode->getProcessor());
    return plugin != nullptr && plugin->getPluginDescription().createIdentifierString().toStdString() == identifier;
}

// Used where effects may already have been requested: raising the counter makes their arrivals
// fail the comparison in createPluginAsync, so a load that returned false cannot report success
// later.
void Instrument::failLoad()
{
    // Requests already made for this load answer a load that has failed.
    ++token->load;
}

// The checks that can refuse the file come first, then the hosted instrument, the effects, the
// controller transforms, and last the own sampler. False means the preset was given up. status
// must not be null, since it is written without a test. After a refusal the former instrument node
// can still be in place, because only the branches that bring a new instrument remove it.
bool Instrument::loadPreset (const std::string& path, int32_t* status)
{
    // Undoes what the last preset put around the instrument but leaves the instrument node, so
    // that a preset for the same plug-in or sampler can go on using it.
    auto clearChain = [this]
    {
        ++token->load;  // requests of the earlier load no longer count
        removeEffectNodes();
        if (auto* filter = getMidiFilter())
            filter->clearControllerTransforms();
    };

    if (! hasPresetExtension (path))
    {
        clearChain();
        return false;
    }
    if (! juce::File::isAbsolutePath (juce::String::fromUTF8 (path.c_str()))
        || ! juce::File (juce::String::fromUTF8 (path.c_str())).existsAsFile())
    {
        clearChain();
        ZeLib::logLine ("File doesn't exist");
        return false;
    }
    // A file that is not well-formed changes nothing of the chain that plays.
    const auto root = presetReads->presetDocument (path);
    if (root == nullptr)
        return false;
    clearChain();

    const auto* instrument = firstChildNamed (*root, "INSTRUMENT");
    if (instrument == nullptr)
    {
        ZeLib::logLine ("Missing INSTRUMENT tag");
        return false;
    }
    if (! instrument->hasAttribute ("type"))
    {
        ZeLib::logLine ("Missing \"type\" attribute");
        return false;
    }

    const auto type = instrument->getStringAttribute ("type").toStdString();
    bool requested = false;

    if (type == "sampler")
    {
        if (! instrument->hasAttribute ("name"))
        {
            ZeLib::logLine ("Missing \"name\" attribute");
            return false;
        }
        const auto name = instrument->getStringAttribute ("name").toStdString();
        std::string presetPath;
        if (! checkContentName (name, path))
            return false;
        if (! searchPaths->findFile (name, ".aupreset", presetPath))
        {
            ZeLib::log ("Couldn't find {} aupreset file", name);
            return false;
        }

        if (hostsPlugin (builtInSamplerIdentifier))
        {
            ZeLib::logLine ("Live swap AUSampler preset");
            *status = 1;
        }
        else
        {
            removeInstrumentNode();
            PluginPreset preset;
            preset.source = 1;
            preset.path = presetPath;
            createPluginAsync ({ 0, builtInSamplerIdentifier, 0 }, preset, {});
            *status = 0;
            requested = true;
        }
    }
    else if (type == "plugin")
    {
        const auto* element = firstChildNamed (*instrument, "PLUGIN");
        if (element == nullptr)
        {
            ZeLib::logLine ("Missing PLUGIN tag");
            return false;
        }
        PluginInfo info;
        PluginPreset preset;
        std::vector<PluginParam> params;
        if (! parsePlugin (*element, 0, 0, info, preset, params))
        {
            logWithoutLineEnd ("Couldn't parse plugin");
            return false;
        }
        if (hostsPlugin (info.identifier))
        {
            ZeLib::logLine ("Live swap plugin preset");
            for (const auto& param : params)
                ZeLib::log ("Couldn't find param id from name {}", param.name);
            *status = 1;
        }
        else
        {
            // The old instrument goes when the request is made, not on arrival, so isComplete
            // stays false until the new one is here.
            removeInstrumentNode();
            createPluginAsync (info, preset, params);
            *status = 0;
            requested = true;
        }
    }

    if (const auto* chain = firstChildNamed (*root, "FXCHAIN"))
    {
        // The slots are made for the whole chain before the first request. Three PLUGIN children
        // give three nulls; if the third arrives first it goes to index 2, and isComplete stays
        // false until 0 and 1 are filled too. So the order of arrival cannot change the order of
        // the effects.
        effectNodes.assign ((size_t) chain->getNumChildElements(), nullptr);
        size_t slot = 0;
        for (const auto* child : chain->getChildIterator())
        {
            // A slot that is not a plug-in can never be filled, so the chain
            // could never complete and no report would ever come.
            if (child->getTagName() != "PLUGIN")
            {
                ZeLib::log ("Effect slot {} of preset {} is no PLUGIN : the chain can never be complete", slot, path);
                failLoad();
                return false;
            }
            PluginInfo info;
            PluginPreset preset;
            std::vector<PluginParam> params;
            if (! parsePlugin (*child, 1, slot, info, preset, params))
            {
                logWithoutLineEnd ("Couldn't parse plugin");
                failLoad();
                return false;
            }
            createPluginAsync (info, preset, params);
            *status = 0;
            requested = true;
            ++slot;
        }
    }

    if (auto* filter = getMidiFilter())
    {
        for (const auto* transform : root->getChildIterator())
        {
            if (transform->getTagName() != "TRANSFORM" || ! transform->hasAttribute ("src_cc")
                || ! transform->hasAttribute ("dst_cc"))
                continue;
            MidiFilter::ControllerTransform entry;
            // Only the low eight bits are kept: 300 becomes 44, and -1 becomes 255.
            entry.source = (uint8_t) (transform->getIntAttribute ("src_cc") & 0xff);
            entry.destination = (uint8_t) (transform->getIntAttribute ("dst_cc") & 0xff);
            entry.mode = transform->getStringAttribute ("value") == "ceil" ? 1 : 0;
            filter->addControllerTransform (entry);
        }
    }

    // The own sampler comes last because it is made at once: the effect slots are set out by now,
    // so isComplete below can tell whether effects are still awaited.
    if (type == "zelosampler")
    {
        std::string statePath;
        if (instrument->hasAttribute ("name"))
        {
            const auto name = instrument->getStringAttribute ("name").toStdString();
            if (! checkContentName (name, path))
            {
                failLoad();
                return false;
            }
            if (! searchPaths->findFile (name, ".samplerpreset", statePath))
            {
                ZeLib::log ("Couldn't find {} samplerpreset file", name);
                failLoad();
                return false;
            }
        }

        // Keeps the node, so just the sampler's state changes. connectNodes then adds the links
        // that are missing, such as the one to the gain stage after old effects were removed.
        if (auto* sampler = getSampler())
        {
            ZeLib::logLine ("Live swap ZeloSampler preset");
            refreshSampleFolders();
            loadSamplerState (*sampler, statePath);
        }
        else
        {
            removeInstrumentNode();
            createSampler (statePath);
        }

        if (isComplete())
        {
            connectNodes();
            *status = 1;
        }
        else
        {
            *status = 0;
        }
    }
    else if (type != "sampler" && type != "plugin" && ! requested)
    {
        // No instrument will ever arrive: say so rather than leave the caller waiting.
        ZeLib::log ("Unknown instrument type \"{}\" in preset {}", type, path);
        *status = 2;
    }

    return true;
}

// Turns one PLUGIN element into the data for a request. "name" wins over "type", and "type" over
// "id": a name takes the identifier of the first known plug-in with exactly that name, while an id
// is used as written. On false the out parameters may be partly filled. params is appended to, not
// cleared, so callers pass an empty vector.
bool Instrument::parsePlugin (const juce::XmlElement& element, int32_t kind, size_t slot, PluginInfo& info,
                              PluginPreset& preset, std::vector<PluginParam>& params) const
{
    info.kind = kind;
    info.effectSlot = slot;

    if (element.hasAttribute ("name"))
    {
        const auto name = element.getStringAttribute ("name");
        bool found = false;
        for (const auto& description : knownPlugins->getTypes())
        {
            if (description.name == name)
            {
                info.identifier = description.createIdentifierString().toStdString();
                found = true;
                break;
            }
        }
        if (! found)
        {
            ZeLib::log ("No plugin found matching \"{}\"", name.toStdString());
            return false;
        }
    }
    else if (element.hasAttribute ("type"))
    {
        // The type table has no entries: every type is unknown.
        ZeLib::logError ("No plugin found for type \"{}\"", element.getStringAttribute ("type").toStdString());
        return false;
    }
    else if (element.hasAttribute ("id"))
    {
        info.identifier = element.getStringAttribute ("id").toStdString();
    }
    else
    {
        ZeLib::logLine ("No \"name\" or \"id\" attribute for plugin");
        return false;
    }

    if (element.hasAttribute ("preset"))
    {
        const auto name = element.getStringAttribute ("preset").toStdString();
        std::string presetPath;
        if (! isSafeContentName (name) || ! searchPaths->findFile (name, ".aupreset", presetPath))
        {
            ZeLib::log ("Couldn't find {} aupreset file", name);
            return false;
        }
        preset.source = 2;
        preset.path = presetPath;
    }
    else
    {
        preset.source = 0;
        if (const auto* state = firstChildNamed (element, "STATE"))
            preset.state.fromBase64Encoding (state->getAllSubText());
    }

    for (const auto* child : element.getChildIterator())
    {
        if (child->getTagName() != "PARAM")
            continue;
        PluginParam param;
        param.name = child->getStringAttribute ("name").toStdString();
        if (child->hasAttribute ("cc"))
        {
            param.hasCc = true;
            param.cc = child->getIntAttribute ("cc");
            param.is14bit = child->getStringAttribute ("is14bit") == "true";
            param.min = (float) child->getDoubleAttribute ("min", 0.0);
            param.max = (float) child->getDoubleAttribute ("max", 1.0);
        }
        if (child->hasAttribute ("default"))
        {
            param.hasDefault = true;
            param.defaultValue = (float) child->getDoubleAttribute ("default");
        }
        params.push_back (param);
    }
    return true;
}

// The completion gets copies of all it needs, since the arguments may be gone when it runs. The
// counter is captured by value and compared on arrival: a request made at load 4 finds load 5
// after another loadPreset and returns, and the unique_ptr frees the unwanted instance. The token
// is held weakly, so a waiting request cannot keep it alive after the destructor.
void Instrument::createPluginAsync (const PluginInfo& info, const PluginPreset& preset,
                                    const std::vector<PluginParam>& params)
{
    juce::PluginDescription description;
    description.pluginFormatName = "AudioUnit";
    description.fileOrIdentifier = juce::String::fromUTF8 (info.identifier.c_str());

    const std::weak_ptr<Token> weak = token;
    const auto load = token->load;
    formatManager->createPluginInstanceAsync (
        description, graph->getSampleRate(), graph->getBlockSize(),
        [weak, load, info, preset, params] (std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String&)
        {
            const auto alive = weak.lock();
            if (alive == nullptr || alive->load != load)
                return;  // the track is gone or has loaded another preset since
            alive->instrument->pluginDidInstantiate (std::move (instance), info, preset, params);
        });
}

void Instrument::pluginDidInstantiate (std::unique_ptr<juce::AudioPluginInstance> instance, const PluginInfo& info,
                                       const PluginPreset&, const std::vector<PluginParam>& params)
{
    ZeLib::log ("PluginInstantiatedCbk : type {}", info.kind);
    // An empty instance is how JUCE tells of a failed request. The place stays unfilled, so this
    // load can no longer become complete; if several plug-ins fail, each sends its own failure
    // report.
    if (instance == nullptr)
    {
        ZeLib::logLine ("Couldn't load preset asynchronously");
        if (delegate != nullptr)
            delegate->instrumentPresetLoadDidComplete (this, false);
        return;
    }

    for (auto* parameter : instance->getParameters())
        ZeLib::log ("Param scan : {}", parameter->getName (64).toStdString());

    const GraphEdits::Batch batch (*edits);
    auto node = edits->addNode (std::move (instance));
    if (info.kind == 1)
    {
        if (info.effectSlot < effectNodes.size())
            effectNodes[info.effectSlot] = node;
        else
            edits->removeNode (node->nodeID);
    }
    else
    {
        instrumentNode = node;
    }

    for (const auto& param : params)
        ZeLib::log ("Couldn't find param id from name {}", param.name);

    if (isComplete())
    {
        connectNodes();
        if (delegate != nullptr)
            delegate->instrumentPresetLoadDidComplete (this, true);
    }
}

// Called before a sampler state is loaded, so that the loader has the current folders. With no
// samples category, or an empty one, the folders set earlier stay in use; relative entries are
// dropped.
void Instrument::refreshSampleFolders() const
{
    std::vector<std::string> folders;
    if (! searchPaths->getCategory (ContentSearchPaths::samplesCategory, folders) || folders.empty())
        return;
    juce::Array<juce::File> files;
    for (const auto& folder : folders)
        if (juce::File::isAbsolutePath (juce::String::fromUTF8 (folder.c_str())))
            files.add (juce::File (juce::String::fromUTF8 (folder.c_str())));
    Sampler::Data::setSampleFolders (files);
}

// The sampler gets its rate, block size and state while still outside the graph, so no block can
// be rendered with it half set up.
void Instrument::createSampler (const std::string& statePath)
{
    auto sampler = std::make_unique<Sampler::Processor>();
    sampler->setRateAndBufferSizeDetails (graph->getSampleRate(), graph->getBlockSize());
    refreshSampleFolders();
    loadSamplerState (*sampler, statePath);
    instrumentNode = edits->addNode (std::move (sampler));
}

// With an empty path or a file that does not read, the sampler keeps the state it has, which in a
// live swap is that of the previous preset.
void Instrument::loadSamplerState (Sampler::Processor& sampler, const std::string& path) const
{
    if (path.empty())
        return;
    juce::var parsed;
    if (presetReads->samplerState (path, parsed))
        sampler.setParsedState (parsed);
}

// Adds only the links that are missing, so it can run again on a wired chain. Effects are linked
// in slot order, and with none the instrument feeds the gain stage directly.
void Instrument::connectNodes()
{
    ZeLib::logLine ("connect nodes");
    if (inGraph (*graph, filterNode) && inGraph (*graph, instrumentNode))
    {
        const juce::AudioProcessorGraph::Connection midi {
            { filterNode->nodeID, juce::AudioProcessorGraph::midiChannelIndex },
            { instrumentNode->nodeID, juce::AudioProcessorGraph::midiChannelIndex } };
        if (! graph->isConnected (midi))
            edits->addConnection (midi);
    }

    auto previous = instrumentNode;
    for (auto& effect : effectNodes)
    {
        connectAudio (previous, effect);
        previous = effect;
    }
    connectAudio (previous, gainNode);
}

// Links up to two channels, each to the same channel on the other side. A mono source before a
// stereo destination gets channel 0 only; its signal is not doubled onto channel 1. Nodes that are
// null or out of the graph are skipped.
void Instrument::connectAudio (NodePtr source, NodePtr destination)
{
    if (! inGraph (*graph, source) || ! inGraph (*graph, destination))
        return;
    for (int channel = 0; channel < 2; ++channel)
    {
        if (channel >= source->getProcessor()->getTotalNumOutputChannels()
            || channel >= destination->getProcessor()->getTotalNumInputChannels())
            continue;
        const juce::AudioProcessorGraph::Connection connection { { source->nodeID, channel },
                                                                 { destination->nodeID, channel } };
        if (! graph->isConnected (connection))
            edits->addConnection (connection);
    }
}

bool Instrument::isComplete() const
{
    if (instrumentNode == nullptr)
        return false;
    for (const auto& effect : effectNodes)
        if (effect == nullptr)
            return false;
    return true;
}

// Takes the pointer by reference to null the member itself, so a second call does nothing and the
// chain lets go of the node.
void Instrument::removeNode (NodePtr& node)
{
    if (node != nullptr)
        edits->removeNode (node->nodeID);
    node = nullptr;
}

void Instrument::removeInstrumentNode()
{
    removeNode (instrumentNode);
}

// The vector must be emptied too: leftover null slots would keep isComplete false for a preset
// without effects.
void Instrument::removeEffectNodes()
{
    for (auto& effect : effectNodes)
        removeNode (effect);
    effectNodes.clear();
}

// The filter calls this and the next two on the audio thread. They hand over the bare pointer,
// from which the receiver finds the track's name.
void Instrument::sequenceDidAppear()
{
    if (delegate != nullptr)
        delegate->instrumentSequenceDidAppear (this);
}

void Instrument::sequenceDidDisappear()
{
    if (delegate != nullptr)
        delegate->instrumentSequenceDidDisappear (this);
}

void Instrument::sequenceDidChange (bool hasNotes)
{
    if (delegate != nullptr)
        delegate->instrumentSequenceDidChange (this, hasNotes);
}

} // namespace Zelo::Player
