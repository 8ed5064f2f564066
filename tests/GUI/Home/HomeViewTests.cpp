// The home page on the real data root: the projects row made from the files
// in the user's projects folder, its layout and colours, opening a project by
// its tile, the how-to-play list, the rows' wheel scrolling, the tile menu's
// reveal, and the export choice with its failure answers.

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>
#include <unistd.h>

#include "GUI/ContentFolders.h"
#include "GUI/Home/HomeView.h"
#include "GUI/Home/VideoLink.h"
#include "HomeTestSupport.h"

namespace
{
using namespace ::Zelo::Vemo::GUI;
using namespace ::Zelo::Vemo::GUI::Test;
using ::Zelo::Test::CapturedOutput;
using ::Zelo::Test::paintView;

// Builds on the shared fixture without starting the player or opening a desktop window. The two
// tests that let an export load tracks call startPlayer() themselves.
class HomeViewTest : public HomeFixture
{
protected:
    std::shared_ptr<HomeView> makeHome (int width = 1024, int height = 768)
    {
        auto home = std::make_shared<HomeView> (*root);
        // The size gives the page its layout, and the tests read bounds right after this without
        // pumping messages.
        home->setSize (width, height);
        home->setVisible (true);
        return home;
    }

    static juce::StringArray tileNames (HomeView& home)
    {
        juce::StringArray names;
        // Reads the names in the order of the row, so comparisons check the sorting too.
        auto& row = home.getProjectThumbnails();
        for (int i = 0; i < row.getCount(); ++i)
            names.add (row.getThumbnail (i)->getFile().getFileName());
        return names;
    }

