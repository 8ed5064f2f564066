/*
 * Turns the device manager's signals into texts, a button and a visibility state on one panel. The
 * plain handlers replace the content, call show and then end a wait that may still be running. The
 * update question works differently: it blocks in a nested modal loop, and the other handlers can
 * run inside that loop, further up the same stack, and make it return 0. The waiting flag and the
 * modal state together decide whether there is a wait to end.
 */
#include "GUI/BoardUpdate.h"

#include <fmt/format.h>

#include "GUI/Dialogs.h"
#include "GUI/ModalLoops.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
const std::string updateTitle = "Zelo Board update";
constexpr int panelCorner = 6;

void setLabelText (juce::Label& label, const std::string& text)
{
    label.setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification);
    label.setVisible (! text.empty());
}
} // namespace

BoardUpdate::BoardUpdate (HW::MidiDeviceManager* deviceManager)
    : boardPicture (createDrawable (getBoardPictureData()))
{
    setUpTextLabel (titleLabel, getNormalFont (25), juce::Justification::centred);
    setUpTextLabel (messageLabel, getNormalFont (17), juce::Justification::centredTop);
    setUpTextLabel (infoLabel, getNormalFont (17), juce::Justification::centred);
    for (auto* label : { &titleLabel, &messageLabel, &infoLabel })
        addChildComponent (*label);

    // From here on button is never null, because setContent makes a new one even for an empty
    // text.
    setContent (updateTitle, "", "Please plug in your Zelo Board.", "");
    // Nothing to answer yet: the connect page beneath says the same.
    juce::Component::setVisible (false);
    connectSignals (deviceManager);
}

BoardUpdate::~BoardUpdate()
{
    stopTimer();
    // A wait still running belongs to an emission further up the stack: it
    // must not come back to this view.
    if (waiting && isCurrentlyModal (false))
        exitModalState (0);
}

void BoardUpdate::connectSignals (HW::MidiDeviceManager* deviceManager)
{
    if (deviceManager == nullptr)
        return;
    // Assigning to a scoped connection drops the one it held, so a second call with another
    // manager moves the handlers there instead of doubling them. A null manager returns above and
    // leaves the present connections as they are.
    notRecognizedConnection = deviceManager->boardNotRecognized.connect ([this] { boardNotRecognized(); });
    availableConnection = deviceManager->updateAvailable.connect (
        [this] (const HW::FirmwareVersion& version, bool& accept) { updateAvailable (version, accept); });
    replugConnection = deviceManager->replugRequested.connect ([this] { replugRequested(); });
    failedConnection = deviceManager->updateFailed.connect ([this] { updateFailed(); });
    succeededConnection = deviceManager->updateSucceeded.connect ([this] { updateSucceeded(); });
    upToDateConnection = deviceManager->alreadyUpToDate.connect ([this] { alreadyUpToDate(); });
}

void BoardUpdate::setContent (const std::string& title, const std::string& message, const std::string& info,
                              const std::string& buttonText)
{
    setLabelText (titleLabel, title);
    setLabelText (messageLabel, message);
    setLabelText (infoLabel, info);

    // The new button inherits the old position because resized, which centres it, runs below only
    // for a non-empty text.
    const auto position = button != nullptr ? button->getPosition() : juce::Point<int>();
    if (button != nullptr)
        removeChildComponent (button.get());
    // The old button may be the one whose click is being handled: the
    // framework button touches nothing of itself after its slot returns.
    button = std::make_unique<DialogButton> (buttonText);
    // The size has to be set before resized, which moves only the centre: in a view 800 wide, a
    // button 200 wide lands at x 300.
    button->setBounds (position.x, position.y, 200, 50);
    addChildComponent (*button);
    if (! buttonText.empty())
    {
        button->setVisible (true);
        resized();
    }
}

std::string BoardUpdate::versionChangeText (const HW::FirmwareVersion& boardVersion)
{
    if (! boardVersion.isKnown())
        return {};
    HW::FirmwareVersion::Triplet board { -1, -1, -1 }, builtIn { -1, -1, -1 };
    if (! boardVersion.commonVersions (HW::FirmwareVersion::builtIn(), board, builtIn))
        return {};
    // The triplets hold the last number first, hence the reversed indexes: { 3, 2, 1 } prints as
    // 1.2.3.
    return fmt::format ("from {}.{}.{} to {}.{}.{}", board[2], board[1], board[0], builtIn[2], builtIn[1], builtIn[0]);
}

void BoardUpdate::updateAvailable (const HW::FirmwareVersion& boardVersion, bool& accept)
{
    // Refusal is the default, so each early return below answers no; only updateNowResult turns
    // the flag to true.
    accept = false;
    if (waiting)
        return; // one question at a time; the manager hears "no" for the second

    const auto versionText = versionChangeText (boardVersion);
    setContent (updateTitle, versionText, "An update is available for this Zelo Board.", "Update now");
    show (Shown::mustAnswer);

    // The view can be deleted while the loop runs. The SafePointer then becomes null, and it must
    // be tested before a member is touched.
    juce::Component::SafePointer<BoardUpdate> self (this);
    // Connect only after setContent, which has just replaced the button. The test on the modal
    // state ignores a click that comes once the wait has been ended, and its false argument also
    // accepts this view when another modal component lies above it.
    button->clicked.connect ([self] {
        if (self != nullptr && self->waiting && self->isCurrentlyModal (false))
            self->exitModalState (updateNowResult);
    });

    waiting = true;
    // Blocks here while messages are still dispatched, so clicks and further signals are handled
    // before this call returns.
    const auto result = runModalLoopFor (*this);
    if (self == nullptr)
        return; // the view went while waiting: no consent was given
    waiting = false;

    // When a handler ended the wait with 0, its own text is already on the panel, so nothing is
    // replaced here. A failure during the wait, for example, leaves the failure text standing and
    // accept false.
    if (result == updateNowResult)
    {
        setContent (updateTitle, versionText, "Updating the Zelo Board...\n\nPlease wait.", "");
        accept = true;
    }
}

