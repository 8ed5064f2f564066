// The operations through which the views drive the song: tempo, transport,
// mixer, per-track mixing and quantisation, the loop region and the track
// list. Each forwards to the player and keeps the project's copy of the state
// in step with what the player accepted. Message thread only.

#include "Data/Project.h"

#include <cmath>

#include "Data/ProjectFileBounds.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

using Player::TrackStatus;

namespace
{
// A track keeps only values its project file can hold: a value the reader
// refuses would make the next save unreadable, and the whole song with it.
float boundedUnit (float value, float fallback)
{
    // A NaN would pass straight through jlimit, since both of its comparisons are false, so
    // finiteness is tested first. For example 1.7 becomes 1.0 and -0.2 becomes 0.0, while NaN and
    // either infinity give the fallback.
    return std::isfinite (value) ? juce::jlimit (0.0f, 1.0f, value) : fallback;
}
} // namespace

// ---- transport and mixer

void Project::setBpm (float bpm)
{
    // A missing player counts as a refusal here and in the setters below. The project stores no
    // tempo of its own in this method, as getBpm asks the player each time.
    if (player == nullptr || ! player->setTempo (bpm))
    {
        ZeLib::logLine ("Failed to set bpm !");
        return;
    }
    bpmChanged (bpm);
    ZeLib::log ("Set bpm to {}", bpm);
}

float Project::getBpm() const { return player != nullptr ? player->getTempo() : 0.0f; }

void Project::togglePlay()
{
    // The flag is only read here. songIsPlaying stores the new value when the player reports it,
    // so a refused request does not change it.
    if (player == nullptr || ! player->setPlaying (! playing.load()))
        ZeLib::logLine ("Failed to toggle play !");
}

void Project::toggleRecord()
{
    if (player == nullptr || ! player->setRecording (! recording.load()))
        ZeLib::logLine ("Failed to toggle record !");
}

void Project::stopPlay()
{
    // Stopping a song that is not playing is a silent no-op, not a logged failure.
    if (! playing.load())
        return;
    if (player == nullptr || ! player->setPlaying (false))
        ZeLib::logLine ("Failed to stop play !");
}

void Project::toggleMetronome()
{
    metronomeEnabled = ! metronomeEnabled;
    if (player == nullptr || ! player->setMetronomeEnabled (metronomeEnabled))
        ZeLib::logLine ("Failed to toggle metronome !");
}

void Project::setPlayOnly (bool value)
{
    ZeLib::log ("Set play only to {}", value);
    // On acceptance nothing is stored here: the player calls playOnlyDidChange from inside
    // setPlayOnly, and that slot stores the flag and tells the listeners.
    if (player == nullptr || ! player->setPlayOnly (value))
        ZeLib::logLine ("Failed to set play only !");
}

void Project::setMasterVolume (float gain)
{
    ZeLib::log ("Set master volume to {}", gain);
    if (player == nullptr || ! player->setMasterVolume (gain))
    {
        ZeLib::logLine ("Failed to set master volume !");
        return;
    }
    // Reached only once the player has taken the gain, so a refusal leaves the previous value in
    // place.
    masterVolume = gain;
}

void Project::setMetronomeVolume (float gain)
{
    ZeLib::log ("Set metronome volume to {}", gain);
    if (player == nullptr || ! player->setMetronomeVolume (gain))
    {
        ZeLib::logLine ("Failed to set metronome volume !");
        return;
    }
    metronomeVolume = gain;
}

// ---- per-track mixer and quantisation

void Project::setTrackVolume (float volume, size_t index)
{
    ZeLib::log ("Set track volume to {} at {}", volume, index);
    if (index >= tracks.size())
        return;
    auto& track = *tracks[index];
    // The track's current volume is the fallback, so a NaN leaves the volume as it was. The player
    // and the track both get the bounded value.
    volume = boundedUnit (volume, track.volume);
    if (player == nullptr || ! player->setTrackVolume (track.name, volume))
        ZeLib::logLine ("Failed to set track volume !");
    track.volume = volume;
}

void Project::setTrackMuted (bool muted, size_t index)
{
    ZeLib::log ("Set track muted to {} at {}", muted, index);
    if (index >= tracks.size())
        return;
    auto& track = *tracks[index];
    if (player == nullptr || ! player->setTrackMuted (track.name, muted))
        ZeLib::logLine ("Failed to set track muted !");
    track.muted = muted;
}

void Project::setTrackQuantization (int division, float level, size_t index)
{
    ZeLib::log ("Set track quantization to {} / {} at {}", division, level, index);
    if (index >= tracks.size())
        return;
    auto& track = *tracks[index];
    // Both values are bounded before anyone sees them, so the player, the track and the listeners
    // get the same pair, which may differ from the one asked for.
    division = juce::jlimit (ProjectFileBounds::minQuantizationDivision, ProjectFileBounds::maxQuantizationDivision, division);
    // Unlike the volume, a level that is not finite falls back to 0, not to the track's current
    // level.
    level = boundedUnit (level, 0.0f);
    if (player == nullptr || ! player->setTrackQuantization (track.name, division, level))
        ZeLib::logLine ("Failed to set track quantization !");
    track.quantizationDiv = division;
    track.quantizationLevel = level;
    trackQuantizationChanged (static_cast<int> (index), division, level);
}

