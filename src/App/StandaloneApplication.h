#pragma once

// The one application object of the process. It owns the settings store,
// the main window, the data root, the root view and the audio device
// manager; it wires the data root's two audio callbacks to the device
// manager, restores and stores the audio device state under "audioSetup" in
// the settings file (~/.config/ZeloVemo/Zelo Vemo.settings), and opens the
// "Audio/MIDI Settings" dialog.
//
// Start-up order: settings, data root, root view, window, the player, the
// stored audio state, the audio callbacks. Shutdown: the audio state is
// stored, both callbacks are removed (so nothing renders through the player
// any more), then the window, the root view and the data root go.
//
// Message thread only; the device manager calls the callbacks on the audio
// thread between start-up and shutdown.

#include <memory>

#include <juce_audio_devices/juce_audio_devices.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "App/QuitSignals.h"
#include "App/SimulatedBoardKeyboard.h"
#include "App/SimulatedBoardOption.h"
#include "App/Window.h"

namespace Zelo::Vemo::Data
{
class Zelo;
}
namespace Zelo::Vemo::GUI
{
class Root;
}

namespace Zelo::Vemo::App
{

class StandaloneApplication : public juce::JUCEApplication
{
public:
    StandaloneApplication();
    ~StandaloneApplication() override;

    const juce::String getApplicationName() override { return "Zelo Vemo"; }
    const juce::String getApplicationVersion() override { return "2.2.1280"; }
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override;
    // The framework never reports a system suspend on Linux; the project is
    // saved by the views (the home button and the other saves).
    void suspended() override;
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

    void setupSettings();
    void restoreAudioSetup();
    void saveAudioSetup();
    void showAudioSettings();

    // The parts, for the views and the tests.
    juce::ApplicationProperties* getSettings() const { return settings.get(); }
    Window* getWindow() const { return window.get(); }
    std::shared_ptr<Data::Zelo> getDataRoot() const { return dataRoot; }
    std::shared_ptr<GUI::Root> getRoot() const { return root; }
    juce::AudioDeviceManager& getAudioDeviceManager() { return audioDeviceManager; }
    SimulatedBoardSession* getSimulatedBoard() const { return simulatedBoard.get(); }
    SimulatedBoardKeyboard* getSimulatedBoardKeyboard() const { return simulatedBoardKeyboard.get(); }

private:
    std::shared_ptr<juce::ApplicationProperties> settings;
    // Made before the data root and gone after it: the project's ports are
    // opened on its backend.
    std::unique_ptr<SimulatedBoardSession> simulatedBoard;
    std::unique_ptr<Window> window;
    std::shared_ptr<Data::Zelo> dataRoot;
    std::shared_ptr<GUI::Root> root;
    // Only with the simulated board; listens to the window's keys.
    std::unique_ptr<SimulatedBoardKeyboard> simulatedBoardKeyboard;
    std::unique_ptr<QuitSignals> quitSignals;
    juce::AudioDeviceManager audioDeviceManager;
    bool callbacksRegistered = false;
};

juce::JUCEApplicationBase* createApplication();

} // namespace Zelo::Vemo::App
