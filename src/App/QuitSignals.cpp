/*
 * The constructor makes a pipe, has the message loop watch its read end and only then installs the
 * handlers, so a signal never comes before its reader. The write end is a file-level atomic
 * because a signal handler is given no object, which leaves room for one live instance at a time.
 */
#include "App/QuitSignals.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

#include <juce_events/juce_events.h>

namespace Zelo::Vemo::App
{

namespace
{
std::atomic<int> signalWriteEnd { -1 };

extern "C" void onQuitSignal (int)
{
    // The interrupted code may be between a call and its errno check: a
    // failed write here (a full pipe) must not change what it reads.
    const int savedErrno = errno;
    const int fd = signalWriteEnd.load();
    if (fd >= 0)
    {
        const char byte = 'q';
        [[maybe_unused]] auto written = ::write (fd, &byte, 1);
    }
    errno = savedErrno;
}
} // namespace

QuitSignals::QuitSignals()
{
    int fds[2];
    if (::pipe2 (fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    readEnd = fds[0];
    signalWriteEnd = fds[1];

    juce::LinuxEventLoop::registerFdCallback (readEnd, [] (int fd) {
        // Empties the pipe first, so several signals waiting together end in one quit request. The
        // non-blocking read end makes the last read fail instead of stalling the message thread.
        char buffer[16];
        while (::read (fd, buffer, sizeof (buffer)) > 0) {}
        if (auto* app = juce::JUCEApplicationBase::getInstance())
            app->systemRequestedQuit();
    });

    struct sigaction action {};
    action.sa_handler = onQuitSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);
}

QuitSignals::~QuitSignals()
{
    if (readEnd < 0)
        return;
    std::signal (SIGINT, SIG_DFL);
    std::signal (SIGTERM, SIG_DFL);
    juce::LinuxEventLoop::unregisterFdCallback (readEnd);
    // From here on the handler loads -1 and skips its write.
    const int writeEnd = signalWriteEnd.exchange (-1);
    ::close (writeEnd);
    ::close (readEnd);
}

} // namespace Zelo::Vemo::App
