// The artist-pack catalogue and the unpacking of a pack's bundle, on real
// files in the test's HOME.

#include <gtest/gtest.h>

#include "Data/ContentFolders.h"
#include "Data/ArtistPackCatalogue.h"
#include "ProjectTestSupport.h"

namespace
{
using namespace Zelo::Vemo::Data;
using ::Zelo::Test::makeTemporaryFolder;
using Zelo::Vemo::App::FolderRoots;

// Runs the artist-pack catalogue and the unpacking of bundles against real temporary folders. Each
// test gets its own install and application-data folder, writes a catalogue text or a zip archive
// below the install's resources, and then checks the products, the paths built from their texts,
// or the files unpacked into the content folder. Notifications arrive through the message queue,
// so the load helper drains it before reading the count. Names that would lead out of their folder
// are expected to give empty files or a refused archive.
struct CountingNotifier : juce::AsyncUpdater
{
    void handleAsyncUpdate() override { ++calls; }
    int calls = 0;
};

class ArtistPacks : public ::testing::Test
{
protected:
    // The roots are static and must be set before a catalogue is loaded, as its paths are built
    // from them.
    void SetUp() override
    {
        const auto install = makeTemporaryFolder ("install");
        auto application = install.getChildFile ("ZeloVemo");
        application.create();
        FolderRoots::setApplicationFile (application);
        appDataRoot = makeTemporaryFolder ("appdata");
        FolderRoots::setApplicationDataFolder (appDataRoot);
        // Only the path is set here; the folder does not exist until a test writes into it, which
        // the missing-catalogue test relies on.
        resources = install.getChildFile ("resources").getChildFile ("ArtistPacks");
    }
    // The roots outlive the fixture, so without this later tests would keep using these temporary
    // folders.
    void TearDown() override { FolderRoots::resetToDefaults(); }

    void writeCatalogue (const juce::String& text)
    {
        resources.createDirectory();
        resources.getChildFile ("ArtistPacksList.json").replaceWithText (text);
    }
    // Returns the notifier's running total, not the count for this load, so a test that loads
    // repeatedly has to compare with the value before.
    int load (ArtistPackCatalogue& catalogue, CountingNotifier& notifier)
    {
        catalogue.load();
        Zelo::Vemo::Data::Test::drain();
        return notifier.calls;
    }
    // Builds the path without creating anything, so a test can tell whether the code under test
    // made the folder.
    juce::File contentRoot() const { return appDataRoot.getChildFile ("ZeloVemo").getChildFile ("ArtistPacksContent"); }

    // A zip archive whose entries are stored under exactly these names.
    juce::File makeZip (const std::vector<std::pair<juce::String, juce::String>>& entries, const juce::String& name = "bundle.zip")
    {
        juce::ZipFile::Builder builder;
        // The builder owns and deletes the stream. The last stream argument makes it keep its own
        // copy of the text, because the data is read only when the archive is written.
        for (const auto& [path, text] : entries)
            builder.addEntry (new juce::MemoryInputStream (text.toRawUTF8(), text.getNumBytesAsUTF8(), true), 6, path,
                              juce::Time::getCurrentTime());
        auto folder = resources.getChildFile ("artistpacks_products_temp");
        // Creates the parent folders as well, so a bundle can be made before any catalogue is
        // written.
        folder.createDirectory();
        auto file = folder.getChildFile (name);
        // FileOutputStream appends to an existing file, so an older archive of the same name has
        // to go first.
        file.deleteFile();
        juce::FileOutputStream stream (file);
        builder.writeToStream (stream, nullptr);
        return file;
    }