    void writeHowToPlayList (const juce::String& text)
    {
        // Call this before makeHome(), which reads the list. A failing assertion here leaves only
        // this helper and not the test that called it, though the test is still marked as failed.
        ASSERT_TRUE (resources.getChildFile ("Projects").getChildFile ("HowToPlaysList.json").replaceWithText (text));
    }
};

TEST_F (HomeViewTest, ProjectsRowShowsEveryProjectFileSortedWithoutRegardToCase)
{
    // Plain byte order would put "C.zproj" and "Drum Groove.zproj" before "a.zproj", so these
    // names tell the two ways of sorting apart.
    for (const char* name : { "b.zproj", "C.zproj", "a.zproj", "Drum Groove.zproj" })
        writeProject (projects, name);
    // A file with another extension must not get a tile.
    projects.getChildFile ("notes.txt").replaceWithText ("not a project");
    auto home = makeHome();

    EXPECT_EQ (tileNames (*home), juce::StringArray ({ "a.zproj", "b.zproj", "C.zproj", "Drum Groove.zproj" }));
    auto& row = home->getProjectThumbnails();
    EXPECT_EQ (row.getWidth(), 4 * 220);
    EXPECT_EQ (row.getHeight(), 230);
    for (int i = 0; i < row.getCount(); ++i)
    {
        auto* tile = row.getThumbnail (i);
        // Each tile takes 220 px of the row: 190 for itself and 30 of gap. Tile 1 covers 220 to
        // 410 and tile 2 starts at 440.
        EXPECT_EQ (tile->getBounds(), juce::Rectangle<int> (i * 220, 0, 190, 230));
        EXPECT_EQ (tile->getNameLabel().getText(), tile->getFile().getFileNameWithoutExtension());
    }
    EXPECT_FALSE (home->getNoProjectLabel().isVisible());
}

TEST_F (HomeViewTest, NamesThatCompareEqualKeepTheOrderOfTheListing)
{
    // Two names that differ only in case need a file system that tells them apart. On another one
    // the second write would replace the first file.
    const auto lower = writeProject (projects, "song.zproj");
    const auto upper = writeProject (projects, "Song.zproj");
    const auto other = writeProject (projects, "Another.zproj");
    ProjectThumbnailContainer row (root.get(), std::make_shared<juce::Component>());
    const auto names = [&row] {
        juce::StringArray result;
        for (int i = 0; i < row.getCount(); ++i)
            result.add (row.getThumbnail (i)->getFileName());
        return result;
    };

    // "Another" sorts first, and the two equal names keep the order in which they are handed over,
    // so the sort has to be a stable one.
    row.showFiles ({ lower, other, upper });
    EXPECT_EQ (names(), juce::StringArray ({ "Another.zproj", "song.zproj", "Song.zproj" }));
    // Kept tiles follow a new listing order too.
    row.showFiles ({ upper, lower, other });
    EXPECT_EQ (names(), juce::StringArray ({ "Another.zproj", "Song.zproj", "song.zproj" }));
    // A new tile goes where the listing puts it, not after the kept one.
    row.showFiles ({ lower });
    // The listing before this one left a single tile in the row. The tile for "Song.zproj" is
    // therefore new, while the one for "song.zproj" is kept from before.
    row.showFiles ({ upper, lower });
    EXPECT_EQ (names(), juce::StringArray ({ "Song.zproj", "song.zproj" }));
}

TEST_F (HomeViewTest, TileColourComesFromTheHashOfItsFullPathAndIsPaintedAsTheSquare)
{
    // The framework's string hash (31 h + c), its lowest three bits: 'a' is
    // 97, 97 mod 8 = 1; 'b' = 98 -> 2; 'h' = 104 -> 0.
    const juce::uint32 palette[] = { 0xfffccb2b, 0xfff7a72c, 0xfff57e35, 0xfff25d3a,
                                     0xff60c5b4, 0xff2bb5b8, 0xff159fc1, 0xff0385a5 };
    EXPECT_EQ (ProjectThumbnailContainer::colourForPath ("a").getARGB(), palette[1]);
    EXPECT_EQ (ProjectThumbnailContainer::colourForPath ("b").getARGB(), palette[2]);
    EXPECT_EQ (ProjectThumbnailContainer::colourForPath ("h").getARGB(), palette[0]);
    // "ab" = 31 * 97 + 98 = 3105, mod 8 = 1.
    EXPECT_EQ (ProjectThumbnailContainer::colourForPath ("ab").getARGB(), palette[1]);
    // A long path overflows the 32-bit hash; a negative hash still maps by
    // its two's-complement bits: the same path gets the same colour.
    const juce::String longPath ("/home/someone/Music/Zelo Vemo Projects/A song with a rather long name.zproj");
    // The cast keeps the bits of a negative hash, so the mask gives an index from 0 to 7. A hash
    // of -3 ends in the bits 101 and gives 5, while -3 % 8 would give -3, outside the palette.
    const auto h = static_cast<juce::uint32> (longPath.hashCode());
    EXPECT_EQ (ProjectThumbnailContainer::colourForPath (longPath).getARGB(), palette[h & 7u]);

    auto file = writeProject (projects, "Song.zproj");
    auto home = makeHome();
    auto* tile = home->getProjectThumbnails().getThumbnail (0);
    // The full path contains the temporary folder, so the expected colour is worked out at run
    // time instead of being written down.
    const auto expected = juce::Colour (palette[static_cast<juce::uint32> (file.getFullPathName().hashCode()) & 7u]);
    const auto painted = paintView (*tile);
    EXPECT_TRUE (painted.allOf ({ 5.0f, 30.0f, 40.0f, 40.0f }, expected)); // the square, left of the picture
    EXPECT_TRUE (painted.allOf ({ 0.0f, 0.0f, 130.0f, 20.0f }, juce::Colours::transparentBlack)); // above it
}

TEST_F (HomeViewTest, WithoutProjectsTheHintShowsOverTheEmptyRow)
{
    auto home = makeHome();
    EXPECT_EQ (home->getProjectThumbnails().getCount(), 0);
    // The empty row is 195 high instead of 230. Its viewport adds 15 px in both states, which
    // gives 210 here and 245 when there are tiles.
    EXPECT_EQ (home->getProjectThumbnails().getHeight(), 195);
    EXPECT_TRUE (home->getNoProjectLabel().isVisible());
    // The hint covers the viewport exactly, in the place where tiles would be.
    EXPECT_EQ (home->getNoProjectLabel().getBounds(), home->getProjectsViewport().getBounds());
    EXPECT_EQ (home->getProjectsViewport().getHeight(), 210);
}

TEST_F (HomeViewTest, PageLayoutPlacesTitlesButtonAndPopUps)
{
    writeProject (projects, "Song.zproj");
    auto home = makeHome (1000, 700);
    // The content is 8 px narrower than the page and 980 high, so a page of 700 has to scroll over
    // the remaining 280.
    EXPECT_EQ (home->getContent().getBounds(), juce::Rectangle<int> (0, 0, 992, 980));
    EXPECT_EQ (home->getMyProjectsLabel().getBounds(), juce::Rectangle<int> (32, 32, 175, 50));
    EXPECT_EQ (home->getNewProjectButton().getBounds(), juce::Rectangle<int> (247, 32, 50, 50));
    // The left edge at 32 plus 960 gives 992, so the row reaches the right edge of the content and
    // is indented on the left only.
    EXPECT_EQ (home->getProjectsViewport().getBounds(), juce::Rectangle<int> (32, 82, 960, 245));
    EXPECT_EQ (home->getArtistPackPage().getBounds(), juce::Rectangle<int> (50, 10, 900, 680));
    // Centred in the page: (1000 - 300) / 2 = 350 and (700 - 340) / 2 = 180. The artist-pack page
    // above is set by margins instead, 50 at the sides and 10 at the top and bottom.
    EXPECT_EQ (home->getExportView().getBounds(), juce::Rectangle<int> (350, 180, 300, 340));

    // "My projects" is drawn in white inside its box and nowhere above it.
    auto& content = home->getContent();
    const auto painted = paintView (content);
    EXPECT_GT (painted.countOf ({ 32.0f, 32.0f, 175.0f, 50.0f }, juce::Colours::white, 60), 100);
    EXPECT_EQ (painted.countOf ({ 0.0f, 0.0f, 400.0f, 30.0f }, juce::Colours::white, 60), 0);
}

TEST_F (HomeViewTest, ClickingATileOpensItsProjectAndARebuildMayDeleteTheTileMeanwhile)
{
    auto file = writeProject (projects, "Song.zproj");
    auto other = writeProject (projects, "Other.zproj");
    // A workspace change that runs before the page's rebuild takes the file
    // away, so that the rebuild deletes the clicked tile inside its own
    // mouseUp (the address sanitizer build sees any touch after that).
    nod::scoped_connection takeAway = root->getWorkspace()->changed.connect ([file] { file.deleteFile(); });
    // The page is built after the connection above, so its own reaction to a workspace change
    // comes second and finds the file already gone.
    auto home = makeHome();
    ASSERT_EQ (tileNames (*home), juce::StringArray ({ "Other.zproj", "Song.zproj" }));
    auto* tile = home->getProjectThumbnails().getThumbnail (1);
    auto* kept = home->getProjectThumbnails().getThumbnail (0);
    // The raw pointers may dangle after the click. Only these watchers are asked whether the tiles
    // still exist, and the raw pointer of the kept tile is merely compared.
    juce::Component::SafePointer<juce::Component> watch (tile), watchKept (kept);

    ::Zelo::Test::clickAt (*tile, { 80, 100 }); // on the picture: the tile takes it

    EXPECT_EQ (watch.getComponent(), nullptr);
    EXPECT_EQ (watchKept.getComponent(), kept); // unchanged files keep their tiles
    // This compares paths, so it holds although the file itself has been deleted by now.
    EXPECT_EQ (root->getProject()->file, file);
    EXPECT_FALSE (root->getWorkspace()->isHome());
    EXPECT_TRUE (alerts.empty());
    EXPECT_EQ (tileNames (*home), juce::StringArray ({ "Other.zproj" }));

    // A file that appears shows at the next rebuild, in its sorted place.
    writeProject (projects, "Another.zproj");
    // The toggle is used only because it reports a workspace change, which makes the page rebuild
    // its row. The slot above runs again as well, and deleting a file that is already gone does
    // nothing.
    root->getWorkspace()->togglePanel5();
    EXPECT_EQ (tileNames (*home), juce::StringArray ({ "Another.zproj", "Other.zproj" }));
    juce::ignoreUnused (other);
}

TEST_F (HomeViewTest, AProjectThatDoesNotLoadSaysSoAndStaysHome)
{
    auto file = projects.getChildFile ("Broken.zproj");
    // The text is not valid JSON, so loading fails although the file exists and has its tile.
    ASSERT_TRUE (file.replaceWithText ("{ not json"));
    auto home = makeHome();
    CapturedOutput output;
    // Opens through the tile's own method, without a mouse event, since the click rules have their
    // own test.
    home->getProjectThumbnails().getThumbnail (0)->open();
    EXPECT_EQ (alerts, std::vector<std::string> ({ "Could not load Broken" }));
    EXPECT_TRUE (root->getWorkspace()->isHome());
}

TEST_F (HomeViewTest, APressThatTravelsIsADragNotAClick)
{
    struct Case
    {
        float distance;
        bool opens;
    };
    // The limit lies between 10.4 and 11 px: a press that travels 10.4 still opens the project,
    // one that travels 11 does not.
    const Case cases[] = { { 0.0f, true }, { 10.0f, true }, { 10.4f, true }, { 11.0f, false }, { 30.0f, false } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.distance);
        auto file = writeProject (projects, "Song.zproj");
        // A tile on its own, without a page, whose mouse handlers are called directly. This gives
        // control over the exact distance, including fractions of a pixel.
        ProjectThumbnail tile (root.get(), file, juce::Colours::red);
        const juce::Point<float> start (80.0f, 100.0f);
        tile.mouseDown (mouseEventAt (tile, start, start));
        tile.mouseDrag (mouseEventAt (tile, start + juce::Point<float> (c.distance, 0.0f), start));
        // Coming back to the start does not make a drag a click again.
        tile.mouseDrag (mouseEventAt (tile, start, start));
        // The model gets a project without a file just before the release, so a match below can
        // come only from this mouseUp.
        root->getProject()->newProject();
        // The release event itself shows no travel, as its position equals the press position. The
        // tile has to remember the earlier drag to refuse the click.
        tile.mouseUp (mouseEventAt (tile, start, start));
        EXPECT_EQ (root->getProject()->file == file, c.opens);
    }

