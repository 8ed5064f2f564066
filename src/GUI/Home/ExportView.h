#pragma once

// The home page's export choice: "Project" (the project file) or "Audio" (the
// song bounced to a WAV file), with "Please wait..." while the audio renders.
// The view only reports the choice; its owner exports and decides when it
// shows, waits and closes. Message thread only.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Dialogs.h"
#include "ZeLib/GUI/CircularButton.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::GUI
{

class ExportView : public juce::Component
{
public:
    ExportView();

    BackdropComponent backdrop;
    std::shared_ptr<ZeLib::GUI::CircularButton> projectButton, audioButton;
    std::shared_ptr<juce::Label> projectLabel, audioLabel, waitLabel;

    nod::signal<void()> projectExportRequested;
    nod::signal<void()> audioExportRequested;
    // Called whenever the view is hidden (by its veil or by its owner), so the
    // owner can drop what it still waits for.
    std::function<void()> onHidden = [] {};

    void setWaiting (bool waiting) { waitLabel->setVisible (waiting); }
    bool isWaiting() const { return waitLabel->isVisible(); }

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    nod::scoped_connection projectConnection, audioConnection;
};

} // namespace Zelo::Vemo::GUI
