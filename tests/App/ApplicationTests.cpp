// The application object made in the test process, as the framework's entry
// makes it, on a virtual display (the test runs under xvfb-run), with a
// temporary HOME, the simulated board and a JACK server of its own on the
// dummy driver: the window, the page choice as the board's modules arrive,
// the settings file, and a demo project whose sound reaches the JACK server.

#include <atomic>
#include <csignal>
#include <dlfcn.h>
#include <fcntl.h>
#include <cstdlib>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <jack/jack.h>

#include "App/StandaloneApplication.h"
#include "Data/Zelo.h"
#include "GUI/Root/Root.h"
#include "GUI/Work/Focus.h"
#include "GUI/Work/Settings.h"
#include "GUI/Work/Work.h"
#include "HW/Midi/VirtualMidiBackend.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "Player/IJucePlayer.h"
#include "Player/TaggedMidiMessage.h"
#include "TestSupport.h"

// Runs the real application inside a gtest process and watches it from outside. The fixture first
// brings up a private JACK server, then a test starts the application, sends it input (keys and
// clicks through the display server, MIDI notes, or direct calls on its data) and quits it.
// Results come from the views and the project, from the block counters a listening JACK client
// fills on its own thread, and from the settings file, which is read after quitting. Changes
// arrive by message, so the tests pump messages until a condition holds or a time limit passes.
// Pointers taken from the application are dead once quit has run.
extern char** environ;

