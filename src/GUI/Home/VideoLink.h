#pragma once

// Opening a how-to-play entry's video link. The link comes from a list file,
// so it is outside text: only an http or https address with a host and no
// blank, control or shell character is opened, by starting xdg-open as a
// child process with the address as its one argument (never through a shell,
// which is what the framework's browser launch does on Linux). Anything else
// is refused with a line. Message thread only.

#include <functional>

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::GUI
{

// True for an address that may be handed to the desktop's opener.
bool isOpenableWebAddress (const juce::String& address);

// The program and arguments that open the address.
juce::StringArray webAddressOpenCommand (const juce::String& address);

// Opens the address when it may be opened; false (with a line) otherwise or
// when the opener could not be started.
bool openWebAddress (const juce::String& address);

// While it lives, openWebAddress hands the command it would start to the
// function instead of starting it (tests).
class ScopedWebAddressLauncher
{
public:
    using Launcher = std::function<bool (const juce::StringArray& command)>;
    explicit ScopedWebAddressLauncher (Launcher launcher);
    ~ScopedWebAddressLauncher();

    ScopedWebAddressLauncher (const ScopedWebAddressLauncher&) = delete;
    ScopedWebAddressLauncher& operator= (const ScopedWebAddressLauncher&) = delete;

private:
    Launcher previous;
};

} // namespace Zelo::Vemo::GUI
