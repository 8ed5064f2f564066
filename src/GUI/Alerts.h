#pragma once

// Failures the user must see ("Error" message boxes) go through one sink, so
// that tests can read them instead of a window opening.

#include <functional>
#include <string>

namespace Zelo::Vemo::GUI
{

// Shows the framework's asynchronous warning box titled "Error" with the
// button "Ok", or hands the message to the sink installed for tests.
void showErrorAlert (const std::string& message);

// While it lives, error alerts go to the given function instead of a window.
class ScopedAlertSink
{
public:
    explicit ScopedAlertSink (std::function<void (const std::string& message)> sink);
    ~ScopedAlertSink();

    ScopedAlertSink (const ScopedAlertSink&) = delete;
    ScopedAlertSink& operator= (const ScopedAlertSink&) = delete;

private:
    std::function<void (const std::string&)> previous;
};

} // namespace Zelo::Vemo::GUI
