#include "GUI/Home/VideoLink.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

namespace
{
bool startDetached (const juce::StringArray& command)
{
    // The opener hands the address to the browser and exits. The framework
    // never waits for a child it started, so each one is kept until it has
    // exited and is then collected (asking whether it runs waits for it), or
    // every opened link would leave a defunct process behind.
    static std::vector<std::unique_ptr<juce::ChildProcess>> started;
    started.erase (std::remove_if (started.begin(), started.end(), [] (const auto& child) { return ! child->isRunning(); }),
                   started.end());
    auto process = std::make_unique<juce::ChildProcess>();
    if (! process->start (command, 0))
        return false;
    started.push_back (std::move (process));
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
