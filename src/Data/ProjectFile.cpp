// The project payload of a ".zproj" document, in both directions, and the
// project's own resets (new project, clear). Message thread only.
//
// Reading is strict: every expected key with its JSON type, no extra key, and
// every value within its bounds (ProjectFileBounds), or the read fails.

#include "Data/Project.h"

#include "Data/LegacyPitchBend.h"
#include "Data/ProjectFileBounds.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonWriter.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
using ZeLib::PropertyKind;

const juce::Identifier tracksKey { "tracks" };
const juce::Identifier bpmKey { "bpm" };
const juce::Identifier clipDefaultLengthKey { "clipDefaultLength" };
const juce::Identifier partsKey { "parts" };
const juce::Identifier partNameKey { "name" };
const juce::Identifier partBarsKey { "bars" };

// The bounds are checked before the track reads anything. A payload that is no object passes that
// check and is left to Track::readChunk to judge.
bool readTrackPayload (Track& track, const juce::var& payload, int version)
{
    return ProjectFileBounds::checkTrackValues (payload) && track.readChunk (payload, version);
}

// Fills part only after every check has passed, so a refused element leaves it untouched; 0 bars
// fails the read, 1 is the least accepted.
bool readPart (const juce::var& element, Part& part)
{
    auto* object = element.getDynamicObject();
    if (object == nullptr || element.isArray())
        return false;
    const auto& properties = object->getProperties();
    if (! ZeLib::checkProperties ({ { partNameKey, PropertyKind::String }, { partBarsKey, PropertyKind::Int } }, properties))
        return false;
    const int bars = properties[partBarsKey];
    if (bars <= 0)
        return ProjectFileBounds::outOfBounds ("bars");
    part.name = properties[partNameKey].toString().toStdString();
    part.bars = bars;
    return true;
}
} // namespace

bool Project::readTrackElement (const juce::var& element, int projectVersion)
{
    auto track = std::make_shared<Track> (4);
    juce::var payload;
    int version = 0;
    bool read = ZeLib::readChunkEnvelope (element, static_cast<uint32_t> (Track::chunkVersion), payload, version)
             && readTrackPayload (*track, payload, version);
    if (! read)
    {
        // Tracks of the oldest files were stored without an envelope.
        track = std::make_shared<Track> (4);
        // The first attempt may have filled its track in part, so the retry has a fresh one. It
        // follows a refused payload as well as a bad envelope, and takes the whole element as a
        // version 0 payload.
        read = readTrackPayload (*track, element, 0);
    }
    if (! read)
        return false;

    // The project's version decides here, not the track's own. Rescaling comes before the
    // insertion, so the project takes in a clip with its final values.
    if (projectVersion == 0 && track->clip != nullptr)
        rescaleLegacyPitchBends (*track->clip, track->instrument);
    insertTrack (-1, track);
    return true;
}

bool Project::readChunk (const juce::var& payload, int version)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr || payload.isArray())
        return false;
    const auto& properties = object->getProperties();

    std::vector<ZeLib::PropertySpec> expected {
        { tracksKey, PropertyKind::Array }, { bpmKey, PropertyKind::Double }, { clipDefaultLengthKey, PropertyKind::Int }
    };
    // In a version 1 payload the parts key counts as an extra one and fails the read.
    if (version >= 2)
        expected.push_back ({ partsKey, PropertyKind::Array });
    // Must come before the loop: it settles the JSON types, so the getArray() results below can be
    // dereferenced, and a missing key fails before any track is inserted.
    if (! ZeLib::checkProperties (expected, properties) || ! ProjectFileBounds::checkProjectValues (properties))
        return false;

    // Properties come in the order the payload stores them, so no branch may rely on another
    // having run.
    for (const auto& property : properties)
    {
        if (property.name == tracksKey)
        {
            for (const auto& element : *property.value.getArray())
                if (! readTrackElement (element, version))
                    return false;
        }
        else if (property.name == bpmKey)
        {
            // Kept beside the player's tempo so that both writers have a value when there is no
            // player.
            storedBpm = static_cast<float> (static_cast<double> (property.value));
            setBpm (storedBpm);
        }
        else if (property.name == clipDefaultLengthKey)
        {
            if (player != nullptr)
                player->setClipDefaultLength (static_cast<int> (property.value));
        }
        else if (property.name == partsKey)
        {
            for (const auto& element : *property.value.getArray())
            {
                Part part;
                if (! readPart (element, part))
                    return false;
                parts.push_back (part);
            }
        }
    }
    isNewProject = false;
    if (tracks.empty())
    {
        // No preset will report: the tracks-loaded callback is answered here,
        // through the same path, so it still runs once.
        postOwnPresetReport ({}, true);
    }
    return true;
}

