// The home page's file flows with their modal dialogs in real windows, each
// dialog answered as a user would: rename, duplicate and delete on real files
// (typed names that would leave the folder or overwrite a file, failures that
// must not look like success, the loaded project following its file), and
// the sidebar naming and saving a new project on its way home.

#include <gtest/gtest.h>

#include "GUI/DialogRename.h"
#include "GUI/Home/HomeView.h"
#include "GUI/Home/Sidebar.h"
#include "GUI/ModalLoops.h"
#include "HomeTestSupport.h"

namespace
{
using namespace ::Zelo::Vemo::GUI;
using namespace ::Zelo::Vemo::GUI::Test;
using ::Zelo::Test::CapturedOutput;
using Module = ::Zelo::Vemo::Data::Module;
using ModuleColor = ::Zelo::Vemo::Data::ModuleColor;

// Types the text into the name dialog and confirms it; a refused text keeps
// the dialog open, which the user then leaves with Cancel.
std::function<void (juce::Component&)> typeName (const juce::String& text, bool* refused = nullptr)
{
    // The lambda keeps a copy of the text but only a raw pointer to the flag, so the flag must
    // outlive the ScopedModalAnswer that holds the lambda. The tests declare the flag first for
    // that reason.
    return [text, refused] (juce::Component& component) {
        auto& dialog = dynamic_cast<DialogRename&> (component);
        dialog.editor->setText (text, false);
        // Confirming an accepted text may close and delete the dialog. The SafePointer turns null
        // in that case, so the check below does not read a member of a deleted object.
        juce::Component::SafePointer<juce::Component> alive (&dialog);
        dialog.confirm();
        // A dialog that is still alive but has no entered text counts as a refusal. An accepted
        // text fails one of the two conditions and leaves the flag as it was.
        if (alive != nullptr && dialog.enteredText == nullptr)
        {
            if (refused != nullptr)
                *refused = true;
            dialog.close();
        }
    };
}

std::function<void (juce::Component&)> answerOkCancel (bool ok)
{
    return [ok] (juce::Component& component) {
        // The cast to a reference throws std::bad_cast when another kind of dialog comes up, so an
        // unexpected dialog fails the test instead of being answered.
        auto& dialog = dynamic_cast<DialogOkCancel&> (component);
        if (ok)
            dialog.okButton->clicked();
        else
            dialog.cancelButton->clicked();
    };
}

class HomeDialogTest : public HomeFixture
{
protected:
    void SetUp() override
    {
        HomeFixture::SetUp();
        // The player starts after the base SetUp, which creates the data root it belongs to. The
        // tests that add tracks depend on it.
        startPlayer();
        window.setSize (1024, 768);
        window.addToDesktop (0);
        window.setVisible (true);
    }

    void TearDown() override
    {
        // The page was built on a reference to the data root, so it has to go before the base
        // TearDown releases the root.
        home.reset();
        window.removeFromDesktop();
        HomeFixture::TearDown();
    }

    HomeView& makeHome()
    {
        // Tests that loop over cases call this again for each case. The new page is built first,
        // then the assignment drops the old one, which leaves the window as its parent when it is
        // deleted.
        home = std::make_shared<HomeView> (*root);
        home->setBounds (window.getLocalBounds());
        window.addAndMakeVisible (*home);
        return *home;
    }

    juce::StringArray fileNames() const
    {
        juce::StringArray names;
        // The pattern takes files of any extension, so a stray file fails a comparison too. The
        // listing has no fixed order, hence the sort without regard to case: "Other(2).zproj"
        // comes before "Other.zproj" because '(' is 40 and '.' is 46.
        for (const auto& file : projects.findChildFiles (juce::File::findFiles, false, "*"))
            names.add (file.getFileName());
        names.sort (true);
        return names;
    }

    juce::StringArray tileNames() const
    {
        juce::StringArray names;
        // The names stay in the order of the row. A test that compares them unsorted checks the
        // sorting of the tiles as well.
        for (int i = 0; i < home->getProjectThumbnails().getCount(); ++i)
            names.add (home->getProjectThumbnails().getThumbnail (i)->getFile().getFileName());
        return names;
    }

