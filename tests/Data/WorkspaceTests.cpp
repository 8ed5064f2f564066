// The user-interface state that the views share.

#include <functional>

#include <gtest/gtest.h>

#include "Data/Workspace.h"

namespace Zelo::Vemo::Data
{
namespace
{

// A snapshot of what the views can ask for, so a whole state can be compared and printed at once.
// Index 0 of panels is panel 1.
struct State
{
    bool home;
    bool panels[5];
    int selection;
    int pane;

    // The arrays are compared element by element; == between two built-in arrays would compare
    // their addresses.
    bool operator== (const State& o) const
    {
        return home == o.home && std::equal (panels, panels + 5, o.panels) && selection == o.selection && pane == o.pane;
    }
};

// GoogleTest uses this to show both states when a comparison fails.
std::ostream& operator<< (std::ostream& s, const State& st)
{
    s << "home " << st.home << " panels ";
    for (bool p : st.panels)
        s << p;
    return s << " selection " << st.selection << " pane " << st.pane;
}

// Reads through the public getters only. The values are matched to State by position, so the order
// here must follow its members.
State stateOf (const Workspace& w)
{
    return { w.isHome(),
             { w.isPanel1Open(), w.isPanel2Open(), w.isPanel3Open(), w.isPanel4Open(), w.isPanel5Open() },
             w.getSelection(),
             w.getPane() };
}

using Step = std::function<void (Workspace&)>;

// Steps run in order on a new workspace, with the state they should end in.
struct Scenario
{
    const char* name;
    std::vector<Step> steps;
    State expected;
};

void PrintTo (const Scenario& c, std::ostream* os)
{
    *os << c.name;
}

// These have to stand above scenarios: objects at this level are initialised from top to bottom,
// and the table copies them.
const Step panel1 = [] (Workspace& w) { w.togglePanel1(); };
const Step panel2 = [] (Workspace& w) { w.togglePanel2(); };
const Step panel3 = [] (Workspace& w) { w.togglePanel3(); };
const Step panel4 = [] (Workspace& w) { w.togglePanel4(); };
const Step panel5 = [] (Workspace& w) { w.togglePanel5(); };
const Step select1 = [] (Workspace& w) { w.setSelection (1); };
const Step home = [] (Workspace& w) { w.toggleHome(); };
const Step reset = [] (Workspace& w) { w.reset(); };
// Captures p by value because the returned step runs long after this call has ended.
Step pane (int p) { return [p] (Workspace& w) { w.setPane (p); }; }

// Panels 1 to 4 replace one another, while panel 5 can open beside one of them and closes when
// another opens. For homeClosesPanels, pane (1) leaves home, panels 2 and 5 open, the selection
// becomes 1, and home then closes both, clears the selection and returns to pane 2.
const Scenario scenarios[] = {
    { "fresh", {}, { true, { 0, 0, 0, 0, 0 }, 0, 2 } },
    { "panel2Twice", { panel4, panel2, panel2 }, { true, { 0, 0, 0, 0, 0 }, 0, 2 } },
    { "closingPanel3ClearsTheSelection", { panel3, select1, panel3 }, { true, { 0, 0, 0, 0, 0 }, 0, 2 } },
    { "closingPanel2KeepsTheSelection", { panel2, select1, panel2 }, { true, { 0, 0, 0, 0, 0 }, 1, 2 } },
    { "openingClearsTheSelection", { select1, panel1 }, { true, { 1, 0, 0, 0, 0 }, 0, 2 } },
    { "panel5StaysWithAnother", { panel2, panel5 }, { true, { 0, 1, 0, 0, 1 }, 0, 2 } },
    { "openingAnotherClosesPanel5", { panel2, panel5, panel4 }, { true, { 0, 0, 0, 1, 0 }, 0, 2 } },
    { "panel5KeepsTheSelection", { select1, panel5, panel5 }, { true, { 0, 0, 0, 0, 0 }, 1, 2 } },
    { "panelsLeaveHomeAndPaneAlone", { pane (3), panel1, panel3 }, { false, { 0, 0, 1, 0, 0 }, 0, 3 } },
    { "homeOnce", { home }, { false, { 0, 0, 0, 0, 0 }, 0, 2 } },
    { "homeTwice", { home, home }, { true, { 0, 0, 0, 0, 0 }, 0, 2 } },
    { "homeClosesPanels", { pane (1), panel2, panel5, select1, home }, { true, { 0, 0, 0, 0, 0 }, 0, 2 } },
    { "samePaneStillCloses", { panel4, panel5, select1, pane (2) }, { false, { 0, 0, 0, 0, 0 }, 0, 2 } },
    { "resetFromHome", { pane (0), panel3, reset }, { false, { 0, 0, 0, 0, 0 }, 0, 2 } },
};

class WorkspaceScenario : public ::testing::TestWithParam<Scenario>
{
};

// Runs one scenario and checks the final state, the number of signals, and the state visible while
// the last signal was being sent.
TEST_P (WorkspaceScenario, EndsInTheExpectedStateAndSignalsEachStepOnce)
{
    Workspace workspace (nullptr);
    int emitted = 0;
    State seenAtLastEmit {};
    // Reads the workspace from inside the signal, as a view would. If the signal were sent before
    // the members were set, the state recorded here would lag a step behind.
    workspace.changed.connect ([&] {
        ++emitted;
        seenAtLastEmit = stateOf (workspace);
    });

    for (const auto& step : GetParam().steps)
        step (workspace);

    EXPECT_EQ (stateOf (workspace), GetParam().expected);
    // One signal for each step, even when the step sets the pane that was already chosen, and no
    // more than one when it closes several panels at once.
    EXPECT_EQ (emitted, static_cast<int> (GetParam().steps.size()));
    // The scenario without steps sends nothing, so the recorded state would still be all zeros and
    // not the fresh one, where home is true.
    if (emitted > 0)
    {
        EXPECT_EQ (seenAtLastEmit, GetParam().expected); // the views run after the change
    }
}

INSTANTIATE_TEST_SUITE_P (Scenarios, WorkspaceScenario, ::testing::ValuesIn (scenarios),
                          [] (const auto& info) { return std::string (info.param.name); });

// Setting the accent colour sends no signal by itself. Views learn of it with the next signal that
// something else causes, so a caller who wants it shown at once has to follow it with such a
// change.
TEST (Workspace, TheAccentColourTravelsWithTheNextChange)
{
    // Held by a shared pointer here because shared_from_this needs an owner.
    auto workspace = std::make_shared<Workspace> (nullptr);
    EXPECT_EQ (workspace->getAccentColour(), 0xFFFFFFFFu);
    EXPECT_FALSE (workspace->getPaneFlag());
    EXPECT_EQ (workspace->shared_from_this(), workspace);

    int emitted = 0;
    uint32_t seen = 0;
    // Captures by reference; a copy of the shared pointer kept in the workspace's own signal would
    // make the workspace own itself and never be freed.
    workspace->changed.connect ([&] {
        ++emitted;
        seen = workspace->getAccentColour();
    });

    workspace->setAccentColour (0xFF28C85A);
    EXPECT_EQ (emitted, 0);
    workspace->togglePanel2();
    workspace->setPaneWithFlag (0, true);
    // One signal from the panel and one from the pane with its flag, which are set together in a
    // single change.
    EXPECT_EQ (emitted, 2);
    EXPECT_EQ (seen, 0xFF28C85Au);

    // Panel 2 was opened above and is closed again by the change of pane, which also leaves home.
    const State expected { false, { 0, 0, 0, 0, 0 }, 0, 0 };
    EXPECT_EQ (stateOf (*workspace), expected);
    EXPECT_TRUE (workspace->getPaneFlag());
    workspace->setPane (3);
    EXPECT_TRUE (workspace->getPaneFlag()); // only setPaneWithFlag changes it
    workspace->setPaneWithFlag (3, false);
    EXPECT_FALSE (workspace->getPaneFlag());
    EXPECT_EQ (workspace->getAccentColour(), 0xFF28C85Au);
}

} // namespace
} // namespace Zelo::Vemo::Data
