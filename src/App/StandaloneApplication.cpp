#include "App/StandaloneApplication.h"

#include "Data/Zelo.h"
#include "GUI/Root/Root.h"
#include "ZeLib/Log.h"
#include "ZeLib/PropertiesFileCheck.h"
#include "ZeLib/XmlReader.h"

namespace Zelo::Vemo::App
{

namespace
{
const juce::String audioSetupKey = "audioSetup";
constexpr int windowWidth = 1024;
constexpr int windowHeight = 768;

// A display that reports no refresh rate (a virtual display such as Xvfb, a
// VNC server) has the framework repaint windows on a 100 Hz timer, its own
// fallback, which wakes the program a hundred times a second for as long as
// it runs. Declared at 60 Hz, the rate of common screens, every change is
// still painted at the next refresh a screen would show. Before any window
// exists: a window takes the rate of its display as it opens.
void declareMissingRefreshRates()
{
    constexpr double commonScreenRate = 60.0;
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());
    for (auto& display : displays.displays)
        if (! display.verticalFrequencyHz.has_value() || ! (*display.verticalFrequencyHz >= 1.0))
            display.verticalFrequencyHz = commonScreenRate;
}
} // namespace

juce::JUCEApplicationBase* createApplication() { return new StandaloneApplication(); }

// The device manager's own list of device types is, on Linux, the
// framework's ALSA and JACK types (both compiled in).
StandaloneApplication::StandaloneApplication() = default;

StandaloneApplication::~StandaloneApplication() = default;

void StandaloneApplication::initialise (const juce::String& commandLine)
{
    // First, so that a quit signal arriving while the window is already up
    // but the audio not yet started still quits as the close button does.
    quitSignals = std::make_unique<QuitSignals>();

    settings = std::make_shared<juce::ApplicationProperties>();
    setupSettings();

    const auto parse = parseSimulatedBoardOption (juce::StringArray::fromTokens (commandLine, true));
    if (! parse.error.empty())
        ZeLib::log ("Simulated board not started: {}", parse.error);
    if (parse.request.has_value())
    {
        simulatedBoard = std::make_unique<SimulatedBoardSession> (*parse.request);
        ZeLib::log ("Simulated board plugged in with {} module(s)", parse.request->modules.size());
    }

    dataRoot = std::make_shared<Data::Zelo>();
    root = std::make_shared<GUI::Root> (*dataRoot, GUI::applicationPagesWith ({ [this] { showAudioSettings(); } }));

    declareMissingRefreshRates();
    window = std::make_unique<Window> (getApplicationName());
    window->setContentNonOwned (root.get(), false);
    window->setResizeLimits (windowWidth, windowHeight, std::numeric_limits<int>::max(), std::numeric_limits<int>::max());
    window->centreWithSize (windowWidth, windowHeight);
    if (simulatedBoard != nullptr)
    {
        auto& board = simulatedBoard->getBoard();
        simulatedBoardKeyboard = std::make_unique<SimulatedBoardKeyboard> (board, [this, &board] {
            return SimulatedBoardKeyboard::selectedTrackPosition (*root, *dataRoot, board);
        });
        window->addKeyListener (simulatedBoardKeyboard.get());
    }

    dataRoot->initPlayer();
    restoreAudioSetup();
    audioDeviceManager.addAudioCallback (dataRoot->getPlayProcessing().get());
    audioDeviceManager.addAudioCallback (dataRoot->getPreviewPlayProcessing().get());
    callbacksRegistered = true;
}

void StandaloneApplication::shutdown()
{
    // The dialog's selector listens to the device manager, which goes with
    // this object: the dialog goes first.
    if (audioSettingsWindow != nullptr)
        delete audioSettingsWindow.getComponent();
    saveAudioSetup();
    if (callbacksRegistered && dataRoot != nullptr)
    {
        // No render through the player once these return.
        audioDeviceManager.removeAudioCallback (dataRoot->getPlayProcessing().get());
        audioDeviceManager.removeAudioCallback (dataRoot->getPreviewPlayProcessing().get());
        callbacksRegistered = false;
    }
    if (simulatedBoardKeyboard != nullptr && window != nullptr)
        window->removeKeyListener (simulatedBoardKeyboard.get());
    simulatedBoardKeyboard.reset();
    window.reset();
    root.reset();
    dataRoot.reset();
    simulatedBoard.reset();
    // The settings file is written now rather than whenever the store goes.
    if (settings != nullptr)
        settings->saveIfNeeded();
    // Last: a second signal during the shutdown does not cut it short.
    quitSignals.reset();
}

