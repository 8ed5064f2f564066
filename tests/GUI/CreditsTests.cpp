/*
 * Checks the credits page and the settings menu that opens it, placed together as in a home view.
 * Each page has a separate veil that follows its visibility, takes the clicks beside it and closes
 * it. The tests compare bounds, painted pixels and the effect of clicks sent through the common
 * parent, so the stacking order counts. Clicks inside the credits reach the shared workspace,
 * whose first panel they toggle.
 */
#include <gtest/gtest.h>

#include "GUI/Credits.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

// The home view's arrangement: both veils over its whole area, the settings
// menu at (15, 15), the credits centred at 650 x 525.
struct HomeFixture : ::testing::Test
{
    // The workspace comes first because the credits and the settings are both given its address,
    // and members are destroyed in reverse order. The credits are shared: the settings receive the
    // same pointer the fixture keeps.
    Data::Workspace workspace { nullptr };
    juce::Component home;
    std::shared_ptr<Credits> credits = std::make_shared<Credits> (&workspace);
    SettingsHome settings { &workspace, credits };

    void SetUp() override
    {
        home.setBounds (0, 0, 1024, 768);
        home.setVisible (true);
        // Later children lie on top, so each page must follow its veil, and the credits with their
        // veil come above the settings. The components are added hidden, and the parent does not
        // own them.
        for (auto* c : std::initializer_list<juce::Component*> { &settings.backdrop, &settings, &credits->backdrop, credits.get() })
            home.addChildComponent (c);
        settings.backdrop.setBounds (home.getLocalBounds());
        credits->backdrop.setBounds (home.getLocalBounds());
        settings.setTopLeftPosition (15, 15);
        // The page ends up at x 187 to 837 and y 122 to 647; the click points in the tests rely on
        // this.
        credits->setBounds (juce::Rectangle<int> (650, 525).withCentre (home.getLocalBounds().getCentre()));
    }
};

TEST_F (HomeFixture, CreditsLaysOutItsLinesAndShowsTheVersions)
{
    EXPECT_EQ (credits->titleLabel->getBounds(), juce::Rectangle<int> (0, 30, 650, 30));
    EXPECT_EQ (credits->contributorsLabel->getBounds(), juce::Rectangle<int> (30, 90, 620, 225));
    EXPECT_EQ (credits->getLogoCentre(), juce::Point<int> (325, 375));
    EXPECT_EQ (credits->webAddressLabel->getBounds(), juce::Rectangle<int> (0, 435, 650, 30));
    EXPECT_EQ (credits->versionLabel->getBounds(), juce::Rectangle<int> (0, 465, 650, 30));
    EXPECT_EQ (credits->versionLabel->getText(), "APP 2.2.1280   FW 1.11.82   FW4 1.12.86   FW5 1.13.92");
    EXPECT_EQ (credits->titleLabel->getText(), "Credits");

    const auto contributors = credits->contributorsLabel->getText();
    juce::StringArray paragraphs;
    paragraphs.addTokens (contributors, "\n", "");
    // The blank lines between paragraphs yield empty tokens, which have to go before counting. The
    // blank lines themselves are therefore checked separately on the whole text at the end.
    paragraphs.removeEmptyStrings();
    ASSERT_EQ (paragraphs.size(), 5);
    const char* roles[] = { "Concept", "UI/UX design", "Software development", "Sound design", "Project management" };
    for (int i = 0; i < 5; ++i)
    {
        EXPECT_TRUE (paragraphs[i].startsWith (juce::String (roles[i]) + " : ")) << paragraphs[i];
        EXPECT_TRUE (paragraphs[i].endsWith (".")) << paragraphs[i];
    }
    EXPECT_TRUE (contributors.contains (".\n\n"));
}

TEST_F (HomeFixture, TheVeilLeavesOutOnlyWhatTheOpaquePanelCovers)
{
    credits->setVisible (true);
    // The veil is painted alone here, since the opaque page would hide whether anything was drawn
    // beneath it. The page's bounds can be used as they are because the veil fills the home area
    // from its origin.
    const auto veil = Zelo::Test::paintView (credits->backdrop);
    const auto page = credits->getBounds().toFloat();
    EXPECT_EQ (veil.at (page.getCentreX(), page.getCentreY()).getAlpha(), 0) << "not painted under the page";
    EXPECT_TRUE (Zelo::Test::coloursNear (veil.at (page.getX() + 1, page.getY() + 1), juce::Colour (0x99000000), 1))
        << "painted under the page's rounded corner";
    EXPECT_TRUE (Zelo::Test::coloursNear (veil.at (page.getX() - 1, page.getCentreY()), juce::Colour (0x99000000), 1));

    // Together they show the page's black over the veil everywhere inside.
    const auto both = Zelo::Test::paintView (home);
    EXPECT_TRUE (Zelo::Test::coloursNear (both.at (page.getCentreX(), page.getY() + 10), juce::Colours::black));
    // Half a pixel inside the corner the page is transparent, so a veil that left out the page's
    // whole rectangle would show a gap here.
    EXPECT_TRUE (Zelo::Test::coloursNear (both.at (page.getX() + 0.5f, page.getY() + 0.5f), juce::Colour (0x99000000), 1));
}

