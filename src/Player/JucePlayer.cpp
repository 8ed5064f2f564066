/*
 * Plays a song by rendering tracks, a metronome and a master stage through one JUCE audio graph,
 * and holds the table that maps track names to their chains. Calls that concern a track are looked
 * up there by name and passed to that chain's filter or gain stage. Audio is pulled through
 * render, which gets the graph's result by way of a tap node. Reports from the chains carry only a
 * pointer, which a published snapshot of the names turns back into a track name. init must run
 * before anything sounds, and prepare sets the rate and the longest block.
 */
#include "Player/JucePlayer.h"

#include "Player/Dynamics/GainProcessor.h"
#include "Player/Metronome.h"
#include "Player/MidiFilter.h"
#include "Player/OutputTap.h"
#include "Player/PresetFile.h"
#include "Sampler/Processor.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

IJucePlayer* createJucePlayer (IJucePlayerDelegate* delegate, const JucePlayerConfig& config)
{
    return new JucePlayer (delegate, config);
}

// trackNames starts as an empty list rather than null, because the code that forwards reports
// reads through the pointer without a test.
JucePlayer::JucePlayer (IJucePlayerDelegate* delegateToUse, const JucePlayerConfig& configToUse)
    : broadcaster (std::make_shared<MidiBroadcaster>()),
      delegate (delegateToUse),
      config (configToUse),
      graph (std::make_unique<juce::AudioProcessorGraph>()),
      graphEdits (std::make_unique<GraphEdits> (*graph)),
      trackNames (std::make_shared<const TrackNames>())
{
    graphEdits->setRebuildListener ([this] { updateRestPlan(); });
    searchPaths.setLocations (config.presetLocations);
    if (! config.sampleFolders.empty())
        searchPaths.setCategory (ContentSearchPaths::samplesCategory, config.sampleFolders);

    if (config.manageMessageManager)
    {
        // Only a message manager made here is shut down with the player: one
        // that the application already runs belongs to the application.
        createdMessageManager = juce::MessageManager::getInstanceWithoutCreating() == nullptr;
        juce::MessageManager::getInstance();
    }
}

// The order matters. The bounce thread renders the graph, so it is joined first; the chains take
// their nodes out through graphEdits, so they go before it; graphEdits refers to the graph, so it
// goes before the graph.
JucePlayer::~JucePlayer()
{
    if (bounceThread.joinable())
        joinBounce();

    clearTracks();
    rest.setPlan ({});  // holds no node past the graph
    graphEdits.reset();
    graph.reset();

    if (config.manageMessageManager && createdMessageManager)
    {
        juce::DeletedAtShutdown::deleteAll();
        juce::MessageManager::deleteInstance();
    }
}

// Builds the fixed part of the graph: click, click level, master stage and tap, with the tracks
// joining later at the master stage. The raw pointers are read before each unique_ptr is moved
// into the graph, whose nodes own the processors from then on. The rate of 44100 and block of 256
// hold only until prepare. While metronome is null, render gives silence.
bool JucePlayer::init()
{
    graph->setPlayConfigDetails (0, 2, 44100.0, 256);
    const GraphEdits::Batch batch (*graphEdits);

    auto tap = std::make_unique<OutputTap>();
    outputTap = tap.get();
    outputNode = graphEdits->addNode (std::move (tap));
    auto master = std::make_unique<GainProcessor>();
    masterGain = master.get();
    masterGainNode = graphEdits->addNode (std::move (master));
    auto click = std::make_unique<Metronome> (this);
    metronome = click.get();
    metronomeNode = graphEdits->addNode (std::move (click));
    auto clickGain = std::make_unique<GainProcessor>();
    metronomeGain = clickGain.get();
    metronomeGainNode = graphEdits->addNode (std::move (clickGain));

    masterGain->setDynamicsEnabled (config.masterDynamics);

    for (int channel = 0; channel < 2; ++channel)
    {
        graphEdits->addConnection ({ { metronomeNode->nodeID, channel }, { metronomeGainNode->nodeID, channel } });
        graphEdits->addConnection ({ { metronomeGainNode->nodeID, channel }, { masterGainNode->nodeID, channel } });
        graphEdits->addConnection ({ { masterGainNode->nodeID, channel }, { outputNode->nodeID, channel } });
    }
    return true;
}

// ---- preparing and rendering -------------------------------------------------------------