    juce::File appDataRoot, resources;
};

TEST_F (ArtistPacks, AMissingCatalogueGivesNoProductsAndNoNotificationAnEmptyOneNotifies)
{
    CountingNotifier notifier;
    ArtistPackCatalogue catalogue (nullptr, &notifier);
    EXPECT_EQ (load (catalogue, notifier), 0);
    resources.getChildFile ("ArtistPacksList.json").createDirectory(); // a folder is no catalogue
    EXPECT_EQ (load (catalogue, notifier), 0);
    // The folder must go, or the catalogue file of the same name could not be written below.
    resources.getChildFile ("ArtistPacksList.json").deleteRecursively();

    // Unlike a missing file, a catalogue that exists notifies even when its text is no JSON or no
    // array.
    for (const char* text : { "[]", "no json at all", R"({"name": "not an array"})" })
    {
        writeCatalogue (text);
        const int before = notifier.calls;
        EXPECT_EQ (load (catalogue, notifier), before + 1) << text;
        EXPECT_TRUE (catalogue.products.empty()) << text;
    }
}

TEST_F (ArtistPacks, EveryElementIsOneProductWithItsTextsColoursFilesAndPresets)
{
    writeCatalogue (R"([{"id": 7, "identifier": "com.zelo.packa", "artistName": "Ada", "description": "Songs",
                         "songName": "Song A", "year": 2021, "versionsLabel": "Versions", "name": "Pack A",
                         "artistImageFile": "ada.png", "bundleZipName": "packa.zip", "assetsFile": "packa.assets",
                         "coverImageFile": "cover.png", "audioPreviewFile": "preview.wav", "color": "#FF4189DD",
                         "presets": [{"type": 25, "color": 2, "name": "Kit", "audioPreviewFile": "kit.wav"},
                                     {"type": 22, "color": 17, "name": "Keys", "audioPreviewFile": "keys.wav"}],
                         "versions": [{"versionName": "Full", "destination": "Song A.zproj"}]},
                        {"name": "Pack A", "color": "4189DD"},
                        42])");
    CountingNotifier notifier;
    ArtistPackCatalogue catalogue (nullptr, &notifier);
    EXPECT_EQ (load (catalogue, notifier), 1);
    ASSERT_EQ (catalogue.products.size(), 3u);

    // Products keep the order of the array's elements, and the bare number 42 still takes the
    // third place.
    const auto& a = *catalogue.products[0];
    EXPECT_EQ (a.id, 7);
    EXPECT_EQ (a.identifier, "com.zelo.packa");
    // The catalogue holds the year as a number, but the product keeps it as text.
    EXPECT_EQ (a.year, "2021");
    EXPECT_EQ (a.songName, "Song A");
    // With eight digits the first two are the alpha, so "#FF4189DD" is opaque.
    EXPECT_EQ (a.color.getARGB(), 0xFF4189DDu);
    EXPECT_EQ (a.bundleFile, resources.getChildFile ("artistpacks_products_temp").getChildFile ("packa.zip"));
    EXPECT_EQ (a.coverImageFile, resources.getChildFile ("song_images").getChildFile ("cover.png"));
    // Previews lie in a subfolder with the pack's name, unlike cover images, which share one
    // folder.
    EXPECT_EQ (a.audioPreviewFile, resources.getChildFile ("audio_previews").getChildFile ("Pack A").getChildFile ("preview.wav"));
    EXPECT_FALSE (a.coverImage.isValid()); // no such picture
    ASSERT_EQ (a.presets.size(), 2u);
    EXPECT_EQ (a.presets[0].color, colorFromIndex (2));
    EXPECT_EQ (a.presets[1].color, 0u); // 17 is no colour
    EXPECT_EQ (a.presets[1].audioPreviewFile,
               resources.getChildFile ("audio_previews").getChildFile ("Pack A").getChildFile ("keys.wav"));
    EXPECT_EQ (a.versions[0]["destination"].toString(), "Song A.zproj");
    EXPECT_EQ (a.getProjectFile ("Song.zproj"),
               contentRoot().getChildFile ("Pack A").getChildFile ("Projects").getChildFile ("Song.zproj"));

    const auto& b = *catalogue.products[1];
    EXPECT_EQ (b.color.getARGB(), 0x004189DDu); // six digits: no alpha
    // Both packs are called "Pack A" and only the first has an identifier, so equal folders show
    // that the name decides where content goes.
    EXPECT_EQ (b.getProjectFile ("x.zproj").getParentDirectory(), a.getProjectFile ("x.zproj").getParentDirectory());

    const auto& c = *catalogue.products[2]; // not an object: all empty
    EXPECT_EQ (c.id, 0);
    EXPECT_TRUE (c.name.isEmpty());
    EXPECT_EQ (c.color.getARGB(), 0u);
    // An empty file name resolves to the folder itself, so such a path is not an empty File.
    EXPECT_EQ (c.coverImageFile, resources.getChildFile ("song_images"));
    EXPECT_TRUE (c.presets.empty());
}