void StandaloneApplication::systemRequestedQuit() { quit(); }

void StandaloneApplication::suspended()
{
    if (dataRoot != nullptr)
        dataRoot->saveProject();
}

void StandaloneApplication::setupSettings()
{
    juce::PropertiesFile::Options options;
    options.applicationName = getApplicationName();
    options.filenameSuffix = ".settings";
    // Relative to the home folder on Linux: the file lands in ~/.config/ZeloVemo.
    options.folderName = ".config/ZeloVemo";
    options.osxLibrarySubFolder = "Application Support";
    options.commonToAllUsers = false;
    options.ignoreCaseOfKeyNames = false;
    options.doNotSave = false;
    options.millisecondsBeforeSaving = 3000;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    options.processLock = nullptr;

    // The properties file is read by the framework's XML parser, which must
    // not see a file it cannot survive: the checked reader looks first, and a
    // file that does not read is set aside, so this start is a first start.
    if (! ZeLib::setAsideUnreadablePropertiesFile (options.getDefaultFile()))
    {
        ZeLib::logLine ("Running without stored settings");
        settings.reset();
        return;
    }
    settings->setStorageParameters (options);
}

void StandaloneApplication::restoreAudioSetup()
{
    std::unique_ptr<juce::XmlElement> stored;
    if (auto* userSettings = settings != nullptr ? settings->getUserSettings() : nullptr)
    {
        // The stored value is XML text from the file: read by the checked reader too.
        const auto text = userSettings->getValue (audioSetupKey);
        juce::String error;
        stored = ZeLib::parseXml (text, &error);
        if (stored == nullptr && text.isNotEmpty())
            ZeLib::log ("Stored audio setup doesn't read : {}; starting as a first start", error.toStdString());
    }
    if (stored != nullptr && stored->getTagName() != "DEVICESETUP")
        stored.reset();

    juce::AudioDeviceManager::AudioDeviceSetup preferred;
    preferred.bufferSize = 256;

    const auto error = audioDeviceManager.initialise (0, 2, stored.get(), true, {}, &preferred);
    // A stored setup that names a device type or device that is gone leaves
    // the manager on that type, whose default may be no device at all, even
    // though another type has one: then start as a first start does, on the
    // first type that lists output devices.
    if (stored != nullptr && audioDeviceManager.getCurrentAudioDevice() == nullptr)
    {
        for (auto* type : audioDeviceManager.getAvailableDeviceTypes())
            if (! type->getDeviceNames (false).isEmpty())
            {
                audioDeviceManager.setCurrentAudioDeviceType (type->getTypeName(), true);
                break;
            }
        audioDeviceManager.initialise (0, 2, nullptr, true, {}, &preferred);
    }
    if (audioDeviceManager.getCurrentAudioDevice() == nullptr)
        ZeLib::logLine ("No audio device: running without sound");
    juce::ignoreUnused (error);
}

void StandaloneApplication::saveAudioSetup()
{
    auto* userSettings = settings != nullptr ? settings->getUserSettings() : nullptr;
    if (userSettings == nullptr)
        return;
    auto state = audioDeviceManager.createStateXml();
    if (state != nullptr)
        userSettings->setValue (audioSetupKey, state.get());
    else
        userSettings->setValue (audioSetupKey, juce::var (juce::String()));
}

void StandaloneApplication::showAudioSettings()
{
    // One dialog: asking again brings the open one to the front.
    if (audioSettingsWindow != nullptr)
    {
        audioSettingsWindow->toFront (true);
        return;
    }
    auto selector = std::make_unique<juce::AudioDeviceSelectorComponent> (audioDeviceManager, 0, 0, 0, 2, false, false, true, false);
    selector->setSize (500, 550);

    juce::DialogWindow::LaunchOptions launch;
    launch.dialogBackgroundColour = selector->getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId);
    launch.content.setOwned (selector.release());
    launch.dialogTitle = "Audio/MIDI Settings";
    launch.escapeKeyTriggersCloseButton = true;
    launch.useNativeTitleBar = true;
    launch.resizable = false;
    launch.useBottomRightCornerResizer = false;
    launch.componentToCentreAround = nullptr;
    audioSettingsWindow = launch.launchAsync();
}

} // namespace Zelo::Vemo::App
