// Shows the credits page and the board-update dialog in a 1024 x 768 window
// and grabs the display server's screen into PNG files, for looking at the
// real windows. Run under a display server:
//   xvfb-run -a -s "-screen 0 1024x768x24" build/tests/GUI/zelo_gui_screenshots <folder>

#include <juce_gui_basics/juce_gui_basics.h>

#include "ScreenshotSupport.h"
#include "GUI/BoardUpdate.h"
#include "GUI/Credits.h"
#include "GUI/ModalLoops.h"
#include "GUI/Resources.h"

namespace
{
using namespace Zelo::Test::Screenshots;
using Root = BlackRoot;
using namespace Zelo::Vemo::GUI;

// Every icon and module picture on grey, to look at the drawings.
bool drawPictureSheet (const juce::File& file)
{
    juce::Image sheet (juce::Image::ARGB, 1000, 1000, true);
    juce::Graphics g (sheet);
    g.fillAll (juce::Colour (0xff505050));
    // Twelve icons to a row, 82 pixels apart and 72 square: icon 13 goes to column 1, row 1, at
    // (92, 92). Two rows end at y 164, above the module pictures; a third would start at 174 and
    // run into them.
    for (int i = 0; i < iconCount; ++i)
        if (auto icon = createDrawable (getIconData (static_cast<Icon> (i))))
            icon->drawWithin (g, juce::Rectangle<float> (10.0f + (i % 12) * 82.0f, 10.0f + (i / 12) * 82.0f, 72.0f, 72.0f),
                              juce::RectanglePlacement::centred, 1.0f);
    using Zelo::Vemo::Data::Module;
    const Module modules[] = { Module::Pads, Module::Lirado, Module::GrandLirado, Module::Synth, Module::Tonvex,
                               Module::GrandKeyvo, Module::VemoKeys, Module::VemoTonvex, Module::VemoLirado, Module::VemoPads };
    // The bound has to match the length of the array above. Two pictures to a row: index 3 goes to
    // column 1, row 1, at (505, 350).
    for (int i = 0; i < 10; ++i)
        if (auto picture = createDrawable (getModulePictureData (modules[i])))
        {
            // The target has the drawing's own width and height, so the picture is placed without
            // being scaled.
            const auto b = picture->getDrawableBounds();
            picture->drawWithin (g, juce::Rectangle<float> (10.0f + (i % 2) * 495.0f, 190.0f + (i / 2) * 160.0f, b.getWidth(), b.getHeight()),
                                 juce::RectanglePlacement::centred, 1.0f);
        }
    // A FileOutputStream on an existing file writes after its old content, so a picture left from
    // an earlier run has to go first.
    file.deleteFile();
    juce::FileOutputStream out (file);
    return juce::PNGImageFormat().writeImageToStream (sheet, out);
}

class ScreenshotApp : public ScreenshotApplication
{
public:
    ScreenshotApp() : ScreenshotApplication ("ZeloScreenshots") {}

    void run (const juce::File& folder) override
    {
        folder.createDirectory();
        // Declared before the views it shows, so it is destroyed after them.
        Root root;
        root.setBounds (0, 0, 1024, 768);
        root.addToDesktop (0);
        root.setVisible (true);

        auto credits = std::make_shared<Credits> (nullptr);
        // Added before the credits, so that it lies behind them.
        root.addAndMakeVisible (credits->backdrop);
        credits->backdrop.setBounds (root.getLocalBounds());
        root.addAndMakeVisible (*credits);
        credits->setBounds (juce::Rectangle<int> (650, 525).withCentre (root.getLocalBounds().getCentre()));
        settle();
        bool ok = grab (folder.getChildFile ("credits.png"));
        credits->setVisible (false);

        Zelo::Vemo::HW::MidiDeviceManager::Options options;
        options.startPolling = false;
        // Declared before the board, which keeps a pointer to it, and so outlives it.
        Zelo::Vemo::HW::MidiDeviceManager manager (options);
        BoardUpdate board (&manager);
        board.setBounds (root.getLocalBounds());
        root.addChildComponent (board);
        {
            // Set up before updateAvailable is called: the picture has to be taken while the
            // dialog is up, and exitModalState then ends its modal state.
            ScopedModalAnswer answer ([&] (juce::Component&) {
                settle();
                // The grab stands left of the && so that it still runs after an earlier failure,
                // while ok stays false.
                ok = grab (folder.getChildFile ("board-update.png")) && ok;
                board.exitModalState (0);
            });
            bool accept = false;
            manager.updateAvailable (Zelo::Vemo::HW::FirmwareVersion::of (Zelo::Vemo::HW::FirmwareVersion::mainGeneration, 1, 11, 80), accept);
        }
        manager.updateFailed();
        settle();
        ok = grab (folder.getChildFile ("board-update-failed.png")) && ok;
        ok = drawPictureSheet (folder.getChildFile ("pictures.png")) && ok;
        // The exit code is 0 only when all four pictures were written.
        setApplicationReturnValue (ok ? 0 : 1);
        // Quit from the main loop, once every view above is gone.
        juce::Timer::callAfterDelay (100, [] { quit(); });
    }
};
} // namespace

START_JUCE_APPLICATION (ScreenshotApp)
