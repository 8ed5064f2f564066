// The sidebar over the real data root: which buttons each state of the model
// shows, the swap animation, the layout, the tempo read-out, the beat light
// and the home button's saving; and the connect and empty pages.

#include <gtest/gtest.h>

#include "GUI/Home/HomeView.h"
#include "GUI/Home/Sidebar.h"
#include "GUI/Pages/ConnectAndEmptyPages.h"
#include "HomeTestSupport.h"

namespace
{
using namespace ::Zelo::Vemo::GUI;
using namespace ::Zelo::Vemo::GUI::Test;
using ::Zelo::Test::paintView;
using Module = ::Zelo::Vemo::Data::Module;
using ModuleColor = ::Zelo::Vemo::Data::ModuleColor;

// Builds a 1024 by 768 home page and a 57 by 768 bar on the fixture's model. The tests drive the
// bar by calling its handlers and timer callbacks directly and by setting the clock, so no test
// waits for real time.
class SidebarTest : public HomeFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, because the home view and the bar are built from
        // `root`. The bar is built last, since it takes the home view and a clock that reads
        // `now`.
        HomeFixture::SetUp();
        startPlayer();
        home = std::make_shared<HomeView> (*root);
        home->setSize (1024, 768);
        sidebar = std::make_shared<Sidebar> (root.get(), home, [this] { return now; });
        sidebar->setSize (57, 768);
    }

    void TearDown() override
    {
        // Tear-down runs in reverse: the bar goes first, then the home view, and both are gone
        // before the base fixture takes down the model they were built on.
        sidebar.reset();
        home.reset();
        HomeFixture::TearDown();
    }

    void addTrack()
    {
        auto& project = *root->getProject();
        project.addTrack (-1, project.makeUniqueTrackName (Module::VemoKeys), nullptr, {}, "Synth Pluck", {}, {},
                          Module::VemoKeys, static_cast<ModuleColor> (3), nullptr, {}, -1, 1.0f);
        // The callers compare the visible buttons straight afterwards, so the bar is made to read
        // the new track here.
        sidebar->refresh();
    }

    // The names of the children that show now.
    juce::StringArray shown() const
    {
        // The order of this table is the order of the result. String arrays compare in order, so
        // each expected list in the tests must name the buttons in this sequence.
        const std::pair<const char*, juce::Component*> children[] = {
            { "logo", sidebar->logo.get() },           { "homeSettings", sidebar->homeSettingsButton.get() },
            { "home", sidebar->homeButton.get() },     { "metronome", sidebar->metronomeButton.get() },
            { "led", sidebar->beatLed.get() },         { "mixer", sidebar->mixerButton.get() },
            { "settings", sidebar->settingsButton.get() }, { "tempo", sidebar->tempoButton.get() },
            { "back", sidebar->backButton.get() },     { "presets", sidebar->presetsButton.get() },
            { "options", sidebar->optionsButton.get() }, { "surface", sidebar->surfaceButton.get() },
        };
        juce::StringArray names;
        for (const auto& [name, child] : children)
            if (child->isVisible())
                names.add (name);
        return names;
    }

    // Time for the bar's clock, in seconds. It stands still until a test changes it, so an
    // animation cannot progress between two checks.
    double now = 0.0;
    std::shared_ptr<HomeView> home;
    std::shared_ptr<Sidebar> sidebar;
};