// Builds the payload alone, as a JSON tree; writeDocumentText streams the same keys with the
// project's envelope around them. A key added to one belongs in the other and in readChunk, which
// refuses unknown and missing keys.
juce::var Project::writeChunk() const
{
    juce::Array<juce::var> written;
    for (const auto& track : tracks)
        written.add (ZeLib::makeChunk (track->writeChunk(), Track::chunkVersion));

    auto* object = new juce::DynamicObject();
    object->setProperty (tracksKey, written);
    // Stored as a double because readChunk asks for that kind, even for a whole tempo such as 120.
    object->setProperty (bpmKey, static_cast<double> (player != nullptr ? player->getTempo() : storedBpm));
    object->setProperty (clipDefaultLengthKey, player != nullptr ? player->getClipDefaultLength() : 4);
    object->setProperty (partsKey, juce::Array<juce::var>());
    return juce::var (object);
}

std::string Project::writeDocumentText() const
{
    std::string text;
    // About 190 bytes for each event of a clip.
    size_t events = 0;
    for (const auto& track : tracks)
        events += track->clip != nullptr ? track->clip->events.size() : 0;
    // Clips with 1000 events in total reserve 4096 + 200000 = 204096 bytes. This is capacity only:
    // a low estimate costs a reallocation, not text.
    text.reserve (4096 + 200 * events);

    ZeLib::JsonTextWriter writer (text);
    writer.beginObject();
    writer.key (ZeLib::chunkObjectKey);
    writer.beginObject();
    writer.key (tracksKey);
    writer.beginArray();
    for (const auto& track : tracks)
    {
        writer.beginObject();
        writer.key (ZeLib::chunkObjectKey);
        track->writeJson (writer);
        writer.key (ZeLib::chunkVersionKey);
        writer.value (Track::chunkVersion);
        writer.endObject();
    }
    writer.endArray();
    writer.key (bpmKey);
    writer.value (static_cast<double> (player != nullptr ? player->getTempo() : storedBpm));
    writer.key (clipDefaultLengthKey);
    writer.value (player != nullptr ? player->getClipDefaultLength() : 4);
    writer.key (partsKey);
    writer.beginArray();
    writer.endArray();
    writer.endObject();
    // The payload object is closed by now, so the version lands beside it in the envelope; inside,
    // it would be an extra key.
    writer.key (ZeLib::chunkVersionKey);
    writer.value (chunkVersion);
    writer.endObject();
    return text;
}

// Empties the song but leaves the tempo, name, file and connected boards alone. Tracks are
// unlinked while the whole list still exists.
void Project::clear()
{
    for (auto& track : tracks)
        track->unlink();
    tracks.clear();
    effects.clear();
    missingInstrumentTracks.clear();
    ++songGeneration;
    if (player != nullptr)
        player->clearTracks();
    parts.clear();
    loopStart = 0;
    loopLength = 0;
}

void Project::newProject()
{
    clear();
    file = juce::File();
    name = "My Project";
    isNewProject = true;
    if (player != nullptr)
    {
        player->setTempo (120.0f);
        // Read back from the player, so the tempo reported is the one it holds.
        bpmChanged (player->getTempo());
    }
    tracksChanged();
}

} // namespace Zelo::Vemo::Data