namespace
{
using namespace Zelo::Vemo;
using Zelo::Vemo::App::StandaloneApplication;

// Mesa's software OpenGL driver is unloaded when the last display connection
// closes, before LeakSanitizer looks at the process: its allocations would
// then carry no library name for the suppressions to match. Kept loaded.
[[maybe_unused]] void* const keptDriver = ::dlopen ("/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so", RTLD_NOW | RTLD_NODELETE);

// jackd on the dummy driver, under a server name of this test only.
class JackServer
{
public:
    // Does not fail by itself when the server cannot start: it leaves ready false, and the tests
    // that need sound assert on that. The wait gives up after 200 attempts with 25 ms of sleep
    // between them, about 5 seconds plus the time the attempts take.
    JackServer()
    {
        // The process id keeps test programs running side by side apart: process 4242 gets the
        // server zelo-test-4242. Clients in this process that name no server, the application's
        // included, find it through the environment variable, so this must be set before any of
        // them opens.
        name = "zelo-test-" + std::to_string (::getpid());
        ::setenv ("JACK_DEFAULT_SERVER", name.c_str(), 1);
        ::setenv ("JACK_NO_START_SERVER", "1", 1);
        // 256 frames at 48000 Hz make a period of about 5.3 ms. The tests that expect a buffer of
        // 256 samples rely on the value given here.
        std::vector<std::string> args { "/usr/bin/jackd", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256" };
        std::vector<char*> argv;
        // The pointers lead into the strings of args, which must stay unchanged until execve. Both
        // vectors are filled before the fork because the child of a process with other threads may
        // find the allocator's lock held.
        for (auto& a : args)
            argv.push_back (a.data());
        // execve finds the end of the arguments by this null.
        argv.push_back (nullptr);
        // Forked rather than spawned so that the server ends with this test
        // program even when the program dies without running destructors.
        const pid_t parent = ::getpid();
        // A failed fork gives -1; the wait below and the destructor both test for pid > 0 and then
        // do nothing.
        pid = ::fork();
        if (pid == 0)
        {
            ::prctl (PR_SET_PDEATHSIG, SIGTERM);
            // The parent may have died between fork and prctl, in which case the signal would
            // never come. The child then has another parent, which this comparison shows. _exit,
            // here and after a failed execve, skips the exit handlers and buffered output copied
            // from the test program.
            if (::getppid() != parent)
                ::_exit (1);
            // Keeps the server's own output out of the test log.
            const int null = ::open ("/dev/null", O_WRONLY);
            ::dup2 (null, 1);
            ::dup2 (null, 2);
            ::execve (argv[0], argv.data(), environ);
            ::_exit (127);
        }
        // Ready once a client can connect.
        for (int attempt = 0; attempt < 200 && pid > 0 && ! ready; ++attempt)
        {
            // The flag makes a failed attempt just return null and not launch a server by itself.
            if (auto* probe = jack_client_open ("zelo-probe", JackNoStartServer, nullptr))
            {
                jack_client_close (probe);
                ready = true;
            }
            else
                ::usleep (25000);
        }
    }
    // Waits for the process to end as well as signalling it. The next test in this program uses
    // the same process id and so the same server name, which must be free again by then.
    ~JackServer()
    {
        if (pid > 0)
        {
            ::kill (pid, SIGTERM);
            ::waitpid (pid, nullptr, 0);
        }
        ::unsetenv ("JACK_DEFAULT_SERVER");
    }
    // Set once a probe client has connected. Tests assert it before anything else, so a missing
    // server is reported as such and not as a wrong audio device.
    bool ready = false;

private:
    std::string name;
    // Above zero only in the parent, after a successful fork; it is the process to signal and
    // reap.
    pid_t pid = -1;
};

// A JACK client whose input listens to the application's first output.
class JackListener
{
public:
    // Needs a running server. Without one client stays null, no callback runs and both counters
    // stay at zero.
    JackListener()
    {
        client = jack_client_open ("zelo-listener", JackNoStartServer, nullptr);
        if (client == nullptr)
            return;
        port = jack_port_register (client, "in", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        // The callback reads port and may run as soon as the client is active, so the port is
        // registered first and activation comes last.
        jack_set_process_callback (client, &JackListener::process, this);
        jack_activate (client);
    }
    // Deactivating first ends the callbacks, which use this object's port and counters.
    ~JackListener()
    {
        if (client != nullptr)
        {
            jack_deactivate (client);
            jack_client_close (client);
        }
    }

    // Connects every output port of other clients but the server's own.
    int connectApplicationOutputs()
    {
        // Counts the connections that succeeded; the tests expect two, one for each output
        // channel. JACK mixes what is connected to one input, so sound on either channel is heard.
        // The application must have opened its device before, or it has no ports to find.
        int connected = 0;
        // Null when no port matches, which leaves the count at zero. Otherwise the list ends with
        // a null entry and has to be released with jack_free.
        if (const char** ports = jack_get_ports (client, nullptr, JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput))
        {
            for (int i = 0; ports[i] != nullptr; ++i)
            {
                const std::string portName (ports[i]);
                // rfind with position 0 can match only at the start, so this is a prefix test:
                // system:capture_1 is skipped, while a port of the application is not.
                if (portName.rfind ("system:", 0) == 0 || portName.rfind ("zelo-listener:", 0) == 0)
                    continue;
                if (jack_connect (client, ports[i], jack_port_name (port)) == 0)
                    ++connected;
            }
            jack_free (ports);
        }
        return connected;
    }

    // Counts the periods processed, loud or not, which shows that the callback runs at all. Atomic
    // because JACK's thread writes while the test thread reads.
    std::atomic<int> blocks { 0 };
    // Grows for as long as the listener lives and is not reset, so tests compare it with a value
    // taken earlier.
    std::atomic<int> loudBlocks { 0 };

private:
    // Runs on JACK's real-time thread, so it takes no lock and allocates nothing.
    static int process (jack_nframes_t frames, void* arg)
    {
        auto* self = static_cast<JackListener*> (arg);
        const auto* samples = static_cast<const float*> (jack_port_get_buffer (self->port, frames));
        float peak = 0.0f;
        // The peak ignores the sign, so a swing to -0.5 counts as 0.5.
        for (jack_nframes_t i = 0; i < frames; ++i)
            peak = std::max (peak, std::abs (samples[i]));
        ++self->blocks;
        // 0.01 of full scale is -40 dB. A block peaking at 0.02 is loud and one at 0.005 is not,
        // so the faint end of a release counts as silence.
        if (peak > 0.01f)
            ++self->loudBlocks;
        // Anything but zero would tell JACK to drop this client.
        return 0;
    }

    jack_client_t* client = nullptr;
    jack_port_t* port = nullptr;
};

// A sound card as the device dialog sees one: an output with a choice of
// buffer sizes (the JACK device offers only the server's). It never calls
// back, which the dialog does not need.
class StandInCard : public juce::AudioIODevice
{
public:
    // The second name is the type name and has to be the one StandInCardType gives, since the
    // framework relates a device to its type by it.
    StandInCard() : juce::AudioIODevice ("Stand-in output", "Stand-in card") {}
    juce::StringArray getOutputChannelNames() override { return { "Left", "Right" }; }
    juce::StringArray getInputChannelNames() override { return {}; }
    juce::Array<double> getAvailableSampleRates() override { return { 48000.0 }; }
    // Holds sizes besides the default of 256, so that the dialog has a real change to make.
    juce::Array<int> getAvailableBufferSizes() override { return { 128, 256, 512, 1024 }; }
    int getDefaultBufferSize() override { return 256; }
    // Takes over the output channels and the size and ignores inputs and sample rate. A size of
    // 512 is kept, while 0 or less becomes 256. The empty string returned means success.
    juce::String open (const juce::BigInteger&, const juce::BigInteger& outputs, double, int bufferSize) override
    {
        activeOutputs = outputs;
        currentBufferSize = bufferSize > 0 ? bufferSize : 256;
        opened = true;
        return {};
    }
    void close() override { opened = false; }
    bool isOpen() override { return opened; }
    // Announces the device to the callback before storing it, the order in which the framework's
    // callbacks expect to be prepared. No audio block follows.
    void start (juce::AudioIODeviceCallback* callback) override
    {
        if (callback != nullptr)
            callback->audioDeviceAboutToStart (this);
        startedCallback = callback;
    }
    // The pointer is cleared before the callback is told, so isPlaying is already false by then
    // and a second stop does nothing.
    void stop() override
    {
        if (auto* callback = std::exchange (startedCallback, nullptr))
            callback->audioDeviceStopped();
    }
    bool isPlaying() override { return startedCallback != nullptr; }
    juce::String getLastError() override { return {}; }
    int getCurrentBufferSizeSamples() override { return currentBufferSize; }
    double getCurrentSampleRate() override { return 48000.0; }
    int getCurrentBitDepth() override { return 32; }
    juce::BigInteger getActiveOutputChannels() const override { return activeOutputs; }
    juce::BigInteger getActiveInputChannels() const override { return {}; }
    int getOutputLatencyInSamples() override { return 0; }
    int getInputLatencyInSamples() override { return 0; }

private:
    juce::BigInteger activeOutputs;
    int currentBufferSize = 256;
    bool opened = false;
    // Not owned. Set from start to stop, and what isPlaying goes by.
    juce::AudioIODeviceCallback* startedCallback = nullptr;
};

// Offers exactly one output and no input, which lets the lookups below answer with constants.
class StandInCardType : public juce::AudioIODeviceType
{
public:
    StandInCardType() : juce::AudioIODeviceType ("Stand-in card") {}
    void scanForDevices() override {}
    juce::StringArray getDeviceNames (bool wantInputNames) const override
    {
        return wantInputNames ? juce::StringArray() : juce::StringArray ("Stand-in output");
    }
    // -1 is the framework's way of saying there is no such device.
    int getDefaultDeviceIndex (bool forInput) const override { return forInput ? -1 : 0; }
    int getIndexOfDevice (juce::AudioIODevice* device, bool asInput) const override
    {
        // With one output on offer, any device asked about as an output is index 0.
        return device != nullptr && ! asInput ? 0 : -1;
    }
    bool hasSeparateInputsAndOutputs() const override { return true; }
    juce::AudioIODevice* createDevice (const juce::String& outputName, const juce::String&) override
    {
        // The caller takes ownership of the new device. Any other name, the empty one included,
        // gives null.
        return outputName == "Stand-in output" ? new StandInCard() : nullptr;
    }
};

// Clicks the middle of the component through the display server, as a user does.
bool clickOnScreen (const juce::Component& component)
{
    const auto centre = component.getScreenBounds().getCentre();
    juce::ChildProcess xdotool;
    // With --sync xdotool waits for the pointer to arrive before it clicks, so the click cannot
    // land at the old position.
    if (! xdotool.start (juce::StringArray { "xdotool", "mousemove", "--sync", juce::String (centre.x), juce::String (centre.y),
                                             "click", "1" }))
        return false;
    // False on a timeout of 10 seconds as well as on a failing exit code. The application handles
    // the click when messages are next pumped, so callers must wait for its effect.
    return xdotool.waitForProcessToFinish (10000) && xdotool.getExitCode() == 0;
}

// Finds dialog windows only, by their exact title, and returns the first match or null. The
// pointer is not owned and lasts no longer than the dialog.
juce::DialogWindow* findTopLevelWindow (const juce::String& title)
{
    for (int i = 0; i < juce::TopLevelWindow::getNumTopLevelWindows(); ++i)
        if (auto* window = dynamic_cast<juce::DialogWindow*> (juce::TopLevelWindow::getTopLevelWindow (i)))
            if (window->getName() == title)
                return window;
    return nullptr;
}

// Walks the tree depth first and appends matches to found without clearing it. The parent itself
// is not tested, and the search goes on below a match.
template <typename ComponentType>
void collectChildren (juce::Component& parent, std::vector<ComponentType*>& found)
{
    for (auto* child : parent.getChildren())
    {
        if (auto* wanted = dynamic_cast<ComponentType*> (child))
            found.push_back (wanted);
        collectChildren (*child, found);
    }
}

// Gives each test its own server and lets it start and quit the application several times, with
// the settings file carrying over from one start to the next.
class Application : public ::testing::Test
{
protected:
    // Reached with the application still running when an assertion ended the test early, or when
    // the test did not quit by itself.
    void TearDown() override
    {
        if (app != nullptr)
            quit();
    }