TEST_F (SidebarTest, EachStateOfTheModelShowsItsButtons)
{
    EXPECT_EQ (shown(), juce::StringArray ({ "logo", "homeSettings" }));
    root->getWorkspace()->reset(); // an open project without tracks
    EXPECT_EQ (shown(), juce::StringArray ({ "home" }));
    addTrack(); // the tracks overview: the LED comes 800 ms later, instantly here
    EXPECT_EQ (shown(), juce::StringArray ({ "home", "metronome", "led", "mixer", "settings", "tempo" }));

    // With `now` still at 0 the swap cannot finish by itself. The list is therefore compared only
    // after stop(), which has to leave the complete end state. The false flag keeps "options" out
    // of it.
    root->getWorkspace()->setPaneWithFlag (0, false); // the playing surface, animated
    EXPECT_TRUE (sidebar->animator->isRunning());
    EXPECT_FALSE (sidebar->beatLed->isVisible()); // gone at once
    sidebar->animator->stop();
    EXPECT_EQ (shown(), juce::StringArray ({ "metronome", "mixer", "tempo", "back", "presets", "surface" }));
    EXPECT_TRUE (sidebar->surfaceButton->isOn());
    EXPECT_FALSE (sidebar->presetsButton->isOn());

    root->getWorkspace()->setPaneWithFlag (1, true); // another pane: instant, with options
    EXPECT_FALSE (sidebar->animator->isRunning());
    EXPECT_EQ (shown(), juce::StringArray ({ "metronome", "mixer", "tempo", "back", "presets", "options", "surface" }));
    EXPECT_TRUE (sidebar->presetsButton->isOn());
    EXPECT_FALSE (sidebar->surfaceButton->isOn());

    // The track is still in the project, yet the list is the same as at the start: being on the
    // home page decides, not what is open.
    root->getWorkspace()->toggleHome();
    EXPECT_EQ (shown(), juce::StringArray ({ "logo", "homeSettings" }));
}

TEST_F (SidebarTest, SwapAnimationShrinksThenOvershootsAboutEachButtonsCentre)
{
    root->getWorkspace()->reset();
    addTrack();
    // Laying out first makes the centre read below the final one. getBounds() leaves the transform
    // out, so that centre also stays valid while the button is scaled.
    sidebar->resized();
    root->getWorkspace()->setPaneWithFlag (0, false);
    ASSERT_TRUE (sidebar->animator->isRunning());
    const auto centre = sidebar->mixerButton->getBounds().toFloat().getCentre();
    // The animator moves at most one keyframe per tick: tick well past each.
    const auto at = [this] (double seconds) {
        // Times are absolute, counted from the swap's start at 0. The clock has to be set before
        // the ticks, which would otherwise see the previous time.
        now = seconds;
        for (int i = 0; i < 4; ++i)
            sidebar->animator->timerCallback();
    };
    at (0.3);
    const auto shrunk = sidebar->mixerButton->getTransform();
    EXPECT_NEAR (shrunk.mat00, 0.0001f, 1e-3f);
    // Scaling by s about a centre c shifts by (1 - s) * c. With the mixer at (0, 707, 57, 57) the
    // centre is (28.5, 735.5), so s = 0.0001 gives an x shift of about 28.5, and s = 1.1 below
    // gives a y shift of -73.55.
    EXPECT_NEAR (shrunk.mat02, 0.9999f * centre.x, 0.05f);
    // The buttons change over while they are tiny: by now the old set is hidden and the new one is
    // visible, ready to grow.
    EXPECT_TRUE (sidebar->backButton->isVisible());
    EXPECT_FALSE (sidebar->homeButton->isVisible());
    at (0.6);
    EXPECT_NEAR (sidebar->mixerButton->getTransform().mat00, 1.1f, 1e-3f);
    EXPECT_NEAR (sidebar->mixerButton->getTransform().mat12, -0.1f * centre.y, 0.05f);
    at (0.85);
    EXPECT_TRUE (sidebar->mixerButton->getTransform().isIdentity());
}

