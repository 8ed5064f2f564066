/*
 * Checks where projects live, which files count as projects, when kiosk mode turns on, how project
 * names are made unique or refused, and which sink receives an alert. The folder tests share a
 * fixture that points the music folder and the application file at temporary folders before each
 * test and restores the defaults afterwards, so they work on real files without touching the
 * user's own. Most rules are tables of cases, each run under a trace that tells which row failed.
 * The tests of names and alerts at the end need no folders and do without the fixture.
 */
#include <gtest/gtest.h>

#include "GUI/Alerts.h"
#include "GUI/ContentFolders.h"
#include "GUI/KioskSettings.h"
#include "GUI/ProjectNames.h"
#include "TestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

class FolderTest : public ::testing::Test
{
protected:
    // Both roots must be set before the body asks for a folder, because the functions under test
    // take no root as argument and find it through FolderRoots.
    void SetUp() override
    {
        music = Zelo::Test::makeTemporaryFolder ("Music");
        app = Zelo::Test::makeTemporaryFolder ("app");
        App::FolderRoots::setMusicFolder (music);
        // The application file itself is never created; only its place matters, since "resources"
        // is looked up beside it.
        App::FolderRoots::setApplicationFile (app.getChildFile ("ZeloVemo"));
    }
    // The roots are static state, so without the reset the next test in the process would still
    // point at this test's temporary folders.
    void TearDown() override { App::FolderRoots::resetToDefaults(); }

    // Spells the path out instead of asking the code under test, and creates nothing, so a test
    // can use it to see whether the folder has been made.
    juce::File projects() const { return music.getChildFile ("Zelo Vemo Projects"); }
    // A failed assertion here only leaves this helper: the test is marked as failed but its body
    // runs on.
    static void touch (const juce::File& f) { ASSERT_TRUE (f.replaceWithText ("x")); }

    juce::File music, app;
};

TEST_F (FolderTest, ProjectFoldersFollowWhatExists)
{
    // Has to come before getProjectFolders(), which creates the folder as a side effect.
    EXPECT_FALSE (getProjectsFolder (0).exists()) << "asking for location 0 creates nothing";
    EXPECT_EQ (getProjectsFolder (0), projects());
    // Location 1 is the factory folder, and it gives an empty File as long as resources/Projects
    // does not exist.
    EXPECT_EQ (getProjectsFolder (1), juce::File());

    // Without "resources": only the user's folder, created on the way.
    auto folders = getProjectFolders();
    ASSERT_EQ (folders.size(), 1);
    EXPECT_EQ (folders[0], projects());
    EXPECT_TRUE (projects().isDirectory());
    // These two return the path whether or not the folder is there; only the list of folders
    // depends on its existence.
    EXPECT_EQ (getFactoryProjectsFolder(), app.getChildFile ("resources/Projects"));
    EXPECT_EQ (getResourcesFolder ("Samples"), app.getChildFile ("resources/Samples"));

    ASSERT_TRUE (app.getChildFile ("resources/Projects").createDirectory());
    folders = getProjectFolders();
    ASSERT_EQ (folders.size(), 2);
    // The factory folder is appended, so the user's folder keeps index 0.
    EXPECT_EQ (folders[1], getFactoryProjectsFolder());
    EXPECT_STREQ (projectFileExtension(), "zproj");
}

TEST_F (FolderTest, ListingTakesVisibleProjectFilesOnly)
{
    // Each entry but a.zproj breaks one rule: .c.zproj is hidden, e.zproj.bak ends in another
    // extension, d.zproj is a folder, and inner.zproj lies one level down, which a recursive
    // search would find.
    const auto folder = Zelo::Test::makeTemporaryFolder ("list");
    touch (folder.getChildFile ("a.zproj"));
    touch (folder.getChildFile (".c.zproj"));
    touch (folder.getChildFile ("e.zproj.bak"));
    ASSERT_TRUE (folder.getChildFile ("d.zproj").createDirectory());
    touch (folder.getChildFile ("d.zproj/inner.zproj"));

    const auto files = listProjectFiles (folder);
    ASSERT_EQ (files.size(), 1);
    EXPECT_EQ (files[0].getFileName(), "a.zproj");
    EXPECT_TRUE (listProjectFiles (juce::File()).isEmpty());
    EXPECT_TRUE (listProjectFiles (folder.getChildFile ("missing")).isEmpty());
}

struct KioskCase
{
    std::vector<const char*> files;
    std::vector<const char*> folders;
    bool enabled;
};

TEST_F (FolderTest, KioskModeFollowsAFileNamedKioskThatIsNoProject)
{
    // Case matters on both sides of the dot: "kiosk.ZPROJ" is not taken for a project and enables
    // the mode, while "Kiosk.mp4" does not match the name. The whole name has to match, so
    // "kiosk2" and "my kiosk.mp4" do not count, and a kiosk.zproj does not hide a kiosk.mov beside
    // it.
    const KioskCase cases[] = {
        { {}, {}, false },
        { { "kiosk" }, {}, true },
        { { "kiosk.mp4" }, {}, true },
        { { "kiosk.ZPROJ" }, {}, true },
        { { "kiosk.zproj" }, {}, false },
        { { "Kiosk.mp4" }, {}, false },
        { { "kiosk.zproj", "kiosk.mov" }, {}, true },
        { {}, { "kiosk" }, false },
        { { "my kiosk.mp4", "kiosk2" }, {}, false },
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (n);
        // A folder of its own for each case keeps earlier files out of the search. The number is
        // raised only here, after the trace has read it, so trace 3 belongs to folder kiosk3.
        const auto folder = Zelo::Test::makeTemporaryFolder ("kiosk" + juce::String (n++));
        for (auto* f : c.files)
            touch (folder.getChildFile (f));
        for (auto* d : c.folders)
            ASSERT_TRUE (folder.getChildFile (d).createDirectory());
        // Starts before the settings are built, because the output is compared whole: exactly one
        // line per object.
        Zelo::Test::CapturedOutput output;
        KioskSettings settings (folder);
        EXPECT_EQ (settings.isEnabled(), c.enabled);
        EXPECT_EQ (output.out(), c.enabled ? "Kiosk mode enabled\n" : "Kiosk mode disabled\n");
        if (c.enabled)
        {
            EXPECT_EQ (settings.getKioskFileUrl().getLocalFile().getFileNameWithoutExtension(), "kiosk");
        }
    }
}

