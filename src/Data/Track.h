#pragma once

// One instrument track of a project: bound to one playing module of the
// board, naming the instrument preset the player loads for it, and holding
// its recorded clip, the undo copy and the playback (quantised) copy.
//
// A track made from a template track (a locked track of the project) is
// linked with it both ways. The links are weak, so dropping either track
// never leaves its partner holding a dangling or owning pointer, and a link
// can never keep two tracks alive.
//
// Message thread only.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_core/juce_core.h>

#include "Data/Clip.h"
#include "HW/ModuleTypes.h"

namespace Zelo::Vemo::HW
{
class ZeloDevice;
}

namespace Zelo::Vemo::Data
{

class Track : public std::enable_shared_from_this<Track>
{
public:
    // The highest track payload version this reader takes.
    static constexpr int chunkVersion = 2;

    explicit Track (int clipLengthBars);

    // The preset's options with the user's options laid over them.
    std::map<std::string, std::string> getInstrumentData() const;

    // Makes other this track's template and this track other's derived
    // track, first breaking the links either had. Nothing for an empty
    // other. Throws std::bad_weak_ptr, before anything changes, when this
    // track is not owned by a shared pointer.
    void link (const std::shared_ptr<Track>& other);

    // Breaks both links of this track, on both sides.
    void unlink();

    std::shared_ptr<Track> getTemplateTrack() const { return templateTrack.lock(); }
    std::shared_ptr<Track> getDerivedTrack() const { return derivedTrack.lock(); }
    // The track linked with this one either way (its template first).
    std::shared_ptr<Track> linkedTrack() const;

    void clearDeviceLink() { deviceLink.reset(); }

    // Keeps the clip from before the first change as the undo copy; a clip
    // equal to the current one changes nothing.
    void setClip (std::shared_ptr<Clip> newClip);
    void setQuantizedClip (std::shared_ptr<Clip> newClip);
    void clearPreviousClip() { previousClip.reset(); }

    // The track payload of the given version. Fails at the first missing,
    // extra or mistyped key and at the first value out of its bounds (what was
    // applied before stays); the clip is replaced only when it reads
    // completely. A name or instrument that is not a plain file name is
    // refused with a line.
    bool readChunk (const juce::var& payload, int version);

    // The payload of the current version; the project wraps it in the chunk
    // envelope.
    juce::var writeChunk() const;
    // The same text as writeChunk's tree makes, written straight from here.
    void writeJson (ZeLib::JsonTextWriter& writer) const;

    std::weak_ptr<HW::ZeloDevice> deviceLink;
    std::string name;
    std::string midiPortName;
    std::string instrument;
    std::weak_ptr<Track> templateTrack;
    std::weak_ptr<Track> derivedTrack;
    std::map<std::string, std::string> presetOptions;
    std::map<std::string, std::string> userOptions;
    std::vector<uint8_t> deviceInfo;
    std::vector<uint8_t> moduleData;
    Module moduleType = static_cast<Module> (0);
    ModuleColor colour = static_cast<ModuleColor> (0);
    std::shared_ptr<Clip> clip;
    std::shared_ptr<Clip> previousClip;
    std::shared_ptr<Clip> quantizedClip;
    int64_t moduleSlot = -1;
    bool enabled = false;
    bool armed = false;
    float volume = 0.0f;
    bool muted = false;
    bool presetLoaded = false;
    bool locked = false;
    int32_t quantizationDiv = 4;
    float quantizationLevel = 0.0f;

private:
    bool applyProperty (const juce::Identifier& key, const juce::var& value);
};

// The index of the first track whose name is byte-for-byte equal; -1 when
// none. The player names tracks in its reports; this turns them into indices.
int64_t findTrackIndex (const std::vector<std::shared_ptr<Track>>& tracks, const std::string& name);

} // namespace Zelo::Vemo::Data