    // The default command line plugs in a simulated board with two modules, which become two
    // tracks. An empty one starts without that board.
    void start (const juce::String& commandLine = "--simulated-board=VemoPads,VemoKeys")
    {
        app = std::make_unique<StandaloneApplication>();
        app->initialise (commandLine);
    }
    // Shuts down before destroying, then pumps messages so that those still queued are dealt with
    // before a next start. app is null afterwards, so TearDown does not quit a second time.
    void quit()
    {
        app->shutdown();
        app.reset();
        Zelo::Test::pumpMessagesFor (50);
    }

    // Lies in the temporary home, so a user's own settings are neither read nor changed.
    juce::File settingsFile() const
    {
        return Zelo::Test::temporaryHome().getChildFile (".config/ZeloVemo/Zelo Vemo.settings");
    }

    // Declared before app: the server is up before an application can be made and goes after it
    // has been destroyed.
    JackServer jack;
    // Null outside a start and quit pair, which is what TearDown tests.
    std::unique_ptr<StandaloneApplication> app;
};

// The page goes through home, which stays when two tracks arrive, then work after toggleHome. It
// is still work with the board unplugged, becomes connect once the tracks are erased too, and is
// work again when the board returns.
TEST_F (Application, OpensItsWindowAndFollowsTheBoardsModules)
{
    start();
    auto* window = app->getWindow();
    ASSERT_NE (window, nullptr);
    EXPECT_EQ (window->getName(), "Zelo Vemo");
    EXPECT_EQ (window->getWidth(), 1024);
    EXPECT_EQ (window->getHeight(), 768);
    EXPECT_TRUE (window->isOnDesktop());
    EXPECT_EQ (window->getConstrainer()->getMinimumWidth(), 1024);
    EXPECT_EQ (window->getConstrainer()->getMinimumHeight(), 768);
    EXPECT_EQ (window->getContentComponent(), app->getRoot().get());
    // The root covers the window's full size, with no room lost to a border or title bar inside
    // it.
    EXPECT_EQ (app->getRoot()->getBounds(), juce::Rectangle<int> (0, 0, window->getWidth(), window->getHeight()));

    // The window cannot be made smaller.
    window->setBoundsConstrained ({ 0, 0, 600, 400 });
    EXPECT_EQ (window->getWidth(), 1024);
    EXPECT_EQ (window->getHeight(), 768);

    // Waits only for the check to finish. Which way of rendering it settles on depends on the
    // display and is left open.
    EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return window->getRendering() != App::Window::Rendering::checking; }, 15000));

