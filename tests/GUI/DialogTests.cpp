/*
 * Checks the confirmation, closable and rename dialogs together with the veil laid behind a page.
 * The confirmation and rename dialogs store their result and then call onClose, so a test counts
 * the calls and reads the result from the dialog afterwards. The closable frame hides itself and
 * its veil instead. Button clicks sent by position act at once, whereas triggered clicks and the
 * editor's keys arrive as posted messages and need pumping. Two tests destroy a dialog while it is
 * at work or has a call pending.
 */
#include <gtest/gtest.h>

#include "GUI/DialogRename.h"
#include "GUI/Dialogs.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{

const juce::Colour black (0xff000000), white (0xffffffff);
// One-pixel outlines on whole coordinates show as two half-covered pixels at
// scale 1.
constexpr int outlineTolerance = 130;

// The buttons stand symmetrically: 130 pixels are free on the left, and 500 - (267 + 103) = 130 on
// the right.
TEST (DialogOkCancel, LaysOutAndPaintsAsAConfirmation)
{
    DialogOkCancel dialog ("Delete track", "Are you sure?", "Delete", "Cancel");
    dialog.setBounds (0, 0, 500, 212);
    EXPECT_EQ (dialog.titleLabel->getBounds(), juce::Rectangle<int> (0, 20, 500, 48));
    EXPECT_EQ (dialog.messageLabel->getBounds(), juce::Rectangle<int> (0, 68, 500, 28));
    EXPECT_EQ (dialog.cancelButton->getBounds(), juce::Rectangle<int> (130, 122, 102, 50));
    EXPECT_EQ (dialog.okButton->getBounds(), juce::Rectangle<int> (267, 122, 103, 50));
    // Children in the order that puts the labels on top.
    ASSERT_EQ (dialog.getNumChildComponents(), 4);
    // Index 0 is the rearmost child and the highest index the frontmost.
    EXPECT_EQ (dialog.getChildComponent (0), dialog.cancelButton.get());
    EXPECT_EQ (dialog.getChildComponent (3), dialog.titleLabel.get());
    EXPECT_EQ (dialog.okButton->getLabel().getText(), "Delete");

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto view = Zelo::Test::paintView (dialog, scale);
        // This point lies between the message, which ends at y 96, and the buttons, which start at
        // 122, so only the dialog's own fill can show.
        EXPECT_TRUE (Zelo::Test::coloursNear (view.at (250, 110), black));
        EXPECT_TRUE (Zelo::Test::coloursNear (view.at (250, 0.2f), white, outlineTolerance)) << "white outline along the top";
        EXPECT_EQ (view.at (0.2f, 0.2f).getAlpha(), 0) << "rounded corner, 6";
        EXPECT_TRUE (Zelo::Test::coloursNear (view.at (130.2f, 147), white, outlineTolerance)) << "button outline";
    }
}

TEST (DialogOkCancel, OnlyTheOkButtonAccepts)
{
    struct Case
    {
        bool ok;
        bool accepted;
    };
    for (const auto& c : { Case { true, true }, Case { false, false } })
    {
        DialogOkCancel dialog ("Delete song", "Are you sure?", "Delete", "Cancel");
        dialog.setBounds (0, 0, 500, 212);
        dialog.setVisible (true);
        // Counting the closes, rather than setting a flag, also catches a click that closes twice.
        int closes = 0;
        dialog.onClose = [&] { ++closes; };
        // x 300 falls within the OK button, 267 to 370, and x 150 within the cancel button, 130 to
        // 232.
        Zelo::Test::clickAt (dialog, c.ok ? juce::Point<int> (300, 140) : juce::Point<int> (150, 140));
        EXPECT_EQ (closes, 1);
        EXPECT_EQ (dialog.accepted, c.accepted);
    }
}

TEST (DialogOkCancel, AClickWhoseCloseDestroysTheDialogTouchesNothingAfterwards)
{
    // Run under AddressSanitizer this fails on any use of the dialog after
    // the close.
    auto* dialog = new DialogOkCancel ("Delete", "Sure?", "Delete", "Cancel");
    dialog->setBounds (0, 0, 500, 212);
    dialog->setVisible (true);
    bool closed = false;
    // The flag is set before the delete because this closure belongs to the dialog and its
    // captures may go with it. The handler is also what frees the dialog, since the holder below
    // does not own its children.
    dialog->onClose = [&closed, dialog] {
        closed = true;
        delete dialog;
    };
    juce::Component holder;
    holder.setBounds (0, 0, 500, 212);
    holder.setVisible (true);
    holder.addAndMakeVisible (dialog);
    Zelo::Test::clickAt (holder, { 300, 140 });
    EXPECT_TRUE (closed);
    // A component leaves its parent when it is destroyed, so an empty holder confirms the
    // deletion.
    EXPECT_EQ (holder.getNumChildComponents(), 0);
}

