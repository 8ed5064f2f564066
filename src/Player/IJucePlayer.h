#pragma once

// The audio engine as the project model sees it: the player and the delegate
// through which the player reports back. Operations are declared in slot order.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Player/IMidiListener.h"
#include "Player/PlayerTypes.h"

namespace Zelo::Player
{

class IJucePlayer;

// Implemented by the project model. Calls must return quickly; slots 1 to 3 come
// with the metronome lock held and must not call back into the player.
class IJucePlayerDelegate
{
public:
    virtual ~IJucePlayerDelegate() = default;
    virtual void songPositionDidChange (IJucePlayer* player, const SongPosition& position) = 0;
    virtual void songIsPlaying (bool playing) = 0;
    virtual void songIsRecording (bool recording) = 0;
    virtual void playOnlyDidChange (bool playOnly) = 0;
    virtual void trackClipCountDidChange (const std::string& track, bool hasClip) = 0;
    virtual void trackPresetLoadDidComplete (const std::string& track, bool loaded) = 0;
    virtual void trackClipDidChange (const std::string& track, bool hasNotes) = 0;
    virtual void bounceDidEnd (bool rendered, const std::string& path) = 0;
};

// Every track-addressed operation returns false (or does nothing) and prints
// "Couldn't find instrument track" when no track has the given name.
// prepare and render come from the audio device, processMidiInput from the MIDI
// input thread, everything else from the message thread.
class IJucePlayer
{
public:
    virtual ~IJucePlayer() = default;

    virtual bool init() = 0;
    virtual void clearTracks() = 0;
    virtual void setContentLocations (const PresetLocationList& presetLocations,
                                      const std::vector<std::string>& sampleFolders) = 0;
    virtual int32_t getClipDefaultLength() = 0;
    virtual bool setClipDefaultLength (int32_t bars) = 0;
    virtual void prepare (const PlayerDeviceSetup& setup) = 0;
    virtual void render (float* left, float* right, int32_t numSamples) = 0;
    virtual void processMidiInput (const std::string& port, const uint8_t* data, size_t size) = 0;
    virtual std::vector<PresetCategory> getPresets() = 0;
    virtual bool createTrack (const std::string& track, const std::string& port, const std::string& preset,
                              int32_t midiChannel, int32_t* status) = 0;
    virtual bool removeTrack (const std::string& track) = 0;
    // Message thread: the tracks made between these two calls (a song being
    // read) rebuild the processor graph once, at the end, instead of once
    // each. No track may be removed in between.
    virtual void beginAddingTracks() {}
    virtual void endAddingTracks() {}
    virtual bool setTrackMidiPort (const std::string& track, const std::string& port) = 0;
    virtual bool loadTrackPreset (const std::string& track, const std::string& preset, int32_t* status) = 0;
    virtual bool setMasterVolume (float gain) = 0;
    virtual bool setMetronomeVolume (float gain) = 0;
    virtual bool setTrackVolume (const std::string& track, float gain) = 0;
    virtual bool setTrackQuantization (const std::string& track, int32_t division, float level) = 0;
    virtual bool setTrackArmed (const std::string& track, bool armed) = 0;
    virtual bool setTrackMuted (const std::string& track, bool muted) = 0;
    virtual bool clearTrackSequence (const std::string& track) = 0;
    virtual bool setTrackLoopRegion (const std::string& track, uint32_t startBar, uint32_t lengthBars) = 0;
    virtual bool getTrackSequenceState (const std::string& track, TrackSequenceState* state) = 0;
    virtual bool getTrackPlayingNotes (const std::string& track, std::vector<int32_t>* notes) = 0;
    virtual bool loadTrackSequence (const std::string& track, const TrackSequence& sequence) = 0;
    virtual bool getTrackSequence (const std::string& track, TrackSequence* sequence, bool quantized) = 0;
    virtual void trackOctaveUp (const std::string& track) = 0;
    virtual void trackOctaveDown (const std::string& track) = 0;
    virtual bool getTrackPeakLevels (const std::string& track, float (*levels)[2]) = 0;
    virtual bool getTrackRmsLevels (const std::string& track, float (*levels)[2]) = 0;
    virtual bool setPlaying (bool playing) = 0;
    virtual bool setRecording (bool recording) = 0;
    virtual bool setPlayOnly (bool playOnly) = 0;
    virtual bool setMetronomeEnabled (bool enabled) = 0;
    virtual bool setTempo (float beatsPerMinute) = 0;
    virtual float getTempo() = 0;
    virtual bool startBounce (const std::string& path) = 0;
    virtual bool joinBounce() = 0;
    virtual void addMidiListener (std::shared_ptr<IMidiListener> listener) = 0;
    virtual void removeMidiListener (std::shared_ptr<IMidiListener> listener) = 0;
};

// Makes the engine's player; the caller owns it and deletes it through the
// virtual destructor. The delegate must outlive the player.
IJucePlayer* createJucePlayer (IJucePlayerDelegate* delegate, const JucePlayerConfig& config);

} // namespace Zelo::Player