// The three outputs are written only on success. handleClipReport relies on this: it presets empty
// to true and ignores the result, so a failed query counts as no clip.
bool Project::getTrackSequenceState (size_t index, double& length, bool& empty, float& position) const
{
    const auto* track = getTrack (index);
    Player::TrackSequenceState state;
    if (track == nullptr || player == nullptr || ! player->getTrackSequenceState (track->name, &state))
        return false;
    length = state.length;
    empty = state.empty;
    position = state.position;
    return true;
}

std::pair<float, float> Project::getTrackPeakLevels (size_t index) const
{
    if (index >= tracks.size() || player == nullptr)
        return { 0.0f, 0.0f };
    // The player fills both values through the array's address. A refusal discards whatever it may
    // have written and gives silence on both.
    float levels[2] = { 0.0f, 0.0f };
    if (! player->getTrackPeakLevels (tracks[index]->name, &levels))
        return { 0.0f, 0.0f };
    return { levels[0], levels[1] };
}

void Project::setLoopRegion (uint32_t startBar, uint32_t lengthBars)
{
    for (const auto& track : tracks)
    {
        // The player holds a loop region per track, while the project holds a single pair, stored
        // as soon as one track accepts it. insertTrack hands that pair to the tracks added later.
        if (player != nullptr && player->setTrackLoopRegion (track->name, startBar, lengthBars))
        {
            loopStart = startBar;
            loopLength = lengthBars;
        }
        else
        {
            ZeLib::logLine ("Failed to set track loop region !");
        }
    }
}

void Project::getLoopRegion (uint32_t& startBar, uint32_t& lengthBars) const
{
    startBar = loopStart;
    lengthBars = loopLength;
}

// ---- the track list

std::shared_ptr<Track> Project::addTrack (int insertIndex, const std::string& trackName, const std::shared_ptr<Track>& templateTrack,
                                          const std::string& portName, const std::string& instrument,
                                          const std::map<std::string, std::string>& userOptions,
                                          const std::vector<uint8_t>& moduleData, Module type, ModuleColor colour,
                                          HW::ZeloDevice* device, const std::vector<uint8_t>& boardData, int slot, float volume)
{
    ZeLib::log ("Add Track {} with instrument {}", trackName, instrument);

    auto track = std::make_shared<Track> (player != nullptr ? player->getClipDefaultLength() : 4);
    // These fields have to be filled before insertTrack runs, because it creates the player's
    // track from the name, port, instrument and module type, then sends the volume and the armed
    // flag.
    track->name = trackName;
    track->link (templateTrack);
    track->midiPortName = portName;
    track->instrument = instrument;
    track->userOptions = userOptions;
    track->moduleData = moduleData;
    track->moduleType = type;
    track->colour = colour;
    track->deviceInfo = boardData;
    track->moduleSlot = slot;
    track->enabled = true;
    track->armed = true;
    // The raw pointer becomes a shared one that joins the device's existing ownership. The device
    // must therefore already be held by a shared_ptr, otherwise shared_from_this throws.
    if (device != nullptr)
        track->deviceLink = std::static_pointer_cast<HW::ZeloDevice> (device->shared_from_this());
    track->locked = false;
    track->volume = volume;

    insertTrack (insertIndex, track);
    return track;
}