TEST (Backdrop, IsASixtyPercentVeilThatTakesClicksEvenWithoutAHandler)
{
    juce::Component page;
    page.setBounds (0, 0, 100, 100);
    page.setVisible (true);
    BackdropComponent backdrop;
    backdrop.setBounds (page.getLocalBounds());
    page.addAndMakeVisible (backdrop);
    const auto view = Zelo::Test::paintView (page);
    // The page paints nothing itself, so the pixel is the veil alone: 0x99 is 153, which is 0.6 of
    // 255.
    EXPECT_TRUE (Zelo::Test::coloursNear (view.at (50, 50), juce::Colour (0x99000000), 1));
    EXPECT_EQ (Zelo::Test::componentTakingClickAt (page, { 50, 50 }), &backdrop);
    Zelo::Test::clickAt (page, { 50, 50 }); // the default handler does nothing
}

TEST (DialogClosable, TheVeilAndTheCloseButtonHideTheFrameWithItsVeil)
{
    juce::Component owner;
    owner.setBounds (0, 0, 800, 600);
    owner.setVisible (true);
    DialogClosable dialog;
    // The veil is a member of the dialog but a child of the owner, and it has to be added before
    // the dialog to lie beneath it. The owner is declared first and so outlives both.
    owner.addAndMakeVisible (dialog.backdrop);
    dialog.backdrop.setBounds (owner.getLocalBounds());
    owner.addAndMakeVisible (dialog);
    dialog.setBounds (100, 100, 600, 400);
    // The button keeps 20 pixels from the top and the right: 600 - 30 - 20 = 550.
    EXPECT_EQ (dialog.closeButton->getBounds(), juce::Rectangle<int> (550, 20, 30, 30));
    EXPECT_FALSE (dialog.closeButton->isCircleShown());

    // The dialog starts at (100, 100), so this click reaches the veil.
    Zelo::Test::clickAt (owner, { 20, 20 });
    EXPECT_FALSE (dialog.isVisible());
    EXPECT_FALSE (dialog.backdrop.isVisible());
    dialog.setVisible (true);
    EXPECT_TRUE (dialog.backdrop.isVisible());

    // The click is posted, not run here, hence the pumping before the frame is found hidden.
    dialog.closeButton->triggerClick();
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return ! dialog.isVisible(); }));
    EXPECT_FALSE (dialog.backdrop.isVisible());

    dialog.setVisible (true);
    const auto view = Zelo::Test::paintView (dialog);
    // With radius 30 the arc is centred at (30, 30). The point (3, 3) is about 38 away from that
    // centre and so outside the shape.
    EXPECT_EQ (view.at (3, 3).getAlpha(), 0) << "corner 30";
    EXPECT_TRUE (Zelo::Test::coloursNear (view.at (300, 200), black));
}

// The last constructor argument asks for the close icon. Closing only counts here and leaves the
// dialog alive, so its results can be read afterwards.
struct RenameFixture : ::testing::Test
{
    DialogRename dialog { "Rename", "Enter a new name for this song", "Old name", "Cancel", "Rename", true };
    int closes = 0;

    void SetUp() override
    {
        dialog.setBounds (0, 0, 500, 270);
        dialog.setVisible (true);
        dialog.onClose = [this] { ++closes; };
    }
};

TEST_F (RenameFixture, LaysOutItsRowsAndTurnsThePlusIntoACross)
{
    EXPECT_EQ (dialog.closeIcon->getBounds(), juce::Rectangle<int> (450, 0, 50, 50));
    EXPECT_EQ (dialog.titleLabel->getBounds(), juce::Rectangle<int> (0, 20, 500, 48));
    EXPECT_EQ (dialog.messageLabel->getBounds(), juce::Rectangle<int> (0, 68, 500, 28));
    EXPECT_EQ (dialog.editor->getBounds(), juce::Rectangle<int> (150, 122, 200, 28));
    EXPECT_EQ (dialog.leftButton->getBounds(), juce::Rectangle<int> (130, 180, 102, 50));
    EXPECT_EQ (dialog.rightButton->getBounds(), juce::Rectangle<int> (267, 180, 103, 50));

    // Turned by 45 degrees, the plus shows as a cross: its centre stays
    // white and the ends of the upright bar have moved off the vertical.
    const auto view = Zelo::Test::paintView (dialog, 2.0f);
    EXPECT_TRUE (Zelo::Test::coloursNear (view.at (475, 25), white, 10));
    // Unturned, the upright bar would be white this far above the centre.
    EXPECT_FALSE (Zelo::Test::coloursNear (view.at (475, 9), white, 60));
    EXPECT_EQ (dialog.editor->getHighlightedText(), "Old name") << "typing replaces the suggestion";
}

