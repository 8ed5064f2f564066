#pragma once

// The one song object of the application: tracks and effects, transport and
// mixer state, the player that makes the sound, the device manager that finds
// the boards, the boards' open ports, the grouped preset list and the change
// signals the views subscribe to.
//
// Threads: everything runs on the message thread except the player's reports
// (PlayerDelegate), which come on the audio, bounce or MIDI input thread, and
// the boards' module reports and play data, which come on the MIDI input
// thread. Those only store an atomic flag, call the player's MIDI input, or
// post to the message thread; every post carries a weak pointer to the
// project (or, for the transport, goes through the project's own report
// queue), so a report that arrives after the project is gone does nothing.
//
// Owned by the data root through a shared pointer (make it with
// std::make_shared).

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include <juce_core/juce_core.h>

#include "Data/Effect.h"
#include "Data/ModuleNames.h"
#include "Data/SongPart.h"
#include "Data/TransportReports.h"
#include "Data/Track.h"
#include "HW/MidiDeviceManager.h"
#include "HW/PlayDevice.h"
#include "HW/ZeloDevice.h"
#include "Player/IJucePlayer.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{

class Zelo;

// The most tracks that plugged modules make; effects have no limit.
constexpr size_t maxModuleTracks = 8;

class Project : public std::enable_shared_from_this<Project>
{
public:
    // The player's reports, forwarded to the project on the calling thread.
    class PlayerDelegate : public Player::IJucePlayerDelegate
    {
    public:
        explicit PlayerDelegate (Project* projectToUse) : project (projectToUse) {}

        void songPositionDidChange (Player::IJucePlayer* player, const Player::SongPosition& position) override;
        void songIsPlaying (bool playing) override;
        void songIsRecording (bool recording) override;
        void playOnlyDidChange (bool playOnly) override;
        void trackClipCountDidChange (const std::string& track, bool hasClip) override;
        void trackPresetLoadDidComplete (const std::string& track, bool loaded) override;
        void trackClipDidChange (const std::string& track, bool hasNotes) override;
        void bounceDidEnd (bool rendered, const std::string& path) override;

    private:
        Project* project;
    };

    using TracksLoadedCallback = std::function<void (bool)>;
    using BounceCallback = std::function<void (bool, const std::string&)>;

    // The highest project payload version the reader takes.
    static constexpr int chunkVersion = 2;

    // Starts the device manager's board polling (message thread).
    explicit Project (Zelo* owner);
    // The same with the device manager's options (tests scan on demand).
    Project (Zelo* owner, const HW::MidiDeviceManager::Options& deviceOptions);
    ~Project();

    Project (const Project&) = delete;
    Project& operator= (const Project&) = delete;

    // ---- construction and player start
    void initPlayer();
    Player::JucePlayerConfig makePlayerConfig() const;
    Player::IJucePlayer* getPlayer() const { return player.get(); }
    bool isPlayerReady() const { return playerIsReady; }
    HW::MidiDeviceManager& getDeviceManager() { return *deviceManager; }
    void refreshPresets();
    const std::vector<PresetGroup>& getPresetGroups() const { return presetGroups; }
    // New content locations for the player, and the presets regrouped.
    void reloadContent();

    // ---- transport and mixer
    void setBpm (float bpm);
    float getBpm() const;
    void togglePlay();
    void toggleRecord();
    void stopPlay();
    void toggleMetronome();
    void setPlayOnly (bool playOnly);
    void setMasterVolume (float gain);
    void setMetronomeVolume (float gain);

    bool isPlaying() const { return playing.load(); }
    bool isRecording() const { return recording.load(); }
    bool isMetronomeEnabled() const { return metronomeEnabled; }
    bool isPlayOnly() const { return playOnly.load(); }
    float getMasterVolume() const { return masterVolume; }
    float getMetronomeVolume() const { return metronomeVolume; }

    // ---- tracks
    size_t getTrackCount() const { return tracks.size(); }
    Track* getTrack (size_t index) const;
    bool getTrackIndex (const std::shared_ptr<Track>& track, size_t& index) const;
    int64_t findTrackIndex (const std::string& trackName) const;
    bool isExternalProject() const;
    // A track read from a file whose instrument the content does not hold: it
    // stays in the project, silent, and is written back as it was read.
    bool isMissingInstrument (const Track& track) const;

