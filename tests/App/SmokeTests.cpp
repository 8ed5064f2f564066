// The built ZeloVemo program, started as a user starts it: on a virtual
// display server of its own (with GLX, whose Mesa llvmpipe is a software
// rasteriser, with ZELO_OPENGL forcing either way, with an old OpenGL,
// without GLX), with the simulated board and a temporary HOME. It must open its window titled
// "Zelo Vemo" at 1024 x 768, say which renderer paints, quit cleanly on
// SIGTERM with its settings written, and leave no process behind.

#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>
#include <juce_core/juce_core.h>

#include "TestSupport.h"

extern char** environ;

namespace
{

// A child process in a process group of its own, its output in a file.
class Child
{
public:
    Child (const juce::StringArray& arguments, const juce::StringPairArray& extraEnvironment, const juce::File& output,
           int extraFd = -1)
    {
        std::vector<std::string> args, env;
        for (const auto& a : arguments)
            args.push_back (a.toStdString());
        for (char** e = environ; *e != nullptr; ++e)
        {
            const juce::String entry (*e);
            if (! extraEnvironment.containsKey (entry.upToFirstOccurrenceOf ("=", false, false)))
                env.push_back (*e);
        }
        for (const auto& key : extraEnvironment.getAllKeys())
            env.push_back ((key + "=" + extraEnvironment[key]).toStdString());
        std::vector<char*> argv, envp;
        for (auto& a : args)
            argv.push_back (a.data());
        argv.push_back (nullptr);
        for (auto& e : env)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_addopen (&actions, 1, output.getFullPathName().toRawUTF8(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);
        posix_spawnattr_t attributes;
        posix_spawnattr_init (&attributes);
        posix_spawnattr_setflags (&attributes, POSIX_SPAWN_SETPGROUP);
        posix_spawnattr_setpgroup (&attributes, 0);
        juce::ignoreUnused (extraFd);  // inherited: opened without close-on-exec
        if (posix_spawn (&pid, argv[0], &actions, &attributes, argv.data(), envp.data()) != 0)
            pid = -1;
        posix_spawn_file_actions_destroy (&actions);
        posix_spawnattr_destroy (&attributes);
    }

    ~Child()
    {
        if (pid > 0 && ! exited)
        {
            ::kill (-pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    bool started() const { return pid > 0; }
    pid_t getPid() const { return pid; }

    // Waits for the exit; false on time-out.
    bool waitForExit (int timeoutMs)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (std::chrono::steady_clock::now() < end)
        {
            const auto r = ::waitpid (pid, &status, WNOHANG);
            if (r == pid)
            {
                exited = true;
                return true;
            }
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
        return false;
    }
    int getStatus() const { return status; }
    // Whether any process of the child's group is still there.
    bool groupAlive() const { return ::kill (-pid, 0) == 0; }

    // Whether anything of the program's process group is left once its
    // helpers (a temporary sound server it started ends when its last client
    // has gone) have had a few seconds to finish.
    bool groupLeftAfter (int timeoutMs) const
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds (timeoutMs);
        while (groupAlive() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        return groupAlive();
    }

private:
    pid_t pid = -1;
    int status = 0;
    bool exited = false;
};

// An Xvfb on a free display number, which it reports when ready.
class VirtualDisplay
{
public:
    explicit VirtualDisplay (const juce::StringArray& extraArguments)
    {
        int fds[2];
        if (::pipe (fds) != 0)
            return;
        juce::StringArray args { "/usr/bin/Xvfb", "-displayfd", juce::String (fds[1]), "-screen", "0", "1280x1024x24",
                                 "-nolisten", "tcp" };
        args.addArray (extraArguments);
        server = std::make_unique<Child> (args, juce::StringPairArray(), Zelo::Test::temporaryHome().getChildFile ("xvfb.log"), fds[1]);
        ::close (fds[1]);
        std::string number;
        char c;
        // Xvfb writes the number and a newline once it accepts clients.
        while (::read (fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        ::close (fds[0]);
        if (! number.empty())
            display = ":" + juce::String (number);
    }

    juce::String display;

private:
    std::unique_ptr<Child> server;
};

juce::String runAndRead (const juce::StringArray& command)
{
    juce::ChildProcess process;
    if (! process.start (command))
        return {};
    auto text = process.readAllProcessOutput();
    process.waitForProcessToFinish (5000);
    return process.getExitCode() == 0 ? text : juce::String();
}

// xwininfo's description of the top-level window with that title; empty
// when there is none.
juce::String windowInfo (const juce::String& display, const juce::String& title)
{
    const auto tree = runAndRead ({ "xwininfo", "-display", display, "-root", "-tree" });
    for (const auto& line : juce::StringArray::fromLines (tree))
        if (line.contains ("\"" + title + "\": ("))
        {
            const auto id = line.trim().upToFirstOccurrenceOf (" ", false, false);
            return runAndRead ({ "xwininfo", "-display", display, "-id", id });
        }
    return {};
}

struct SmokeCase
{
    const char* name;
    juce::StringArray serverArguments;
    juce::StringPairArray environment;
    const char* renderLine;
};

SmokeCase makeCase (const char* name, juce::StringArray server, std::vector<std::pair<const char*, const char*>> env, const char* line)
{
    SmokeCase c { name, std::move (server), {}, line };
    for (const auto& [k, v] : env)
        c.environment.set (k, v);
    return c;
}

TEST (ZeloVemoProgram, OpensItsWindowSaysHowItPaintsAndQuitsCleanlyOnSigterm)
{
    // The virtual display's GLX is Mesa's llvmpipe, a software rasteriser.
    const SmokeCase cases[] = {
        makeCase ("with GLX", {}, {}, "OpenGL is a software rasteriser (llvmpipe"),
        makeCase ("with GLX and ZELO_OPENGL=on", {}, { { "ZELO_OPENGL", "on" } }, "OpenGL ok: "),
        makeCase ("with GLX and ZELO_OPENGL=off", {}, { { "ZELO_OPENGL", "off" } }, "OpenGL off: ZELO_OPENGL=off"),
        makeCase ("OpenGL 1.1", {}, { { "MESA_GL_VERSION_OVERRIDE", "1.1" } }, "OpenGL too old: 1.1"),
        makeCase ("without GLX", { "-extension", "GLX" }, {}, "OpenGL too old: no GLX"),
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        VirtualDisplay server (c.serverArguments);
        ASSERT_TRUE (server.display.isNotEmpty()) << "Xvfb did not start";

        const auto home = Zelo::Test::makeTemporaryFolder ("home");
        const auto log = home.getChildFile ("ZeloVemo.log");
        auto environment = c.environment;
        environment.set ("HOME", home.getFullPathName());
        environment.set ("DISPLAY", server.display);
        // In a sanitizer build the program's leaks are checked by the
        // in-process application tests, which can keep the OpenGL driver
        // loaded until the check; here the driver is gone by then and its
        // allocations cannot be told from the program's.
        if (const char* asan = std::getenv ("ASAN_OPTIONS"))
            environment.set ("ASAN_OPTIONS", juce::String (asan) + ":detect_leaks=0");
        Child app ({ ZELO_APP_EXECUTABLE, "--simulated-board=VemoPads,VemoKeys" }, environment, log);
        ASSERT_TRUE (app.started());

        juce::String info;
        const auto deadline = juce::Time::getMillisecondCounter() + 30000;
        while (juce::Time::getMillisecondCounter() < deadline)
        {
            // The window is mapped at a default size and given its own at its
            // first paint, which a slow (sanitizer) build may not have reached yet.
            info = windowInfo (server.display, "Zelo Vemo");
            if (info.contains ("Width: 1024") && info.contains ("Height: 768") && log.loadFileAsString().contains ("OpenGL "))
                break;
            juce::Thread::sleep (50);
        }
        ASSERT_TRUE (info.isNotEmpty()) << "no window titled Zelo Vemo\n" << log.loadFileAsString();
        EXPECT_TRUE (info.contains ("Width: 1024")) << info;
        EXPECT_TRUE (info.contains ("Height: 768")) << info;
        EXPECT_TRUE (info.contains ("Map State: IsViewable")) << info;
        const auto output = log.loadFileAsString();
        EXPECT_TRUE (output.contains (c.renderLine)) << output;
        EXPECT_EQ (juce::StringArray::fromLines (output).indexOf ("Simulated board plugged in with 2 module(s)") >= 0, true)
            << output;

        ASSERT_EQ (::kill (app.getPid(), SIGTERM), 0);
        ASSERT_TRUE (app.waitForExit (30000)) << "still running 30 s after SIGTERM";
        EXPECT_TRUE (WIFEXITED (app.getStatus()) && WEXITSTATUS (app.getStatus()) == 0) << "status " << app.getStatus();
        EXPECT_FALSE (app.groupLeftAfter (5000));

        const auto settings = home.getChildFile (".config/ZeloVemo/Zelo Vemo.settings");
        ASSERT_TRUE (settings.existsAsFile());
        auto xml = juce::parseXML (settings);
        ASSERT_NE (xml, nullptr);
        EXPECT_TRUE (xml->hasTagName ("PROPERTIES"));
        bool audioSetup = false;
        for (auto* value : xml->getChildWithTagNameIterator ("VALUE"))
            audioSetup = audioSetup || value->getStringAttribute ("name") == "audioSetup";
        EXPECT_TRUE (audioSetup) << settings.loadFileAsString();
    }
}

} // namespace