// Only asks the loop to end. The waiting flag stays set until updateAvailable resumes after its
// loop, so the modal state is what keeps a second signal in between from ending the wait twice.
void BoardUpdate::endWait()
{
    if (waiting && isCurrentlyModal (false))
        exitModalState (0);
}

void BoardUpdate::boardNotRecognized()
{
    setContent ("Zelo Board not recognized", "",
                "This Zelo Board is not recognized.\n\nPlease unplug and replug the Zelo Board.", "");
    show (Shown::mustAnswer);
    endWait();
}

void BoardUpdate::replugRequested()
{
    setContent (updateTitle, "", "Please unplug and replug the Zelo Board.", "");
    show (Shown::mustAnswer);
    endWait();
}

void BoardUpdate::updateFailed()
{
    setContent (updateTitle, "", "The update failed.\n\nPlease unplug and replug the Zelo Board.", "");
    show (Shown::mustAnswer);
    endWait();
}

void BoardUpdate::updateSucceeded()
{
    setContent (updateTitle, "", "The Zelo Board was successfully updated.", "");
    show (Shown::outcome);
    endWait();
}

void BoardUpdate::alreadyUpToDate()
{
    setContent (updateTitle, "", "The Zelo Board is already up-to-date.", "");
    show (Shown::outcome);
    endWait();
}

void BoardUpdate::show (Shown how)
{
    shown = how;
    // A timer left from an earlier outcome must not hide the message shown now; a new outcome
    // starts its full time again.
    stopTimer();
    juce::Component::setVisible (how != Shown::hidden);
    if (how == Shown::outcome)
        startTimer (outcomeShownMs);
}

void BoardUpdate::timerCallback()
{
    // JUCE timers repeat until stopped; show stops this one on its way to hidden.
    if (shown == Shown::outcome)
        show (Shown::hidden);
    else
        stopTimer();
}

void BoardUpdate::mouseDown (const juce::MouseEvent&)
{
    if (shown == Shown::outcome)
        show (Shown::hidden);
}

void BoardUpdate::resized()
{
    const auto w = getWidth();
    auto area = getLocalBounds();
    area.removeFromTop (75);
    area.removeFromTop (25);
    titleLabel.setBounds (area.removeFromTop (40).withX (0).withWidth (w));
    messageLabel.setBounds (area.removeFromTop (40).withX (0).withWidth (w));
    area.removeFromTop (25);
    const auto top = area.getY();

    // The bottom slices are taken after the top ones, so infoLabel gets what is left, up to 250.
    // At a height of 600 only 190 remain between 205 and 395.
    area.removeFromBottom (75);
    area.removeFromBottom (25);
    const auto row = area.removeFromBottom (80);
    if (button != nullptr)
        button->setCentrePosition (w / 2, row.getY() + row.getHeight() / 2);

    area.removeFromBottom (25);
    infoLabel.setBounds (area.removeFromBottom (250).withX (0).withWidth (w));

    // At a height of 800, top is 205 and infoLabel starts at 345, so space is 140 and the
    // picture's y is 205 + 57 - 55 = 207. With a space of 25 or less the middle term is 0.
    const auto space = infoLabel.getY() - top;
    pictureArea.setX ((float) (w / 2 - 150));
    pictureArea.setY ((float) (top + (space - std::min (space, 25)) / 2 - 55));
}

void BoardUpdate::paint (juce::Graphics& g)
{
    const auto w = getWidth(), h = getHeight();
    // The minimums keep the panel's size from going negative in a small window. At 1000 by 700 the
    // panel is 600 by 550 at (200, 75); at a width of 300 its width is 0.
    const auto x = std::min (w, 200);
    const auto y = std::min (h, 75);
    const juce::Rectangle<int> panel (x, y, w - x - std::min (w - x, 200), h - y - std::min (h - y, 75));

    // The veil, except where the opaque panel covers it anyway (its rounded
    // corners keep the veil beneath them).
    {
        // The two excluded rectangles form a cross that leaves out just the corner squares. The
        // scope must close before the panel is painted, or the panel would be clipped to those
        // corners as well.
        juce::Graphics::ScopedSaveState unveiled (g);
        g.excludeClipRegion (panel.reduced (panelCorner, 0));
        g.excludeClipRegion (panel.reduced (0, panelCorner));
        g.setColour (juce::Colour (0xff000000).withAlpha (0.7f));
        g.fillRect (getLocalBounds());
    }
    paintPopUpPanel (g, panel.toFloat(), (float) panelCorner);

    if (boardPicture != nullptr)
        boardPicture->drawWithin (g, pictureArea, juce::RectanglePlacement::stretchToFit, 1.0f);
}

} // namespace Zelo::Vemo::GUI
