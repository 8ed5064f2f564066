#pragma once

// One track's chain in the player's graph: MIDI filter -> instrument -> effects
// -> gain. It loads ".preset" files into the chain: the own sampler is made and
// given its state at once; hosted plug-ins are asked for asynchronously and
// reported back through the delegate when they arrive (none are registered,
// so every such request ends in a failure report).
//
// Threads: everything here runs on the message thread, the plug-in
// completion included. The audio thread only renders the nodes and, through
// the filter, calls the IMidiFilterDelegate operations, which forward to the
// player. The MIDI input thread reads the port name and the filter under the
// player's route lock (see JucePlayer).

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Player/ContentSearchPaths.h"
#include "Player/GraphEdits.h"
#include "Player/IInstrumentDelegate.h"
#include "Player/IMidiFilterDelegate.h"
#include "Player/MidiBroadcaster.h"

namespace Zelo::Sampler
{
class Processor;
}

namespace Zelo::Player
{

class Metronome;
class PresetReads;
class MidiFilter;
class GainProcessor;

class Instrument : public IMidiFilterDelegate
{
public:
    struct PluginInfo
    {
        int32_t kind = 0;  // 0 instrument, 1 effect
        std::string identifier;
        size_t effectSlot = 0;
    };

    struct PluginPreset
    {
        int32_t source = 0;  // 0 state block, 1 built-in sampler ".aupreset", 2 a PLUGIN's ".aupreset"
        juce::MemoryBlock state;
        std::string path;
    };

    struct PluginParam
    {
        std::string name;
        int32_t parameterIndex = -1;  // resolved once the plug-in exists
        bool hasCc = false;
        int32_t cc = 0;
        bool is14bit = false;
        float min = 0.0f;
        float max = 1.0f;
        bool hasDefault = false;
        float defaultValue = 0.0f;
    };

    static constexpr const char* builtInSamplerIdentifier = "AudioUnit:Synths/aumu,samp,appl";

    Instrument (ContentSearchPaths* searchPaths, PresetReads* presetReads, IInstrumentDelegate* delegate,
                GraphEdits* edits, juce::AudioPluginFormatManager* formatManager, juce::KnownPluginList* knownPlugins);
    ~Instrument() override;

    bool createNodes (Metronome* metronome, std::shared_ptr<MidiBroadcaster> broadcaster);

    // Takes every node of the chain out of the graph (the Instrument is about
    // to go): a caller that removes many chains does so in one batch. Stops
    // the filter's reports first.
    void removeNodes();

    // Ends the filter's reports to this Instrument. The graph's block in
    // flight may still run the removed filter, which then reports to nobody;
    // called before the Instrument leaves the player's table, so that no
    // report can come for a track the table no longer names.
    void stopReports();

    // Status 1: the chain is complete and connected; 0: a plug-in is still to
    // arrive; 2: nothing can arrive (no instrument type this system knows).
    bool loadPreset (const std::string& path, int32_t* status);

    bool parsePlugin (const juce::XmlElement& element, int32_t kind, size_t slot, PluginInfo& info,
                      PluginPreset& preset, std::vector<PluginParam>& params) const;

    void connectNodes();
    bool isComplete() const;

    MidiFilter* getMidiFilter() const;
    GainProcessor* getGain() const;
    Sampler::Processor* getSampler() const;

    juce::AudioProcessorGraph::Node::Ptr getMidiFilterNode() const { return filterNode; }
    juce::AudioProcessorGraph::Node::Ptr getInstrumentNode() const { return instrumentNode; }
    juce::AudioProcessorGraph::Node::Ptr getGainNode() const { return gainNode; }
    size_t getNumEffectNodes() const { return effectNodes.size(); }

    // Read and written under the player's route lock.
    std::string portName;

    // IMidiFilterDelegate
    void sequenceDidAppear() override;
    void sequenceDidDisappear() override;
    void sequenceDidChange (bool hasNotes) override;

    // What a request's posted completion holds instead of the Instrument: it
    // outlives the Instrument, and a completion whose token has expired (the
    // track was removed) or whose load is no longer the current one does nothing.
    struct Token
    {
        Instrument* instrument = nullptr;
        uint64_t load = 0;
    };

private:
    void createPluginAsync (const PluginInfo& info, const PluginPreset& preset, const std::vector<PluginParam>& params);
    void pluginDidInstantiate (std::unique_ptr<juce::AudioPluginInstance> instance, const PluginInfo& info,
                               const PluginPreset& preset, const std::vector<PluginParam>& params);
    void createSampler (const std::string& statePath);
    void loadSamplerState (Sampler::Processor& sampler, const std::string& path) const;
    void refreshSampleFolders() const;
    void connectAudio (juce::AudioProcessorGraph::Node::Ptr source, juce::AudioProcessorGraph::Node::Ptr destination);
    void removeNode (juce::AudioProcessorGraph::Node::Ptr& node);
    void removeInstrumentNode();
    void removeEffectNodes();
    bool hostsPlugin (const std::string& identifier) const;
    void failLoad();

    ContentSearchPaths* const searchPaths;
    PresetReads* const presetReads;
    IInstrumentDelegate* const delegate;
    GraphEdits* const edits;
    juce::AudioProcessorGraph* const graph;
    juce::AudioPluginFormatManager* const formatManager;
    juce::KnownPluginList* const knownPlugins;

    juce::AudioProcessorGraph::Node::Ptr filterNode, instrumentNode, gainNode;
    std::vector<juce::AudioProcessorGraph::Node::Ptr> effectNodes;

    std::shared_ptr<Token> token;

    JUCE_DECLARE_NON_COPYABLE (Instrument)
};

} // namespace Zelo::Player