// A null enteredText means that nothing was confirmed. The right button fills it before the close
// is reported, and no pumping is needed for a click.
TEST_F (RenameFixture, EachWayOutSetsItsOwnResult)
{
    dialog.editor->setText ("New name");
    Zelo::Test::clickAt (dialog, { 300, 200 });
    EXPECT_EQ (closes, 1);
    ASSERT_NE (dialog.enteredText, nullptr);
    EXPECT_EQ (*dialog.enteredText, "New name");
    EXPECT_FALSE (dialog.closedByIcon);
}

TEST (DialogRename, LeftButtonEscapeAndIconLeaveNoText)
{
    enum Way
    {
        left,
        escape,
        icon,
        returnKey
    };
    for (auto way : { left, escape, icon, returnKey })
    {
        SCOPED_TRACE (way);
        DialogRename dialog ("New project", "Please give a name to your new project:", "Song", "Delete", "Save", true);
        dialog.setBounds (0, 0, 500, 270);
        dialog.setVisible (true);
        int closes = 0;
        dialog.onClose = [&] { ++closes; };
        // Text is typed for each way out, so a null result stems from the way taken and not from
        // an empty editor.
        dialog.editor->setText ("Typed");
        switch (way)
        {
            case left: Zelo::Test::clickAt (dialog, { 150, 200 }); break;
            // The keys are handed to the editor directly, so the test does not depend on keyboard
            // focus.
            case escape: dialog.editor->keyPressed (juce::KeyPress (juce::KeyPress::escapeKey)); break;
            case icon: Zelo::Test::clickAt (dialog, { 475, 25 }); break;
            case returnKey: dialog.editor->keyPressed (juce::KeyPress (juce::KeyPress::returnKey)); break;
        }
        // The editor reports its keys through posted messages.
        EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return closes > 0; }));
        EXPECT_EQ (closes, 1);
        EXPECT_EQ (dialog.closedByIcon, way == icon);
        // Return is the only one of these ways that confirms. The icon differs from the left
        // button and escape by closedByIcon alone.
        EXPECT_EQ (dialog.enteredText != nullptr, way == returnKey);
    }
}

TEST (DialogRename, ARefusedNameKeepsTheDialogOpenAndSaysWhy)
{
    DialogRename dialog ("Rename", "Enter a new name for this song", "Song", "Cancel", "Rename", false);
    dialog.setBounds (0, 0, 500, 270);
    dialog.setVisible (true);
    int closes = 0;
    dialog.onClose = [&] { ++closes; };
    EXPECT_EQ (Zelo::Test::componentTakingClickAt (dialog, { 475, 25 }), &dialog) << "no close icon asked for";

    // A refused name must leave all three signs: no close, no result and a message other than the
    // original prompt. The dialog stays usable, so the next name is tried on the same one.
    for (const char* refused : { "../escape", "a/b", ".hidden", "~home" })
    {
        dialog.editor->setText (refused);
        dialog.confirm();
        EXPECT_EQ (closes, 0) << refused;
        EXPECT_EQ (dialog.enteredText, nullptr);
        EXPECT_NE (dialog.messageLabel->getText(), "Enter a new name for this song");
    }
    // Empty text passes where the names above did not. The result then points to an empty string,
    // which callers can tell from the null of a cancelled dialog.
    dialog.editor->setText ("");
    dialog.confirm();
    EXPECT_EQ (closes, 1);
    ASSERT_NE (dialog.enteredText, nullptr);
    EXPECT_EQ (*dialog.enteredText, "") << "a confirmed empty text counts as confirmed";
}

TEST (DialogRename, TheFocusCallPostedOnShowingSparesADialogAlreadyGone)
{
    // Under AddressSanitizer a call that touched the destroyed dialog fails.
    {
        DialogRename dialog ("Rename", "m", "x", "Cancel", "Rename", false);
        // Hiding first makes the next call a real change of visibility, since setting the same
        // visibility again has no effect. The block then ends before any message has run, leaving
        // the posted call without its dialog.
        dialog.setVisible (false);
        dialog.setVisible (true);
    }
    Zelo::Test::pumpMessagesFor (50);
    SUCCEED();
}

} // namespace
} // namespace Zelo::Vemo::GUI