    // Plain pointers: the views and the project go with the application.
    auto* root = app->getRoot().get();
    auto* project = app->getDataRoot()->getProject().get();
    EXPECT_EQ (root->getShownPage(), root->getPages().home.get());
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return project->getTrackCount() == 2; }, 15000));
    EXPECT_EQ (root->getShownPage(), root->getPages().home.get());
    app->getDataRoot()->getWorkspace()->toggleHome();
    EXPECT_EQ (root->getShownPage(), root->getPages().work.get());

    // Pulling both modules leaves their tracks; unplugging the board too.
    auto& board = app->getSimulatedBoard()->getBoard();
    board.unplug();
    // The project learns of the unplugging by message, so its device list empties some time after
    // the call.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return project->getEditDevices().empty(); }, 15000));
    EXPECT_EQ (root->getShownPage(), root->getPages().work.get());
    // Index 0 is valid for as long as a track is left, whatever the number of tracks.
    while (project->getTrackCount() > 0)
        project->eraseTrack (0);
    EXPECT_EQ (root->getShownPage(), root->getPages().connect.get());
    board.plug();
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return project->getTrackCount() == 2; }, 15000));
    EXPECT_EQ (root->getShownPage(), root->getPages().work.get());

    // From here on window, root, project and board point at destroyed objects. The settings are
    // read after quitting, when the application has written them.
    quit();
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr) << settingsFile().getFullPathName();
    EXPECT_NE (xml->getChildByAttribute ("name", "audioSetup"), nullptr) << xml->toString();
}

TEST_F (Application, OpensTheJackDeviceWithTwoOutputsAt256Samples)
{
    ASSERT_TRUE (jack.ready) << "jackd did not start";
    start();
    auto& devices = app->getAudioDeviceManager();
    auto* device = devices.getCurrentAudioDevice();
    ASSERT_NE (device, nullptr);
    EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
    EXPECT_EQ (device->getActiveOutputChannels().countNumberOfSetBits(), 2);
    EXPECT_EQ (device->getActiveInputChannels().countNumberOfSetBits(), 0);
    // The period the server was started with.
    EXPECT_EQ (device->getCurrentBufferSizeSamples(), 256);
}

