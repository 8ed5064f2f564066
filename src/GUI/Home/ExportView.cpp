/*
 * Lays out a small panel with two icon buttons and their captions, plus a wait caption that starts
 * hidden. A button click is passed on through a signal and does no export work here. Showing and
 * hiding run through one override that keeps the backdrop in step with the panel and tells the
 * owner when it closes.
 */
#include "GUI/Home/ExportView.h"

#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
std::shared_ptr<ZeLib::GUI::CircularButton> makeIconButton (Icon icon)
{
    auto button = std::make_shared<ZeLib::GUI::CircularButton>();
    button->setComponent (createIcon (icon));
    button->stateGetter = [] { return false; };
    return button;
}

std::shared_ptr<juce::Label> makeCaption (const char* text)
{
    auto label = std::make_shared<juce::Label>();
    setUpTextLabel (*label, getNormalFont (12), juce::Justification::centred, text);
    return label;
}
} // namespace

ExportView::ExportView()
{
    projectButton = makeIconButton (Icon::ProjectFolder);
    audioButton = makeIconButton (Icon::Waveform);
    projectLabel = makeCaption ("Project");
    audioLabel = makeCaption ("Audio");
    waitLabel = makeCaption ("Please wait...");

    addAndMakeVisible (*projectButton);
    addAndMakeVisible (*projectLabel);
    addAndMakeVisible (*audioButton);
    addAndMakeVisible (*audioLabel);
    addChildComponent (*waitLabel);

    projectConnection = projectButton->clicked.connect ([this] { projectExportRequested(); });
    audioConnection = audioButton->clicked.connect ([this] { audioExportRequested(); });
    backdrop.onClick = [this] { setVisible (false); };
    backdrop.spare (this, 10);
}

void ExportView::setVisible (bool shouldBeVisible)
{
    // Read before the base call changes it, so onHidden runs only on a change from shown to
    // hidden; hiding a hidden view stays silent.
    const bool wasVisible = isVisible();
    backdrop.setVisible (shouldBeVisible);
    juce::Component::setVisible (shouldBeVisible);
    if (wasVisible && ! shouldBeVisible)
        onHidden();
}

void ExportView::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 10.0f); }

void ExportView::resized()
{
    // Audio is stacked from the top and project from the bottom. At height 340 the audio caption
    // ends at 155 and the project button starts at 185, so the wait caption, 160 to 180, fits
    // between them.
    auto area = getLocalBounds();
    area.removeFromTop (40);
    audioButton->setBounds (area.removeFromTop (85));
    area.removeFromTop (10);
    audioLabel->setBounds (area.removeFromTop (20));
    waitLabel->setBounds (0, getHeight() / 2 - 10, getWidth(), 20);
    area.removeFromBottom (40);
    projectLabel->setBounds (area.removeFromBottom (20));
    area.removeFromBottom (10);
    projectButton->setBounds (area.removeFromBottom (85));
}

} // namespace Zelo::Vemo::GUI