void JucePlayer::prepareGraph (const PlayerDeviceSetup& setup)
{
    // The graph must not be rendering at this point; prepare sees to that by holding graphMutex
    // and by putting the work off during a bounce.
    graph->releaseResources();
    graph->setPlayConfigDetails (0, 2, setup.sampleRate, setup.blockSize);
    graph->setProcessingPrecision (juce::AudioProcessor::singlePrecision);
    graph->prepareToPlay (setup.sampleRate, setup.blockSize);
    renderScratch.setSize (2, setup.blockSize, false, false, true);
}

void JucePlayer::prepare (const PlayerDeviceSetup& setup)
{
    // The negated comparison refuses a NaN rate too: NaN > 0.0 is false, so the test succeeds,
    // while a plain check for sampleRate <= 0.0 would also be false and let it through.
    if (! (setup.sampleRate > 0.0) || setup.blockSize <= 0)
    {
        ZeLib::log ("Ignored device setup : {} Hz, {} samples", setup.sampleRate, setup.blockSize);
        return;
    }

    const std::lock_guard<std::mutex> guard (graphMutex);
    if (bouncing)
    {
        // The bounce thread renders the graph right now: preparing it under
        // that thread would tear it. The new setup is applied once the bounce
        // is joined.
        deferredSetup = setup;
        return;
    }
    prepareGraph (setup);
}

void JucePlayer::processGraphBlock (juce::AudioBuffer<float>& scratch, float* left, float* right)
{
    // Silence unless the graph's output reaches the tap in this block (a graph
    // not yet rebuilt for a new setup renders nothing).
    juce::FloatVectorOperations::clear (left, scratch.getNumSamples());
    juce::FloatVectorOperations::clear (right, scratch.getNumSamples());
    // The tap gets the caller's buffers for this one block and loses them right after, so it
    // cannot write later into memory the caller has taken back. emptyMidi is cleared at the end
    // because processBlock may leave events in it, which would be fed into the next block.
    outputTap->setDestination (left, right);
    graph->processBlock (scratch, emptyMidi);
    outputTap->setDestination (nullptr, nullptr);
    emptyMidi.clear();
}