    // The copy shown in a menu never opens; a release without press neither.
    auto file = writeProject (projects, "Other.zproj");
    ProjectThumbnail copy (root.get(), file, juce::Colours::red);
    // The flag has to be set before the click. This tile has the same file and gets the same kind
    // of click as one that would open.
    copy.inMenu = true;
    ::Zelo::Test::clickAt (copy, { 80, 100 });
    ProjectThumbnail fresh (root.get(), file, juce::Colours::red);
    fresh.mouseUp (mouseEventAt (fresh, { 80.0f, 100.0f }, { 80.0f, 100.0f }));
    EXPECT_EQ (root->getProject()->file, juce::File());
}

TEST_F (HomeViewTest, OptionsButtonOpensTheMenuAroundACopyWithoutOpeningTheProject)
{
    writeProject (projects, "Song.zproj");
    auto home = makeHome();
    auto* tile = home->getProjectThumbnails().getThumbnail (0);
    ::Zelo::Test::clickAt (*tile, { 165, 25 }); // the options button's centre

    auto& menu = home->getProjectMenu();
    EXPECT_TRUE (menu.isVisible());
    EXPECT_TRUE (menu.backdrop.isVisible());
    // The click on the button must not also count as a click on the tile below it, which would
    // load the project.
    EXPECT_EQ (root->getProject()->file, juce::File());
    // The page remembers the file when the menu opens. The export steps use this file rather than
    // asking the tile again.
    EXPECT_EQ (home->getSelectedProjectFile(), tile->getFile());
    // The menu hands out its copy as a plain component. The cast gives null for anything but a
    // project tile, and the assertion then stops the test before the pointer is used.
    auto* copy = dynamic_cast<ProjectThumbnail*> (menu.getTileCopy());
    ASSERT_NE (copy, nullptr);
    EXPECT_TRUE (copy->inMenu);
    // The first tile is at 0 in its row and the row's viewport starts at 32, so the menu opens
    // exactly over the tile it belongs to.
    EXPECT_EQ (menu.getPosition(), juce::Point<int> (32, home->getProjectsViewport().getY()));
    EXPECT_EQ (menu.getEntries().size(), 4u);

    // The copy's own options button closes the menu again.
    ::Zelo::Test::clickAt (*copy, { 165, 25 });
    EXPECT_FALSE (menu.isVisible());
    EXPECT_FALSE (menu.backdrop.isVisible());

    // So does any workspace change.
    ::Zelo::Test::clickAt (*home->getProjectThumbnails().getThumbnail (0), { 165, 25 });
    ASSERT_TRUE (menu.isVisible());
    // Any reported workspace change would do here. The tile for the click above was fetched anew
    // because a rebuild may replace tiles.
    root->getWorkspace()->togglePanel5();
    EXPECT_FALSE (menu.isVisible());
}