TEST_F (Application, SettingsThatDoNotHoldAUsableSetupStartAsAFirstStartDoes)
{
    ASSERT_TRUE (jack.ready) << "jackd did not start";
    // Writes the setup as an attribute, where its markup is escaped: a value starting with <OTHER
    // is stored as &lt;OTHER. The file around it therefore reads well even when the value does
    // not.
    auto settingsWith = [] (const juce::String& audioSetup) {
        juce::XmlElement properties ("PROPERTIES");
        auto* value = properties.createNewChildElement ("VALUE");
        value->setAttribute ("name", "audioSetup");
        value->setAttribute ("val", audioSetup);
        return properties.toString().toStdString();
    };
    // 30,000 times three characters are 90,000 bytes, well below XmlLimits::maxBytes. What rules
    // the text out is its nesting, far beyond the 64 levels of maxDepth.
    juce::String unclosed;
    for (int i = 0; i < 30000; ++i)
        unclosed << "<R>";
    struct Case
    {
        const char* name;
        std::string fileContent;  // empty: no settings file
        bool setAside = false;    // the file does not read and is kept beside it
    };
    // The cases differ in what happens to the file. It is set aside when it does not read as a
    // settings file, and also when the stored setup is the deeply nested one. With other unusable
    // setups, such as an empty one or a device that is gone, it stays in place. The device opened
    // is the same in every case.
    const Case cases[] = {
        // Files the framework's own parser cannot survive.
        { "settings cut inside a character", std::string ("<PROPERTIES><VALUE name=\"audioSetup\" val=\"\xec"), true },
        { "processing instruction in an attribute", "<PROPERTIES><VALUE name=<?x ?>\"audioSetup\" val=<? \"\"/></PROPERTIES>", true },
        { "30,000 unclosed tags", unclosed.toStdString(), true },
        { "audio setup of 30,000 unclosed tags", settingsWith (unclosed), true },  // parsed again at every save
        { "no settings file", {} },
        { "settings not XML", "this is not XML <<<", true },
        { "settings of another program", "<SOMETHING><ELSE/></SOMETHING>", true },
        { "empty audio setup", settingsWith ("") },
        { "audio setup not XML", settingsWith ("DEVICESETUP deviceType=JACK") },
        { "audio setup of another tag", settingsWith ("<OTHER deviceType=\"JACK\"/>") },
        { "device that is gone", settingsWith ("<DEVICESETUP deviceType=\"ALSA\" audioOutputDeviceName=\"hw:CARD=Gone,DEV=0\"/>") },
        { "device type that is gone", settingsWith ("<DEVICESETUP deviceType=\"ASIO\" audioOutputDeviceName=\"Gone\"/>") },
        { "JACK device that is gone", settingsWith ("<DEVICESETUP deviceType=\"JACK\" audioOutputDeviceName=\"gone\"/>") },
    };
    // Each case is a whole start and quit. A failing ASSERT ends the test with the remaining cases
    // not run, and the trace names the case it happened in.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Both files are removed first, since the case before has left a settings file and perhaps
        // a copy set aside.
        const auto aside = settingsFile().getSiblingFile ("Zelo Vemo.settings.unreadable");
        settingsFile().deleteFile();
        aside.deleteFile();
        if (! c.fileContent.empty())
        {
            ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory());
            // Writes the bytes with their exact length, so content that is not valid UTF-8 reaches
            // the disk unchanged.
            ASSERT_TRUE (settingsFile().replaceWithData (c.fileContent.data(), c.fileContent.size()));
        }
        start ("");
        if (c.setAside)
        {
            juce::MemoryBlock kept;
            EXPECT_TRUE (aside.loadFileAsData (kept));
            // The copy must match byte for byte, so nothing of the user's file is lost.
            EXPECT_EQ (std::string (static_cast<const char*> (kept.getData()), kept.getSize()), c.fileContent);
        }
        // Checked in both directions: a file that stays in use must not leave a copy beside it.
        EXPECT_EQ (aside.exists(), c.setAside);
        auto& devices = app->getAudioDeviceManager();
        ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
        EXPECT_EQ (devices.getCurrentAudioDeviceType(), "JACK");
        EXPECT_EQ (devices.getCurrentAudioDevice()->getActiveOutputChannels().countNumberOfSetBits(), 2);
        EXPECT_EQ (devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples(), 256);
        quit();
        // What is written back is a settings file the next start reads.
        auto xml = juce::parseXML (settingsFile());
        ASSERT_NE (xml, nullptr);
        EXPECT_NE (xml->getChildByAttribute ("name", "audioSetup"), nullptr);
    }
}

// Changes the setup, quits so that it is stored, and starts a second application on the same file,
// which has to come up with a JACK device.
TEST_F (Application, StoredDeviceSetupIsRestoredAtTheNextStart)
{
    ASSERT_TRUE (jack.ready) << "jackd did not start";
    start ("");
    auto& devices = app->getAudioDeviceManager();
    auto setup = devices.getAudioDeviceSetup();
    setup.bufferSize = 512;
    // The second argument marks the setup as the user's choice; the framework's device manager
    // only hands out a state to store for a chosen setup. An empty string means no error.
    ASSERT_TRUE (devices.setAudioDeviceSetup (setup, true).isEmpty());
    quit();

    const auto stored = settingsFile().loadFileAsString();
    EXPECT_TRUE (stored.contains ("DEVICESETUP")) << stored;
    start ("");
    // Asks the new application for its device manager, as the devices reference above belonged to
    // the one that has quit.
    ASSERT_NE (app->getAudioDeviceManager().getCurrentAudioDevice(), nullptr);
    EXPECT_EQ (app->getAudioDeviceManager().getCurrentAudioDeviceType(), "JACK");
}

TEST_F (Application, DemoProjectPlaysIntoTheJackServerAndQuitsWhilePlaying)
{
    ASSERT_TRUE (jack.ready) << "jackd did not start";
    start ("");
    ASSERT_NE (app->getAudioDeviceManager().getCurrentAudioDevice(), nullptr);
    // Made after the start, because the application's ports have to exist before they can be
    // connected.
    JackListener listener;
    ASSERT_EQ (listener.connectApplicationOutputs(), 2);

    const auto demo = juce::File::getSpecialLocation (juce::File::currentExecutableFile)
                          .getSiblingFile ("resources").getChildFile ("Projects").getChildFile ("Demo Groove.zproj");
    ASSERT_TRUE (demo.existsAsFile()) << demo.getFullPathName();
    // -1 while loading, then 0 for failure or 1 for success, so the wait below ends on either
    // outcome and the assertion after it tells them apart.
    int loaded = -1;
    ASSERT_TRUE (app->getDataRoot()->loadProject (demo, false, [&] (bool ok) { loaded = ok ? 1 : 0; }));
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return loaded >= 0; }, 20000));
    ASSERT_EQ (loaded, 1);

    // Silence before playing.
    Zelo::Test::pumpMessagesFor (300);
    EXPECT_EQ (listener.loudBlocks.load(), 0);
    // Blocks have arrived, so the silence just checked is that of a running connection and not of
    // a listener that hears nothing.
    EXPECT_GT (listener.blocks.load(), 0);

    auto* project = app->getDataRoot()->getProject().get();
    project->togglePlay();
    // 20 blocks of 256 samples at 48 kHz are about 107 ms of sound, more than a single click would
    // give.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return listener.loudBlocks.load() >= 20; }, 20000))
        << listener.loudBlocks.load() << " loud blocks of " << listener.blocks.load();
    EXPECT_TRUE (project->isPlaying());
    // Quitting while it plays: the callbacks go before the player does.
    quit();
}

