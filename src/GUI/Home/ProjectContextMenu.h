#pragma once

// The pop-up of a tile's options button: a copy of the tile with a column of
// round icon buttons beside it that slides open downwards over 300 ms, over a
// veil that closes it when clicked. The menu knows nothing of projects: its
// owner adds the entries and connects their clicks. Message thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Dialogs.h"
#include "GUI/Resources.h"
#include "ZeLib/GUI/CircularButton.h"

namespace Zelo::Vemo::GUI
{

class ProjectContextMenu : public juce::Component, private juce::Timer
{
public:
    static constexpr int entrySize = 60;
    static constexpr int revealMs = 300;
    static constexpr int nearEdgeShift = 110;

    ProjectContextMenu();

    BackdropComponent backdrop;

    // Milliseconds of a monotonic counter; tests step their own.
    std::function<juce::uint32()> clock = [] { return juce::Time::getMillisecondCounter(); };

    std::shared_ptr<ZeLib::GUI::CircularButton> addEntry (Icon icon, juce::Colour colour);

    // Takes the copy and opens the menu; nearRightEdge moves the column of
    // entries over the tile's right part.
    void show (std::unique_ptr<juce::Component> tileCopy, bool nearRightEdge);

    const std::vector<std::shared_ptr<ZeLib::GUI::CircularButton>>& getEntries() const { return entries; }
    juce::Component* getTileCopy() const { return tileCopy.get(); }
    int getCurrentHeight() const { return currentHeight; }
    int getTargetHeight() const { return targetHeight; }
    bool isRevealing() const { return isTimerRunning(); }

    // One step of the reveal (the 10 ms timer's work).
    void timerCallback() override;

    void setVisible (bool shouldBeVisible) override;
    void resized() override;

private:
    std::unique_ptr<juce::Component> tileCopy;
    std::vector<std::shared_ptr<ZeLib::GUI::CircularButton>> entries;
    int currentHeight = 0;
    int targetHeight = 500;
    juce::uint32 startTime = 0;
    int entryShift = 0;
};

} // namespace Zelo::Vemo::GUI