// Fills both channels for one block, or writes silence when the graph cannot be used: during a
// bounce, before init, or for a block longer than prepared. After a prepare with 256, a call for
// 128 works in the first 128 samples of the scratch and a call for 512 gives zeros. graphMutex is
// held throughout, so prepare cannot resize the scratch meanwhile.
void JucePlayer::render (float* left, float* right, int32_t numSamples)
{
    if (left == nullptr || right == nullptr || numSamples <= 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    const std::lock_guard<std::mutex> guard (graphMutex);
    if (bouncing || metronome == nullptr || numSamples > renderScratch.getNumSamples())
    {
        juce::FloatVectorOperations::clear (left, numSamples);
        juce::FloatVectorOperations::clear (right, numSamples);
        return;
    }

    // A view of the prepared scratch: the graph works in it, the tap copies out.
    juce::AudioBuffer<float> block (renderScratch.getArrayOfWritePointers(), 2, numSamples);
    // The metronome begins its block before the choice between resting and rendering, so it is
    // told of the block either way. endGraphBlock is called only after a block that the graph
    // itself has processed.
    metronome->beginBlock (numSamples);
    if (rest.passBlock (block, left, right))
        return;
    processGraphBlock (block, left, right);
    rest.endGraphBlock();
}

// Compares the nodes it can name with the number the graph holds; one node too many and the plan
// is not complete. Two tracks with the own sampler and no effects give 4 + 3 + 3 = 10, and a third
// without an instrument yet adds 2. It reads the table, so a track has to enter or leave that
// before the batch with its nodes ends.
void JucePlayer::updateRestPlan()
{
    GraphRest::Plan plan;
    plan.metronome = metronome;
    plan.metronomeGain = metronomeGain;
    plan.masterGain = masterGain;

    // The click, its level, the master stage and the tap, then each track's
    // nodes: a graph holding any other node (a hosted instrument or effect,
    // a chain not yet complete) is never passed over.
    int namedNodes = 4;
    bool complete = metronome != nullptr && metronomeGain != nullptr && masterGain != nullptr && outputTap != nullptr;
    for (const auto& entry : tracks)
    {
        const auto& instrument = *entry.second;
        GraphRest::Chain chain;
        chain.filterNode = instrument.getMidiFilterNode();
        chain.samplerNode = instrument.getInstrumentNode();
        chain.gainNode = instrument.getGainNode();
        chain.filter = instrument.getMidiFilter();
        chain.gain = instrument.getGain();
        chain.sampler = chain.samplerNode != nullptr ? dynamic_cast<Sampler::Processor*> (chain.samplerNode->getProcessor())
                                                     : nullptr;
        if (chain.filter == nullptr || chain.gain == nullptr || instrument.getNumEffectNodes() != 0
            || (chain.samplerNode != nullptr && chain.sampler == nullptr))
            complete = false;
        namedNodes += 2 + (chain.samplerNode != nullptr ? 1 : 0);
        plan.chains.push_back (std::move (chain));
    }
    plan.complete = complete && namedNodes == graph->getNumNodes();
    rest.setPlan (std::move (plan));
}

// ---- content ------------------------------------------------------------------------------

void JucePlayer::setContentLocations (const PresetLocationList& presetLocations,
                                      const std::vector<std::string>& sampleFolders)
{
    searchPaths.setLocations (presetLocations);
    std::vector<std::string> existing;
    if (searchPaths.getCategory (ContentSearchPaths::samplesCategory, existing))
        searchPaths.setCategory (ContentSearchPaths::samplesCategory, sampleFolders);
}

std::vector<PresetCategory> JucePlayer::getPresets()
{
    std::vector<PresetCategory> result;
    for (const auto& location : searchPaths.getLocations())
    {
        std::vector<std::string> names;
        searchPaths.listNames (".preset", location.first, names);

        PresetCategory category;
        category.name = location.first;
        for (const auto& name : names)
        {
            std::string path;
            if (! searchPaths.findFile (name, ".preset", path))
                continue;
            // A preset that does not read is left out (its reader names it in a
            // line): one bad file in a pack must not stop the rest.
            PresetInfo info;
            info.name = name;
            if (! readPresetOptions (path, info.options))
                continue;
            category.presets.push_back (std::move (info));
        }
        if (! category.presets.empty())
            result.push_back (std::move (category));
    }
    return result;
}

// Both ways of loading a track's preset pass through here, so a name is checked before it is used
// to search for a file.
bool JucePlayer::findPresetFile (const std::string& preset, std::string& path) const
{
    if (! isSafeContentName (preset))
    {
        ZeLib::log ("Refused preset name \"{}\" : not a plain file name", preset);
        return false;
    }
    return searchPaths.findFile (preset, ".preset", path);
}

// ---- the track table ------------------------------------------------------------------------

Instrument* JucePlayer::findInstrument (const std::string& track) const
{
    const auto found = tracks.find (track);
    return found != tracks.end() ? found->second.get() : nullptr;
}

Instrument* JucePlayer::findTrack (const std::string& track) const
{
    auto* instrument = findInstrument (track);
    if (instrument == nullptr)
        ZeLib::logLine ("Couldn't find instrument track");
    return instrument;
}

// Must follow each change of the table. It builds a whole new list and swaps it in atomically, so
// the audio thread can read names without taking routeLock: a reader keeps the old list alive
// through its own shared_ptr while a new one is published.
void JucePlayer::publishTrackNames()
{
    auto names = std::make_shared<TrackNames>();
    for (const auto& entry : tracks)
        names->emplace_back (entry.second.get(), entry.first);
    std::atomic_store (&trackNames, std::shared_ptr<const TrackNames> (std::move (names)));
}

// A connection that exists is left alone, so loadTrackPreset can call this on a track that is
// already wired.
void JucePlayer::connectTrackToMaster (Instrument& instrument)
{
    const auto gain = instrument.getGainNode();
    if (gain == nullptr || masterGainNode == nullptr)
        return;
    for (int channel = 0; channel < 2; ++channel)
    {
        const juce::AudioProcessorGraph::Connection connection { { gain->nodeID, channel },
                                                                 { masterGainNode->nodeID, channel } };
        if (! graph->isConnected (connection))
            graphEdits->addConnection (connection);
    }
}

void JucePlayer::clearTracks()
{
    endAddingTracks();  // a chain must leave the render sequence before it is freed
    // Quiet every chain before the names go, so that no block reports for a
    // track the table no longer holds.
    for (auto& entry : tracks)
        entry.second->stopReports();

    // The chains move to a local map so that routeLock is held just for the swap; removing their
    // nodes and freeing them is done outside it.
    std::map<std::string, std::unique_ptr<Instrument>> gone;
    {
        const std::lock_guard<std::mutex> guard (routeLock);
        gone.swap (tracks);
    }
    publishTrackNames();
    {
        // One rebuild for the whole song, done before any chain is freed.
        const GraphEdits::Batch batch (*graphEdits);
        for (auto& entry : gone)
            entry.second->removeNodes();
    }
    gone.clear();
}

// Keeps a batch open across calls, so that the batches createTrack opens fall inside it and a
// song's tracks need one rebuild. A second call while one is open keeps the first. endAddingTracks
// must follow for the new chains to be heard.
void JucePlayer::beginAddingTracks()
{
    if (addingTracks == nullptr)
        addingTracks = std::make_unique<GraphEdits::Batch> (*graphEdits);
    presetReads.beginBatch();
}

// Resetting an empty pointer does nothing, so removeTrack and clearTracks can call this with no
// batch open.
void JucePlayer::endAddingTracks()
{
    // The new chains join the render sequence in one rebuild.
    addingTracks.reset();
    presetReads.endBatch();
}

// True means the track exists, not that it sounds: if the preset is missing or refused, the chain
// is kept with its filter and gain stage and status says failed, so another preset can still be
// loaded into it. False is returned only for a name already taken.
bool JucePlayer::createTrack (const std::string& track, const std::string& port, const std::string& preset,
                              int32_t midiChannel, int32_t* status)
{
    int32_t ignored = TrackStatus::failed;
    if (status == nullptr)
        status = &ignored;

    // Tracks are keyed by name: a second chain of a taken name could never be
    // reached, and its caller would take the first track for its own.
    if (tracks.count (track) != 0)
    {
        ZeLib::log ("Track {} exists already : no second chain is made", track);
        *status = TrackStatus::failed;
        return false;
    }

    // Stays open to the end of the method, so it closes after the track is in the table; the rest
    // plan can then count the new nodes among those it names.
    const GraphEdits::Batch batch (*graphEdits);
    auto instrument = std::make_unique<Instrument> (&searchPaths, &presetReads, this, graphEdits.get(), &formatManager, &knownPlugins);
    instrument->createNodes (metronome, broadcaster);

    if (auto* filter = instrument->getMidiFilter())
    {
        MidiFilter::Settings settings;
        settings.midiChannel = midiChannel;
        settings.clipLength = clipDefaultLength;
        filter->setSettings (settings);
        filter->setTrackName (track);
    }
    instrument->portName = port;

    std::string path;
    if (! findPresetFile (preset, path))
    {
        ZeLib::logLine ("Couldn't find preset file");
        *status = TrackStatus::failed;
    }
    else if (! instrument->loadPreset (path, status))
    {
        ZeLib::logLine ("Couldn't load preset");
        *status = TrackStatus::failed;
    }

    connectTrackToMaster (*instrument);

    {
        const std::lock_guard<std::mutex> guard (routeLock);
        tracks.emplace (track, std::move (instrument));
    }
    // The names go out before control returns to the message loop, so a plug-in completion posted
    // for this preset finds its track by name.
    publishTrackNames();
    return true;
}

bool JucePlayer::removeTrack (const std::string& track)
{
    endAddingTracks();  // a chain must leave the render sequence before it is freed
    const auto found = tracks.find (track);
    if (found == tracks.end())
    {
        ZeLib::logLine ("Couldn't find instrument track");
        return false;
    }
    // The chain's filter may be inside the block in flight, and the graph
    // keeps running it until that block ends: it must report to nobody
    // before the Instrument and its name go.
    found->second->stopReports();

    // Declared outside the lock's scope so that the Instrument is destroyed on return, after
    // routeLock is released and the names are published. Its destructor takes the nodes out of the
    // graph.
    std::unique_ptr<Instrument> gone;
    {
        const std::lock_guard<std::mutex> guard (routeLock);
        gone = std::move (found->second);
        tracks.erase (found);
    }
    publishTrackNames();
    return true;
}

bool JucePlayer::setTrackMidiPort (const std::string& track, const std::string& port)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    ZeLib::log ("SetTrackMidiPort {} : {}", track, port);
    // The MIDI input thread reads portName under the same lock; without it, that thread could meet
    // a string in the middle of being replaced.
    const std::lock_guard<std::mutex> guard (routeLock);
    instrument->portName = port;
    return true;
}

