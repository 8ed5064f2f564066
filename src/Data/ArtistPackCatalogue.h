#pragma once

// The artist packs the application knows, read from "ArtistPacksList.json"
// in the artist-pack resources folder: texts, colour, pictures, previews,
// presets and versions of each pack. A pack's content (its projects, presets
// and samples) lives below "ArtistPacksContent"/<name> in the per-user
// application-data folder and is unpacked from the pack's bundle archive the
// first time it is needed.
//
// Every catalogue text that becomes part of a path (the pack's name, picture
// and preview file names, a version's destination) must be one plain file
// name; any other text stands for no file.
//
// Message thread only.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <juce_events/juce_events.h>
#include <juce_graphics/juce_graphics.h>

namespace Zelo::Vemo::Data
{

class Zelo;

struct ArtistPackPresetInfo
{
    int32_t type = 0;
    uint32_t color = 0;
    juce::String name;
    juce::File audioPreviewFile;
};

struct ArtistPackProduct
{
    static ArtistPackProduct fromJson (const juce::var& element);

    // "ArtistPacksContent"/<name>/"Projects"/<fileName> in the application-data
    // folder; the empty file when fileName or the pack's name is no plain
    // file name. Checks and creates nothing.
    juce::File getProjectFile (const juce::String& fileName) const;

    // The pack's content folder, unpacked from the bundle when it is missing;
    // the empty file when there is none and it could not be unpacked.
    juce::File ensureContent() const;

    int32_t id = 0;
    juce::String identifier;
    juce::String artistName, description, songName, year, versionsLabel, name;
    juce::File artistImageFile, bundleFile, assetsFile, coverImageFile, audioPreviewFile;
    juce::Image coverImage;
    juce::Image artistImage;
    juce::Colour color;
    std::vector<ArtistPackPresetInfo> presets;
    juce::var versions;
};

class ArtistPackCatalogue
{
public:
    ArtistPackCatalogue (Zelo* owner, juce::AsyncUpdater* notifier);

    // Rereads the catalogue and triggers the notifier (not when the file is
    // missing).
    void load();

    std::vector<std::shared_ptr<ArtistPackProduct>> products;
    juce::AsyncUpdater* notifier = nullptr;

private:
    Zelo* owner;
};

// "ArtistPacksContent" in the application-data folder, created when missing;
// the empty file when that folder is unknown or cannot be made.
juce::File getArtistPacksContentFolder();

// True for a non-empty text that names one file in a folder: no separator,
// no "..", no control character, not "." and not starting with '~'.
bool isPlainCatalogueName (const juce::String& text);

// The "ARGB" hexadecimal text of a catalogue colour: non-digits skipped, the
// last eight digits kept.
uint32_t parseCatalogueColour (const juce::String& text);

// Where the player finds a pack's presets and samples: one entry per
// catalogue element whose name is plain, in catalogue order.
struct ArtistPackContentLocation
{
    std::string songName;
    juce::File presets;
    juce::File samples;
};
std::vector<ArtistPackContentLocation> artistPackContentLocations();

// The most a pack's bundle may unpack to.
constexpr juce::int64 maxUnpackedPackBytes = juce::int64 (256) << 20;

// Unpacks a zip archive into folder, which must not exist yet: into a
// temporary sibling first, renamed into place once every entry is out. An
// entry whose raw name is not plain UTF-8 or would land outside the folder, a
// link, an unreadable or damaged archive or one that unpacks to more than
// maxBytes gives a line and leaves nothing.
bool unpackArchive (const juce::File& archive, const juce::File& folder, juce::int64 maxBytes = maxUnpackedPackBytes);

} // namespace Zelo::Vemo::Data
