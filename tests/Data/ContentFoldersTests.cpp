/*
 * Tests the lookups of the program's factory, artist-pack, project and settings folders. The
 * fixture builds a temporary tree and points the static FolderRoots at it, so the lookups resolve
 * against install, music and config folders that the test controls. The tests then tell apart
 * lookups that create their folder, lookups that report one only once it exists, and what comes
 * back when creation fails. The last test does without the fixture and checks the default roots
 * under a temporary home.
 */
#include <gtest/gtest.h>

#include "Data/ContentFolders.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::App;

class ContentFolders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        root = Zelo::Test::makeTemporaryFolder ("roots");
        install = root.getChildFile ("install");
        install.createDirectory();
        FolderRoots::setApplicationFile (install.getChildFile ("ZeloVemo"));
        FolderRoots::setMusicFolder (root.getChildFile ("Music"));
        FolderRoots::setApplicationDataFolder (root.getChildFile ("config"));
    }

    // The roots are static and outlast the fixture; left as they are, they would send a later test
    // into this one's folders.
    void TearDown() override { FolderRoots::resetToDefaults(); }

    juce::File root, install;
};

TEST_F (ContentFolders, FactoryFoldersExistOrAreEmpty)
{
    EXPECT_EQ (getFactorySamplesFolder(), juce::File());
    EXPECT_EQ (getFactoryPresetsFolder(), juce::File());
    EXPECT_EQ (getArtistPacksResourcesFolder(), install.getChildFile ("resources/ArtistPacks"))
        << "the artist-pack folder is named whether it exists or not";

    const auto resources = install.getChildFile ("resources");
    ASSERT_TRUE (resources.getChildFile ("Samples").createDirectory());
    ASSERT_TRUE (resources.getChildFile ("Presets").createDirectory());
    EXPECT_EQ (getFactorySamplesFolder(), resources.getChildFile ("Samples"));
    EXPECT_EQ (getFactoryPresetsFolder(), resources.getChildFile ("Presets"));
}

TEST_F (ContentFolders, UserProjectsFolderIsCreatedInTheMusicFolder)
{
    const auto expected = root.getChildFile ("Music/Zelo Vemo Projects");
    EXPECT_FALSE (expected.exists());
    EXPECT_EQ (getUserProjectsFolder(), expected);
    EXPECT_TRUE (expected.isDirectory());
    EXPECT_EQ (getUserProjectsFolder(), expected);
}

TEST_F (ContentFolders, MissingMusicFolderIsReportedNotRootedAtTheFileSystemTop)
{
    FolderRoots::setMusicFolder (juce::File());
    Zelo::Test::CapturedOutput output;
    EXPECT_EQ (getUserProjectsFolder(), juce::File());
    EXPECT_EQ (output.out(), "Could not get content directory\n");
}

TEST_F (ContentFolders, UncreatableProjectsFolderIsStillReturned)
{
    const auto music = root.getChildFile ("Music");
    // With a plain file in the place of Music, no folder can be created beneath it, whatever the
    // user's rights.
    ASSERT_TRUE (music.replaceWithText ("a file where the folder should be"));
    Zelo::Test::CapturedOutput output;
    EXPECT_EQ (getUserProjectsFolder(), music.getChildFile ("Zelo Vemo Projects"));
    // Searching backwards from position 0 can match only at the very start, so a result of 0 means
    // the output begins with this text; the path after it differs from run to run.
    EXPECT_EQ (output.out().rfind ("Could not create directory with path", 0), 0u);
}

TEST_F (ContentFolders, AppDataFolderIsCreatedOrEmpty)
{
    EXPECT_EQ (getAppDataFolder(), root.getChildFile ("config/ZeloVemo"));
    EXPECT_TRUE (root.getChildFile ("config/ZeloVemo").isDirectory());

    const auto blocked = root.getChildFile ("blocked");
    ASSERT_TRUE (blocked.replaceWithText ("x"));
    FolderRoots::setApplicationDataFolder (blocked);
    Zelo::Test::CapturedOutput output;
    // Unlike the projects folder, which is returned even when it can't be made, a failure here
    // gives an empty File.
    EXPECT_EQ (getAppDataFolder(), juce::File());
    EXPECT_NE (output.out().find ("Could not create directory"), std::string::npos);
}

TEST (ContentFolderDefaults, FollowThePlatformLocations)
{
    FolderRoots::resetToDefaults();
    const auto home = Zelo::Test::temporaryHome();
    EXPECT_EQ (getUserProjectsFolder(), home.getChildFile ("Music/Zelo Vemo Projects"));
    EXPECT_EQ (getAppDataFolder(), home.getChildFile (".config/ZeloVemo"));
    EXPECT_EQ (getArtistPacksResourcesFolder(),
               juce::File::getSpecialLocation (juce::File::currentApplicationFile).getParentDirectory().getChildFile ("resources/ArtistPacks"));
}

} // namespace
