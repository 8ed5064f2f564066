// The work page's answers to the user's choices on it (a track, a preset, a
// page of presets, a pad option) and to the project's signals (a new track,
// the song position, play-only mode, the player's start, a track's
// quantization).

#include <fmt/core.h>

#include "Data/ModuleNames.h"
#include "Data/Pads/Pad.h"
#include "Data/Zelo.h"
#include "GUI/Resources.h"
#include "GUI/Work/Work.h"

namespace Zelo::Vemo::GUI
{

// The sign test must come before the cast: -1 turned into size_t would become a huge position
// instead of no track.
Data::Track* Work::track (int64_t index) const
{
    if (root == nullptr || index < 0)
        return nullptr;
    return root->getProject()->getTrack ((size_t) index);
}

// Builds a new picture on each call, and null when the module type has none. White is the part of
// the picture that takes the track's colour.
std::shared_ptr<juce::Component> Work::makeTrackPicture (const Data::Track& t, juce::Colour colour) const
{
    auto picture = createModulePicture (t.moduleType);
    if (picture == nullptr)
        return nullptr;
    picture->replaceColour (juce::Colour (0xffffffff), colour);
    // Clicks pass through the picture to the component behind it.
    picture->setInterceptsMouseClicks (false, false);
    return picture;
}

// Brings the whole page in line with one track: presets, pad options, quantization, focus and
// pane. The steps depend on each other: currentPreset must be set before showPresetPage, and
// selectedTrack before getOptionIndex, because those read the members and take no track. A track
// with no presets, or with an instrument that is not among them, does not become the selected one.
void Work::selectTrack (size_t index)
{
    auto project = root != nullptr ? root->getProject() : nullptr;
    auto* chosen = project != nullptr ? project->getTrack (index) : nullptr;
    if (chosen == nullptr)
        return;
    // A track made from a template is selected in its template's place. The
    // follower is found by the link itself: its position in the list is not
    // necessarily the next one.
    size_t newIndex = index;
    if (auto follower = chosen->getDerivedTrack())
    {
        size_t followerIndex = 0;
        if (project->getTrackIndex (follower, followerIndex))
        {
            chosen = follower.get();
            newIndex = followerIndex;
        }
    }
    auto& t = *chosen;
    presetNames = Data::presetNamesForModule (project->getPresetGroups(), t.moduleType);
    if (presetNames.empty())
        return;
    const auto found = std::find (presetNames.begin(), presetNames.end(), t.instrument);
    if (found == presetNames.end())
        return;
    currentPreset = (int) (found - presetNames.begin());

    const juce::Colour c (Data::colorFromIndex ((int) t.colour));
    presetSelector->setCentreComponent (makeTrackPicture (t, c), 180.0f, 56.0f, 100.0f, false);
    presetSelector->setSelectionColour (c);
    selectedTrack = (int64_t) newIndex;
    // Integer division finds the page. If a page held 8 names, preset 10 would open page 1. The
    // page buttons keep their present visibility.
    showPresetPage ((size_t) currentPreset / presetsPerPage, false);

    optionRows.clear();
    const auto pad = Data::createPad (t.moduleType);
    if (pad != nullptr)
        for (const auto& option : pad->getOptions())
        {
            std::vector<std::string> labels;
            // Labels keep the order of option.values, so a column in the selector is also the
            // index that setTrackOption uses to find the value.
            for (const auto& [value, label] : option.values)
                labels.push_back (label);
            optionRows.push_back (std::move (labels));
        }
    // A JUCE component has at most one parent, so this selector gets a picture of its own instead
    // of sharing the preset selector's.
    auto picture = makeTrackPicture (t, c);
    if (optionRows.size() == 1)
    {
        optionSelector->setCentreComponent (picture, 180.0f, 56.0f, 100.0f, false);
        optionSelector->setSelectionColour (c);
        optionSelector->setItems (optionRows[0], getOptionIndex (0));
    }
    else if (optionRows.size() == 2)
    {
        // With two options the rings are nested: row 1 surrounds the picture, and its selector
        // then becomes the centre of row 0's.
        innerOptionSelector->setCentreComponent (picture, 180.0f, 56.0f, 100.0f, false);
        innerOptionSelector->setSelectionColour (c);
        innerOptionSelector->setItems (optionRows[1], getOptionIndex (1));
        optionSelector->setCentreComponent (innerOptionSelector, 0.74f, 0.74f, 0.36f, true);
        optionSelector->setSelectionColour (c);
        optionSelector->setItems (optionRows[0], getOptionIndex (0));
    }

    quantizeView->setTrackIndex ((int) selectedTrack);
    quantizeView->setColour (c);
    // Called directly to refresh the button's icon for the new selection.
    trackQuantizationDidChange ((int) selectedTrack, t.quantizationDiv, t.quantizationLevel);
    focus->setTrack (t);
    // No null test is needed: chosen could only come from root's project.
    auto workspace = root->getWorkspace();
    workspace->setAccentColour (c.getARGB());
    workspace->setPaneWithFlag (0, ! optionRows.empty());
}

// Shows one page of presetNames. A page past the end becomes the last one, so nextPresetPage may
// ask for one too many; with no pages the result is 0, because pages - 1 would wrap around.
void Work::showPresetPage (size_t page, bool updateButtons)
{
    const size_t pages = presetPageCount();
    presetPage = pages == 0 ? 0 : std::min (page, pages - 1);
    std::vector<std::string> items;
    for (size_t i = presetPage * presetsPerPage; i < presetNames.size() && items.size() < presetsPerPage; ++i)
        items.push_back (presetNames[i]);
    // Signed, because the current preset may lie on an earlier page. With 8 names a page, preset
    // 10 gives 2 on page 1, 10 on page 0 and -6 on page 2; the last two are out of range and
    // highlight nothing.
    const int highlight = currentPreset - (int) (presetsPerPage * presetPage);
    presetSelector->setItems (std::move (items), highlight >= 0 && highlight < (int) presetsPerPage ? (size_t) highlight
                                                                                                      : (size_t) -1);
    if (updateButtons)
    {
        previousPageButton->setVisible (presetPage > 0);
        nextPageButton->setVisible (presetPage + 1 < pages);
    }
}

void Work::nextPresetPage() { showPresetPage (presetPage + 1, true); }

void Work::previousPresetPage()
{
    if (presetPage > 0)
        showPresetPage (presetPage - 1, true);
}

// Takes a position on the shown page, not in the full list of presets.
void Work::presetSelected (size_t index)
{
    const auto& items = presetSelector->getItems();
    if (index >= items.size() || root == nullptr)
        return;
    auto project = root->getProject();
    const std::string name = items[index];
    if (selectedTrack >= 0)
        project->updateTrackInstrument ((size_t) selectedTrack, name);
    // Reverses the split made by showPresetPage: with 8 names a page, position 2 on page 1 is
    // preset 2 + 8 = 10.
    currentPreset = (int) (index + presetsPerPage * presetPage);
    if (auto* t = track (selectedTrack))
        focus->setTrack (*t);
}

// Row is the pad option and column the value within it. Both are checked against a newly made pad,
// since the selectors hold only labels.
void Work::setTrackOption (size_t row, size_t column)
{
    auto* t = track (selectedTrack);
    if (t == nullptr)
        return;
    const auto pad = Data::createPad (t->moduleType);
    if (pad == nullptr)
        return;
    const auto& options = pad->getOptions();
    if (row >= options.size() || column >= options[row].values.size())
        return;
    auto userOptions = t->userOptions;
    // What is stored is the value, under the option's name; the label is for display.
    userOptions[options[row].name] = options[row].values[column].first;
    t->userOptions = userOptions;
    // A disabled track keeps the choice but sends nothing now.
    if (t->enabled)
        Data::sendInstrumentData (*t);
    focus->setTrack (*t);
}

// Finds the column to highlight for a row by looking up the track's stored value. Each failure,
// including a stored value the pad does not offer, falls back to 0, the first column.
size_t Work::getOptionIndex (size_t row) const
{
    // The upper bound matters as well, because tracks is indexed directly below.
    if (root == nullptr || selectedTrack < 0 || (size_t) selectedTrack >= root->getProject()->getTrackCount())
        return 0;
    const auto& t = *root->getProject()->tracks[(size_t) selectedTrack];
    const auto pad = Data::createPad (t.moduleType);
    if (pad == nullptr || row >= pad->getOptions().size())
        return 0;
    const auto& option = pad->getOptions()[row];
    const auto stored = t.userOptions.find (option.name);
    const std::string value = stored != t.userOptions.end() ? stored->second : std::string();
    for (size_t i = 0; i < option.values.size(); ++i)
        if (option.values[i].first == value)
            return i;
    return 0;
}

// Ignores the division and level passed in and reads the level from the track itself, so
// selectTrack can call it too. Above 0 the magnet is filled and takes the track's colour;
// otherwise it is an outline in its own colour.
void Work::trackQuantizationDidChange (int trackIndex, int, float)
{
    auto* t = track (trackIndex);
    if (t == nullptr)
        return;
    auto icon = createIcon (t->quantizationLevel > 0.0f ? Icon::MagnetFilled : Icon::MagnetOutline);
    if (icon != nullptr && t->quantizationLevel > 0.0f)
        icon->replaceColour (juce::Colour (0xff000000), juce::Colour (Data::colorFromIndex ((int) t->colour)));
    quantizeButton->setComponent (icon);
}

void Work::trackAdded (const std::shared_ptr<Data::Track>& added)
{
    if (root == nullptr)
        return;
    size_t position = 0;
    if (! root->getProject()->getTrackIndex (added, position))
        return;
    auto workspace = root->getWorkspace();
    // Read before selectTrack, which itself switches to pane 0; the value is needed afterwards to
    // restore the pane.
    const int p = workspace->getPane();
    // On pane 2 a new track changes neither the selection nor the pane.
    if (p == 2)
        return;
    selectTrack (position);
    // Pane 3 is kept only for a track with pad options; without them the page goes to pane 0.
    if (p == 3 && optionRows.empty())
        workspace->setPaneWithFlag (0, false);
    else
        workspace->setPaneWithFlag (p, ! optionRows.empty());
}

void Work::songPositionDidChange (int bar, int beat, int)
{
    // Bars below 1 are the count-in, when the button shows the beat number; from bar 1 on the text
    // is cleared.
    recordButton->setCountInText (bar >= 1 ? std::string() : fmt::format ("{}", beat));
    recordButton->repaint();
    // The position can change within a beat, so the timeline is told only when the beat number
    // differs from the last one.
    if (beat != lastBeat)
    {
        timeline->lightBeat (bar, beat);
        lastBeat = beat;
    }
}

void Work::onPlayOnlyChanged (bool playOnly)
{
    recordButton->setVisible (! playOnly);
    // Lays the page out again now that the button has appeared or gone.
    resized();
}

void Work::onPlayerInitialised()
{
    auto* player = root != nullptr ? root->getProject()->getPlayer() : nullptr;
    if (player != nullptr)
        player->addMidiListener (std::shared_ptr<Player::IMidiListener> (focus));
}

} // namespace Zelo::Vemo::GUI