// False means no such track or no such preset file, and status is then left unwritten. A preset
// that is found but cannot be loaded gives true with a status of failed.
bool JucePlayer::loadTrackPreset (const std::string& track, const std::string& preset, int32_t* status)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;

    int32_t ignored = TrackStatus::failed;
    if (status == nullptr)
        status = &ignored;

    std::string path;
    if (! findPresetFile (preset, path))
    {
        ZeLib::logLine ("Couldn't find preset file");
        return false;
    }
    const GraphEdits::Batch batch (*graphEdits);
    if (! instrument->loadPreset (path, status))
    {
        ZeLib::logLine ("Couldn't load preset");
        *status = TrackStatus::failed;
    }
    connectTrackToMaster (*instrument);
    return true;
}

// ---- mixer -------------------------------------------------------------------------------

bool JucePlayer::setMasterVolume (float gain)
{
    if (masterGain != nullptr)
        masterGain->setGain (gain);
    return true;
}

bool JucePlayer::setMetronomeVolume (float gain)
{
    if (metronomeGain != nullptr)
        metronomeGain->setGain (gain);
    return true;
}

bool JucePlayer::setTrackVolume (const std::string& track, float gain)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    // getGain needs no null test: createNodes makes the gain stage before a track enters the
    // table, and a track leaves the table before its nodes are removed. The calls on getMidiFilter
    // further down rest on the same rule.
    instrument->getGain()->setGain (gain);
    return true;
}