TEST_F (SidebarTest, LayoutFollowsTheHeightAndTheOptionsFlag)
{
    sidebar->resized();
    // Strips are 57 high with gaps of 4. From the top: 4, then 4 + 57 + 4 = 65. From the bottom:
    // 768 - 4 - 57 = 707, then 646, then 631 for the 11 pixel light, then 570. The light's x is
    // (57 - 11) / 2 = 23.
    EXPECT_EQ (sidebar->logo->getBounds(), juce::Rectangle<int> (0, 4, 57, 57));
    EXPECT_EQ (sidebar->settingsButton->getBounds(), juce::Rectangle<int> (0, 65, 57, 57));
    EXPECT_EQ (sidebar->metronomeButton->getBounds(), juce::Rectangle<int> (0, 570, 57, 57));
    EXPECT_EQ (sidebar->beatLed->getBounds(), juce::Rectangle<int> (23, 631, 11, 11));
    EXPECT_EQ (sidebar->tempoButton->getBounds(), juce::Rectangle<int> (0, 646, 57, 57));
    EXPECT_EQ (sidebar->mixerButton->getBounds(), juce::Rectangle<int> (0, 707, 57, 57));
    // The pane buttons spread about the middle of the bar: two of them stand 120 apart, and the
    // three below, with options, 90 apart. Both groups centre on y 383.5. The second layout must
    // follow from the pane change alone, as resized() is not called again.
    EXPECT_EQ (sidebar->surfaceButton->getY(), 295);
    EXPECT_EQ (sidebar->presetsButton->getY(), 415);

    root->getWorkspace()->setPaneWithFlag (0, true);
    EXPECT_EQ (sidebar->surfaceButton->getY(), 265);
    EXPECT_EQ (sidebar->presetsButton->getY(), 355);
    EXPECT_EQ (sidebar->optionsButton->getY(), 445);

    // Too short for the pane region: every strip stays inside the bar.
    sidebar->setSize (57, 300);
    // A child squeezed to zero height passes wherever it lies, since it covers nothing.
    for (auto* child : sidebar->getChildren())
        EXPECT_TRUE (sidebar->getLocalBounds().contains (child->getBounds()) || child->getHeight() == 0);

    // Painted: the bar's grey, square on the left, rounded on the right.
    sidebar->setSize (57, 200);
    // Samples sit on pixel centres, so x 56.5 is the last of the 57 columns, where the rounding
    // leaves the corner transparent.
    const auto painted = paintView (*sidebar);
    EXPECT_TRUE (::Zelo::Test::coloursNear (painted.at (0.5f, 0.5f), juce::Colour (0xff222222)));
    EXPECT_TRUE (::Zelo::Test::coloursNear (painted.at (56.5f, 0.5f), juce::Colours::transparentBlack, 8));
    EXPECT_TRUE (::Zelo::Test::coloursNear (painted.at (30.0f, 100.0f), juce::Colour (0xff222222)));
}

TEST_F (SidebarTest, TempoReadOutAndBeatLight)
{
    struct Case
    {
        float bpm;
        const char* text;
    };
    // The fraction is cut off, not rounded: 99.99 reads "99" and 60.5 reads "60".
    for (const auto& c : { Case { 60.5f, "60" }, Case { 120.0f, "120" }, Case { 99.99f, "99" } })
    {
        root->getProject()->bpmChanged (c.bpm);
        EXPECT_EQ (sidebar->tempoButton->getText(), c.text);
    }

    auto& led = *sidebar->beatLed;
    // A new beat sets the level to 1.0. The first fade step only uses up the hold, and later ones
    // take off 0.1 each: 1.0, 0.9, 0.8. A change in the third argument alone must not restart
    // this, while a new second argument does so at once.
    root->getProject()->songPositionChanged (1, 1, 0);
    EXPECT_EQ (led.getLevel(), 1.0f);
    sidebar->fadeBeatLed(); // held through one step
    EXPECT_EQ (led.getLevel(), 1.0f);
    sidebar->fadeBeatLed();
    EXPECT_NEAR (led.getLevel(), 0.9f, 1e-6f);
    root->getProject()->songPositionChanged (1, 1, 2); // the same beat: no new light
    sidebar->fadeBeatLed();
    EXPECT_NEAR (led.getLevel(), 0.8f, 1e-6f);
    root->getProject()->songPositionChanged (1, 2, 0);
    EXPECT_EQ (led.getLevel(), 1.0f);
}

TEST_F (SidebarTest, HomeButtonSavesASavedProjectAndGoesHome)
{
    root->getWorkspace()->reset();
    EXPECT_FALSE (root->getWorkspace()->isHome());
    sidebar->homeButtonClicked(); // no track: home without saving
    EXPECT_TRUE (root->getWorkspace()->isHome());
    sidebar->homeButtonClicked(); // on the home page: back to the work page
    EXPECT_FALSE (root->getWorkspace()->isHome());

    addTrack();
    const auto file = projects.getChildFile ("Saved.zproj");
    ASSERT_TRUE (root->writeProject (file));
    // Overwriting the file proves that the click saves. Without this, the content from
    // writeProject() would satisfy the checks below even if the click wrote nothing.
    ASSERT_TRUE (file.replaceWithText ("stale"));
    sidebar->homeButtonClicked();
    EXPECT_TRUE (root->getWorkspace()->isHome());
    EXPECT_NE (file.loadFileAsString(), "stale");
    EXPECT_TRUE (file.loadFileAsString().contains ("Synth Pluck"));
}

