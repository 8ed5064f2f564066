#pragma once

// Plain value types that cross the player's interfaces. All of them are copied
// by value and own nothing beyond their members.

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace Zelo::Player
{

// Ordered (location name, absolute preset folder) pairs: search and listing order.
using PresetLocationList = std::vector<std::pair<std::string, std::string>>;

// Handed to the player's constructor and copied there.
struct JucePlayerConfig
{
    // The player obtains the framework's message manager when constructed and
    // shuts the framework's message system down when destroyed.
    bool manageMessageManager = false;

    // Carried in the copy; nothing in the engine consults it.
    bool reserved = false;

    // The master gain stage gets the dynamics stage.
    bool masterDynamics = false;

    PresetLocationList presetLocations;
    std::vector<std::string> sampleFolders;
};

// Argument of IJucePlayer::prepare.
struct PlayerDeviceSetup
{
    double sampleRate = 0.0;   // Hz
    int32_t blockSize = 0;     // samples per block
};

// Bar, beat and subdivision, all counted from 1; bar is 0 during the count-in.
struct SongPosition
{
    int32_t bar = 0;
    int32_t beat = 0;
    int32_t sub = 0;

    bool operator== (const SongPosition& other) const
    {
        return bar == other.bar && beat == other.beat && sub == other.sub;
    }

    bool operator!= (const SongPosition& other) const { return ! (*this == other); }
};

struct PresetInfo
{
    std::string name;                            // file name without ".preset"
    std::map<std::string, std::string> options;  // the file's OPTION entries
};

struct PresetCategory
{
    std::string name;  // the preset location's name
    std::vector<PresetInfo> presets;
};

// One complete MIDI message at a position in beats from the start of the sequence.
// A tagged message is one SysEx message here.
struct SequenceEvent
{
    double time = 0.0;
    std::vector<uint8_t> bytes;
};

struct TrackSequence
{
    uint32_t length = 0;  // beats
    std::vector<SequenceEvent> events;
};

struct TrackSequenceState
{
    double length = 0.0;    // beats
    bool empty = true;      // the recorded sequence holds no event
    float position = 0.0f;  // play position in the loop / length; 0 when stopped or before beat 0
};

// Written through the last argument of createTrack and loadTrackPreset.
struct TrackStatus
{
    // Instrument creation is still under way; trackPresetLoadDidComplete follows.
    static constexpr int32_t pending = 0;
    // The instrument is in place and connected.
    static constexpr int32_t connected = 1;
    // The preset file was not found or its loading failed (createTrack only).
    static constexpr int32_t failed = 2;
};

} // namespace Zelo::Player