    void setTrackVolume (float volume, size_t index);
    void setTrackMuted (bool muted, size_t index);
    void setTrackQuantization (int division, float level, size_t index);
    bool getTrackSequenceState (size_t index, double& length, bool& empty, float& position) const;
    std::pair<float, float> getTrackPeakLevels (size_t index) const;
    void setLoopRegion (uint32_t startBar, uint32_t lengthBars);
    void getLoopRegion (uint32_t& startBar, uint32_t& lengthBars) const;
    std::vector<Part> getParts() const { return parts; }

    std::shared_ptr<Track> addTrack (int insertIndex, const std::string& trackName, const std::shared_ptr<Track>& templateTrack,
                                     const std::string& portName, const std::string& instrument,
                                     const std::map<std::string, std::string>& userOptions, const std::vector<uint8_t>& moduleData,
                                     Module type, ModuleColor colour, HW::ZeloDevice* device,
                                     const std::vector<uint8_t>& boardData, int slot, float volume);
    bool insertTrack (int index, const std::shared_ptr<Track>& track);
    void eraseTrack (size_t index);
    void updateTrackInstrument (size_t index, const std::string& instrument);
    void resendInstrumentData (size_t index);
    void refreshTrackClips (size_t index);

    std::string makeUniqueTrackName (Module type) const;
    std::string makeUniqueEffectName (Module type) const;

    // ---- boards and modules
    void addEffect (const std::string& effectName, const std::string& fx, const std::vector<uint8_t>& moduleData, Module type,
                    ModuleColor colour, HW::ZeloDevice* device, int slot);
    void onDeviceConnected (HW::CombinedMidiDeviceInfo port, bool isPlayPort);
    void onDeviceDisconnected (HW::CombinedMidiDeviceInfo port, bool isPlayPort);
    void onPlayDeviceData (const std::string& portName, const uint8_t* data, size_t size);
    void refreshModules();
    const std::unordered_map<std::string, std::shared_ptr<HW::ZeloDevice>>& getEditDevices() const { return editDevices; }

    // ---- file
    bool readChunk (const juce::var& payload, int version);
    juce::var writeChunk() const;
    // The whole document (the payload in its chunk envelope) as text, the
    // same bytes as writeChunk's tree gives, written straight from the model.
    std::string writeDocumentText() const;
    void newProject();
    void clear();
    void setTracksLoadedCallback (TracksLoadedCallback callback) { tracksLoadedCallback = std::move (callback); }
    void setUserProject (bool value) { userProject = value; }
    bool startBounce (const std::string& path, BounceCallback callback);
    void joinBounce();

    // ---- the player's reports (PlayerDelegate; see the opening comment for threads)
    void songPositionDidChange (int bar, int beat, int sub);
    void songIsPlaying (bool value);
    void songIsRecording (bool value);
    void playOnlyDidChange (bool value);
    void trackClipCountDidChange (const std::string& track, bool hasClip);
    void trackPresetLoadDidComplete (const std::string& track, bool loaded);
    void trackClipDidChange (const std::string& track, bool hasNotes);
    void bounceDidEnd (bool rendered, const std::string& path);

    std::vector<std::shared_ptr<Track>> tracks;
    std::vector<std::shared_ptr<Effect>> effects;
    juce::File file;
    std::string name { "My Project" };
    bool userProject = false;
    bool isNewProject = true;
    float storedBpm = 120.0f;

    nod::signal<void()> playerReady;
    nod::signal<void (float)> bpmChanged;
    nod::signal<void()> tracksChanged;
    nod::signal<void (std::shared_ptr<Track>)> trackAdded;
    nod::signal<void (Module, int)> moduleAppeared;
    nod::signal<void (int, int, int)> songPositionChanged;
    nod::signal<void (bool)> playingChanged;
    nod::signal<void (bool)> recordingChanged;
    nod::signal<void (bool)> playOnlyChanged;
    nod::signal<void (int, int)> trackClipCountChanged;
    nod::signal<void (int)> trackClipChanged;
    nod::signal<void (int, int)> trackPresetLoaded;
    nod::signal<void (int, int, float)> trackQuantizationChanged;
    nod::signal<void()> boardConnected;
    nod::signal<void()> boardDisconnected;
    nod::signal<void()> midiActivity;

private:
    // Posts body to the message thread with a weak pointer to this project;
    // when the project is gone by then, goneLine is written instead.
    void post (const char* goneLine, std::function<void (Project&)> body);
    void handleTransportReport (const TransportReport& report);
    void handlePresetLoaded (const std::string& track, bool loaded);
    // The project's own report of a preset that loaded at once, or never
    // will; dropped when the song was cleared before it runs, so that it can
    // never answer the next song's tracks-loaded callback.
    void postOwnPresetReport (const std::string& track, bool loaded);
    void handleBounceEnd (bool rendered, const std::string& path);

