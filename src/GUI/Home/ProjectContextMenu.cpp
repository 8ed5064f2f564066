/*
 * Shows a tile copy with a column of buttons that slides open. Entries are added first; show()
 * then takes the copy, sizes the menu and starts the timer. Each tick derives currentHeight from
 * the elapsed time, and resized() spreads the buttons over that height.
 */
#include "GUI/Home/ProjectContextMenu.h"

#include <algorithm>

namespace Zelo::Vemo::GUI
{

ProjectContextMenu::ProjectContextMenu()
{
    backdrop.onClick = [this] { setVisible (false); };
}

std::shared_ptr<ZeLib::GUI::CircularButton> ProjectContextMenu::addEntry (Icon icon, juce::Colour colour)
{
    auto picture = createIcon (icon);
    if (picture != nullptr)
        picture->replaceColour (juce::Colour (0xffffffff), colour);
    auto button = std::make_shared<ZeLib::GUI::CircularButton>();
    if (picture != nullptr)
        button->setComponent (picture);
    button->setSize (entrySize, entrySize);
    entries.push_back (button);
    addAndMakeVisible (*button);
    // Keeps the entries above the tile copy, which show() adds after them.
    button->setAlwaysOnTop (true);
    return button;
}

void ProjectContextMenu::show (std::unique_ptr<juce::Component> copy, bool nearRightEdge)
{
    entryShift = nearRightEdge ? nearEdgeShift : 0;
    tileCopy = std::move (copy);
    int copyWidth = 0, copyHeight = 0;
    if (tileCopy != nullptr)
    {
        addAndMakeVisible (*tileCopy);
        copyWidth = tileCopy->getWidth();
        copyHeight = tileCopy->getHeight();
    }
    currentHeight = 0;
    targetHeight = entrySize * static_cast<int> (entries.size());
    setSize (copyWidth + entrySize, std::max (copyHeight, targetHeight));
    startTime = clock();
    setVisible (true);
    // Called directly because setSize() does nothing when the size is unchanged, and the entries
    // must start collapsed.
    resized();
    stopTimer();
    startTimer (10);
}

void ProjectContextMenu::timerCallback()
{
    const auto elapsed = clock() - startTime;
    // With four entries the target is 240, so after 150 ms the height is 150 * (240 / 300) = 120.
    // Late ticks catch up, since only the elapsed time counts.
    currentHeight = static_cast<int> (static_cast<float> (elapsed) * (static_cast<float> (targetHeight) / float (revealMs)));
    if (currentHeight >= targetHeight)
    {
        currentHeight = targetHeight;
        stopTimer();
    }
    resized();
    repaint();
}

void ProjectContextMenu::setVisible (bool shouldBeVisible)
{
    backdrop.setVisible (shouldBeVisible);
    juce::Component::setVisible (shouldBeVisible);
}

void ProjectContextMenu::resized()
{
    if (entries.empty())
        return;
    juce::Grid grid;
    grid.templateColumns = { juce::Grid::TrackInfo (juce::Grid::Fr (1)) };
    for (size_t i = 0; i < entries.size(); ++i)
        grid.templateRows.add (juce::Grid::TrackInfo (juce::Grid::Fr (1)));
    for (auto& entry : entries)
        grid.items.add (juce::GridItem (*entry).withSize (float (entrySize), float (entrySize)));
    const int c = tileCopy != nullptr ? std::min (getWidth(), tileCopy->getWidth()) : 0;
    // For a copy 190 wide the column starts at 190, or at 80 with the shift of 110, and stays 60
    // wide.
    grid.performLayout (juce::Rectangle<int> (c - entryShift, 0, getWidth() - c, currentHeight));
}

} // namespace Zelo::Vemo::GUI