TEST_F (ArtistPacks, CatalogueTextsThatWouldLeaveTheirFoldersNameNoFile)
{
    writeCatalogue (R"([{"name": "../../outside", "coverImageFile": "../secret.png", "audioPreviewFile": "/etc/passwd",
                         "presets": [{"audioPreviewFile": "..\\x.wav"}]},
                        {"name": "Pack B"}])");
    CountingNotifier notifier;
    ArtistPackCatalogue catalogue (nullptr, &notifier);
    load (catalogue, notifier);
    ASSERT_EQ (catalogue.products.size(), 2u);
    const auto& evil = *catalogue.products[0];
    // The name is emptied rather than the product dropped, so the second pack keeps its index.
    EXPECT_TRUE (evil.name.isEmpty());
    EXPECT_EQ (evil.coverImageFile, resources.getChildFile ("song_images"));
    // Both the pack's subfolder and the file name fall away, which leaves the bare previews
    // folder.
    EXPECT_EQ (evil.audioPreviewFile, resources.getChildFile ("audio_previews"));
    EXPECT_EQ (evil.presets[0].audioPreviewFile, resources.getChildFile ("audio_previews"));
    // Without a name there is no content folder, so neither a project file nor unpacked content
    // can be placed.
    EXPECT_EQ (evil.getProjectFile ("Song.zproj"), juce::File());
    EXPECT_EQ (evil.ensureContent(), juce::File());
    // A destination has to be one plain file name: "a/b.zproj" is refused although it would stay
    // inside the Projects folder.
    for (const char* destination : { "../Song.zproj", "a/b.zproj", "", ".", "..", "~user" })
        EXPECT_EQ (catalogue.products[1]->getProjectFile (destination), juce::File()) << destination;
}

TEST_F (ArtistPacks, ACatalogueThatIsNotUtf8TextIsRefusedBeforeItsNamesAreDecoded)
{
    // The framework decodes C0 AE as '.': the pack and its bundle would be
    // ".e0" and "..".
    const std::string text = "[{\"name\": \"\xc0\xae" "e0\", \"bundleZipName\": \"\xc0\xae\xc0\xae\"}]";
    resources.createDirectory();
    // Written as raw bytes, since passing the text through a juce::String could change the
    // malformed sequences under test.
    ASSERT_TRUE (resources.getChildFile ("ArtistPacksList.json").replaceWithData (text.data(), text.size()));
    CountingNotifier notifier;
    ArtistPackCatalogue catalogue (nullptr, &notifier);
    ::Zelo::Test::CapturedOutput output;
    load (catalogue, notifier);
    EXPECT_TRUE (catalogue.products.empty());
    EXPECT_TRUE (artistPackContentLocations().empty());
    EXPECT_NE (output.out().find ("is not UTF-8 text"), std::string::npos) << output.out();
}

TEST_F (ArtistPacks, TheContentFolderIsMadeOnDemandAndNotWithoutAnApplicationDataFolder)
{
    // This call has to come before the next check, because asking for the folder is what creates
    // it.
    EXPECT_EQ (getArtistPacksContentFolder(), contentRoot());
    EXPECT_TRUE (contentRoot().isDirectory());

    const auto gone = appDataRoot.getChildFile ("missing");
    FolderRoots::setApplicationDataFolder (juce::File());
    EXPECT_EQ (getArtistPacksContentFolder(), juce::File());
    EXPECT_FALSE (gone.exists());
}

TEST_F (ArtistPacks, ABundleIsUnpackedTheFirstTimeItsContentIsNeeded)
{
    // The archive's name has to equal bundleZipName in the catalogue below, which is how the pack
    // finds it.
    makeZip ({ { "Projects/Song.zproj", "{}" }, { "Presets/Kit.preset", "<PRESET/>" }, { "Samples/kick.wav", "RIFF" } },
             "packa.zip");
    writeCatalogue (R"([{"name": "Pack A", "songName": "Song A", "bundleZipName": "packa.zip"}])");
    CountingNotifier notifier;
    ArtistPackCatalogue catalogue (nullptr, &notifier);
    load (catalogue, notifier);
    ASSERT_EQ (catalogue.products.size(), 1u);
    const auto& pack = *catalogue.products[0];

    const auto folder = pack.ensureContent();
    // The folder is named after the pack, not after "packa.zip".
    EXPECT_EQ (folder, contentRoot().getChildFile ("Pack A"));
    EXPECT_EQ (pack.getProjectFile ("Song.zproj").loadFileAsString(), "{}");
    EXPECT_EQ (folder.getChildFile ("Presets").getChildFile ("Kit.preset").loadFileAsString(), "<PRESET/>");

    // Present now: used as it is, not unpacked again.
    folder.getChildFile ("Projects").getChildFile ("Mine.zproj").replaceWithText ("mine");
    // Unpacking afresh over a replaced folder would lose Mine.zproj, so its survival shows that
    // the content was left alone.
    EXPECT_EQ (pack.ensureContent(), folder);
    EXPECT_TRUE (folder.getChildFile ("Projects").getChildFile ("Mine.zproj").exists());
}