    juce::Component window;
    std::shared_ptr<HomeView> home;
};

TEST_F (HomeDialogTest, RenameTakesOnePlainNameAndNeverOverwrites)
{
    struct Case
    {
        const char* typed;
        // The folder's content after the rename, in the order that fileNames() sorts it. The tiles
        // are compared with the same list, so it fixes their order too.
        juce::StringArray files;
        // Tells a refusal by the dialog from a rename that changes nothing: the empty text leaves
        // both files alone, yet the dialog does not refuse it.
        bool refusedByDialog;
    };
    const Case cases[] = {
        { "Renamed", { "Other.zproj", "Renamed.zproj" }, false },
        { "Other", { "Other(2).zproj", "Other.zproj" }, false },      // taken: numbered
        { "song", { "Other.zproj", "song.zproj" }, false },           // letter case only
        { "Song", { "Other.zproj", "Song.zproj" }, false },           // unchanged
        { "", { "Other.zproj", "Song.zproj" }, false },
        { "../Escaped", { "Other.zproj", "Song.zproj" }, true },
        { "/tmp/Escaped", { "Other.zproj", "Song.zproj" }, true },
        { "~", { "Other.zproj", "Song.zproj" }, true },
        { "sub/Other", { "Other.zproj", "Song.zproj" }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // The cases share one folder, so what the case before created, such as "Renamed.zproj",
        // has to go first.
        for (const auto& file : projects.findChildFiles (juce::File::findFiles, false, "*"))
            file.deleteFile();
        const auto song = writeProject (projects, "Song.zproj");
        const auto other = writeProject (projects, "Other.zproj");
        // Text of its own makes an overwritten file visible even where the list of names looks
        // right, as it could when the typed name is "Other".
        ASSERT_TRUE (other.replaceWithText ("other's content"));
        makeHome();
        bool refused = false;
        ScopedModalAnswer answer (typeName (c.typed, &refused));
        CapturedOutput output;
        home->renameProjectFile (song);
        EXPECT_EQ (refused, c.refusedByDialog);
        EXPECT_EQ (fileNames(), c.files);
        EXPECT_EQ (tileNames(), c.files);
        EXPECT_EQ (other.loadFileAsString(), "other's content");
        // Joined to the folder as a path, "../Escaped" would land in the parent folder. An
        // absolute path such as "/tmp/Escaped" would replace the folder altogether, which the next
        // check looks for.
        EXPECT_FALSE (projects.getParentDirectory().getChildFile ("Escaped.zproj").exists());
        EXPECT_FALSE (juce::File ("/tmp/Escaped.zproj").exists());
        EXPECT_TRUE (alerts.empty());
    }
}

TEST_F (HomeDialogTest, AFailedRenameSaysSoAndKeepsTheTile)
{
    const auto song = writeProject (projects, "Song.zproj");
    makeHome();
    song.deleteFile(); // gone behind the page's back
    ScopedModalAnswer answer (typeName ("Renamed"));
    CapturedOutput output;
    home->renameProjectFile (song);
    EXPECT_EQ (alerts, std::vector<std::string> ({ "Could not rename Song" }));
    // The file is already gone, so a row rebuilt from the folder would have lost this tile. Its
    // presence shows that a failed rename leaves the row alone.
    EXPECT_EQ (tileNames(), juce::StringArray ({ "Song.zproj" }));
    EXPECT_FALSE (projects.getChildFile ("Renamed.zproj").exists());
}

TEST_F (HomeDialogTest, RenamingTheLoadedProjectMovesTheModelsFileWithIt)
{
    const auto song = writeProject (projects, "Song.zproj");
    makeHome();
    ASSERT_TRUE (root->loadProject (song, true, nullptr));
    ScopedModalAnswer answer (typeName ("Renamed"));
    home->renameProjectFile (song);
    const auto renamed = projects.getChildFile ("Renamed.zproj");
    // The model has to take over both the path and the name. The path decides where the next save
    // goes.
    EXPECT_EQ (root->getProject()->file, renamed);
    EXPECT_EQ (root->getProject()->name, "Renamed");

    // A later save writes the new file, and the old name does not come back.
    auto& project = *root->getProject();
    // The instrument name serves as a mark: it is not in the empty song on disk, so finding it
    // later proves that the save reached the renamed file.
    project.addTrack (-1, project.makeUniqueTrackName (Module::VemoKeys), nullptr, {}, "Synth Pluck", {}, {},
                      Module::VemoKeys, static_cast<ModuleColor> (1), nullptr, {}, -1, 1.0f);
    EXPECT_TRUE (root->saveProject());
    EXPECT_FALSE (song.exists());
    EXPECT_TRUE (renamed.loadFileAsString().contains ("Synth Pluck"));
}

TEST_F (HomeDialogTest, DeleteRemovesFileAndTileOnlyWhenConfirmedAndDone)
{
    const auto song = writeProject (projects, "Song.zproj");
    makeHome();
    {
        // The block ends this answer before the next one is installed, so each dialog meets
        // exactly one of them.
        ScopedModalAnswer answer (answerOkCancel (false));
        home->deleteProjectFile (song);
    }
    EXPECT_TRUE (song.existsAsFile());
    EXPECT_EQ (tileNames(), juce::StringArray ({ "Song.zproj" }));
    {
        ScopedModalAnswer answer (answerOkCancel (true));
        home->deleteProjectFile (song);
    }
    EXPECT_FALSE (song.exists());
    EXPECT_EQ (tileNames(), juce::StringArray());
    // The deleted project was the last one, so the hint for an empty row has to come back without
    // the page being built anew.
    EXPECT_TRUE (home->getNoProjectLabel().isVisible());

    // A "project" that cannot be deleted as a file: the error shows and the
    // tile stays.
    const auto folder = projects.getChildFile ("Folder.zproj");
    // A folder that still contains something cannot be removed by a plain file delete, which makes
    // the failure certain. Creating the inner folder creates "Folder.zproj" as well.
    folder.getChildFile ("inside").createDirectory();
    home->getProjectThumbnails().addThumbnail (folder);
    ScopedModalAnswer answer (answerOkCancel (true));
    CapturedOutput output;
    home->deleteProjectFile (folder);
    EXPECT_EQ (alerts, std::vector<std::string> ({ "Could not delete Folder" }));
    EXPECT_EQ (tileNames(), juce::StringArray ({ "Folder.zproj" }));
    EXPECT_TRUE (folder.isDirectory());
    // The failure goes to the printed output as well as to the alert.
    EXPECT_NE (output.out().find ("Could not delete"), std::string::npos);
}

TEST_F (HomeDialogTest, DeletingTheLoadedProjectKeepsASaveFromWritingItBack)
{
    const auto song = writeProject (projects, "Song.zproj");
    makeHome();
    ASSERT_TRUE (root->loadProject (song, true, nullptr));
    ScopedModalAnswer answer (answerOkCancel (true));
    home->deleteProjectFile (song);
    EXPECT_FALSE (song.exists());
    // An empty file together with the new-project flag cuts the model's tie to the deleted path.
    EXPECT_EQ (root->getProject()->file, juce::File());
    EXPECT_TRUE (root->getProject()->isNewProject);
    // The result is not checked here. What counts is that no file comes back at the old path.
    root->saveProject();
    EXPECT_FALSE (song.exists());
}

TEST_F (HomeDialogTest, DuplicateCopiesUnderAFreshPlainNameAndNeverOverwrites)
{
    struct Case
    {
        const char* typed;
        const char* created; // empty: nothing
    };
    const Case cases[] = {
        { "Copy", "Copy.zproj" },
        { "Existing", "Existing(2).zproj" },
        { "sub/Existing", "" },
        { "../Existing", "" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        for (const auto& file : projects.findChildFiles (juce::File::findFiles, false, "*"))
            file.deleteFile();
        const auto song = writeProject (projects, "Song.zproj");
        const auto existing = writeProject (projects, "Existing.zproj");
        ASSERT_TRUE (existing.replaceWithText ("existing content"));
        makeHome();
        ScopedModalAnswer answer (typeName (c.typed));
        CapturedOutput output;
        home->duplicateProjectFile (song);
        EXPECT_EQ (existing.loadFileAsString(), "existing content");
        juce::StringArray expected { "Existing.zproj", "Song.zproj" };
        // An empty string starts with its terminating zero, so the refused names add nothing. For
        // "Existing" the list becomes "Existing(2).zproj", "Existing.zproj", "Song.zproj" once
        // sorted.
        if (*c.created != 0)
        {
            expected.add (c.created);
            EXPECT_EQ (projects.getChildFile (c.created).loadFileAsString(), song.loadFileAsString());
        }
        expected.sort (true);
        EXPECT_EQ (fileNames(), expected);
        // The tiles are sorted before the comparison, so this test checks which tiles exist but
        // not their order in the row.
        auto tiles = tileNames();
        tiles.sort (true);
        EXPECT_EQ (tiles, expected);
    }
}

TEST_F (HomeDialogTest, DuplicatingAHowToPlayEntryCopiesTheFactoryProjectToMyProjects)
{
    const auto factory = resources.getChildFile ("Projects");
    const auto demo = writeProject (factory, "Drum Groove.zproj");
    // The list has to be in place before the page is built, as the page makes its how-to-play
    // tiles from it.
    ASSERT_TRUE (factory.getChildFile ("HowToPlaysList.json").replaceWithText (
        R"([{"artistName": "Zelo", "songName": "Drums", "color": "ffffffff", "projectName": "Drum Groove.zproj"}])"));
    makeHome();
    ASSERT_EQ (home->getHowToPlayThumbnails().size(), 1);
    // The same name needs no number here: the copy goes to the user's folder, where no file has it
    // yet.
    ScopedModalAnswer answer (typeName ("Drum Groove"));
    home->duplicateProjectFile (home->getHowToPlayThumbnails()[0]->projectFile);
    EXPECT_EQ (tileNames(), juce::StringArray ({ "Drum Groove.zproj" }));
    EXPECT_EQ (projects.getChildFile ("Drum Groove.zproj").loadFileAsString(), demo.loadFileAsString());
    EXPECT_EQ (home->getHowToPlayThumbnails().size(), 1);
}

TEST_F (HomeDialogTest, SidebarHomeButtonNamesAndSavesANewProject)
{
    makeHome();
    auto sidebar = std::make_shared<Sidebar> (root.get(), home);
    window.addAndMakeVisible (*sidebar);
    sidebar->setBounds (0, 0, 57, 768);
    auto& project = *root->getProject();
    const auto addTrack = [&project] {
        project.addTrack (-1, project.makeUniqueTrackName (Module::VemoKeys), nullptr, {}, "Synth Pluck", {}, {},
                          Module::VemoKeys, static_cast<ModuleColor> (2), nullptr, {}, -1, 1.0f);
    };

    // The close icon keeps the page and saves nothing.
    root->getWorkspace()->reset();
    addTrack();
    {
        ScopedModalAnswer answer ([] (juce::Component& c) {
            auto& dialog = dynamic_cast<DialogRename&> (c);
            // Setting the flag and then closing does by hand what the close icon stands for. The
            // flag sets this way out apart from the left button used below.
            dialog.closedByIcon = true;
            dialog.close();
        });
        sidebar->homeButtonClicked();
    }
    EXPECT_FALSE (root->getWorkspace()->isHome());
    EXPECT_EQ (fileNames(), juce::StringArray());

    // "Delete": home without saving.
    {
        ScopedModalAnswer answer ([] (juce::Component& c) { dynamic_cast<DialogRename&> (c).leftButton->clicked(); });
        sidebar->homeButtonClicked();
    }
    EXPECT_TRUE (root->getWorkspace()->isHome());
    EXPECT_EQ (fileNames(), juce::StringArray());

    // "Save" with a typed name: saved under it, and the home row shows it.
    root->getWorkspace()->reset();
    {
        ScopedModalAnswer answer (typeName ("First Song"));
        sidebar->homeButtonClicked();
    }
    EXPECT_TRUE (root->getWorkspace()->isHome());
    EXPECT_EQ (fileNames(), juce::StringArray ({ "First Song.zproj" }));
    // No track is added after the first step, so the one found here is the one from before the
    // first dialog. Going home without saving therefore leaves the song in the model.
    EXPECT_TRUE (projects.getChildFile ("First Song.zproj").loadFileAsString().contains ("Synth Pluck"));
    EXPECT_EQ (project.file, projects.getChildFile ("First Song.zproj"));
    EXPECT_EQ (tileNames(), juce::StringArray ({ "First Song.zproj" }));
}

} // namespace
