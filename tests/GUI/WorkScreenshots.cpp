// Shows the work page with three tracks in a 1024 x 768 window and grabs the
// display server's screen into PNG files, for looking at the real page: the
// tracks (made by three modules plugged on the simulated board) overview, the mixer over it, a track's playing surface with a note
// held, its presets and its options. Run under a display server:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/tests/GUI/zelo_gui_work_screenshots <folder>

#include <cstdio>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenshotSupport.h"
#include "Data/ModuleNames.h"
#include "Data/Zelo.h"
#include "GUI/Work/Work.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "HwTestSupport.h"

namespace
{
using namespace Zelo::Test::Screenshots;
using namespace Zelo::Vemo;

// Drives the player by hand in place of an audio device: each pass hands the callback no inputs
// and two 256-sample outputs, whose contents are then dropped. Four blocks at the prepared 48000
// Hz cover 1024 samples, about 21 ms of playing time.
void render (Data::PlayProcessing& callback, int blocks)
{
    // The block size must match the 256 given to prepare() in initialise().
    std::vector<float> left (256), right (256);
    float* outputs[] = { left.data(), right.data() };
    juce::AudioIODeviceCallbackContext context;
    for (int i = 0; i < blocks; ++i)
        callback.audioDeviceIOCallbackWithContext (nullptr, 0, outputs, 2, 256, context);
}

class WorkScreenshotApp : public juce::JUCEApplication
{
public:
    const juce::String getApplicationName() override { return "WorkScreenshots"; }
    const juce::String getApplicationVersion() override { return "1"; }
    // The page goes first because it was built on a raw pointer to the root. The backend is a
    // member and outlives all three, as it is destroyed with the application object.
    void shutdown() override
    {
        page.reset();
        root.reset();
        board.reset();
    }

    void initialise (const juce::String& arguments) override
    {
        // A relative folder is resolved against the working directory; an absolute one is taken as
        // it stands.
        const juce::File folder (juce::File::getCurrentWorkingDirectory().getChildFile (arguments.trim()));
        folder.createDirectory();
        HW::MidiDeviceManager::Options options;
        // With polling off, devices are looked for when scanDevices() is called below, so the
        // modules must be plugged before that call.
        options.startPolling = false;
        root = std::make_shared<Data::Zelo> (options);
        root->initPlayer();
        auto& project = *root->getProject();
        project.getPlayer()->prepare ({ 48000.0, 256 });
        settle (4);
        // The tracks come from modules plugged on the simulated board, as a
        // real board's modules make them.
        board = std::make_unique<HW::Simulator::SimulatedBoard> (*backend);
        const std::pair<Data::Module, int> modules[] = { { Data::Module::VemoPads, 1 },
                                                          { Data::Module::VemoKeys, 6 },
                                                          { Data::Module::VemoTonvex, 11 } };
        // Positions count from 1, so the three modules land at 1, 2 and 3.
        int position = 1;
        for (const auto& [type, colour] : modules)
        {
            HW::Simulator::ModuleInfo module;
            module.type = (int) type;
            module.colour = colour;
            board->plugModule (position++, module);
        }
        project.getDeviceManager().scanDevices();
        settle (8);
        // The steps below index tracks 0 to 2, so any other count ends the run here with exit code
        // 1 and no pictures. The quit is delayed so that it runs from the message loop, after this
        // method has returned.
        if (project.getTrackCount() != 3)
        {
            std::fprintf (stderr, "the simulated board's modules made %d tracks\n", (int) project.getTrackCount());
            setApplicationReturnValue (1);
            juce::Timer::callAfterDelay (100, [] { quit(); });
            return;
        }
        auto clip = std::make_shared<Data::Clip> (16);
        // Each event is a note-on (0x90) for note 36 at velocity 100; the last beat, 12.5, still
        // lies inside the clip's 16.
        for (double beat : { 0.0, 1.0, 2.0, 3.5, 6.0, 8.0, 10.0, 12.5 })
            clip->addEvent (beat, { 0x90, 36, 100 });
        project.tracks[0]->setClip (clip);
        Data::loadClipIntoPlayer (*project.getPlayer(), *project.tracks[0]);
        settle (4);

        page = std::make_unique<GUI::Work> (root.get());
        page->setBounds (0, 0, 1024, 768);
        page->addToDesktop (0);
        page->setVisible (true);
        page->onPlayerInitialised();
        root->getWorkspace()->reset();
        project.tracksChanged();
        settle();
        // Later results are combined as grab (...) && ok, with the grab on the left, so one
        // failure doesn't short-circuit the remaining pictures.
        bool ok = grab (folder.getChildFile ("work-overview.png"));

        root->getWorkspace()->togglePanel2();
        settle();
        ok = grab (folder.getChildFile ("work-mixer.png")) && ok;
        // The second toggle undoes the one before the mixer picture.
        root->getWorkspace()->togglePanel2();

        page->selectTrack (1);
        settle (50);
        render (*root->getPlayProcessing(), 4);
        // A chord held on the board's play port.
        for (int note : { 60, 64, 67 })
            board->sendPlayMessage (juce::MidiMessage::noteOn (1, note, (juce::uint8) 100));
        // Blocks are rendered on both sides of the note-ons. No note-off follows, so the chord is
        // still held in the later pictures.
        render (*root->getPlayProcessing(), 4);
        settle (4);
        ok = grab (folder.getChildFile ("work-focus.png")) && ok;

        root->getWorkspace()->setPane (1);
        settle (50);
        ok = grab (folder.getChildFile ("work-presets.png")) && ok;

        // Indexes count from 0: this is the third module's track, while the chord was played with
        // the second selected.
        page->selectTrack (2);
        root->getWorkspace()->setPaneWithFlag (3, true);
        settle (50);
        ok = grab (folder.getChildFile ("work-options.png")) && ok;
        root->getWorkspace()->togglePanel5();
        settle();
        ok = grab (folder.getChildFile ("work-quantize.png")) && ok;

        root->getWorkspace()->reset();
        root->getWorkspace()->togglePanel3();
        root->getWorkspace()->setSelection (1);
        settle (50);
        ok = grab (folder.getChildFile ("work-settings.png")) && ok;
        root->getWorkspace()->reset();
        root->getWorkspace()->togglePanel4();
        settle();
        ok = grab (folder.getChildFile ("work-tempo.png")) && ok;

        // The exit code is 0 only if every grab succeeded.
        setApplicationReturnValue (ok ? 0 : 1);
        juce::Timer::callAfterDelay (100, [] { quit(); });
    }

private:
    // Declared first so that it is destroyed last: the board is constructed on a reference to it.
    Zelo::Test::ScopedVirtualBackend backend;
    std::unique_ptr<HW::Simulator::SimulatedBoard> board;
    std::shared_ptr<Data::Zelo> root;
    std::unique_ptr<GUI::Work> page;
};
} // namespace

START_JUCE_APPLICATION (WorkScreenshotApp)
