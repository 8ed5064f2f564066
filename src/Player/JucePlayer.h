#pragma once

// The audio engine: one processor graph that mixes every track's chain, the
// click and a master stage into a stereo output, the table of tracks by name,
// the content search paths, live MIDI input routing and the offline bounce.
//
// Threads and locks:
// - prepare and render come from the audio device and hold graphMutex for one
//   block; render writes silence while a bounce owns the graph. A device block
//   at rest (transport stopped, every stage silent) passes over the graph
//   (see GraphRest), whose plan the message thread renews after each rebuild. Each block
//   begins by advancing the metronome, so every node of the block reads the
//   same transport whatever order the graph runs them in.
// - processMidiInput comes from the MIDI input thread. It reads the track
//   table and the port names under routeLock, which the message thread takes
//   only to insert, erase or re-port an entry; the audio thread never takes it.
// - The instrument reports that the audio thread forwards find their track
//   name in a snapshot of (instrument, name) pairs that the message thread
//   swaps in whole after each change of the table.
// - A removed chain's nodes stay alive in the graph's block in flight (the
//   graph switches to its rebuilt sequence only at its next block), but the
//   Instrument goes at once: removal first detaches the filter from it under
//   the filter lock, so that block reports to nobody.
// - The bounce thread drives the graph without graphMutex while the bouncing
//   flag keeps render away from it.
// - Everything else runs on the message thread.

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <juce_audio_processors/juce_audio_processors.h>

#include "Player/ContentSearchPaths.h"
#include "Player/GraphRest.h"
#include "Player/IInstrumentDelegate.h"
#include "Player/IJucePlayer.h"
#include "Player/IMetronomeDelegate.h"
#include "Player/Instrument.h"
#include "Player/MidiBroadcaster.h"
#include "Player/PresetReads.h"

namespace Zelo::Player
{

class GainProcessor;
class Metronome;
class MidiFilter;
class OutputTap;

class JucePlayer : public IJucePlayer, public IMetronomeDelegate, public IInstrumentDelegate
{
public:
    JucePlayer (IJucePlayerDelegate* delegate, const JucePlayerConfig& config);
    ~JucePlayer() override;

    bool init() override;
    void clearTracks() override;
    void beginAddingTracks() override;
    void endAddingTracks() override;
    void setContentLocations (const PresetLocationList& presetLocations,
                              const std::vector<std::string>& sampleFolders) override;
    int32_t getClipDefaultLength() override;
    bool setClipDefaultLength (int32_t bars) override;
    void prepare (const PlayerDeviceSetup& setup) override;
    void render (float* left, float* right, int32_t numSamples) override;
    void processMidiInput (const std::string& port, const uint8_t* data, size_t size) override;
    std::vector<PresetCategory> getPresets() override;
    bool createTrack (const std::string& track, const std::string& port, const std::string& preset,
                      int32_t midiChannel, int32_t* status) override;
    bool removeTrack (const std::string& track) override;
    bool setTrackMidiPort (const std::string& track, const std::string& port) override;
    bool loadTrackPreset (const std::string& track, const std::string& preset, int32_t* status) override;
    bool setMasterVolume (float gain) override;
    bool setMetronomeVolume (float gain) override;
    bool setTrackVolume (const std::string& track, float gain) override;
    bool setTrackQuantization (const std::string& track, int32_t division, float level) override;
    bool setTrackArmed (const std::string& track, bool armed) override;
    bool setTrackMuted (const std::string& track, bool muted) override;
    bool clearTrackSequence (const std::string& track) override;
    bool setTrackLoopRegion (const std::string& track, uint32_t startBar, uint32_t lengthBars) override;
    bool getTrackSequenceState (const std::string& track, TrackSequenceState* state) override;
    bool getTrackPlayingNotes (const std::string& track, std::vector<int32_t>* notes) override;
    bool loadTrackSequence (const std::string& track, const TrackSequence& sequence) override;
    bool getTrackSequence (const std::string& track, TrackSequence* sequence, bool quantized) override;
    void trackOctaveUp (const std::string& track) override;
    void trackOctaveDown (const std::string& track) override;
    bool getTrackPeakLevels (const std::string& track, float (*levels)[2]) override;
    bool getTrackRmsLevels (const std::string& track, float (*levels)[2]) override;
    bool setPlaying (bool playing) override;
    bool setRecording (bool recording) override;
    bool setPlayOnly (bool playOnly) override;
    bool setMetronomeEnabled (bool enabled) override;
    bool setTempo (float beatsPerMinute) override;
    float getTempo() override;
    bool startBounce (const std::string& path) override;
    bool joinBounce() override;
    void addMidiListener (std::shared_ptr<IMidiListener> listener) override;
    void removeMidiListener (std::shared_ptr<IMidiListener> listener) override;

