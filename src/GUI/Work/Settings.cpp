/*
 * Builds the rows of the settings panel and ties them to the project and the workspace. Controls
 * read their state through getters and write it back from their clicked or valueChanged signals,
 * so the rows keep no copy of it. The texts of the title and the "Bar" row are copies, refreshed
 * when the panel becomes visible. The signal connections are scoped members and end with their
 * owner, which their lambdas capture. All three components can be built with a null root.
 */
#include "GUI/Work/Settings.h"

#include <fmt/core.h>

#include "Data/ContentFolders.h"
#include "Data/Zelo.h"
#include "GUI/DialogRename.h"
#include "GUI/Dialogs.h"
#include "GUI/Resources.h"
#include "ZeLib/Utilities/FileUtilities.h"

namespace Zelo::Vemo::GUI
{

namespace
{
void setUpRowLabel (juce::Label& label, const char* text)
{
    label.setFont (getNormalFont (18));
    label.setColour (juce::Label::textColourId, juce::Colours::white);
    label.setJustificationType (juce::Justification::centredLeft);
    // Clicks on the text go to the row behind it.
    label.setInterceptsMouseClicks (false, false);
    label.setText (text, juce::dontSendNotification);
}

void paintRow (juce::Graphics& g, juce::Component& row)
{
    g.setColour (juce::Colour (0xff222222));
    g.fillRoundedRectangle (row.getLocalBounds().toFloat(), 6.0f);
}
} // namespace

SettingsMetronomeVolume::SettingsMetronomeVolume (Data::Zelo* rootToUse)
    : label (std::make_shared<juce::Label>()), icon (createIcon (Icon::Speaker)),
      slider (std::make_shared<ZeLib::GUI::Slider>()), root (rootToUse)
{
    setUpRowLabel (*label, "BPM");
    slider->setOrientation (ZeLib::GUI::Slider::horizontal);
    addAndMakeVisible (*label);
    if (icon != nullptr)
        addAndMakeVisible (*icon);
    addAndMakeVisible (*slider);
    // The volume is read from the project at each call, so a change made elsewhere shows at the
    // slider's next read. Without a root the slider reads 0.
    slider->valueGetter = [this] { return root != nullptr ? root->getProject()->getMetronomeVolume() : 0.0f; };
    valueConnection = slider->valueChanged.connect ([this] (float value) {
        if (root != nullptr)
            root->getProject()->setMetronomeVolume (value);
    });
}

void SettingsMetronomeVolume::paint (juce::Graphics& g) { paintRow (g, *this); }

void SettingsMetronomeVolume::resized()
{
    auto area = getLocalBounds().withTrimmedLeft (10).withTrimmedRight (10);
    label->setBounds (area.removeFromLeft (46));
    // The icon's space is taken even when there is no icon, so the slider keeps its place. In a
    // row 300 wide the slider gets 280 - 46 - 28 - 8 = 198.
    auto iconArea = area.removeFromLeft (28);
    if (icon != nullptr)
        icon->setBounds (iconArea);
    area.removeFromLeft (8);
    slider->setBounds (area);
}

SettingsPlayOnlyButton::SettingsPlayOnlyButton (Data::Zelo* rootToUse)
    : label (std::make_shared<juce::Label>()), switchButton (std::make_shared<ZeLib::GUI::SwitchButton>()), root (rootToUse)
{
    setUpRowLabel (*label, "Play only");
    addAndMakeVisible (*label);
    addAndMakeVisible (*switchButton);
    // The lambdas below use root unchecked and rely on this return; without a root the switch is
    // shown but does nothing.
    if (root == nullptr)
        return;
    switchButton->stateGetter = [this] { return root->getProject()->isPlayOnly(); };
    clickConnection = switchButton->clicked.connect ([this] {
        auto project = root->getProject();
        project->setPlayOnly (! project->isPlayOnly());
    });
    // Repaints when the mode changes from anywhere, including this switch, whose click only writes
    // to the project.
    playOnlyConnection = root->getProject()->playOnlyChanged.connect ([this] (bool) { repaint(); });
}

void SettingsPlayOnlyButton::paint (juce::Graphics& g) { paintRow (g, *this); }

void SettingsPlayOnlyButton::resized()
{
    auto area = getLocalBounds().withTrimmedLeft (10).withTrimmedRight (10);
    label->setBounds (area.removeFromLeft (90));
    // The switch is 56 wide, or whatever the label leaves: a row of 140 has 120 inside the margins
    // and 30 after the label.
    switchButton->setBounds (area.removeFromRight (std::min (area.getWidth(), 56)));
}

Settings::Settings (Data::Zelo* rootToUse) : title (std::make_shared<ZeLib::GUI::TextButton>()), root (rootToUse)
{
    title->label->setFont (getNormalFont (16));
    title->label->setColour (juce::Label::textColourId, juce::Colours::white);
    title->label->setJustificationType (juce::Justification::centred);
    title->label->setInterceptsMouseClicks (false, false);

    auto makeButton = [] (const char* text) {
        auto button = std::make_shared<SettingsButton>();
        button->setTitle (text);
        return button;
    };
    auto audio = makeButton ("Audio settings");
    auto bar = makeButton ("Bar");
    auto credits = makeButton ("Credits");
    rows[audioSettingsRow] = audio;
    rows[barRow] = bar;
    rows[creditsRow] = credits;
    rows[metronomeRow] = std::make_shared<SettingsMetronomeVolume> (root);
    rows[playOnlyRow] = std::make_shared<SettingsPlayOnlyButton> (root);
    addAndMakeVisible (*title);
    for (auto& [key, component] : rows)
        addAndMakeVisible (*component);
    // The panel's own surface takes no clicks, only its children do.
    setInterceptsMouseClicks (false, true);

    // The title and "Credits" are plain commands, so their state is constantly off.
    title->stateGetter = [] { return false; };
    titleConnection = title->clicked.connect ([this] { renameSong(); });
    audioConnection = audio->clicked.connect ([this] {
        // Does nothing when no JUCE application object is running.
        if (juce::JUCEApplicationBase::getInstance() == nullptr)
            return;
        if (root != nullptr)
            root->getWorkspace()->togglePanel3();
        // Calling an empty std::function would throw, and the application may not have set this
        // one.
        if (showAudioSettings)
            showAudioSettings();
    });
    credits->stateGetter = [] { return false; };
    creditsConnection = credits->clicked.connect ([this] {
        if (root != nullptr)
            root->getWorkspace()->togglePanel1();
    });
    // The handlers above check root themselves; those below do not, so they are connected only
    // when there is one.
    if (root == nullptr)
        return;
    clipConnection = root->getProject()->trackClipChanged.connect ([this] (int) { updateTrackEntry(); });
    bar->stateGetter = [this] { return root->getWorkspace()->getSelection() == 1; };
    // Selection 1 is what lights this row. A click on the lit row goes back to 0, and from any
    // other selection it goes to 1.
    barConnection = bar->clicked.connect ([this] {
        auto workspace = root->getWorkspace();
        workspace->setSelection (workspace->getSelection() == 1 ? 0 : 1);
    });
}

// Without a player the row keeps its last text. The cast inside row() throws for a row that is not
// a SettingsButton, which barRow is.
void Settings::updateTrackEntry()
{
    auto* player = root != nullptr ? root->getProject()->getPlayer() : nullptr;
    if (player != nullptr)
        row (barRow).setValueText (fmt::format ("{}", player->getClipDefaultLength()));
}

// No signal connected here reports a new song name, so the title is read each time the panel is
// shown. Hiding it changes nothing.
void Settings::visibilityChanged()
{
    if (! isVisible() || root == nullptr)
        return;
    updateTrackEntry();
    title->label->setText (juce::String::fromUTF8 (root->getProject()->name.c_str()), juce::dontSendNotification);
}

void Settings::renameSong()
{
    // Only a song inside the user's projects folder can be renamed; for others a click on the
    // title has no effect.
    if (root == nullptr || ! ZeLib::Utilities::isPathInside (root->getProject()->file, App::getUserProjectsFolder()))
        return;
    root->getWorkspace()->togglePanel3();
    DialogRename dialog ("Rename", "Enter a new name for this song", title->label->getText().toStdString(), "Cancel", "Rename",
                         false);
    dialog.setSize (500, 270);
    // The panel may be gone once the dialog's loop returns: keep what is
    // needed on the stack.
    auto* const dataRoot = root;
    showDialog (dialog, getParentComponent());
    // Null or empty text leaves the name as it was.
    if (dialog.enteredText != nullptr && ! dialog.enteredText->empty())
        dataRoot->renameProject (*dialog.enteredText);
}

void Settings::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 10.0f); }

void Settings::resized()
{
    const int w = getWidth(), h = getHeight();
    auto area = getLocalBounds().withTrimmedBottom (20).withTrimmedTop (20).withTrimmedLeft (20).withTrimmedRight (20);
    title->setBounds (area.removeFromTop (20));
    const int n = (int) rows.size();
    // Shares out the height left after margins, title and gaps, and cannot go negative. With five
    // rows and h = 400 that is (400 - 60 - 100 + 20) / 5 = 52 for each.
    const int e = std::max (h - 60 - 20 * n + 20, 0) / n;
    (void) w;
    auto take = [&] (int key) {
        if (auto found = rows.find (key); found != rows.end())
            found->second->setBounds (area.removeFromBottom (e));
    };
    // Rows are stacked from the bottom up, so the first one taken is the lowest and "Bar" ends up
    // on top.
    take (creditsRow);
    area.removeFromBottom (10);
    if (rows.count (audioSettingsRow) != 0)
    {
        take (audioSettingsRow);
        area.removeFromBottom (10);
    }
    take (playOnlyRow);
    area.removeFromBottom (10);
    take (metronomeRow);
    area.removeFromBottom (10);
    take (barRow);
}

} // namespace Zelo::Vemo::GUI
