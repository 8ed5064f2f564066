#include "GUI/Home/VideoLink.h"

#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <vector>

#include "ZeLib/Log.h"

extern char** environ;

namespace Zelo::Vemo::GUI
{

namespace
{
bool startDetached (const juce::StringArray& command)
{
    // The opener hands the address to the browser and exits (or, with some
    // browsers, stays until the browser closes). Whatever it does, its exit
    // is collected at once by a thread that waits for it alone, so no link
    // leaves a defunct process behind.
    std::vector<std::string> arguments;
    for (const auto& argument : command)
        arguments.push_back (argument.toStdString());
    std::vector<char*> argv;
    for (auto& argument : arguments)
        argv.push_back (argument.data());
    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    // Its output is not ours to show, as with the framework's child processes.
    for (const int fd : { 0, 1, 2 })
        posix_spawn_file_actions_addopen (&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
    pid_t pid = -1;
    const int failed = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    if (failed != 0)
        return false;

    std::thread ([pid] {
        int status = 0;
        while (::waitpid (pid, &status, 0) < 0 && errno == EINTR) {}
    }).detach();
    return true;
}

ScopedWebAddressLauncher::Launcher& currentLauncher()
{
    static ScopedWebAddressLauncher::Launcher launcher = startDetached;
    return launcher;
}
} // namespace

bool isOpenableWebAddress (const juce::String& address)
{
    if (address.length() > 2048)
        return false;
    juce::String rest;
    if (address.startsWith ("https://"))
        rest = address.substring (8);
    else if (address.startsWith ("http://"))
        rest = address.substring (7);
    else
        return false;

    // Characters a shell or the opener could read as more than an address.
    static const juce::String refused (" \t\r\n\"'`$\\;|&<>(){}*![]^");
    for (auto c : address)
        if (c < 0x21 || c == 0x7f || refused.containsChar (c))
            return false;

    const auto host = rest.upToFirstOccurrenceOf ("/", false, false)
                          .upToFirstOccurrenceOf ("?", false, false)
                          .upToFirstOccurrenceOf ("#", false, false);
    const auto hostName = host.fromLastOccurrenceOf ("@", false, false).upToLastOccurrenceOf (":", false, false);
    const auto name = host.containsChar (':') ? hostName : host.fromLastOccurrenceOf ("@", false, false);
    if (name.isEmpty() || name.startsWithChar ('-') || name.startsWithChar ('.'))
        return false;
    return name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789.-");
}

juce::StringArray webAddressOpenCommand (const juce::String& address) { return { "xdg-open", address }; }

bool openWebAddress (const juce::String& address)
{
    if (! isOpenableWebAddress (address))
    {
        ZeLib::log ("Refusing to open \"{}\": not a plain web address", address.toStdString());
        return false;
    }
    if (! currentLauncher() (webAddressOpenCommand (address)))
    {
        ZeLib::log ("Could not start the opener for {}", address.toStdString());
        return false;
    }
    return true;
}

ScopedWebAddressLauncher::ScopedWebAddressLauncher (Launcher launcher) : previous (std::move (currentLauncher()))
{
    currentLauncher() = std::move (launcher);
}

ScopedWebAddressLauncher::~ScopedWebAddressLauncher() { currentLauncher() = std::move (previous); }

} // namespace Zelo::Vemo::GUI