TEST_F (SidebarTest, HomeSettingsButtonShowsAndHidesTheHomeSettingsPage)
{
    auto page = home->getSettingsHome();
    EXPECT_FALSE (sidebar->homeSettingsButton->isOn());
    // clicked() runs the handler synchronously, so page and button state can be checked on the
    // next line without a message loop.
    sidebar->homeSettingsButton->clicked();
    EXPECT_TRUE (page->isVisible());
    EXPECT_TRUE (sidebar->homeSettingsButton->isOn());
    sidebar->homeSettingsButton->clicked();
    EXPECT_FALSE (page->isVisible());
}

// ---- connect and empty pages

TEST (Pages, ConnectPageCentresItsInvitationAndBoard)
{
    ConnectView page;
    page.setSize (1024, 768);
    EXPECT_EQ (page.label->getBounds(), juce::Rectangle<int> (183, 135, 600, 100));
    EXPECT_EQ (page.picture->getBounds().getCentre(), juce::Point<int> (548, 384));
    EXPECT_EQ (page.picture->getBounds().getWidth(), 800);
    EXPECT_EQ (page.label->getText(), "Connect your Zelo Vemo");

    const auto painted = paintView (page);
    // White lettering inside the label's box, a white drawing in the picture's.
    EXPECT_GT (painted.countOf ({ 183.0f, 135.0f, 600.0f, 100.0f }, juce::Colours::white, 60), 200);
    // The box follows from the picture's bounds: 800 wide about x 548 starts at 148, and 224 high
    // about y 384 starts at 272.
    EXPECT_GT (painted.countOf ({ 148.0f, 272.0f, 800.0f, 224.0f }, juce::Colours::white, 60), 200);
    // These rows end above the label's top at 135, so white here would mean something is drawn
    // outside the two boxes.
    EXPECT_EQ (painted.countOf ({ 0.0f, 0.0f, 1024.0f, 120.0f }, juce::Colours::white, 60), 0);
    // Clicks pass through: the page itself takes none of them.
    bool self = true, children = true;
    // The call writes its answer into both flags. `self` starts as true, so the check passes only
    // if the label really reports false.
    page.label->getInterceptsMouseClicks (self, children);
    EXPECT_FALSE (self);
}

TEST (Pages, EmptyPageRingsEightColouredModulePictures)
{
    EmptyView page;
    page.setSize (1024, 768);
    page.resized();
    // The items are fetched by index below, so the pie is laid out and its items brought up to
    // date first.
    page.pie->updateItems();
    ASSERT_EQ (page.pie->getItemCount(), 8u);
    auto* top = dynamic_cast<EmptyViewItem*> (page.pie->getItem (0));
    auto* left = dynamic_cast<EmptyViewItem*> (page.pie->getItem (2));
    ASSERT_NE (top, nullptr);
    ASSERT_NE (left, nullptr);
    // The picture centres are (512, 152) and (280, 384), both 232 from the page centre (512, 384).
    // Item 2 of 8 is a quarter turn from item 0, and ends up on the left, so the items run
    // anticlockwise from the top.
    EXPECT_EQ (top->getPicture()->getBounds(), juce::Rectangle<int> (415, 121, 194, 62));
    EXPECT_EQ (left->getPicture()->getBounds(), juce::Rectangle<int> (183, 353, 194, 62));

    // Each picture in its module colour; the slices themselves draw nothing.
    const juce::Colour pads (::Zelo::Vemo::Data::colorFromIndex (16));
    const auto painted = paintView (page);
    EXPECT_GT (painted.countOf ({ 415.0f, 121.0f, 194.0f, 62.0f }, pads, 30), 50);
    EXPECT_EQ (painted.countOf ({ 300.0f, 600.0f, 50.0f, 50.0f }, juce::Colours::white, 10), 0);
    EXPECT_GT (painted.countOf ({ 412.0f, 364.0f, 200.0f, 40.0f }, juce::Colours::white, 60), 50); // "Add a pad"
}

} // namespace
