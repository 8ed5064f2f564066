// The player's reports reach the project here and are moved to the message
// thread before anything of the project is touched, and the clips are
// exchanged with the player.
//
// Threads: the delegate's slots run where the player calls them (transport
// reports on the audio or bounce thread with the metronome lock held, clip
// reports on the audio thread or the caller's, preset reports on the message
// thread, the bounce end on the bounce thread). They store an atomic flag and
// hand the report over (transport and clips, without allocating) or post; the
// handlers run on the message thread.

#include "Data/Project.h"

#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

// ---- delegate slots

void Project::PlayerDelegate::songPositionDidChange (Player::IJucePlayer*, const Player::SongPosition& position)
{
    project->songPositionDidChange (position.bar, position.beat, position.sub);
}

void Project::PlayerDelegate::songIsPlaying (bool value) { project->songIsPlaying (value); }
void Project::PlayerDelegate::songIsRecording (bool value) { project->songIsRecording (value); }
void Project::PlayerDelegate::playOnlyDidChange (bool value) { project->playOnlyDidChange (value); }

void Project::PlayerDelegate::trackClipCountDidChange (const std::string& track, bool hasClip)
{
    project->trackClipCountDidChange (track, hasClip);
}

void Project::PlayerDelegate::trackPresetLoadDidComplete (const std::string& track, bool loaded)
{
    project->trackPresetLoadDidComplete (track, loaded);
}

void Project::PlayerDelegate::trackClipDidChange (const std::string& track, bool hasNotes)
{
    project->trackClipDidChange (track, hasNotes);
}

void Project::PlayerDelegate::bounceDidEnd (bool rendered, const std::string& path) { project->bounceDidEnd (rendered, path); }

// ---- what the slots do on the calling thread

void Project::songPositionDidChange (int bar, int beat, int sub) { playerReports.pushSongPosition (bar, beat, sub); }

void Project::songIsPlaying (bool value)
{
    playing.store (value);
    playerReports.pushPlaying (value);
}

void Project::songIsRecording (bool value)
{
    recording.store (value);
    playerReports.pushRecording (value);
}

void Project::playOnlyDidChange (bool value)
{
    // Comes from inside setPlayOnly, on the message thread.
    playOnly.store (value);
    playOnlyChanged (value);
}

void Project::trackClipCountDidChange (const std::string& track, bool)
{
    // Whether the clip is there is read from the player when the report is
    // handled: the newest state, whatever came in between.
    playerReports.pushClipCountChange (track);
}

void Project::trackPresetLoadDidComplete (const std::string& track, bool loaded)
{
    post ("Project::trackPresetLoadDidComplete: Couldn't lock ptr",
          [track, loaded] (Project& project) { project.handlePresetLoaded (track, loaded); });
}

void Project::trackClipDidChange (const std::string& track, bool hasNotes)
{
    playerReports.pushClipChange (track, hasNotes);
}

void Project::bounceDidEnd (bool rendered, const std::string& path)
{
    post ("Project::bounceDidEnd: Couldn't lock ptr",
          [rendered, path] (Project& project) { project.handleBounceEnd (rendered, path); });
}

// ---- handlers on the message thread

void Project::handleRecordingReport (bool value)
{
    if (value)
        for (auto& track : tracks)
            track->clearPreviousClip();
    recordingChanged (value);
}

void Project::handleClipReport (const ClipReport& report)
{
    for (size_t index = 0; index < tracks.size(); ++index)
    {
        if (! report.isFor (tracks[index]->name))
            continue;
        refreshTrackClips (index);
        if (report.countChanged)
        {
            double length = 0.0;
            bool empty = true;
            float position = 0.0f;
            getTrackSequenceState (index, length, empty, position);
            trackClipCountChanged (static_cast<int> (index), empty ? 0 : 1);
        }
        if (report.changed && report.hasNotes)
            trackClipChanged (static_cast<int> (index));
    }
}

void Project::postOwnPresetReport (const std::string& trackName, bool loaded)
{
    post ("Project::trackPresetLoadDidComplete: Couldn't lock ptr",
          [trackName, loaded, generation = songGeneration] (Project& project) {
              if (project.songGeneration == generation)
                  project.handlePresetLoaded (trackName, loaded);
          });
}

void Project::handlePresetLoaded (const std::string& trackName, bool loaded)
{
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        if (tracks[i]->name == trackName)
        {
            tracks[i]->presetLoaded = loaded;
            trackPresetLoaded (static_cast<int> (i), loaded ? 1 : 0);
            break;
        }
    }

    if (! tracksLoadedCallback)
        return;
    if (! loaded)
    {
        auto callback = std::move (tracksLoadedCallback);
        tracksLoadedCallback = nullptr;
        callback (false);
        return;
    }
    for (const auto& track : tracks)
        if (! track->presetLoaded)
            return;
    ZeLib::logLine ("Notify tracksLoaded");
    auto callback = std::move (tracksLoadedCallback);
    tracksLoadedCallback = nullptr;
    callback (true);
}

void Project::handleBounceEnd (bool rendered, const std::string& path)
{
    if (bounceCallback)
    {
        auto callback = std::move (bounceCallback);
        bounceCallback = nullptr;
        callback (rendered, path);
    }
    else if (player != nullptr)
    {
        player->joinBounce();
    }
}

bool Project::startBounce (const std::string& path, BounceCallback callback)
{
    bounceCallback = std::move (callback);
    if (player == nullptr || ! player->startBounce (path))
    {
        bounceCallback = nullptr;
        return false;
    }
    return true;
}

void Project::joinBounce()
{
    if (player != nullptr)
        player->joinBounce();
}

// ---- clips

void Project::refreshTrackClips (size_t index)
{
    if (index >= tracks.size() || player == nullptr)
        return;
    refreshClipsFromPlayer (*player, *tracks[index]);
}

std::shared_ptr<Clip> makeClipFromPlayer (Player::IJucePlayer& player, const Track& track, bool quantized)
{
    Player::TrackSequence sequence;
    player.getTrackSequence (track.name, &sequence, quantized);
    auto clip = std::make_shared<Clip> (static_cast<int> (sequence.length));
    clip->events.reserve (sequence.events.size());
    for (auto& event : sequence.events)
        clip->addEvent (event.time, std::move (event.bytes));
    return clip;
}

void refreshClipsFromPlayer (Player::IJucePlayer& player, Track& track)
{
    track.setClip (makeClipFromPlayer (player, track, false));
    track.setQuantizedClip (makeClipFromPlayer (player, track, true));
}

void loadClipIntoPlayer (Player::IJucePlayer& player, Track& track)
{
    Player::TrackSequence sequence;
    if (track.clip != nullptr)
    {
        // The player copies what it is given into its own lists: the clip's
        // bytes are lent to the sequence for the call and taken back after,
        // rather than copied event by event.
        auto& events = track.clip->events;
        sequence.length = static_cast<uint32_t> (track.clip->length);
        sequence.events.reserve (events.size());
        for (auto& event : events)
            sequence.events.push_back ({ event.timestamp, std::move (event.message) });
        const auto giveBack = [&events, &sequence] {
            for (size_t i = 0; i < events.size(); ++i)
                events[i].message = std::move (sequence.events[i].bytes);
        };
        try
        {
            player.loadTrackSequence (track.name, sequence);
        }
        catch (...)
        {
            giveBack();
            throw;
        }
        giveBack();
    }
    else
    {
        player.loadTrackSequence (track.name, sequence);
    }
    track.setQuantizedClip (makeClipFromPlayer (player, track, true));
}

} // namespace Zelo::Vemo::Data