TEST_F (FolderTest, TheInstanceScansTheUserProjectsFolderOnceCreatingIt)
{
    Zelo::Test::CapturedOutput output;
    // The checks count on this call being the one that builds the instance, since the folder and
    // the printed line come from that single scan.
    auto& first = KioskSettings::getInstance();
    EXPECT_TRUE (projects().isDirectory());
    touch (projects().getChildFile ("kiosk"));
    EXPECT_EQ (&KioskSettings::getInstance(), &first);
    EXPECT_FALSE (first.isEnabled()) << "a kiosk file added later counts at the next start";
    EXPECT_EQ (output.out(), "Kiosk mode disabled\n");
}

struct NameCase
{
    std::vector<const char*> existing;
    std::string wanted;
    std::string expected;
};

TEST_F (FolderTest, UniqueNamesNumberTakenProjectFiles)
{
    // Numbering starts at 2 and goes on to the first free number. A wanted name that already ends
    // in a number is counted up, so a taken "Song(4)" gives "Song(5)" and not "Song(4)(2)".
    const NameCase cases[] = {
        { {}, "", "My Project" },
        { { "My Project.zproj" }, "", "My Project(2)" },
        { { "Song.zproj", "Song(2).zproj" }, "Song", "Song(3)" },
        { { "Song(4).zproj" }, "Song(4)", "Song(5)" },
        { {}, "Song", "Song" },
        { {}, "Été à Paris", "Été à Paris" },
        // Refused names never reach the file system: the default name stands in.
        { {}, "../../outside", "My Project" },
        { {}, "a/b", "My Project" },
        { {}, ".hidden", "My Project" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.wanted);
        // Empties the folder between cases; getUserProjectsFolder() on the next line creates it
        // again.
        projects().deleteRecursively();
        ASSERT_TRUE (getUserProjectsFolder().isDirectory());
        for (auto* f : c.existing)
            touch (projects().getChildFile (f));
        EXPECT_EQ (uniqueProjectName (c.wanted), c.expected);
    }
    // A folder of the project's name does not take the name.
    projects().deleteRecursively();
    ASSERT_TRUE (projects().getChildFile ("Song.zproj").createDirectory());
    EXPECT_EQ (uniqueProjectName ("Song"), "Song");
}

TEST (ProjectNames, OnlyOnePlainFileNameIsAccepted)
{
    struct Case
    {
        std::string name;
        bool accepted;
    };
    // An empty name is accepted because the default name replaces it. The NUL case passes its
    // length of 5, as the string would otherwise end at "nul" and be accepted. The last two rows
    // sit on either side of the limit, which is counted in bytes and not in characters.
    const Case cases[] = {
        { "", true },
        { "My Song", true },
        { "Song (live) #2", true },
        { "Zürich–Köln", true },
        { "a.b", true },
        { "~", false },
        { "~root", false },
        { ".", false },
        { "..", false },
        { ".hidden", false },
        { "a..b", true }, // two dots lead nowhere without a separator
        { "a/b", false },
        { "/etc/passwd", false },
        { "a\\b", false },
        { "tab\there", false },
        { "line\nbreak", false },
        { std::string ("nul\0x", 5), false },
        { "\x7f", false },
        { "\xff\xfe", false },
        { std::string (maximumProjectNameBytes, 'x'), true },
        { std::string (maximumProjectNameBytes + 1, 'x'), false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto why = whyProjectNameIsRefused (c.name);
        // An empty reason means accepted; otherwise the reason is printed when the expectation
        // fails.
        EXPECT_EQ (why.empty(), c.accepted) << why;
    }
}

TEST (ProjectNames, TheShownNameIsTheFileNameWithoutExtension)
{
    EXPECT_EQ (projectDisplayName (juce::File ("/home/u/Music/Zelo Vemo Projects/My Song.zproj")), "My Song");
    // Only the last extension is cut, and a dot in a folder's name plays no part.
    EXPECT_EQ (projectDisplayName (juce::File ("/home/u/a.b/Song.v2.zproj")), "Song.v2");
    EXPECT_EQ (projectDisplayName (juce::File ("/home/u/Song")), "Song");
}

TEST (Alerts, ErrorsGoToTheInnermostSinkAndTheOuterOneReturns)
{
    std::vector<std::string> outer, inner;
    // Sinks nest by scope: when innerSink is destroyed, outerSink receives messages again, and
    // "second" never reaches it. The vectors are captured by reference and so are declared before
    // the sinks.
    ScopedAlertSink outerSink ([&] (const std::string& m) { outer.push_back (m); });
    showErrorAlert ("first");
    {
        ScopedAlertSink innerSink ([&] (const std::string& m) { inner.push_back (m); });
        showErrorAlert ("second");
    }
    showErrorAlert ("third");
    EXPECT_EQ (outer, (std::vector<std::string> { "first", "third" }));
    EXPECT_EQ (inner, (std::vector<std::string> { "second" }));
}

} // namespace
} // namespace Zelo::Vemo::GUI
