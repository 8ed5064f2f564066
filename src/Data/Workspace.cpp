/*
 * Holds the view state. The public operations set the fields, using showPane and closePanelsExcept
 * where panels must close, and emit changed last, so listeners read the finished state. The two
 * helpers emit nothing, which keeps it at one signal per operation.
 */
#include "Data/Workspace.h"

namespace Zelo::Vemo::Data
{

Workspace::Workspace (Zelo* dataRoot) : owner (dataRoot) {}

// A null keep closes all five. The kept panel is not opened here; its toggle has already set it.
void Workspace::closePanelsExcept (bool* keep)
{
    for (auto* panel : { &panel1, &panel2, &panel3, &panel4, &panel5 })
        if (panel != keep)
            *panel = false;
    selection = 0;
}

void Workspace::showPane (bool showHome, int32_t newPane)
{
    home = showHome;
    closePanelsExcept (nullptr);
    pane = newPane;
}

void Workspace::reset()
{
    showPane (false, startPane);
    changed();
}

void Workspace::toggleHome()
{
    // The pane returns to startPane both ways.
    showPane (! home, startPane);
    changed();
}

void Workspace::setPane (int32_t newPane)
{
    showPane (false, newPane);
    changed();
}

void Workspace::setPaneWithFlag (int32_t newPane, bool flag)
{
    showPane (false, newPane);
    paneFlag = flag;
    changed();
}

void Workspace::setSelection (int32_t newSelection)
{
    selection = newSelection;
    changed();
}

void Workspace::togglePanel1()
{
    panel1 = ! panel1;
    if (panel1)
        closePanelsExcept (&panel1);
    changed();
}

void Workspace::togglePanel2()
{
    panel2 = ! panel2;
    if (panel2)
        closePanelsExcept (&panel2);
    changed();
}

void Workspace::togglePanel3()
{
    panel3 = ! panel3;
    if (panel3)
        closePanelsExcept (&panel3);
    selection = 0;
    changed();
}

void Workspace::togglePanel4()
{
    panel4 = ! panel4;
    if (panel4)
        closePanelsExcept (&panel4);
    changed();
}

void Workspace::togglePanel5()
{
    // Panel 5 can open over panel 1, but opening panel 1 closes it.
    panel5 = ! panel5;
    changed();
}

} // namespace Zelo::Vemo::Data