bool Project::insertTrack (int index, const std::shared_ptr<Track>& track)
{
    if (player == nullptr)
        return false;

    PresetEntry entry;
    const bool found = findPresetForModule (presetGroups, track->instrument, track->moduleType, entry);
    int32_t status = TrackStatus::failed;
    if (found)
    {
        track->presetOptions = entry.options;
        // The player's track is created before the project's list is touched, so a refusal here
        // returns with the list unchanged.
        if (! player->createTrack (track->name, track->midiPortName, entry.presetName, -1, &status))
        {
            ZeLib::logLine ("Failed to add track !");
            return false;
        }
    }
    else
    {
        // The song keeps the track: it stays silent and is written back as it
        // was read, so that a save never loses it. The player still holds a
        // track of that name (without an instrument), so its clip, mixing and
        // arming work as for any track.
        ZeLib::log ("Failed to get Player preset : track {} keeps instrument {} and stays silent", track->name,
                    track->instrument);
        if (! player->createTrack (track->name, track->midiPortName, {}, -1, &status))
        {
            ZeLib::logLine ("Failed to add track !");
            return false;
        }
        // Overrides whatever createTrack reported: a track created without an instrument must be
        // reported as failed, not as connected.
        status = TrackStatus::failed;
        // The key is the bare address and owns nothing, so it has to be removed before the track
        // goes away, as eraseTrack does.
        missingInstrumentTracks.insert (track.get());
    }

    // From here on the player knows the track by name and can take its state. A refused setting is
    // logged and the insertion carries on.
    if (! player->setTrackArmed (track->name, track->armed))
        ZeLib::logLine ("Failed to arm track !");
    if (! player->setTrackVolume (track->name, track->volume))
        ZeLib::logLine ("Failed to set track volume !");
    if (! player->setTrackQuantization (track->name, track->quantizationDiv, track->quantizationLevel))
        ZeLib::logLine ("Failed to set track quantization !");
    if (! player->setTrackLoopRegion (track->name, loopStart, loopLength))
        ZeLib::logLine ("Failed to set track loop region !");

    // handlePresetLoaded reports success to the tracks-loaded callback only when this flag is true
    // on every track, so it stays false until the track's own report arrives.
    track->presetLoaded = false;
    // A preset that loaded at once, or one that will never load, is reported
    // through the same path as one that loads later, so the tracks-loaded
    // callback always runs once.
    if (status == TrackStatus::connected || status == TrackStatus::failed)
    {
        const bool loaded = status == TrackStatus::connected;
        // The report is posted because its handler looks the track up by name in the list, which
        // the track joins only below. It is dropped if songGeneration has changed by the time it
        // runs.
        postOwnPresetReport (track->name, loaded);
    }

    // With three tracks, index 1 puts the new one before the second, while -1, 3 or anything
    // larger appends it.
    if (index < 0 || static_cast<size_t> (index) >= tracks.size())
        tracks.push_back (track);
    else
        tracks.insert (tracks.begin() + index, track);

    // This also reads the quantised clip back from the player, so the quantisation has to be sent
    // before it.
    loadClipIntoPlayer (*player, *track);
    // While readingTracks is set, the re-arming and the notification are not repeated for each
    // inserted track.
    if (! readingTracks)
    {
        armPresentTracks();
        tracksChanged();
    }
    return true;
}

void Project::armPresentTracks()
{
    // Uses the player unchecked, so callers must make sure there is one, as insertTrack does. It
    // only ever arms: tracks that are disabled or not armed are passed over, not disarmed.
    for (const auto& other : tracks)
        if (other->enabled && other->armed && ! player->setTrackArmed (other->name, true))
            ZeLib::logLine ("Failed to arm track !");
}

void Project::eraseTrack (size_t index)
{
    ZeLib::log ("Erase Track at {}", index);
    if (index >= tracks.size())
        return;
    auto track = tracks[index];
    // The player goes first: if it refuses, the track stays in the list, still linked.
    if (player == nullptr || ! player->removeTrack (track->name))
    {
        ZeLib::logLine ("Failed to remove track !");
        return;
    }
    track->unlink();
    // A stale address left in the set could match a later track allocated at the same place, which
    // would then pass for one without an instrument.
    missingInstrumentTracks.erase (track.get());
    tracks.erase (tracks.begin() + static_cast<std::ptrdiff_t> (index));
    tracksChanged();
}

void Project::updateTrackInstrument (size_t index, const std::string& instrument)
{
    ZeLib::log ("Update Track at {} with instrument {}", index, instrument);
    if (index >= tracks.size())
        return;
    auto& track = *tracks[index];

    PresetEntry entry;
    // An unknown instrument changes nothing here and the track keeps its present one, whereas
    // insertTrack accepts such a track and leaves it silent.
    if (! findPresetForModule (presetGroups, instrument, track.moduleType, entry))
    {
        ZeLib::logLine ("Failed to get Player preset !");
        return;
    }
    // Starts as pending, so if the player sets no other status nothing is posted below, and the
    // result comes later through trackPresetLoadDidComplete.
    int32_t status = TrackStatus::pending;
    if (player == nullptr || ! player->loadTrackPreset (track.name, entry.presetName, &status))
    {
        ZeLib::logLine ("Failed to set track instrument !");
        return;
    }
    track.presetOptions = entry.options;
    track.presetLoaded = false;
    // The player has accepted a preset for this track, so it no longer counts as lacking its
    // instrument.
    missingInstrumentTracks.erase (&track);
    if (status == TrackStatus::connected || status == TrackStatus::failed)
    {
        const bool loaded = status == TrackStatus::connected;
        postOwnPresetReport (track.name, loaded);
    }
    // Stored only after the player has accepted the preset, so the early returns above leave the
    // old instrument in place.
    track.instrument = instrument;
    if (track.enabled)
        sendInstrumentData (track);
    tracksChanged();
}

void Project::resendInstrumentData (size_t index)
{
    if (index < tracks.size() && tracks[index]->enabled)
        sendInstrumentData (*tracks[index]);
}

} // namespace Zelo::Vemo::Data
