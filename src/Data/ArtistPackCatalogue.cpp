/*
 * Turns the artist-pack list into product records and player paths, and unpacks a pack's content
 * on demand. Both load and artistPackContentLocations parse the list afresh through readCatalogue;
 * load keeps the result in products, the other returns paths and keeps nothing. Names from the
 * list pass isPlainCatalogueName before they are joined to a folder. Unpacking starts from
 * artistPackContentLocations or from ensureContent, and in both an existing folder counts as
 * unpacked, so whichever comes first does the work.
 */
#include "Data/ArtistPackCatalogue.h"

#include "Data/ContentFolders.h"
#include "Data/ImageFileCheck.h"
#include "Data/ModuleNames.h"
#include "Data/SafeNames.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/Log.h"
#include "ZeLib/Utilities/FileUtilities.h"
#include "ZeLib/Utilities/Utf8.h"
#include "ZeLib/Utilities/ZipUnpacking.h"

namespace Zelo::Vemo::Data
{

namespace
{
const char* const catalogueFileName = "ArtistPacksList.json";
const char* const contentFolderName = "ArtistPacksContent";

// A missing file gives a void value and an unusable one an empty array. To callers asking for
// getArray() the first is a null pointer, the second a list with nothing in it.
juce::var readCatalogue()
{
    const auto resources = App::getArtistPacksResourcesFolder();
    if (resources == juce::File())
        return {};
    const auto file = resources.getChildFile (catalogueFileName);
    if (! file.existsAsFile())
        return {};
    // Checked as bytes: the framework's strings decode invalid and overlong
    // UTF-8 into other characters than the bytes say.
    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes)
        || ! ZeLib::Utilities::isValidUtf8 (std::string_view (static_cast<const char*> (bytes.getData()), bytes.getSize())))
    {
        ZeLib::log ("Artist-pack catalogue {} is not UTF-8 text", file.getFullPathName().toStdString());
        return juce::var (juce::Array<juce::var>());
    }
    juce::var parsed;
    if (! ZeLib::parseJson (bytes.toString(), parsed))
    {
        ZeLib::log ("Artist-pack catalogue {} is not JSON", file.getFullPathName().toStdString());
        return juce::var (juce::Array<juce::var>());
    }
    return parsed;
}

// The file name below folder, or the folder itself for a text that is no
// plain file name (as for a missing key).
juce::File childOrFolder (const juce::File& folder, const juce::String& text)
{
    // An absent key arrives here as empty text and is normal, so it gets no log line, unlike an
    // unfit name.
    if (text.isEmpty())
        return folder;
    if (! isPlainCatalogueName (text))
    {
        ZeLib::log ("Artist-pack catalogue: \"{}\" is not a plain file name", text.toStdString());
        return folder;
    }
    // existsAsFile() is false for a folder, which is how ensureContent notices that a pack has no
    // bundle.
    const auto child = folder.getChildFile (text);
    return ZeLib::Utilities::isPathInside (child, folder) ? child : folder;
}

juce::Image loadImage (const juce::File& file) { return loadCheckedImage (file); }

} // namespace

bool isPlainCatalogueName (const juce::String& text)
{
    // getChildFile would resolve "." to the folder itself, so it is refused along with the empty
    // text.
    if (text.isEmpty() || text == "." || ! isSafeFileName (text.toStdString()))
        return false;
    // A space (0x20) may appear in a name; 0x1F and below and the delete character 0x7F may not.
    for (auto character : text)
        if (character < 0x20 || character == 0x7F)
            return false;
    return true;
}

uint32_t parseCatalogueColour (const juce::String& text)
{
    uint32_t value = 0;
    for (auto character : text)
    {
        const int digit = juce::CharacterFunctions::getHexDigitValue (character);
        // Earlier digits move up four bits and whatever passes bit 32 falls away: "12FF0076CC"
        // ends as 0xFF0076CC. Fewer than eight digits leave the top ones zero, so "0076CC" has
        // alpha 0.
        if (digit >= 0)
            value = (value << 4) | static_cast<uint32_t> (digit);
    }
    return value;
}

juce::File getArtistPacksContentFolder()
{
    const auto appData = App::getAppDataFolder();
    // createDirectory() makes missing parents too, so without this test an absent application-data
    // folder would be created here.
    if (appData == juce::File() || ! appData.isDirectory())
        return {};
    const auto folder = appData.getChildFile (contentFolderName);
    if (! folder.isDirectory() && ! folder.createDirectory())
        return {};
    return folder;
}

std::vector<ArtistPackContentLocation> artistPackContentLocations()
{
    std::vector<ArtistPackContentLocation> locations;
    const auto catalogue = readCatalogue();
    const auto* elements = catalogue.getArray();
    const auto appData = App::getAppDataFolder();
    if (elements == nullptr || appData == juce::File())
        return locations;
    // getArtistPacksContentFolder is not used for this path because it would create the folder
    // even when no pack has to be unpacked.
    const auto root = appData.getChildFile (contentFolderName);
    for (const auto& element : *elements)
    {
        const auto name = element.getProperty ("name", {}).toString();
        if (! isPlainCatalogueName (name))
            continue;
        const auto folder = root.getChildFile (name);
        if (! folder.isDirectory())
        {
            // The player's start is the first time a pack's presets and
            // samples are needed.
            const auto bundleName = element.getProperty ("bundleZipName", {}).toString();
            const auto bundle = App::getArtistPacksResourcesFolder().getChildFile ("artistpacks_products_temp");
            // getArtistPacksContentFolder creates the parent folder, so it is asked last, once a
            // bundle is known to exist.
            if (isPlainCatalogueName (bundleName) && bundle.getChildFile (bundleName).existsAsFile()
                && getArtistPacksContentFolder() != juce::File())
                unpackArchive (bundle.getChildFile (bundleName), folder);
        }
        // Added even when there was no bundle or unpacking failed, so the two folders need not
        // exist.
        locations.push_back ({ element.getProperty ("songName", {}).toString().toStdString(), folder.getChildFile ("Presets"),
                               folder.getChildFile ("Samples") });
    }
    return locations;
}