// ------------------------------------------------------- playing the board

// Keys sent to the window through the display server, as a person's keys
// come: the pointer is put on the window (without a window manager the
// keyboard focus follows it) and the keys go through the XTEST extension.
bool runXdotool (const juce::StringArray& arguments)
{
    juce::ChildProcess process;
    juce::StringArray command ("xdotool");
    command.addArray (arguments);
    // The 0 asks for none of the process's output, which nobody reads here.
    if (! process.start (command, 0))
        return false;
    return process.waitForProcessToFinish (10000) && process.getExitCode() == 0;
}

bool pointAtWindow (const juce::Component& window)
{
    // A component has a peer only while it is on the desktop; without one there is no window to
    // point at.
    auto* peer = window.getPeer();
    if (peer == nullptr)
        return false;
    // On X11 the native handle is the window's id, which xdotool takes as a decimal number.
    const auto id = juce::String ((juce::pointer_sized_uint) peer->getNativeHandle());
    // With --window the position counts from the window's own corner, so 300, 300 lies inside it
    // wherever it stands on the screen.
    return runXdotool ({ "mousemove", "--sync", "--window", id, "300", "300" });
}

// Press and release are separate calls so that a test can hold a key, or several at once.
bool keyDown (const char* key) { return runXdotool ({ "keydown", key }); }
bool keyUp (const char* key) { return runXdotool ({ "keyup", key }); }

// Adds a listener and shortcuts into the project and the work page. Its tests call
// startWithKeysModule first, since the other helpers use the pointers it fills.
class PlayingTheBoard : public Application
{
protected:
    // Starts with one keys module and shows its track's page.
    void startWithKeysModule()
    {
        ASSERT_TRUE (jack.ready) << "jackd did not start";
        start ("--simulated-board=VemoKeys");
        ASSERT_NE (app->getAudioDeviceManager().getCurrentAudioDevice(), nullptr);
        listener = std::make_unique<JackListener>();
        ASSERT_EQ (listener->connectApplicationOutputs(), 2);
        project = app->getDataRoot()->getProject().get();
        ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return project->getTrackCount() == 1; }, 15000));
        // Leaves the home page, which is still shown after the module's track has arrived.
        app->getDataRoot()->getWorkspace()->toggleHome();
        work = dynamic_cast<GUI::Work*> (app->getRoot()->getPages().work.get());
        ASSERT_NE (work, nullptr);
        work->selectTrack (0);
        trackName = project->getTrack (0)->name;
        // The focus view follows the selection by message; the cursors read later are those of the
        // track it shows.
        ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return work->focus->getTrackName() == trackName; }, 5000));
        ASSERT_TRUE (Zelo::Test::pumpMessagesUntil (
            [&] { return app->getWindow()->getRendering() != App::Window::Rendering::checking; }, 15000));
        ASSERT_TRUE (pointAtWindow (*app->getWindow()));
        Zelo::Test::pumpMessagesFor (300);
        // A silent start means that later loud blocks come from what the test plays.
        ASSERT_EQ (listener->loudBlocks.load(), 0) << "sound before anything was played";
    }

    // The latest note-on time any octave copy of the surface's cursors took.
    double lastCursorNoteOn() const
    {
        // Starts from a low value that later note-ons replace. Tests compare two readings and do
        // not look at the time itself.
        double latest = -100.0;
        for (const auto& layout : work->focus->getTrackLayouts())
            latest = std::max (latest, layout.getLastNoteOnTime());
        return latest;
    }

    // The most cursors held by note-ons in any octave copy of the surface.
    int heldCursors() const
    {
        // Takes the largest count and not the sum, because one note may have a cursor in several
        // layouts: two notes held in two layouts give 2, not 4.
        int most = 0;
        for (const auto& layout : work->focus->getTrackLayouts())
        {
            int held = 0;
            layout.forEachCursor ([&] (const Data::MidiCursors::Cursor& cursor) { held += cursor.noteOn ? 1 : 0; });
            most = std::max (most, held);
        }
        return most;
    }

    // Counts from the moment of the call: with 40 loud blocks so far it waits for the 45th. Five
    // blocks of 256 samples are about 27 ms.
    bool soundsWithin (int milliseconds, int blocks = 5)
    {
        const int before = listener->loudBlocks.load();
        return Zelo::Test::pumpMessagesUntil ([&] { return listener->loudBlocks.load() >= before + blocks; }, milliseconds);
    }

    // Belongs to this class and so is destroyed before the server in the base class.
    std::unique_ptr<JackListener> listener;
    // Owned by the application, as is work; neither may be used after quit.
    Data::Project* project = nullptr;
    GUI::Work* work = nullptr;
    // A copy of the track's name, by which the player is asked for the track's state and its
    // recorded sequence.
    std::string trackName;
};