bool JucePlayer::setTrackMuted (const std::string& track, bool muted)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    instrument->getGain()->setMuted (muted);
    return true;
}

// levels points to an array of two, filled in order from the gain stage's pair. With null the gain
// stage is still asked, and the result only tells whether the track exists.
bool JucePlayer::getTrackPeakLevels (const std::string& track, float (*levels)[2])
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    const auto peaks = instrument->getGain()->getPeakLevels();
    if (levels != nullptr)
    {
        (*levels)[0] = peaks.first;
        (*levels)[1] = peaks.second;
    }
    return true;
}

bool JucePlayer::getTrackRmsLevels (const std::string& track, float (*levels)[2])
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    const auto rms = instrument->getGain()->getRmsLevels();
    if (levels != nullptr)
    {
        (*levels)[0] = rms.first;
        (*levels)[1] = rms.second;
    }
    return true;
}

// ---- track sequences -----------------------------------------------------------------------

bool JucePlayer::setTrackQuantization (const std::string& track, int32_t division, float level)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    instrument->getMidiFilter()->setQuantization (division, level);
    return true;
}

bool JucePlayer::setTrackArmed (const std::string& track, bool armed)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    instrument->getMidiFilter()->setArmed (armed);
    return true;
}

bool JucePlayer::clearTrackSequence (const std::string& track)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    instrument->getMidiFilter()->clearSequence();
    return true;
}

bool JucePlayer::setTrackLoopRegion (const std::string& track, uint32_t startBar, uint32_t lengthBars)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    // The filter's own answer is returned here, so false can mean a refused region as well as an
    // unknown track.
    return instrument->getMidiFilter()->setLoopRegion (startBar, lengthBars);
}

bool JucePlayer::getTrackSequenceState (const std::string& track, TrackSequenceState* state)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    // Null is allowed and turns the call into a test for the track. getTrackSequence differs:
    // there a null sequence counts as failure.
    if (state != nullptr)
        instrument->getMidiFilter()->getSequenceState (*state);
    return true;
}

bool JucePlayer::getTrackPlayingNotes (const std::string& track, std::vector<int32_t>* notes)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    if (notes != nullptr)
        instrument->getMidiFilter()->getPlayingNotes (*notes);
    return true;
}

bool JucePlayer::loadTrackSequence (const std::string& track, const TrackSequence& sequence)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr)
        return false;
    return instrument->getMidiFilter()->loadSequence (sequence);
}

bool JucePlayer::getTrackSequence (const std::string& track, TrackSequence* sequence, bool quantized)
{
    auto* instrument = findTrack (track);
    if (instrument == nullptr || sequence == nullptr)
        return false;
    return instrument->getMidiFilter()->getSequence (*sequence, quantized);
}

void JucePlayer::trackOctaveUp (const std::string& track)
{
    if (auto* instrument = findTrack (track))
        instrument->getMidiFilter()->octaveUp();
}

void JucePlayer::trackOctaveDown (const std::string& track)
{
    if (auto* instrument = findTrack (track))
        instrument->getMidiFilter()->octaveDown();
}

int32_t JucePlayer::getClipDefaultLength()
{
    return clipDefaultLength;
}

// Settings are read, changed and written back whole, so that each track keeps its own MIDI
// channel. Tracks made later take the value from clipDefaultLength in createTrack.
bool JucePlayer::setClipDefaultLength (int32_t bars)
{
    clipDefaultLength = bars;
    for (auto& entry : tracks)
    {
        auto* filter = entry.second->getMidiFilter();
        auto settings = filter->getSettings();
        settings.clipLength = bars;
        filter->setSettings (settings);
    }
    return true;
}