// ---- products

ArtistPackProduct ArtistPackProduct::fromJson (const juce::var& element)
{
    ArtistPackProduct product;
    const auto text = [&element] (const char* key) { return element.getProperty (key, {}).toString(); };

    product.id = static_cast<int32_t> (static_cast<int> (element.getProperty ("id", 0)));
    product.name = text ("name");
    // Cleared before the paths are built, because previews below is made from the name. With an
    // empty name it is "audio_previews" itself, and getProjectFile and ensureContent later give
    // the empty file.
    if (product.name.isNotEmpty() && ! isPlainCatalogueName (product.name))
    {
        ZeLib::log ("Artist-pack catalogue: pack name \"{}\" is not a plain file name", product.name.toStdString());
        product.name = {};
    }
    product.identifier = text ("identifier");
    product.artistName = text ("artistName");
    product.description = text ("description");
    product.songName = text ("songName");
    product.year = text ("year");
    product.versionsLabel = text ("versionsLabel");
    product.versions = element.getProperty ("versions", {});
    product.color = juce::Colour (parseCatalogueColour (text ("color")));

    const auto resources = App::getArtistPacksResourcesFolder();
    const auto previews = childOrFolder (resources.getChildFile ("audio_previews"), product.name);
    product.coverImageFile = childOrFolder (resources.getChildFile ("song_images"), text ("coverImageFile"));
    product.bundleFile = childOrFolder (resources.getChildFile ("artistpacks_products_temp"), text ("bundleZipName"));
    product.assetsFile = childOrFolder (resources.getChildFile ("artistpacks_products"), text ("assetsFile"));
    product.artistImageFile = childOrFolder (resources.getChildFile ("artist_images"), text ("artistImageFile"));
    product.audioPreviewFile = childOrFolder (previews, text ("audioPreviewFile"));

    // The pictures are loaded along with the record, so load() reads them again on every call.
    product.coverImage = loadImage (product.coverImageFile);
    product.artistImage = loadImage (product.artistImageFile);

    // The pointer outlives the temporary value it came from because the element still holds the
    // same reference-counted array.
    if (const auto* presets = element.getProperty ("presets", {}).getArray())
    {
        for (const auto& preset : *presets)
        {
            ArtistPackPresetInfo info;
            info.audioPreviewFile = childOrFolder (previews, preset.getProperty ("audioPreviewFile", {}).toString());
            info.type = static_cast<int32_t> (static_cast<int> (preset.getProperty ("type", 0)));
            // A preset's colour is a number for colorFromIndex, while the pack's own is
            // hexadecimal text.
            info.color = colorFromIndex (static_cast<int> (preset.getProperty ("color", 0)));
            info.name = preset.getProperty ("name", {}).toString();
            product.presets.push_back (info);
        }
    }
    return product;
}

juce::File ArtistPackProduct::getProjectFile (const juce::String& fileName) const
{
    const auto appData = App::getAppDataFolder();
    // The name is a public field and is empty for a refused pack; unchecked, it would lead to one
    // "Projects" folder shared by such packs.
    if (appData == juce::File() || ! isPlainCatalogueName (name) || ! isPlainCatalogueName (fileName))
        return {};
    return appData.getChildFile (contentFolderName).getChildFile (name).getChildFile ("Projects").getChildFile (fileName);
}

juce::File ArtistPackProduct::ensureContent() const
{
    if (! isPlainCatalogueName (name))
        return {};
    const auto root = getArtistPacksContentFolder();
    if (root == juce::File())
        return {};
    const auto folder = root.getChildFile (name);
    // Only the folder's presence is tested. A failed unpacking leaves no folder behind, so the
    // next call tries again.
    if (folder.isDirectory())
        return folder;
    if (! bundleFile.existsAsFile())
    {
        ZeLib::log ("Artist pack {} has no bundle to unpack", name.toStdString());
        return {};
    }
    return unpackArchive (bundleFile, folder) ? folder : juce::File();
}

// ---- catalogue

ArtistPackCatalogue::ArtistPackCatalogue (Zelo* ownerToUse, juce::AsyncUpdater* notifierToUse)
    : notifier (notifierToUse), owner (ownerToUse)
{
}

void ArtistPackCatalogue::load()
{
    // Cleared before the file is looked for, so a missing file leaves an empty list. Holders of a
    // product's shared pointer keep the old record.
    products.clear();
    const auto resources = App::getArtistPacksResourcesFolder();
    if (resources == juce::File() || ! resources.getChildFile (catalogueFileName).existsAsFile())
        return;
    const auto catalogue = readCatalogue();
    if (const auto* elements = catalogue.getArray())
        for (const auto& element : *elements)
            products.push_back (std::make_shared<ArtistPackProduct> (ArtistPackProduct::fromJson (element)));
    // Also triggered when the list was unusable and products stayed empty. The callback comes
    // later from the message loop, after the list is complete.
    if (notifier != nullptr)
        notifier->triggerAsyncUpdate();
}

// ---- unpacking

bool unpackArchive (const juce::File& archive, const juce::File& folder, juce::int64 maxBytes)
{
    // artistPackContentLocations and ensureContent pass no limit, so theirs is 256 << 20, or
    // 268435456 bytes.
    return ZeLib::Utilities::unpackZipArchive (archive, folder, maxBytes);
}

} // namespace Zelo::Vemo::Data