    void onModuleAppeared (const std::string& boardKey, const std::weak_ptr<HW::ZeloDevice>& device, int slot, Module type,
                           ModuleColor colour);
    void onModuleDisappeared (const std::string& boardKey, const std::weak_ptr<HW::ZeloDevice>& device, int slot);
    std::shared_ptr<HW::ZeloDevice> currentEditDevice (const std::string& boardKey, const std::weak_ptr<HW::ZeloDevice>& device) const;
    void handleModuleAppeared (const std::shared_ptr<HW::ZeloDevice>& device, int slot, Module type, ModuleColor colour);
    void handleModuleDisappeared (const std::shared_ptr<HW::ZeloDevice>& device, int slot);
    void enableTrack (Track& track, const std::shared_ptr<HW::ZeloDevice>& device, int slot);
    void createTrackForModule (Module type, int slot, ModuleColor colour, const std::vector<uint8_t>& moduleData,
                               const std::vector<uint8_t>& boardData, const std::string& portName,
                               const std::shared_ptr<HW::ZeloDevice>& device);
    void createEffectForModule (Module type, int slot, ModuleColor colour, const std::vector<uint8_t>& moduleData,
                                const std::shared_ptr<HW::ZeloDevice>& device);
    std::shared_ptr<Track> findTemplateTrack (Module type, ModuleColor colour, bool matchColour, size_t& index) const;
    void stopBoardInputs();

    bool readTrackElement (const juce::var& element, int projectVersion);

    Zelo* owner;
    // Filled by the audio thread, drained on the message thread; declared
    // before the player so that it outlives every report the player makes.
    TransportReports transportReports;
    std::unique_ptr<PlayerDelegate> delegate;
    std::unique_ptr<Player::IJucePlayer> player;
    std::unique_ptr<HW::MidiDeviceManager> deviceManager;
    std::vector<Part> parts;
    std::unordered_map<std::string, std::shared_ptr<HW::ZeloDevice>> editDevices;
    std::unordered_map<std::string, std::shared_ptr<HW::PlayDevice>> playDevices;
    BounceCallback bounceCallback;
    TracksLoadedCallback tracksLoadedCallback;
    bool playerIsReady = false;
    std::atomic<bool> playing { false };
    std::atomic<bool> recording { false };
    bool metronomeEnabled = false;
    std::atomic<bool> playOnly { false };
    float masterVolume = 0.0f;
    float metronomeVolume = 0.0f;
    uint32_t loopStart = 0;
    uint32_t loopLength = 0;
    std::vector<nod::scoped_connection> connectedSubscriptions;
    std::vector<nod::scoped_connection> disconnectedSubscriptions;
    std::unordered_map<std::string, std::vector<nod::scoped_connection>> moduleAppearedSubscriptions;
    std::unordered_map<std::string, std::vector<nod::scoped_connection>> moduleDisappearedSubscriptions;
    std::unordered_map<std::string, std::vector<nod::scoped_connection>> playDataSubscriptions;
    std::vector<PresetGroup> presetGroups;
    std::unordered_set<const Track*> missingInstrumentTracks;
    // Counts the clears of the song (see postOwnPresetReport).
    uint64_t songGeneration = 0;

    friend class TransportReports;
};

// The player's sequence of a track as a clip: its length in beats and one
// event per sequence event.
std::shared_ptr<Clip> makeClipFromPlayer (Player::IJucePlayer& player, const Track& track, bool quantized);
void refreshClipsFromPlayer (Player::IJucePlayer& player, Track& track);
// Hands the track's clip to the player and takes the quantised copy back.
void loadClipIntoPlayer (Player::IJucePlayer& player, Track& track);
// Sends the track's generated board configuration to its module.
void sendInstrumentData (Track& track);

} // namespace Zelo::Vemo::Data
