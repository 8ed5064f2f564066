/*
 * Hands an error message either to an installed function or to an asynchronous JUCE box, while
 * scoped objects swap that function in and put the earlier one back.
 */
#include "GUI/Alerts.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Vemo::GUI
{

namespace
{
std::function<void (const std::string&)>& currentSink()
{
    static std::function<void (const std::string&)> sink;
    return sink;
}
} // namespace

void showErrorAlert (const std::string& message)
{
    if (auto& sink = currentSink())
    {
        sink (message);
        return;
    }
    juce::AlertWindow::showMessageBoxAsync (juce::MessageBoxIconType::WarningIcon, "Error",
                                            juce::String::fromUTF8 (message.c_str()), "Ok");
}

ScopedAlertSink::ScopedAlertSink (std::function<void (const std::string&)> sink)
    : previous (std::move (currentSink()))
{
    // Nested scopes must end in reverse order, as each one restores the function it found.
    currentSink() = std::move (sink);
}

ScopedAlertSink::~ScopedAlertSink() { currentSink() = std::move (previous); }

} // namespace Zelo::Vemo::GUI