TEST_F (HomeViewTest, MenuRevealsItsEntriesOverThreeHundredMilliseconds)
{
    ProjectContextMenu menu;
    juce::uint32 now = 1000;
    // The menu reads the time through this function, so the test moves the reveal forward by
    // changing a number and does not have to wait.
    menu.clock = [&now] { return now; };
    for (auto icon : { Icon::Delete, Icon::Duplicate, Icon::Pencil, Icon::Share })
        menu.addEntry (icon, juce::Colours::white);
    auto copy = std::make_unique<juce::Component>();
    copy->setSize (190, 230);
    menu.show (std::move (copy), false);
    // The copy is 190 wide and the column of entries 60, which gives 250. Four entries of 60 need
    // 240, more than the copy's 230, so the column decides the height.
    EXPECT_EQ (menu.getWidth(), 250);
    EXPECT_EQ (menu.getHeight(), 240);

    struct Step
    {
        juce::uint32 elapsed;
        // The height grows evenly and is cut to whole pixels: 240 * 150 / 300 = 120, and 240 * 299
        // / 300 = 239.2 gives 239. From 300 ms on it stays at 240.
        int height;
        bool running;
    };
    const Step steps[] = { { 0, 0, true }, { 150, 120, true }, { 299, 239, true }, { 300, 240, false }, { 900, 240, false } };
    for (const auto& step : steps)
    {
        SCOPED_TRACE (step.elapsed);
        now = 1000 + step.elapsed;
        // Calls the tick by hand, so the height depends only on the time set above and not on when
        // a real timer fires.
        menu.timerCallback();
        EXPECT_EQ (menu.getCurrentHeight(), step.height);
        EXPECT_EQ (menu.isRevealing(), step.running);
    }
    // Fully open: the column stands beside the copy, 60 apart.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ (menu.getEntries()[i]->getBounds(), juce::Rectangle<int> (190, 60 * int (i), 60, 60));

    // Near the right edge the column moves 110 px over the tile.
    auto second = std::make_unique<juce::Component>();
    second->setSize (190, 230);
    menu.show (std::move (second), true);
    // The second show starts its own reveal at the current time, 1900 after the last step, so 300
    // more are needed to open it fully.
    now += 300;
    menu.timerCallback();
    // The column starts at 190 - 110 = 80, and the fourth entry is 3 * 60 = 180 down.
    EXPECT_EQ (menu.getEntries()[3]->getBounds(), juce::Rectangle<int> (80, 180, 60, 60));

    ProjectContextMenu empty;
    empty.clock = [&now] { return now; };
    // A menu without a copy and without entries must cope with the null pointer, and its first
    // tick ends the reveal although no time has passed.
    empty.show (nullptr, false);
    empty.timerCallback();
    EXPECT_FALSE (empty.isRevealing());
}

// ---- how-to-play list

TEST_F (HomeViewTest, HowToPlayListGivesOneTileAnEntryInOrder)
{
    writeHowToPlayList (R"([
        {"artistName": "Zelo", "songName": "Drums", "color": "ff60c5b4", "projectName": "Drums.zproj", "urlYoutube": "https://example.com/a"},
        {"artistName": "Zelo", "songName": "Bass", "color": "60c5b4", "projectName": "Bass.zproj"},
        {"songName": "Chords", "color": "ffffffff", "projectName": "../../outside.zproj"}
    ])");
    // None of the projects named in the list exists on disk. The tiles are made from the list
    // alone.
    auto home = makeHome();
    const auto& tiles = home->getHowToPlayThumbnails();
    ASSERT_EQ (tiles.size(), 3);
    // 670 is 25 plus three times 215. The last tile ends 25 before the end of the row, and a list
    // without entries leaves just those 25.
    EXPECT_EQ (home->getHowToPlaysRow().getWidth(), 670);
    EXPECT_EQ (home->getHowToPlaysRow().getHeight(), 190);
    EXPECT_EQ (tiles[0]->getX(), 0);
    EXPECT_EQ (tiles[2]->getRight(), 670 - 25);
    EXPECT_EQ (tiles[0]->getSongName(), "Drums");
    EXPECT_EQ (tiles[1]->getSongName(), "Bass");
    // Six digits leave the alpha at 0: that entry's texts do not show.
    EXPECT_EQ (tiles[0]->getColour().getARGB(), 0xff60c5b4u);
    // The text is read as one hexadecimal number, so "60c5b4" becomes 0x0060c5b4. The two digits
    // left out are the leading ones, which hold the alpha.
    EXPECT_EQ (tiles[1]->getColour().getARGB(), 0x0060c5b4u);
    const auto factory = getFactoryProjectsFolder();
    EXPECT_EQ (tiles[0]->projectFile, factory.getChildFile ("Drums.zproj"));
    // A project name that is no plain file name stays inside the folder.
    EXPECT_EQ (tiles[2]->projectFile, factory);

    // The tile: a dark square under the options button, texts in its colour.
    const auto painted = paintView (*tiles[0]);
    EXPECT_TRUE (painted.allOf ({ 120.0f, 80.0f, 40.0f, 30.0f }, juce::Colour (0xff222222)));
    EXPECT_GT (painted.countOf ({ 5.0f, 115.0f, 160.0f, 35.0f }, juce::Colour (0xff60c5b4), 40), 20);
    const auto faint = paintView (*tiles[1]);
    // Counts pixels of the opaque colour over the whole text area. With alpha 0 the texts leave no
    // trace of it.
    EXPECT_EQ (faint.countOf ({ 5.0f, 115.0f, 160.0f, 60.0f }, juce::Colour (0xff60c5b4), 40), 0);
}

TEST_F (HomeViewTest, HowToPlayMenuOpensOnlyAPlainVideoLink)
{
    const auto marker = ::Zelo::Test::makeTemporaryFolder ("marks").getChildFile ("ran");
    // A shell that was given this address would run the touch command and create the marker file,
    // so the file shows whether a shell was involved.
    const juce::String hostile = "https://x.example/$(touch " + marker.getFullPathName() + ")";
    writeHowToPlayList (R"([{"songName": "Good", "color": "ffffffff", "urlYoutube": "https://www.youtube.com/watch?v=x1"},
                            {"songName": "Bad", "color": "ffffffff", "urlYoutube": ")" + hostile + R"("}])");
    std::vector<juce::StringArray> started;
    // Takes the place of the real launcher for as long as the object lives. It records the command
    // and reports success, so no browser starts.
    ScopedWebAddressLauncher launcher ([&] (const juce::StringArray& command) {
        started.push_back (command);
        return true;
    });
    auto home = makeHome();
    ASSERT_EQ (home->getHowToPlayThumbnails().size(), 2);
    auto& menu = home->getHowToPlayMenu();
    ASSERT_EQ (menu.getEntries().size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        ::Zelo::Test::clickAt (*home->getHowToPlayThumbnails()[i], { 165, 25 });
        // The second pass also checks that the menu can be opened again after an entry of the
        // first tile was used.
        ASSERT_TRUE (menu.isVisible());
        CapturedOutput output;
        menu.getEntries()[1]->clicked(); // the video entry
    }
    // Both entries were clicked, but just one command was started. The next check shows that it
    // belongs to the good address.
    ASSERT_EQ (started.size(), 1u);
    EXPECT_EQ (started[0], juce::StringArray ({ "xdg-open", "https://www.youtube.com/watch?v=x1" }));
    EXPECT_FALSE (marker.exists());
}

