/*
 * Builds the home, sidebar, connect, empty and work pages on one data root and returns them with
 * the step that lets their levels fall. Both public functions end in the same makePages; they
 * differ only in the actions handed to it.
 */
#include "GUI/Root/RootPages.h"

#include "Data/Zelo.h"
#include "GUI/Home/HomeView.h"
#include "GUI/Home/Sidebar.h"
#include "GUI/Pages/ConnectAndEmptyPages.h"
#include "GUI/Work/Work.h"

namespace Zelo::Vemo::GUI
{

namespace
{
RootPages makePages (Data::Zelo& dataRoot, const ApplicationActions& actions)
{
    RootPages pages;
    auto home = std::make_shared<HomeView> (dataRoot);
    auto sidebar = std::make_shared<Sidebar> (&dataRoot, home);
    pages.home = home;
    pages.sidebar = sidebar;
    pages.connect = std::make_shared<ConnectView>();
    pages.empty = std::make_shared<EmptyView>();
    auto work = std::make_shared<Work> (&dataRoot);
    work->setName ("Work");
    // Stays an empty function when the pages are made without the shell's actions.
    work->settings->showAudioSettings = actions.showAudioSettings;
    pages.work = work;
    // The sidebar's beat light, the timeline's beat flash and the tracks'
    // meters fall back on the root view's level timer.
    pages.decayLevels = [weakSidebar = std::weak_ptr<Sidebar> (sidebar), weakWork = std::weak_ptr<Work> (work)] {
        // The step holds the views weakly, so a kept copy of it does not keep them alive; a view
        // that is gone is skipped.
        if (auto s = weakSidebar.lock())
            s->fadeBeatLed();
        if (auto w = weakWork.lock())
        {
            w->timeline->decayBeat();
            w->timeline->repaintMovingParts();
            w->tracksPie->updateLevels();
        }
    };
    return pages;
}
} // namespace

RootPages makeApplicationPages (Data::Zelo& dataRoot) { return makePages (dataRoot, {}); }

RootPageFactory applicationPagesWith (ApplicationActions actions)
{
    return [actions = std::move (actions)] (Data::Zelo& dataRoot) { return makePages (dataRoot, actions); };
}

} // namespace Zelo::Vemo::GUI