    // IMetronomeDelegate
    void positionDidChange (const SongPosition& position) override;
    void isPlayingDidChange (bool playing) override;
    void isRecordingDidChange (bool recording) override;

    // IInstrumentDelegate
    void instrumentSequenceDidAppear (Instrument* instrument) override;
    void instrumentSequenceDidDisappear (Instrument* instrument) override;
    void instrumentSequenceDidChange (Instrument* instrument, bool hasNotes) override;
    void instrumentPresetLoadDidComplete (Instrument* instrument, bool loaded) override;

    // For tests and tools that look inside. The rest over a silent graph
    // knows the nodes the player adds itself: a caller that edits the graph
    // here turns the rest off (setRestEnabled).
    juce::AudioProcessorGraph& getGraph() { return *graph; }
    Instrument* findInstrument (const std::string& track) const;
    bool isBouncing();
    // The rest over a silent graph: off renders every block (a reference for
    // the tests); the count of device blocks it has passed.
    void setRestEnabled (bool shouldRest) { rest.setEnabled (shouldRest); }
    std::uint64_t getBlocksPassedAtRest() const { return rest.getBlocksPassed(); }

    bool findPresetFile (const std::string& preset, std::string& path) const;

protected:
    // Starts the bounce thread; throws std::system_error when the system
    // cannot give one (a seam for the tests of that failure).
    virtual std::thread makeBounceThread (std::function<void()> body);

private:
    using TrackNames = std::vector<std::pair<const Instrument*, std::string>>;

    Instrument* findTrack (const std::string& track) const;  // logs when missing
    void publishTrackNames();
    void connectTrackToMaster (Instrument& instrument);
    void updateRestPlan();
    void prepareGraph (const PlayerDeviceSetup& setup);
    // Renders one block of the graph into left and right, once the metronome
    // has begun it; scratch is the graph's own two-channel buffer of the same
    // length.
    void processGraphBlock (juce::AudioBuffer<float>& scratch, float* left, float* right);

    bool handleTransportNote (const juce::MidiMessage& message);
    void routeMidiMessage (const std::string& port, const juce::MidiMessage& message);

    double longestSequenceBeats() const;
    void bounce (std::string path, double beats);
    bool renderToFile (const std::string& path, double beats);

    std::shared_ptr<MidiBroadcaster> broadcaster;
    IJucePlayerDelegate* const delegate;
    const JucePlayerConfig config;
    int32_t clipDefaultLength = 4;
    ContentSearchPaths searchPaths;
    PresetReads presetReads;  // outlives every Instrument, which reads through it
    juce::AudioPluginFormatManager formatManager;
    juce::KnownPluginList knownPlugins;
    std::unique_ptr<juce::AudioProcessorGraph> graph;
    std::unique_ptr<GraphEdits> graphEdits;  // every edit of graph goes through here
    // Held from beginAddingTracks to endAddingTracks.
    std::unique_ptr<GraphEdits::Batch> addingTracks;

    std::mutex graphMutex;
    bool bouncing = false;                         // under graphMutex
    std::optional<PlayerDeviceSetup> deferredSetup;  // a device start during a bounce, under graphMutex

    juce::AudioProcessorGraph::Node::Ptr outputNode, metronomeNode, metronomeGainNode, masterGainNode;
    Metronome* metronome = nullptr;
    GainProcessor* masterGain = nullptr;
    GainProcessor* metronomeGain = nullptr;
    OutputTap* outputTap = nullptr;
    juce::AudioBuffer<float> renderScratch;  // the graph's working buffer for device blocks
    GraphRest rest;

    std::map<std::string, std::unique_ptr<Instrument>> tracks;
    std::mutex routeLock;  // guards writes of tracks and port names against the MIDI input thread
    std::shared_ptr<const TrackNames> trackNames;

    std::thread bounceThread;
    std::atomic<bool> playOnly { false };
    bool createdMessageManager = false;

    juce::MidiBuffer emptyMidi;  // handed to the graph; cleared after each block

    JUCE_DECLARE_NON_COPYABLE (JucePlayer)
};

} // namespace Zelo::Player