TEST_F (HomeViewTest, ABrokenHowToPlayListShowsNoEntryAndSaysSo)
{
    struct Case
    {
        const char* text;
        bool logs;
    };
    // The first three texts cannot be used as a list and have to be reported. An empty array is a
    // valid list without entries and must stay quiet.
    const Case cases[] = {
        { "[ {\"songName\": \"x\"", true }, // cut short
        { "{\"songName\": \"x\"}", true },   // an object, not a list
        { "\"just text\"", true },
        { "[]", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        writeHowToPlayList (c.text);
        CapturedOutput output;
        auto home = makeHome();
        EXPECT_EQ (home->getHowToPlayThumbnails().size(), 0);
        EXPECT_EQ (home->getHowToPlaysRow().getWidth(), 25);
        // The comparison works both ways: the message has to appear for a broken list and has to
        // be absent for the empty one.
        EXPECT_EQ (output.out().find ("not a JSON array") != std::string::npos, c.logs);
    }
}

TEST_F (HomeViewTest, RowsScrollOnSidewaysWheelMovesOnly)
{
    struct Case
    {
        float deltaX;
        int distance;
    };
    // A factor of 224 with the fraction cut off fits these rows: 0.5 gives 112 and 0.01 gives
    // 2.24, so 2. A result smaller than one pixel becomes a whole one, so -0.001 gives -1 and not
    // 0. No movement stays 0.
    const Case cases[] = { { 0.0f, 0 }, { 0.005f, 1 }, { 0.01f, 2 }, { -0.01f, -2 }, { -0.001f, -1 }, { 0.5f, 112 } };
    for (const auto& c : cases)
        EXPECT_EQ (CustomHorizontalViewport::wheelDistance (c.deltaX), c.distance) << c.deltaX;

    CustomHorizontalViewport viewport;
    juce::Component wide;
    wide.setSize (2000, 100);
    // The false leaves the ownership here. The component lives on the stack, so the viewport must
    // not delete it.
    viewport.setViewedComponent (&wide, false);
    viewport.setSize (500, 100);
    // Starting at 100 leaves room on both sides, so a position that stays put is due to the wheel
    // rules and not to an end of the row.
    viewport.setViewPosition (100, 0);
    const auto wheel = [&] (float dx, juce::ModifierKeys mods) {
        juce::MouseWheelDetails details { dx, 0.0f, false, false, false };
        const auto now = juce::Time::getCurrentTime();
        const juce::MouseEvent e (juce::Desktop::getInstance().getMainMouseSource(), {}, mods, 0.0f, 0.0f, 0.0f, 0.0f,
                                  0.0f, &viewport, &viewport, now, {}, now, 0, false);
        viewport.mouseWheelMove (e, details);
    };
    // wheelDistance() gives 1 for this value, but the viewport does not move: the threshold is
    // applied apart from the distance.
    wheel (0.005f, {}); // below the threshold
    EXPECT_EQ (viewport.getViewPositionX(), 100);
    wheel (0.01f, {});
    // A positive move goes to the left: 100 - 2 = 98.
    EXPECT_EQ (viewport.getViewPositionX(), 98);
    wheel (-0.01f, {});
    EXPECT_EQ (viewport.getViewPositionX(), 100);
    // The same large move would scroll by 112 px without the key. With Ctrl held the row ignores
    // it.
    wheel (0.5f, juce::ModifierKeys (juce::ModifierKeys::ctrlModifier));
    EXPECT_EQ (viewport.getViewPositionX(), 100);
}

// ---- video links

TEST (VideoLinks, OnlyPlainWebAddressesAreOpened)
{
    struct Case
    {
        const char* address;
        bool opened;
    };
    // Accepted are http and https addresses with a host, also with a port, a query or a fragment.
    // Refused are shell characters, white space, other schemes, an empty host and a host that
    // starts with a dash. "--help" is in the table because a program would take it as an option.
    const Case cases[] = {
        { "https://www.youtube.com/watch?v=abc123", true },
        { "http://example.com", true },
        { "https://example.com:8080/path#part", true },
        { "https://$(touch /tmp/pwned)", false },
        { "https://example.com/$(id)", false },
        { "https://example.com/`id`", false },
        { "https://example.com/a;id", false },
        { "https://example.com/a b", false },
        { "https://example.com/a\nb", false },
        { "https://example.com/a|b", false },
        { "file:///etc/passwd", false },
        { "javascript:alert(1)", false },
        { "https://", false },
        { "https:///path", false },
        { "https://-flag.example", false },
        { "ftp://example.com", false },
        { "", false },
        { "--help", false },
    };
    std::vector<juce::StringArray> started;
    ScopedWebAddressLauncher launcher ([&] (const juce::StringArray& command) {
        started.push_back (command);
        return true;
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.address);
        // Emptied for each case, so the count below tells about this address alone.
        started.clear();
        CapturedOutput output;
        EXPECT_EQ (openWebAddress (c.address), c.opened);
        // A refused address must not reach the launcher at all. The return value alone would not
        // show that.
        EXPECT_EQ (started.size(), c.opened ? 1u : 0u);
        // An accepted address arrives unchanged as a single argument after the program's name.
        if (c.opened)
            EXPECT_EQ (started[0], juce::StringArray ({ "xdg-open", c.address }));
        else
            EXPECT_NE (output.out().find ("Refusing to open"), std::string::npos);
    }
}

TEST (VideoLinks, TheOpenerGetsTheAddressAsOneArgumentWithoutShell)
{
    // The real launcher starts the program of the command with its argument
    // list: a stand-in "xdg-open" that records its arguments shows what a
    // browser would be handed.
    const auto folder = ::Zelo::Test::makeTemporaryFolder ("bin");
    const auto record = folder.getChildFile ("arguments.txt");
    const auto opener = folder.getChildFile ("xdg-open");
    // The script appends each argument as a line of its own, so an address that had been split
    // would show up as several lines.
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + record.getFullPathName() + "'; done\n", false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));
    const auto oldPath = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    // The folder goes to the front of PATH, so this xdg-open is found before an installed one. The
    // old value is put back after the last opener has been started.
    setenv ("PATH", (folder.getFullPathName() + ":" + oldPath).toRawUTF8(), 1);
    EXPECT_EQ (webAddressOpenCommand ("https://example.com/?q=1"), juce::StringArray ({ "xdg-open", "https://example.com/?q=1" }));
    EXPECT_TRUE (openWebAddress ("https://example.com/watch?v=1#t"));
    // The opener runs as a process of its own, so its record appears some time after the call has
    // returned.
    EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return record.existsAsFile(); }, 10000));
    // The file exists as soon as the script opens it for writing. The short wait gives the script
    // time to finish its line.
    juce::Thread::sleep (100);

    // Every opener that has exited is collected, the last one too.
    const auto defunctChildren = [] {
        // Counts the children of this process that have exited but have not been waited for. It
        // reads the Linux /proc folder, where each process has a directory with a "stat" file.
        int count = 0;
        for (const auto& entry : juce::RangedDirectoryIterator (juce::File ("/proc"), false, "*", juce::File::findDirectories))
        {
            const auto stat = entry.getFile().getChildFile ("stat").loadFileAsString();
            // The program name stands in parentheses and may itself contain spaces or a closing
            // one, so the split starts after the last ")". From "123 (xdg-open) Z 77 1" this
            // leaves "Z", the state, and then "77", the parent's process id.
            const auto fields = juce::StringArray::fromTokens (stat.fromLastOccurrenceOf (")", false, false).trim(), " ", "");
            // Directories that belong to no process, and processes that end between the listing
            // and the reading, give an empty text. The size check skips them.
            if (fields.size() > 1 && fields[0] == "Z" && fields[1].getIntValue() == int (::getpid()))
                ++count;
        }
        return count;
    };
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE (openWebAddress ("https://example.com/" + juce::String (i)));
        juce::Thread::sleep (200);
    }
    // Polls instead of checking once, since an opener may need longer than the sleep above to
    // exit. On failure the number left over is printed.
    EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return defunctChildren() == 0; }, 5000)) << defunctChildren();
    setenv ("PATH", oldPath.toRawUTF8(), 1);
    // The three later openers appended lines of their own, so only the first line belongs to the
    // address with the query and the fragment. Keeping the line break in the comparison shows that
    // nothing follows the address.
    EXPECT_EQ (record.loadFileAsString().upToFirstOccurrenceOf ("\n", true, false), "https://example.com/watch?v=1#t\n");

    // A hostile link starts nothing: no file appears.
    const auto marker = folder.getChildFile ("ran");
    CapturedOutput output;
    EXPECT_FALSE (openWebAddress ("https://example.com/$(touch " + marker.getFullPathName() + ")"));
    juce::Thread::sleep (200);
    EXPECT_FALSE (marker.exists());
}

