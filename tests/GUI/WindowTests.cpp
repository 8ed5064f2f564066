// Dialogs in real windows on a display server: the framework's dialog window,
// its nested modal loop, keyboard focus and real clicks sent through the
// display server.

#include <gtest/gtest.h>

#include "GUI/BoardUpdate.h"
#include "GUI/ContentFolders.h"
#include "GUI/DialogRename.h"
#include "GUI/Dialogs.h"
#include "GUI/ModalLoops.h"
#include "GUI/ProjectNames.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

// A desktop window with a plain page, and a guard that ends any modal loop
// still running after a generous time, so a fault fails the test instead of
// hanging it.
struct WindowFixture : ::testing::Test, private juce::Timer
{
    juce::Component page;
    bool pageClicked = false;

    // Records whether a press got through to the page. It writes through a pointer to the
    // fixture's flag and does not test it for null, so the pointer must be set before the page can
    // receive a click.
    struct ClickablePage : juce::Component
    {
        bool* clicked = nullptr;
        void mouseDown (const juce::MouseEvent&) override { *clicked = true; }
    } clickablePage;

    void SetUp() override
    {
        clickablePage.clicked = &pageClicked;
        clickablePage.setBounds (100, 100, 1024, 768);
        clickablePage.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        clickablePage.setVisible (true);
        // One shot in effect: either the callback or TearDown stops the timer, so a test that ends
        // within 15 s never sees it fire.
        startTimer (15000);
    }

    void TearDown() override { stopTimer(); }

    // Stops itself first so that the failure is reported once. ADD_FAILURE does not return, so the
    // cancelling below still runs and lets the blocked test carry on to its own checks.
    void timerCallback() override
    {
        stopTimer();
        ADD_FAILURE() << "a modal loop was still running after 15 s";
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
    }

    // A real press and release at a screen position, through the display
    // server.
    static void xClick (juce::Point<int> screen)
    {
        juce::ChildProcess xdotool;
        // One xdotool call chains the move and the click of button 1. A failed ASSERT here leaves
        // only this helper; the calling test goes on.
        ASSERT_TRUE (xdotool.start (juce::StringArray { "xdotool", "mousemove", juce::String (screen.x),
                                                        juce::String (screen.y), "click", "1" }));
        // The end of the process means that the click was sent, not that a component has handled
        // it: that takes a running message loop.
        ASSERT_TRUE (xdotool.waitForProcessToFinish (10000));
        EXPECT_EQ (xdotool.getExitCode(), 0u);
    }
};

TEST_F (WindowFixture, AConfirmationRunsFramelessAtItsSizeAndOkAccepts)
{
    DialogOkCancel dialog ("Delete song", "Are you sure?", "Delete", "Cancel");
    dialog.setBounds (0, 0, 500, 212);
    bool pageBlocked = false;
    juce::Rectangle<int> contentOnScreen;
    // Set up before showDialog, which blocks: the callback has to do its work while the dialog is
    // still open.
    ScopedModalAnswer answer ([&] (juce::Component& content) {
        contentOnScreen = content.getScreenBounds();
        pageBlocked = clickablePage.isCurrentlyBlockedByAnotherModalComponent();
        // Clicks on the main window reach nothing while the dialog runs.
        xClick (clickablePage.getScreenPosition() + juce::Point<int> (20, 20));
        // Gives the click on the page time to arrive while the dialog still blocks it. Without
        // this, pageClicked could stay false merely because the event was late.
        Zelo::Test::pumpMessagesFor (100);
        xClick (dialog.okButton->getScreenBounds().getCentre());
    });
    showDialog (dialog, &clickablePage);
    EXPECT_EQ (answer.answered(), 1);
    EXPECT_TRUE (dialog.accepted);
    EXPECT_TRUE (pageBlocked);
    EXPECT_FALSE (pageClicked);
    EXPECT_EQ (contentOnScreen.getWidth(), 500);
    EXPECT_EQ (contentOnScreen.getHeight(), 212);
    // Allows up to 2 pixels either way, for example 610 to 614 when the page's centre is at 612.
    EXPECT_LT (std::abs (contentOnScreen.getCentreX() - clickablePage.getScreenBounds().getCentreX()), 3)
        << "centred on the window";
}