TEST_F (PlayingTheBoard, AHeldKeySoundsOnTheModulesTrackAndPlacesItsCursor)
{
    startWithKeysModule();
    const double before = lastCursorNoteOn();
    ASSERT_TRUE (keyDown ("a"));
    EXPECT_TRUE (soundsWithin (3000)) << listener->loudBlocks.load() << " loud blocks";
    EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return lastCursorNoteOn() > before; }, 3000));
    // A second key held with it: a second finger on the surface.
    ASSERT_TRUE (keyDown ("g"));
    // The first key is still down, so two cursors show that the second note did not replace the
    // first.
    EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return heldCursors() == 2; }, 3000)) << heldCursors();
    ASSERT_TRUE (keyUp ("g"));
    ASSERT_TRUE (keyUp ("a"));
    EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return heldCursors() == 0; }, 3000)) << heldCursors();
    // The note ends: the synth's release dies away and the blocks go quiet.
    Zelo::Test::pumpMessagesFor (2500);
    // After 2.5 seconds for the release the count must stand still. In the 300 ms that follow
    // about 56 blocks pass, and a hanging note would make them loud.
    const int afterRelease = listener->loudBlocks.load();
    Zelo::Test::pumpMessagesFor (300);
    EXPECT_EQ (listener->loudBlocks.load(), afterRelease) << "the note did not end";
}

// A played note is recorded as two events: the plain message and a longer tagged one that holds
// the same message inside. The test counts both kinds for one note and expects equal numbers.
TEST_F (PlayingTheBoard, TheRecordKeyRecordsTheKeysWithTheirTaggedTwinsAndSpaceStops)
{
    startWithKeysModule();
    ASSERT_TRUE (keyDown ("r"));
    ASSERT_TRUE (keyUp ("r"));
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return project->isRecording() && project->isPlaying(); }, 5000));
    // Past the count-in (the loop position leaves 0 at its first beat): notes
    // held or just released at the downbeat are struck again by the recorder
    // itself, without twins, and are not what this test is about.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil (
        [&] {
            Zelo::Player::TrackSequenceState state;
            return project->getPlayer()->getTrackSequenceState (trackName, &state) && state.position > 0.0f;
        },
        10000));
    // Eight strokes of half a second spread over about four seconds. The check below needs just
    // one of them in the sequence, so it does not depend on the exact timing.
    for (int i = 0; i < 8; ++i)
    {
        ASSERT_TRUE (keyDown ("g"));
        Zelo::Test::pumpMessagesFor (250);
        ASSERT_TRUE (keyUp ("g"));
        Zelo::Test::pumpMessagesFor (250);
    }
    ASSERT_TRUE (keyDown ("space"));
    ASSERT_TRUE (keyUp ("space"));
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return ! project->isPlaying(); }, 5000));

    Zelo::Player::TrackSequence sequence;
    ASSERT_TRUE (project->getPlayer()->getTrackSequence (trackName, &sequence, false));
    int noteOns = 0, twinsOfNoteOns = 0;
    for (const auto& event : sequence.events)
    {
        // 0x90 is a note-on on channel 1 and 55 is the note the g key plays. The length of three
        // bytes leaves out the tagged events.
        if (event.bytes.size() == 3 && event.bytes[0] == 0x90 && event.bytes[1] == 55)
            ++noteOns;
        Zelo::Player::TaggedMidiMessage tagged;
        const juce::MidiMessage message (event.bytes.data(), (int) event.bytes.size());
        // Only longer events go to the decoder, and the message found inside must be the same
        // note-on, so tagged events of releases or other notes are not counted.
        if (event.bytes.size() > 3 && Zelo::Player::decodeTaggedMidiMessage (tagged, message)
            && tagged.message.getRawDataSize() == 3 && tagged.message.getRawData()[0] == 0x90 && tagged.message.getRawData()[1] == 55)
            ++twinsOfNoteOns;
    }
    EXPECT_GE (noteOns, 1) << sequence.events.size() << " events recorded";
    EXPECT_EQ (twinsOfNoteOns, noteOns);
}

TEST_F (PlayingTheBoard, ANoteIntoTheBoardsInProcessMidiInputSoundsAndPlacesTheCursor)
{
    startWithKeysModule();
    auto* session = app->getSimulatedBoard();
    // Opens an output under the identifier of the board's input, so what is sent here arrives
    // there like a note from another program.
    auto sender = session->getBackend().openOutput (session->getInProcessInputIdentifier());
    ASSERT_NE (sender, nullptr);
    const double before = lastCursorNoteOn();
    // The cast selects the overload with a velocity from 0 to 127; the one taking a float expects
    // 0 to 1.
    sender->sendMessageNow (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    EXPECT_TRUE (soundsWithin (3000));
    EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return lastCursorNoteOn() > before; }, 3000));
    sender->sendMessageNow (juce::MidiMessage::noteOff (1, 60));
    // Channel 2 has no module: nothing more plays.
    Zelo::Test::pumpMessagesFor (2500);
    // Taken once the first note has died away, so a rise after the next message could only come
    // from channel 2.
    const int quiet = listener->loudBlocks.load();
    sender->sendMessageNow (juce::MidiMessage::noteOn (2, 60, (juce::uint8) 100));
    Zelo::Test::pumpMessagesFor (500);
    EXPECT_EQ (listener->loudBlocks.load(), quiet);
}