// ---- export choice

TEST_F (HomeViewTest, ExportViewLaysOutItsChoicesAndReportsClicksWithoutStayingLit)
{
    ExportView view;
    view.setSize (300, 340);
    view.setVisible (true);
    // The parts stand below each other with a gap of 10 between a button and its label: the button
    // ends at 125 and its label starts at 135. The second pair repeats this with 270 and 280, and
    // the wait text has its own place between the pairs.
    EXPECT_EQ (view.audioButton->getBounds(), juce::Rectangle<int> (0, 40, 300, 85));
    EXPECT_EQ (view.audioLabel->getBounds(), juce::Rectangle<int> (0, 135, 300, 20));
    EXPECT_EQ (view.waitLabel->getBounds(), juce::Rectangle<int> (0, 160, 300, 20));
    EXPECT_EQ (view.projectButton->getBounds(), juce::Rectangle<int> (0, 185, 300, 85));
    EXPECT_EQ (view.projectLabel->getBounds(), juce::Rectangle<int> (0, 280, 300, 20));
    EXPECT_FALSE (view.waitLabel->isVisible());

    int projectRequests = 0, audioRequests = 0;
    nod::scoped_connection a = view.projectExportRequested.connect ([&] { ++projectRequests; });
    nod::scoped_connection b = view.audioExportRequested.connect ([&] { ++audioRequests; });
    ::Zelo::Test::clickAt (view, { 150, 227 });
    ::Zelo::Test::clickAt (view, { 150, 82 });
    // The clicks above hit the middle of the buttons: 227 lies between 185 and 270, and 82 between
    // 40 and 125. Each click must raise its own signal once and not the other one.
    EXPECT_EQ (projectRequests, 1);
    EXPECT_EQ (audioRequests, 1);
    // The button goes back to off after its click, so the view does not open with a lit choice the
    // next time.
    EXPECT_FALSE (view.projectButton->isOn());

    // Black panel, white outline; the wait text only while waiting.
    auto painted = paintView (view);
    EXPECT_GT (painted.at (150.0f, 0.5f).getBrightness(), 0.4f); // the outline
    // This strip is where the wait text goes. It has to be plain black until waiting is switched
    // on.
    EXPECT_TRUE (painted.allOf ({ 20.0f, 162.0f, 260.0f, 16.0f }, juce::Colours::black));
    view.setWaiting (true);
    painted = paintView (view);
    EXPECT_GT (painted.countOf ({ 20.0f, 160.0f, 260.0f, 20.0f }, juce::Colours::white, 80), 10);

    // The veil closes it without a request.
    juce::Component parent;
    parent.setSize (400, 400);
    parent.setVisible (true);
    // Only the veil is put into the parent, not the view itself, so the click in the corner can
    // reach nothing else.
    parent.addAndMakeVisible (view.backdrop);
    view.backdrop.setBounds (parent.getLocalBounds());
    ::Zelo::Test::clickAt (parent, { 390, 390 });
    EXPECT_FALSE (view.isVisible());
    // The two requests are those of the earlier clicks. Closing by the veil adds none.
    EXPECT_EQ (projectRequests + audioRequests, 2);
}

