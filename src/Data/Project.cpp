#include "Data/Project.h"

#include "Data/ContentFolders.h"
#include "Data/ArtistPackCatalogue.h"
#include "Data/SafeNames.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/Log.h"
#include "ZeLib/Utilities/FileUtilities.h"

namespace Zelo::Vemo::Data
{

Project::Project (Zelo* ownerToUse) : Project (ownerToUse, HW::MidiDeviceManager::Options {}) {}

Project::Project (Zelo* ownerToUse, const HW::MidiDeviceManager::Options& deviceOptions)
    : owner (ownerToUse),
      playerReports ({ [this] (int bar, int beat, int sub) { songPositionChanged (bar, beat, sub); },
                       [this] (bool value) { playingChanged (value); },
                       [this] (bool value) { handleRecordingReport (value); },
                       [this] (const ClipReport& report) { handleClipReport (report); } }),
      deviceManager (std::make_unique<HW::MidiDeviceManager> (deviceOptions))
{
    // A board's firmware check runs on the device the project then uses for
    // its edit port (scans run on the message thread, after this).
    deviceManager->setEditDeviceFactory ([this]() -> std::shared_ptr<HW::MidiDevice> {
        return std::make_shared<HW::ZeloDevice> (static_cast<void*> (owner));
    });
}

Project::~Project()
{
    // Board ports first: their MIDI input threads call into this project, so
    // they are stopped before any slot or member they reach goes away.
    connectedSubscriptions.clear();
    disconnectedSubscriptions.clear();
    stopBoardInputs();
    moduleAppearedSubscriptions.clear();
    moduleDisappearedSubscriptions.clear();
    playDataSubscriptions.clear();
    tracksLoadedCallback = nullptr;
    bounceCallback = nullptr;
    editDevices.clear();
    playDevices.clear();
    for (auto& track : tracks)
        track->unlink();
    tracks.clear();
    effects.clear();
    // The polling thread is joined before the player goes, and the player
    // (which may still report through the delegate while its bounce thread
    // ends) before the delegate and the report queue.
    deviceManager.reset();
    player.reset();
    delegate.reset();
}

void Project::stopBoardInputs()
{
    for (auto& [key, device] : editDevices)
        if (device != nullptr)
            device->stopInput();
    for (auto& [key, device] : playDevices)
        if (device != nullptr)
            device->stopInput();
}

// ---- player start

void Project::initPlayer()
{
    // Once per project: a second start would hand every board to it twice.
    connectedSubscriptions.clear();
    disconnectedSubscriptions.clear();
    connectedSubscriptions.emplace_back (deviceManager->deviceConnected.connect (
        [this] (HW::CombinedMidiDeviceInfo port, bool isPlayPort) { onDeviceConnected (std::move (port), isPlayPort); }));
    disconnectedSubscriptions.emplace_back (deviceManager->deviceDisconnected.connect (
        [this] (HW::CombinedMidiDeviceInfo port, bool isPlayPort) { onDeviceDisconnected (std::move (port), isPlayPort); }));

    if (player == nullptr)
    {
        delegate = std::make_unique<PlayerDelegate> (this);
        player.reset (Player::createJucePlayer (delegate.get(), makePlayerConfig()));

        if (! player->init())
        {
            ZeLib::logLine ("Failed to init Juce Player");
            return;
        }
        if (! player->setClipDefaultLength (4))
        {
            ZeLib::logLine ("Failed to configure JucePlayer !");
            return;
        }
        setMasterVolume (1.0f);
        setMetronomeVolume (1.0f);
        setPlayOnly (false);
        refreshPresets();
        bpmChanged (player->getTempo());
    }
    else if (! playerIsReady)
    {
        // A player whose start failed stays unready.
        return;
    }

    playerIsReady = true;
    playerReady();
}

Player::JucePlayerConfig Project::makePlayerConfig() const
{
    Player::JucePlayerConfig config;
    config.manageMessageManager = true;
    config.reserved = true;
    config.masterDynamics = true;

    const auto presets = App::getFactoryPresetsFolder();
    const auto samples = App::getFactorySamplesFolder();
    if (presets != juce::File() && presets.exists())
        config.presetLocations.emplace_back ("Factory", presets.getFullPathName().toStdString());
    if (samples != juce::File() && samples.exists())
        config.sampleFolders.push_back (samples.getFullPathName().toStdString());

    for (const auto& location : artistPackContentLocations())
    {
        if (location.presets.isDirectory())
            config.presetLocations.emplace_back (location.songName, location.presets.getFullPathName().toStdString());
        if (location.samples.isDirectory())
            config.sampleFolders.push_back (location.samples.getFullPathName().toStdString());
    }
    return config;
}

void Project::refreshPresets()
{
    if (player != nullptr)
        presetGroups = groupPresetsByModule (player->getPresets());
}

void Project::reloadContent()
{
    if (player == nullptr)
        return;
    const auto config = makePlayerConfig();
    player->setContentLocations (config.presetLocations, config.sampleFolders);
    refreshPresets();
}

// ---- queries

Track* Project::getTrack (size_t index) const
{
    if (index >= tracks.size())
    {
        ZeLib::logLine ("Failed to get invalid track index");
        return nullptr;
    }
    return tracks[index].get();
}

bool Project::getTrackIndex (const std::shared_ptr<Track>& track, size_t& index) const
{
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        if (tracks[i] == track)
        {
            index = i;
            return true;
        }
    }
    return false;
}

int64_t Project::findTrackIndex (const std::string& trackName) const { return Data::findTrackIndex (tracks, trackName); }

bool Project::isExternalProject() const
{
    if (file == juce::File())
        return false;
    const auto userFolder = App::getUserProjectsFolder();
    return userFolder == juce::File() || ! ZeLib::Utilities::isPathInside (file, userFolder);
}

bool Project::isMissingInstrument (const Track& track) const { return missingInstrumentTracks.count (&track) != 0; }

std::string Project::makeUniqueTrackName (Module type) const
{
    return makeUniqueModuleName (type, [this] (const std::string& candidate) { return findTrackIndex (candidate) >= 0; });
}

std::string Project::makeUniqueEffectName (Module type) const
{
    return makeUniqueModuleName (type, [this] (const std::string& candidate) {
        for (const auto& effect : effects)
            if (effect->name == candidate)
                return true;
        return false;
    });
}

// ---- posting

void Project::post (const char* goneLine, std::function<void (Project&)> body)
{
    // weak_from_this, not shared_from_this: a report can come while the
    // project is being destroyed (the player's bounce thread ends in its
    // destructor), when no shared owner is left to take.
    std::weak_ptr<Project> weak = weak_from_this();
    juce::MessageManager::callAsync ([weak, goneLine, body = std::move (body)] {
        if (auto project = weak.lock())
            body (*project);
        else if (goneLine != nullptr)
            ZeLib::logLine (goneLine);
    });
}

} // namespace Zelo::Vemo::Data