TEST_F (WindowFixture, EscapeClosesAConfirmationWithoutAccepting)
{
    DialogOkCancel dialog ("Delete track", "Are you sure?", "Delete", "Cancel");
    dialog.setBounds (0, 0, 500, 212);
    ScopedModalAnswer answer ([&] (juce::Component&) {
        auto* window = dialog.getTopLevelComponent();
        ASSERT_NE (window, nullptr);
        // Handed straight to the window, so this test does not depend on which component has the
        // keyboard focus.
        window->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
    });
    showDialog (dialog, &clickablePage);
    EXPECT_EQ (answer.answered(), 1);
    EXPECT_FALSE (dialog.accepted);
}

TEST_F (WindowFixture, TheNewProjectDialogHasFocusAndGivesAUniqueName)
{
    // The folder setting outlives the test, hence the reset at the end. The file created next
    // makes the name "Song" taken.
    App::FolderRoots::setMusicFolder (Zelo::Test::makeTemporaryFolder ("Music"));
    ASSERT_TRUE (getUserProjectsFolder().getChildFile ("Song.zproj").replaceWithText ("x"));

    struct Case
    {
        const char* typed; // null: close with the icon; "\x1b": Escape
        // 0 when the right button confirms, 1 for Escape, 2 for the close icon.
        int result;
        std::string name;
    };
    // "Song" is taken by Song.zproj and becomes "Song(2)"; an empty entry becomes "My Project",
    // which is free and gets no number. Both ways of cancelling leave the caller's "Song" as it
    // was.
    const Case cases[] = {
        { "Song", 0, "Song(2)" },
        { "", 0, "My Project" },
        { nullptr, 2, "Song" },
        { "\x1b", 1, "Song" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed == nullptr ? "icon" : c.typed);
        std::string name = "Song";
        bool hadFocus = false;
        juce::String suggested, selected;
        ScopedModalAnswer answer ([&] (juce::Component& content) {
            auto& dialog = dynamic_cast<DialogRename&> (content);
            // Focus is granted by the display server some time after the window appears, so wait
            // up to 3 s before reading it.
            Zelo::Test::pumpMessagesUntil ([&] { return dialog.editor->hasKeyboardFocus (false); }, 3000);
            hadFocus = dialog.editor->hasKeyboardFocus (false);
            suggested = dialog.editor->getText();
            selected = dialog.editor->getHighlightedText();
            if (c.typed == nullptr)
                xClick (dialog.closeIcon->getScreenBounds().getCentre());
            else if (c.typed[0] == '\x1b')
                dialog.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey));
            else
            {
                // Replaces the suggested "Song(2)", so the first case really submits a name that
                // is taken.
                dialog.editor->setText (c.typed);
                xClick (dialog.rightButton->getScreenBounds().getCentre());
            }
        });
        EXPECT_EQ (askNewProjectName (&clickablePage, "Delete", true, name), c.result);
        EXPECT_EQ (name, c.name);
        EXPECT_TRUE (hadFocus);
        EXPECT_EQ (suggested, "Song(2)") << "the suggestion is unique already";
        EXPECT_EQ (selected, "Song(2)");
    }
    App::FolderRoots::resetToDefaults();
}

TEST_F (WindowFixture, TheBoardUpdateWaitEndsOnARealClickOnUpdateNow)
{
    HW::MidiDeviceManager::Options options;
    options.startPolling = false;
    HW::MidiDeviceManager manager (options);
    BoardUpdate view (&manager);
    view.setBounds (clickablePage.getLocalBounds());
    // Added hidden: the view has to show itself for the offer, or the click would land on the
    // page.
    clickablePage.addChildComponent (view);

    // No answer seam: a click posted through the display server once the
    // wait runs.
    juce::Timer::callAfterDelay (300, [&] {
        if (view.isWaitingForAnswer() && view.getButton() != nullptr)
            xClick (view.getButton()->getScreenBounds().getCentre());
    });
    // Starts as false, so a true afterwards can only come from the call below, which holds the
    // test until the view is answered.
    bool accept = false;
    manager.updateAvailable (HW::FirmwareVersion::of (HW::FirmwareVersion::mainGeneration, 1, 11, 80), accept);
    EXPECT_TRUE (accept);
    EXPECT_EQ (view.infoLabel.getText(), "Updating the Zelo Board...\n\nPlease wait.");
    EXPECT_FALSE (pageClicked) << "the view took the click, not the page beneath";
}

} // namespace
} // namespace Zelo::Vemo::GUI
