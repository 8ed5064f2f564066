#pragma once

// Tells the user what the hardware layer does with the board's firmware and
// asks, once per available update, whether to install it. Every change comes
// from a signal of the device manager; the only answer given back is the
// accept flag of its update-available signal.
//
// The view lies over the whole window but is visible only while it has
// something the user must answer or know (an update waiting for consent or
// running, a replug request, a failure, an unknown board). The outcomes
// "updated" and "already up-to-date" hide on a click or after three seconds.
// While hidden it takes no clicks, so the pages beneath stay usable.
//
// Waiting for "Update now" runs a nested modal loop. Any other update signal
// during the wait ends it with accept false; an update-available signal that
// arrives during the wait is answered false at once. Message thread only.

#include <memory>
#include <string>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Buttons.h"
#include "HW/MidiDeviceManager.h"

namespace Zelo::Vemo::GUI
{

class BoardUpdate : public juce::Component, private juce::Timer
{
public:
    // The value "Update now" ends the wait with.
    static constexpr int updateNowResult = 862410;
    static constexpr int outcomeShownMs = 3000;

    explicit BoardUpdate (HW::MidiDeviceManager* deviceManager);
    ~BoardUpdate() override;

    void connectSignals (HW::MidiDeviceManager* deviceManager);

    void boardNotRecognized();
    void updateAvailable (const HW::FirmwareVersion& boardVersion, bool& accept);
    void replugRequested();
    void updateFailed();
    void updateSucceeded();
    void alreadyUpToDate();

    // Replaces the three texts and the button (hidden when its text is
    // empty); an empty text hides its label.
    void setContent (const std::string& title, const std::string& message, const std::string& info,
                     const std::string& buttonText);

    juce::Label titleLabel, messageLabel, infoLabel;
    DialogButton* getButton() const { return button.get(); }
    juce::Rectangle<float> getPictureArea() const { return pictureArea; }
    bool isWaitingForAnswer() const { return waiting; }

    // "from a.b.c to x.y.z" over the newest generation both know; empty when
    // the board reported no version.
    static std::string versionChangeText (const HW::FirmwareVersion& boardVersion);

    void paint (juce::Graphics& g) override;
    void resized() override;
    void mouseDown (const juce::MouseEvent&) override;

private:
    enum class Shown
    {
        hidden,       // nothing to tell
        mustAnswer,   // stays until the next signal
        outcome       // hides on a click or after a while
    };

    void show (Shown how);
    void endWait();
    void timerCallback() override;

    std::unique_ptr<DialogButton> button;
    std::unique_ptr<juce::Drawable> boardPicture;
    juce::Rectangle<float> pictureArea { 0.0f, 0.0f, 300.0f, 110.0f };
    bool waiting = false;
    Shown shown = Shown::hidden;
    nod::scoped_connection notRecognizedConnection, availableConnection, replugConnection, failedConnection,
        succeededConnection, upToDateConnection;
};

} // namespace Zelo::Vemo::GUI