TEST_F (HomeViewTest, ExportAsProjectCopiesTheFileOrSaysItCouldNot)
{
    auto file = writeProject (projects, "Song.zproj");
    const auto destination = ::Zelo::Test::makeTemporaryFolder ("out").getChildFile ("Copy.zproj");
    // The chooser below reads this variable by reference, so each step sets the reply before it
    // starts its export.
    juce::File answer;
    int asked = 0;
    root->setSaveFileChooser ([&] (const ::Zelo::Vemo::Data::SaveDialogRequest& request) {
        ++asked;
        EXPECT_EQ (request.title, "Export project");
        return answer;
    });
    auto home = makeHome();
    ::Zelo::Test::clickAt (*home->getProjectThumbnails().getThumbnail (0), { 165, 25 });
    home->showExportChoice();
    EXPECT_TRUE (home->getExportView().isVisible());

    answer = destination;
    // Calls the page's reaction directly. That a click on the button raises the signal is checked
    // in the test of the view.
    home->onExportProject();
    EXPECT_FALSE (home->getExportView().isVisible());
    EXPECT_EQ (destination.loadFileAsString(), file.loadFileAsString());
    EXPECT_TRUE (alerts.empty());

    answer = juce::File(); // dismissed
    home->showExportChoice();
    home->onExportProject();
    EXPECT_EQ (asked, 2);
    // A dismissed dialog gives an empty file and is reported as a failed export. This is the first
    // alert of the test, as the export before it succeeded.
    EXPECT_EQ (alerts, std::vector<std::string> ({ "Could not export Song" }));

    // The row rebuilt under the open export choice (its tiles deleted): the
    // export still takes the file whose menu was opened.
    const auto second = ::Zelo::Test::makeTemporaryFolder ("out2").getChildFile ("Again.zproj");
    home->showExportChoice();
    home->getProjectThumbnails().clear();
    answer = second;
    home->onExportProject();
    // The alert list still holds the message of the dismissed step, so the content of the copy is
    // what proves this export.
    EXPECT_EQ (second.loadFileAsString(), file.loadFileAsString());
}

TEST_F (HomeViewTest, ExportingAudioOfAProjectWithoutTracksAnswersAtOnce)
{
    // The model's writer saves an empty song, so the file loads well but has no track to export.
    writeProject (projects, "Empty.zproj");
    int asked = 0;
    root->setSaveFileChooser ([&] (const ::Zelo::Vemo::Data::SaveDialogRequest&) {
        ++asked;
        return juce::File();
    });
    auto home = makeHome();
    ::Zelo::Test::clickAt (*home->getProjectThumbnails().getThumbnail (0), { 165, 25 });
    home->showExportChoice();
    home->onExportAudio();
    // Checked without pumping messages first: the view has to be closed by the time the call
    // returns.
    EXPECT_FALSE (home->getExportView().isVisible());
    EXPECT_EQ (alerts, std::vector<std::string> ({ "Could not export Empty" }));
    // Delivers the messages still waiting, so a request for a file that came late would be counted
    // below.
    drain();
    EXPECT_EQ (asked, 0);

    // A missing file: "Could not load".
    alerts.clear();
    // The file disappears after its menu was opened. The page still knows which file was chosen,
    // so the export gets as far as loading it.
    projects.getChildFile ("Empty.zproj").deleteFile();
    home->showExportChoice();
    home->onExportAudio();
    EXPECT_EQ (alerts, std::vector<std::string> ({ "Could not load Empty" }));
}

TEST_F (HomeViewTest, ExportingAudioBouncesTheSongIntoTheChosenFileThenEmptiesTheModel)
{
    startPlayer();
    // One short bar of one note, fast, so the bounce is quick.
    const juce::String song (R"({"object": {"tracks": [{"object": {
        "options": {"scale": "minor"},
        "clip": {"length": 4.0, "events": [{"timestamp": 0.0, "message": [144, 60, 100]},
                                          {"timestamp": 1.0, "message": [128, 60, 0]}]},
        "quantizationDiv": 4, "quantizationLevel": 0.5, "color": 2, "instrument": "Synth Pluck", "locked": false,
        "name": "Keys0", "type": 22, "volume": 0.8}, "version": 2}],
        "bpm": 600.0, "clipDefaultLength": 1, "parts": []}, "version": 2})");
    // The song is written by hand because writeProject() gives one without tracks. Its clip holds
    // a note-on (144) and a note-off (128) for key 60. At 600 beats per minute a beat lasts 0.1 s.
    ASSERT_TRUE (projects.getChildFile ("Song.zproj").replaceWithText (song));
    const auto wav = ::Zelo::Test::makeTemporaryFolder ("bounce").getChildFile ("Song.wav");
    int asked = 0;
    root->setSaveFileChooser ([&] (const ::Zelo::Vemo::Data::SaveDialogRequest& request) {
        ++asked;
        EXPECT_EQ (request.title, "Save audio recording");
        return wav;
    });
    auto home = makeHome();
    ::Zelo::Test::clickAt (*home->getProjectThumbnails().getThumbnail (0), { 165, 25 });
    home->showExportChoice();
    home->onExportAudio();
    // The export goes on after the call has returned and needs the message loop. The view hiding
    // itself is the sign that it has ended, and the long limit leaves room for slow machines.
    ASSERT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return ! home->getExportView().isVisible(); }, 60000));
    EXPECT_EQ (asked, 1);
    EXPECT_TRUE (alerts.empty());
    EXPECT_EQ (root->getProject()->getTrackCount(), 0u); // the exported song does not stay loaded

    juce::AudioFormatManager formats;
    formats.registerBasicFormats();
    std::unique_ptr<juce::AudioFormatReader> reader (formats.createReaderFor (wav));
    // A null reader means that the file is missing or is no readable audio file. The assertion
    // stops the test before the reader is used.
    ASSERT_NE (reader, nullptr);
    juce::AudioBuffer<float> sound (int (reader->numChannels), int (reader->lengthInSamples));
    ASSERT_GT (sound.getNumSamples(), 0);
    reader->read (&sound, 0, sound.getNumSamples(), 0, true, true);
    // The peak of the first channel over the whole file has to rise above silence. A file of the
    // right length with nothing in it would pass the checks before this one.
    EXPECT_GT (sound.getMagnitude (0, 0, sound.getNumSamples()), 0.001f); // the note sounds

    // A bounce that fails once it has started says so; the view still closes
    // and the model still empties.
    ASSERT_TRUE (projects.getChildFile ("Song.zproj").replaceWithText (song.replace (R"({"timestamp": 0.0, "message": [144, 60, 100]},)", "").replace (R"({"timestamp": 1.0, "message": [128, 60, 0]})", "")));
    // The song was rewritten above with its two note events taken out, so the track is still there
    // but its clip is empty.
    home->refreshProjects();
    ::Zelo::Test::clickAt (*home->getProjectThumbnails().getThumbnail (0), { 165, 25 });
    home->showExportChoice();
    home->onExportAudio();
    ASSERT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return ! home->getExportView().isVisible(); }, 60000));
    // The chooser was asked a second time, so this export got past loading and failed after a file
    // had been chosen. A project without tracks does not get that far.
    EXPECT_EQ (asked, 2);
    EXPECT_EQ (alerts, std::vector<std::string> ({ "Could not export Song" }));
    EXPECT_EQ (root->getProject()->getTrackCount(), 0u);
}