// ---- transport -----------------------------------------------------------------------------

bool JucePlayer::setPlaying (bool playing)
{
    if (metronome != nullptr)
        metronome->setPlaying (playing);
    return true;
}

bool JucePlayer::setRecording (bool recording)
{
    if (metronome != nullptr)
        metronome->setRecording (recording);
    return true;
}

// The flag is stored before the delegate is told, so it already holds during that call. Recording
// is stopped for both values, on leaving play-only as well as on entering it.
bool JucePlayer::setPlayOnly (bool shouldBePlayOnly)
{
    playOnly.store (shouldBePlayOnly);
    if (delegate != nullptr)
        delegate->playOnlyDidChange (shouldBePlayOnly);
    setRecording (false);
    return true;
}

bool JucePlayer::setMetronomeEnabled (bool enabled)
{
    if (metronome != nullptr)
        metronome->setClickEnabled (enabled);
    return true;
}

bool JucePlayer::setTempo (float beatsPerMinute)
{
    if (metronome != nullptr)
        metronome->setTempo (beatsPerMinute);
    return true;
}

float JucePlayer::getTempo()
{
    return metronome != nullptr ? metronome->getTempo() : Metronome::defaultTempo;
}

// ---- listeners and reports -----------------------------------------------------------------

void JucePlayer::addMidiListener (std::shared_ptr<IMidiListener> listener)
{
    // The one broadcaster is shared with the filters of all tracks, so a listener is added here
    // once and not for each track.
    broadcaster->addListener (std::move (listener));
}

void JucePlayer::removeMidiListener (std::shared_ptr<IMidiListener> listener)
{
    broadcaster->removeListener (listener);
}

void JucePlayer::positionDidChange (const SongPosition& position)
{
    if (delegate != nullptr)
        delegate->songPositionDidChange (this, position);
}

void JucePlayer::isPlayingDidChange (bool playing)
{
    if (delegate != nullptr)
        delegate->songIsPlaying (playing);
}

void JucePlayer::isRecordingDidChange (bool recording)
{
    if (delegate != nullptr)
        delegate->songIsRecording (recording);
}

namespace
{
// Compares addresses and never reads through instrument, so a pointer to a chain no longer in the
// list does no more than miss and log. The callers pass the temporary from atomic_load: it lives
// until the call ends, which keeps the string valid while forward uses it.
template <typename Forward>
void forwardByName (const std::shared_ptr<const std::vector<std::pair<const Instrument*, std::string>>>& names,
                    const Instrument* instrument, Forward&& forward)
{
    for (const auto& entry : *names)
    {
        if (entry.first == instrument)
        {
            forward (entry.second);
            return;
        }
    }
    // Audio thread: never a blocking write here.
    ZeLib::logRealtime ("ERROR: Couldn't get track name from instrument");
}
} // namespace

// Appearing and disappearing share one delegate call, told apart by the flag: true here, false
// below. The delegate is called on the audio thread.
void JucePlayer::instrumentSequenceDidAppear (Instrument* instrument)
{
    forwardByName (std::atomic_load (&trackNames), instrument, [this] (const std::string& name)
    {
        if (delegate != nullptr)
            delegate->trackClipCountDidChange (name, true);
    });
}

void JucePlayer::instrumentSequenceDidDisappear (Instrument* instrument)
{
    forwardByName (std::atomic_load (&trackNames), instrument, [this] (const std::string& name)
    {
        if (delegate != nullptr)
            delegate->trackClipCountDidChange (name, false);
    });
}

void JucePlayer::instrumentSequenceDidChange (Instrument* instrument, bool hasNotes)
{
    forwardByName (std::atomic_load (&trackNames), instrument, [this, hasNotes] (const std::string& name)
    {
        if (delegate != nullptr)
            delegate->trackClipDidChange (name, hasNotes);
    });
}

// Comes on the message thread, unlike the sequence reports above, and concerns hosted plug-ins
// only; a chain that is complete at once is reported through loadPreset's status instead.
void JucePlayer::instrumentPresetLoadDidComplete (Instrument* instrument, bool loaded)
{
    forwardByName (std::atomic_load (&trackNames), instrument, [this, loaded] (const std::string& name)
    {
        if (delegate != nullptr)
            delegate->trackPresetLoadDidComplete (name, loaded);
    });
}

} // namespace Zelo::Player
