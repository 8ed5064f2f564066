#include "GUI/Home/VideoLink.h"

#include "ZeLib/Log.h"

namespace Zelo::Vemo::GUI
{

namespace
{
bool startDetached (const juce::StringArray& command)
{
    // The opener hands the address to the browser and exits; the child
    // process object may go at once.
    juce::ChildProcess process;
    return process.start (command, 0);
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