TEST_F (HomeViewTest, ClosingTheExportChoiceWhileTracksLoadDropsTheExport)
{
    startPlayer();
    auto& project = *root->getProject();
    project.addTrack (-1, project.makeUniqueTrackName (::Zelo::Vemo::Data::Module::VemoKeys), nullptr, {}, "Synth Pluck",
                      {}, {}, ::Zelo::Vemo::Data::Module::VemoKeys, static_cast<::Zelo::Vemo::Data::ModuleColor> (1),
                      nullptr, {}, -1, 1.0f);
    const auto song = projects.getChildFile ("Song.zproj");
    ASSERT_TRUE (root->writeProject (song));
    // Empties the model after the file is written, so the track can come back only through the
    // export loading the file.
    project.newProject();
    drain();
    int asked = 0;
    root->setSaveFileChooser ([&] (const ::Zelo::Vemo::Data::SaveDialogRequest& request) {
        ++asked;
        EXPECT_EQ (request.title, "Save audio recording");
        return juce::File(); // dismissed: the export ends at once
    });
    auto home = makeHome();
    ::Zelo::Test::clickAt (*home->getProjectThumbnails().getThumbnail (0), { 165, 25 });

    // Left open: once the tracks have loaded, the wait shows and the audio
    // file is asked for; dismissing it closes the view and empties the model.
    home->showExportChoice();
    home->onExportAudio();
    // The call returns while the tracks are still loading, and the view stays open for that time.
    EXPECT_TRUE (home->getExportView().isVisible());
    ASSERT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return asked == 1; }, 10000));
    EXPECT_FALSE (home->getExportView().isVisible());
    EXPECT_EQ (root->getProject()->getTrackCount(), 0u);
    // Dismissing the chooser for audio ends the export quietly. Exporting as a project shows an
    // alert in the same situation.
    EXPECT_TRUE (alerts.empty());

    // Closed by its veil before the tracks report: nothing comes later.
    home->showExportChoice();
    home->onExportAudio();
    // Calls the veil's click handler directly and without pumping messages in between, so the view
    // closes before the tracks can report.
    home->getExportView().backdrop.onClick();
    EXPECT_FALSE (home->getExportView().isVisible());
    ::Zelo::Test::pumpMessagesFor (500);
    drain();
    // The count is still the one from the first export. Half a second of messages was enough time
    // for a late request to show up.
    EXPECT_EQ (asked, 1);
    EXPECT_FALSE (home->getExportView().isVisible());
    EXPECT_TRUE (alerts.empty());
}

} // namespace

namespace
{
// Compares the list staged beside the test program with the demo files next to it. It reads files
// only, so it needs neither the fixture nor a data root.
TEST (FactoryHowToPlayList, NamesEveryDemoProjectOnceAndNothingElse)
{
    const auto staged = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                            .getSiblingFile ("resources").getChildFile ("Projects");
    const auto entries = ::Zelo::Vemo::GUI::readHowToPlayList (staged.getChildFile ("HowToPlaysList.json"));
    juce::StringArray listed, demos;
    for (const auto& entry : entries)
    {
        // A missing property becomes an empty text. Such an entry stays in the list and makes the
        // comparison below fail.
        listed.add (entry.getProperty ("projectName", {}).toString());
        EXPECT_TRUE (::Zelo::Vemo::GUI::isOpenableWebAddress (entry.getProperty ("urlYoutube", {}).toString()));
        // All eight digits are needed, because with six the alpha would be 0 and the texts of the
        // entry would not show.
        EXPECT_EQ (entry.getProperty ("color", {}).toString().length(), 8);
    }
    for (const auto& file : staged.findChildFiles (juce::File::findFiles, false, "*.zproj"))
        demos.add (file.getFileName());
    listed.sort (true);
    demos.sort (true);
    // Without this check two empty lists would compare as equal, and the test would pass with no
    // demo content staged at all.
    EXPECT_FALSE (demos.isEmpty());
    // Both lists keep duplicates, so an entry named twice fails here just as a missing or an extra
    // one does.
    EXPECT_EQ (listed, demos);
}
} // namespace
