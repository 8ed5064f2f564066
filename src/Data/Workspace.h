#pragma once

// What the user interface shows: the home page or the work page, which of
// five overlay panels is open, the active pane of the work page, the extra
// view it shows in pane 2, and the colour of the track it last selected. The
// views change it through the operations below and follow its one signal.
//
// Message thread only; no locks. Every mutator but setAccentColour emits
// changed exactly once, after its change, whether or not a value changed.
//
// Panels: opening panel 1, 2, 3 or 4 closes every other panel and clears the
// selection; closing one changes nothing else, except that closing panel 3
// also clears the selection. Panel 5 toggles alone. Home and pane changes
// close every panel and clear the selection.

#include <cstdint>
#include <memory>

#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{

class Zelo;

class Workspace : public std::enable_shared_from_this<Workspace>
{
public:
    static constexpr int32_t startPane = 2;
    static constexpr uint32_t startAccentColour = 0xFFFFFFFF;

    explicit Workspace (Zelo* owner);

    void reset();
    void toggleHome();
    void setPane (int32_t newPane);
    void setPaneWithFlag (int32_t newPane, bool flag);
    void setSelection (int32_t newSelection);
    // No signal: the colour reaches the views with the next change.
    void setAccentColour (uint32_t argb) noexcept { accentColour = argb; }

    void togglePanel1();
    void togglePanel2();
    void togglePanel3();
    void togglePanel4();
    void togglePanel5();

    bool isHome() const noexcept { return home; }
    bool isPanel1Open() const noexcept { return panel1; }
    bool isPanel2Open() const noexcept { return panel2; }
    bool isPanel3Open() const noexcept { return panel3; }
    bool isPanel4Open() const noexcept { return panel4; }
    bool isPanel5Open() const noexcept { return panel5; }
    int32_t getSelection() const noexcept { return selection; }
    int32_t getPane() const noexcept { return pane; }
    bool getPaneFlag() const noexcept { return paneFlag; }
    uint32_t getAccentColour() const noexcept { return accentColour; }

    Zelo* const owner;
    nod::signal_type<nod::singlethread_policy, void()> changed;

private:
    void closePanelsExcept (bool* keep);
    void showPane (bool showHome, int32_t newPane);

    bool home = true;
    bool panel1 = false;
    bool panel2 = false;
    bool panel3 = false;
    bool panel4 = false;
    bool panel5 = false;
    int32_t selection = 0;
    int32_t pane = startPane;
    bool paneFlag = false;
    uint32_t accentColour = startAccentColour;
};

} // namespace Zelo::Vemo::Data