TEST_F (Application, WithoutTheSimulatedBoardTheKeysDoNothing)
{
    ASSERT_TRUE (jack.ready) << "jackd did not start";
    start ("");
    EXPECT_EQ (app->getSimulatedBoardKeyboard(), nullptr);
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil (
        [&] { return app->getWindow()->getRendering() != App::Window::Rendering::checking; }, 15000));
    // Gives the window the keyboard focus as in the playing tests, so the keys do reach it and a
    // lack of focus cannot explain that nothing happens.
    ASSERT_TRUE (pointAtWindow (*app->getWindow()));
    auto* project = app->getDataRoot()->getProject().get();
    // The keys that stop, record and play a note in the tests with a simulated board.
    for (const char* key : { "space", "r", "a" })
    {
        ASSERT_TRUE (keyDown (key));
        ASSERT_TRUE (keyUp (key));
    }
    // The keys are handled while messages are pumped; checking at once would pass before they had
    // any chance to act.
    Zelo::Test::pumpMessagesFor (500);
    EXPECT_FALSE (project->isPlaying());
    EXPECT_FALSE (project->isRecording());
}

TEST_F (Application, TheAudioSettingsRowOpensTheDeviceDialogWhoseBufferSizeIsStored)
{
    start();
    auto& devices = app->getAudioDeviceManager();
    // The device manager takes ownership of the type, and selecting it by name in the next call
    // opens its one output.
    devices.addAudioDeviceType (std::make_unique<StandInCardType>());
    devices.setCurrentAudioDeviceType ("Stand-in card", true);
    ASSERT_NE (devices.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ (devices.getCurrentAudioDevice()->getName(), "Stand-in output");

    // The work page with the settings panel open, as the sidebar's button opens it.
    auto* project = app->getDataRoot()->getProject().get();
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return project->getTrackCount() == 2; }, 15000));
    auto workspace = app->getDataRoot()->getWorkspace();
    workspace->toggleHome();
    workspace->setPane (2);
    workspace->togglePanel3();
    auto* work = dynamic_cast<GUI::Work*> (app->getRoot()->getPages().work.get());
    ASSERT_NE (work, nullptr);
    auto& row = work->settings->row (GUI::Settings::audioSettingsRow);
    // The click goes to the centre of the row's screen bounds, so the row has to be laid out and
    // on show first.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return row.isShowing() && ! row.getScreenBounds().isEmpty(); }, 5000));
    // The board's firmware check shows its outcome over the pages for a while.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return ! app->getRoot()->getBoardUpdate().isVisible(); }, 20000));
    Zelo::Test::pumpMessagesFor (300);
    // No such dialog is open yet, so the one found below was opened by the click.
    ASSERT_EQ (findTopLevelWindow ("Audio/MIDI Settings"), nullptr);

    ASSERT_TRUE (clickOnScreen (row));
    juce::DialogWindow* dialog = nullptr;
    // The lambda assigns while it tests, so dialog holds the window as soon as the wait succeeds.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return (dialog = findTopLevelWindow ("Audio/MIDI Settings")) != nullptr; }, 5000));
    EXPECT_EQ (app->getAudioSettingsWindow(), dialog);
    EXPECT_TRUE (dialog->isOnDesktop());
    EXPECT_TRUE (dialog->isShowing());
    // The row closes the panel behind the dialog.
    EXPECT_FALSE (workspace->isPanel3Open());

    // The dialog's buffer size choice.
    std::vector<juce::ComboBox*> boxes;
    collectChildren (*dialog, boxes);
    juce::ComboBox* bufferSizes = nullptr;
    int id512 = 0;
    // The choice is found by the start of its text, as nothing here names the box. The item's id
    // is kept and not its index, because setSelectedId takes an id.
    for (auto* box : boxes)
        for (int i = 0; i < box->getNumItems(); ++i)
            if (box->getItemText (i).startsWith ("512 samples"))
            {
                bufferSizes = box;
                id512 = box->getItemId (i);
            }
    ASSERT_NE (bufferSizes, nullptr);
    // The synchronous notification runs the box's change handler within this call, as a choice by
    // hand would trigger it.
    bufferSizes->setSelectedId (id512, juce::sendNotificationSync);
    // Asks for the current device on each try, since a new setup may come with a new device
    // object.
    ASSERT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return devices.getCurrentAudioDevice()->getCurrentBufferSizeSamples() == 512; }, 5000));

    // Quitting with the dialog still open stores the choice.
    quit();
    auto xml = juce::parseXML (settingsFile());
    ASSERT_NE (xml, nullptr);
    auto* audioSetup = xml->getChildByAttribute ("name", "audioSetup");
    ASSERT_NE (audioSetup, nullptr) << xml->toString();
    // Here the setup is a child element of its value, unlike the val attribute the settings test
    // above writes by hand.
    auto* setup = audioSetup->getChildByName ("DEVICESETUP");
    ASSERT_NE (setup, nullptr) << xml->toString();
    EXPECT_EQ (setup->getStringAttribute ("deviceType"), "Stand-in card");
    EXPECT_EQ (setup->getIntAttribute ("audioDeviceBufferSize"), 512) << setup->toString();
}

} // namespace