TEST_F (HomeFixture, TheLogoIsDrawnFittedAtItsCentreOrNotAtAll)
{
    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto view = Zelo::Test::paintView (*credits, scale);
        // 155 x 91 fitted into 155 x 60: about 102 x 60 around (325, 375).
        const auto logoArea = juce::Rectangle<float> (325 - 51, 345, 102, 60);
        EXPECT_GT (view.countOf (logoArea, juce::Colours::white, 100), 50);
        // The strip lies below the logo, which ends at y 405, and above the web address, which
        // starts at 435.
        EXPECT_EQ (view.countOf ({ 30, 408, 200, 20 }, juce::Colours::white, 100), 0) << "nothing beside it";
        EXPECT_EQ (view.at (0.3f, 0.3f).getAlpha(), 0) << "corner 6";
        EXPECT_TRUE (Zelo::Test::coloursNear (view.at (325, 0.2f), juce::Colours::white, 130));
    }
    const char junk[] = "not an image";
    // Data that cannot be decoded must also drop the logo shown before, so the same area that had
    // white pixels is now empty.
    credits->setLogoData (junk, sizeof (junk));
    EXPECT_FALSE (credits->getLogo().isValid());
    const auto view = Zelo::Test::paintView (*credits);
    EXPECT_EQ (view.countOf ({ 274, 345, 102, 60 }, juce::Colours::white, 100), 0);
    EXPECT_EQ (credits->versionLabel->getText().toStdString(), Credits::versionText()) << "nothing else changes";
}

TEST_F (HomeFixture, TheSettingsMenuOpensTheCreditsAndEachVeilClosesItsPage)
{
    EXPECT_EQ (settings.getBounds(), juce::Rectangle<int> (15, 15, 280, 80));
    EXPECT_EQ (settings.creditsButton->getBounds(), juce::Rectangle<int> (15, 15, 250, 50));
    EXPECT_EQ (settings.creditsButton->getButtonText(), "Credits");
    const auto view = Zelo::Test::paintView (settings);
    EXPECT_EQ (view.at (1, 1).getAlpha(), 0) << "corner 10";
    EXPECT_TRUE (Zelo::Test::coloursNear (view.at (22, 40), juce::Colour (0xff222222)));
    EXPECT_TRUE (Zelo::Test::coloursNear (view.at (140, 8), juce::Colour (0xff000000)));

    int shownChanges = 0;
    // Counts showing as well as hiding, so one opening and closing of the menu adds 2.
    auto connection = settings.shownChanged.connect ([&] { ++shownChanges; });

    // A click on the dim area closes the menu and opens nothing.
    settings.setVisible (true);
    EXPECT_TRUE (settings.backdrop.isVisible());
    // This point is outside the menu and also below the credits page, which ends at y 647.
    Zelo::Test::clickAt (home, { 700, 700 });
    EXPECT_FALSE (settings.isVisible());
    EXPECT_FALSE (settings.backdrop.isVisible());
    EXPECT_FALSE (credits->isVisible());
    EXPECT_EQ (shownChanges, 2);

    // "Credits" moves from the menu to the credits page, with its own veil.
    settings.setVisible (true);
    // triggerClick only posts a message, so the click takes effect while messages are pumped.
    settings.creditsButton->triggerClick();
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return credits->isVisible(); }));
    EXPECT_FALSE (settings.isVisible());
    EXPECT_TRUE (credits->backdrop.isVisible());
    EXPECT_EQ (shownChanges, 4);

    // A click inside toggles the workspace's first panel and keeps the page.
    Zelo::Test::clickAt (home, credits->getBounds().getCentre());
    EXPECT_TRUE (workspace.isPanel1Open());
    EXPECT_TRUE (credits->isVisible());
    // The first click fell on the contributors label, at (325, 262) within the page, and this one
    // falls on the logo, at (325, 362). Neither may swallow the click.
    Zelo::Test::clickAt (home, credits->getBounds().getCentre() + juce::Point<int> (0, 100));
    EXPECT_FALSE (workspace.isPanel1Open()) << "a second click toggles it back";
    Zelo::Test::clickAt (home, { 5, 760 });
    EXPECT_FALSE (credits->isVisible());
    EXPECT_FALSE (credits->backdrop.isVisible());
    EXPECT_FALSE (workspace.isPanel1Open()) << "the veil's click is not a click inside";

}

} // namespace
} // namespace Zelo::Vemo::GUI