TEST_F (ArtistPacks, AHostileOrBrokenArchiveLeavesNothingBehind)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::String, juce::String>> entries;
    };
    // The first case puts a good entry ahead of the bad one, so refusing only the bad entry would
    // leave ok.zproj behind. "Projects/../../escaped.txt" goes down one folder and up two, which
    // would end beside the target.
    const std::vector<Case> cases {
        { "parent folder", { { "Projects/ok.zproj", "{}" }, { "../escaped.txt", "x" } } },
        { "parent inside", { { "Projects/../../escaped.txt", "x" } } },
        { "absolute", { { "/tmp/escaped.txt", "x" } } },
        { "backslash", { { "..\\escaped.txt", "x" } } },
        { "home", { { "~/escaped.txt", "x" } } },
    };
    const auto target = contentRoot().getChildFile ("Pack");
    contentRoot().createDirectory();
    for (const auto& c : cases)
    {
        const auto zip = makeZip (c.entries);
        EXPECT_FALSE (unpackArchive (zip, target)) << c.what;
        EXPECT_FALSE (target.exists()) << c.what;
        // The target is a direct child of the content folder, so a "../escaped.txt" that got
        // through would land exactly here.
        EXPECT_FALSE (contentRoot().getChildFile ("escaped.txt").exists()) << c.what;
        // Counts files and folders of any name, so a half-filled working folder left beside the
        // target would show too.
        EXPECT_EQ (contentRoot().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << c.what;
    }

    auto notZip = resources.getChildFile ("artistpacks_products_temp").getChildFile ("broken.zip");
    notZip.replaceWithText ("this is not an archive");
    EXPECT_FALSE (unpackArchive (notZip, target));
    EXPECT_FALSE (unpackArchive (resources.getChildFile ("none.zip"), target));

    // More than allowed: stopped, nothing kept.
    const auto big = makeZip ({ { "Samples/a.wav", juce::String::repeatedString ("a", 4000) } });
    // The limit applies to the unpacked size: 4000 equal letters compress to far less than 1000
    // bytes, yet the archive must be stopped.
    EXPECT_FALSE (unpackArchive (big, target, 1000));
    EXPECT_EQ (contentRoot().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0);
    // The same archive passes under the default limit, so the size was the reason above, and the
    // failed attempts do not block the target.
    EXPECT_TRUE (unpackArchive (big, target));
}

TEST_F (ArtistPacks, EntryNamesThatAreNotPlainUtf8AreRefusedBeforeAnythingIsWritten)
{
    // Made by tests/fixtures/outside/make_fixtures.py. The framework's zip
    // reader wrote past a buffer on the first and looped for ever on the
    // second; the overlong "../" decoded to a parent folder.
    const juce::File fixtures (ZELO_OUTSIDE_FIXTURES);
    const auto target = contentRoot().getChildFile ("Pack");
    contentRoot().createDirectory();
    for (const char* name : { "bundle-invalid-utf8.zip", "bundle-latin1-name.zip", "bundle-overlong-parent.zip",
                              "bundle-control-character.zip", "bundle-long-part.zip" })
    {
        ::Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (unpackArchive (fixtures.getChildFile (name), target)) << name;
        // A missing or broken archive returns false as well, so the message is checked to show
        // that this was a refusal.
        EXPECT_NE (output.out().find ("is refused"), std::string::npos) << name << ": " << output.out();
        EXPECT_EQ (contentRoot().getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 0) << name;
    }
    // Uses the same target, which shows that the refusals before it left nothing in the way.
    EXPECT_TRUE (unpackArchive (fixtures.getChildFile ("bundle-good.zip"), target));
}

TEST_F (ArtistPacks, APackUnpacksToAFewHundredMegabytesAtMost)
{
    // Shifting by 20 turns megabytes into bytes, so the limit must lie between 104857600 and
    // 536870912.
    EXPECT_GE (maxUnpackedPackBytes, juce::int64 (100) << 20);
    EXPECT_LE (maxUnpackedPackBytes, juce::int64 (512) << 20);
}

} // namespace
