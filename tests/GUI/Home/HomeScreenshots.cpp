// Shows the home page (six projects of the user, the demo content's artist
// pack and how-to-play entries) with the sidebar, at the top and scrolled to
// its end, then the artist-pack page,
// in a 1024 x 768 window, and grabs the display server's screen into PNG
// files for looking at the real window. The user's folders are temporary
// ones. Run under a display server:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/tests/GUI/zelo_home_screenshots <folder>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenshotSupport.h"
#include "Data/ContentFolders.h"
#include "Data/Zelo.h"
#include "GUI/Home/HomeView.h"
#include "GUI/Home/Sidebar.h"

namespace
{
using namespace Zelo::Test::Screenshots;
using Root = BlackRoot;
using namespace Zelo::Vemo::GUI;

class HomeScreenshotApp : public ScreenshotApplication
{
public:
    HomeScreenshotApp() : ScreenshotApplication ("ZeloHomeScreenshots") {}

    void run (const juce::File& folder) override
    {
        folder.createDirectory();
        const auto scratch = juce::File::createTempFile ("zelo-home-shots");
        scratch.createDirectory();
        Zelo::Vemo::App::FolderRoots::setMusicFolder (scratch);
        Zelo::Vemo::App::FolderRoots::setApplicationDataFolder (scratch);

        bool ok = true;
        {
            Zelo::Vemo::HW::MidiDeviceManager::Options options;
            options.startPolling = false;
            auto root = std::make_shared<Zelo::Vemo::Data::Zelo> (options);
            const auto projects = Zelo::Vemo::App::getUserProjectsFolder();
            for (const char* name : { "Morning Jam", "bass idea", "Chorus Loop", "Drum Practice", "Evening", "Funk Keys" })
                ok = root->writeProject (projects.getChildFile (juce::String (name) + ".zproj")) && ok;
            root->getProject()->newProject();

            Root window;
            window.setBounds (0, 0, 1024, 768);
            window.addToDesktop (0);
            window.setVisible (true);
            auto home = std::make_shared<HomeView> (*root);
            auto sidebar = std::make_shared<Sidebar> (root.get(), home);
            window.addAndMakeVisible (*home);
            window.addAndMakeVisible (*sidebar);
            sidebar->setBounds (0, 0, 57, 768);
            home->setBounds (57, 0, 1024 - 57, 768);
            settle();
            ok = grab (folder.getChildFile ("home.png")) && ok;
            home->getMainViewport().setViewPosition (0, home->getContent().getHeight());
            settle();
            ok = grab (folder.getChildFile ("home-scrolled.png")) && ok;
            home->getMainViewport().setViewPosition (0, 0);
            settle();

            if (! home->getArtistPackCatalogue().products.empty())
            {
                home->getArtistPackPage().setPack (home->getArtistPackCatalogue().products.front());
                settle();
                ok = grab (folder.getChildFile ("artist-pack.png")) && ok;
                home->getArtistPackPage().setVisible (false);
            }
            else
            {
                ok = false;
            }

            auto* tile = home->getProjectThumbnails().getThumbnail (0);
            home->showProjectMenu (*tile);
            settle();
            home->showExportChoice();
            settle();
            ok = grab (folder.getChildFile ("project-menu-export.png")) && ok;
            window.removeFromDesktop();
        }
        scratch.deleteRecursively();
        setApplicationReturnValue (ok ? 0 : 1);
        juce::Timer::callAfterDelay (100, [] { quit(); });
    }
};
} // namespace

START_JUCE_APPLICATION (HomeScreenshotApp)
