/*
 * Gives tests captured output, a bounded message loop and a HOME of their own. A capture points
 * the stdout and stderr descriptors at temporary files and reads the text back from there; live
 * captures form a chain, which the abort handler walks to put the streams back. The HOME is
 * handled by a test listener that makes the folder before each test and deletes it afterwards,
 * while the folder helpers read the current one from a shared static.
 */
#include "TestSupport.h"

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <sstream>
#include <unistd.h>

#include <gtest/gtest.h>


namespace Zelo::Test
{

namespace
{
// Keeps the file names of captures within one process apart; the process id in the name does so
// between processes.
int captureCounter = 0;
// The innermost live capture, linked to the outer ones through previousActive. Captures must
// therefore end in the reverse order of their making.
CapturedOutput* activeCapture = nullptr;

juce::File& currentHome()
{
    static juce::File home;
    return home;
}
} // namespace

void CapturedOutput::begin (Stream& s, int fd, const std::string& path)
{
    // Text still buffered belongs to the old target and has to leave before the descriptor is
    // switched.
    std::fflush (nullptr);
    s.fd = fd;
    s.path = path;
    // Keeps the earlier target open, which for a nested capture is the outer capture's file.
    s.saved = ::dup (fd);
    const int file = ::open (path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
    ::dup2 (file, fd);
    ::close (file);
}

std::string CapturedOutput::read (Stream& s)
{
    std::fflush (nullptr);
    // Opened afresh for each read, so the position at which the captured stream goes on writing is
    // not moved.
    std::ifstream in (s.path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    auto all = text.str();
    // substr throws when the start lies past the end, hence the limit. With 10 of 25 bytes
    // consumed, the last 15 are returned.
    return all.substr (std::min<size_t> (static_cast<size_t> (s.consumed), all.size()));
}

void CapturedOutput::end (Stream& s, bool replay)
{
    // Everything is replayed, cleared parts included: they may hold the
    // failure messages of assertions made while capturing.
    s.consumed = 0;
    const auto rest = replay ? read (s) : std::string();
    // Without a replay nothing has been flushed yet, and buffered text would otherwise come out on
    // the restored stream.
    std::fflush (nullptr);
    ::dup2 (s.saved, s.fd);
    ::close (s.saved);
    if (! rest.empty())
    {
        [[maybe_unused]] auto written = ::write (s.fd, rest.data(), rest.size());
    }
    std::remove (s.path.c_str());
}

// A sanitizer or a failed assertion aborts the program, maybe while its
// report is being captured: the streams are put back and what was caught is
// replayed before the program dies, so the report is seen. Only calls that
// are safe in a signal handler are made here.
void CapturedOutput::replayBeforeDying()
{
    // Innermost first: its text goes into the enclosing capture's file, which is replayed in turn,
    // until everything reaches the real streams. The consumed mark is ignored, so cleared text
    // appears too.
    for (auto* capture = activeCapture; capture != nullptr; capture = capture->previousActive)
    {
        for (auto* s : { &capture->errStream, &capture->outStream })
        {
            ::dup2 (s->saved, s->fd);
            const int file = ::open (s->path.c_str(), O_RDONLY);
            if (file < 0)
                continue;
            char buffer[4096];
            for (ssize_t n; (n = ::read (file, buffer, sizeof (buffer))) > 0;)
                [[maybe_unused]] auto written = ::write (s->fd, buffer, static_cast<size_t> (n));
            ::close (file);
        }
    }
    activeCapture = nullptr;
}

namespace
{
void replayAndAbort (int signal)
{
    CapturedOutput::replayBeforeDying();
    // With this handler still installed, the raise would lead back here instead of ending the
    // program.
    std::signal (signal, SIG_DFL);
    std::raise (signal);
}
} // namespace

CapturedOutput::CapturedOutput()
{
    // A function static, so the handler is installed once, by the first capture, and stays. With
    // no capture alive it finds an empty chain and simply lets the program die.
    static const bool handlerInstalled = std::signal (SIGABRT, &replayAndAbort) != SIG_ERR;
    juce::ignoreUnused (handlerInstalled);
    previousActive = activeCapture;
    activeCapture = this;

    const auto base = juce::File::getSpecialLocation (juce::File::tempDirectory)
                          .getChildFile ("zelo-capture-" + juce::String (::getpid()) + "-" + juce::String (++captureCounter));
    begin (outStream, STDOUT_FILENO, (base.getFullPathName() + ".out").toStdString());
    begin (errStream, STDERR_FILENO, (base.getFullPathName() + ".err").toStdString());
}

CapturedOutput::~CapturedOutput()
{
    activeCapture = previousActive;

    const bool replay = ::testing::Test::HasFailure();
    end (errStream, replay);
    end (outStream, replay);
}

std::string CapturedOutput::out() { return read (outStream); }
std::string CapturedOutput::err() { return read (errStream); }

void CapturedOutput::clear()
{
    // read() returns only what lies beyond the mark, so adding its size moves the mark to the end:
    // 10 consumed and 5 new give 15. The file itself is kept for a replay.
    outStream.consumed += static_cast<long> (read (outStream).size());
    errStream.consumed += static_cast<long> (read (errStream).size());
}

bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;
    // The condition is tested before the deadline, so one that already holds succeeds even with a
    // time-out of 0. It is polled between slices of about 5 ms, so a handler that runs long can
    // overrun the deadline.
    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;
        mm->runDispatchLoopUntil (5);
    }
    return true;
}

void pumpMessagesFor (int milliseconds)
{
    auto* mm = juce::MessageManager::getInstance();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + milliseconds;
    while (juce::Time::getMillisecondCounterHiRes() < deadline)
        mm->runDispatchLoopUntil (5);
}

juce::File temporaryHome() { return currentHome(); }

juce::File makeTemporaryFolder (const juce::String& name)
{
    // A name already taken gets a number added, so repeated calls with one name give separate
    // folders.
    auto folder = currentHome().getChildFile (name).getNonexistentSibling (false);
    folder.createDirectory();
    return folder;
}

// Gives every test a fresh HOME, so that ~/Music and ~/.config are its own.
class TemporaryHomeListener : public ::testing::EmptyTestEventListener
{
public:
    void OnTestStart (const ::testing::TestInfo&) override
    {
        originalHome = juce::SystemStats::getEnvironmentVariable ("HOME", {});
        auto home = juce::File::getSpecialLocation (juce::File::tempDirectory)
                        .getChildFile ("zelo-home-" + juce::String (::getpid()))
                        .getNonexistentSibling (false);
        home.createDirectory();
        currentHome() = home;
        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
    }

    void OnTestEnd (const ::testing::TestInfo&) override
    {
        if (originalHome.isNotEmpty())
            ::setenv ("HOME", originalHome.toRawUTF8(), 1);
        currentHome().deleteRecursively();
        // Between tests there is no temporary home, and temporaryHome() returns an empty File.
        currentHome() = juce::File();
    }

private:
    juce::String originalHome;
};

// The listener list takes ownership of the listener. This has to run before the tests start, or
// they would use the real HOME.
void installTemporaryHome()
{
    ::testing::UnitTest::GetInstance()->listeners().Append (new TemporaryHomeListener());
}

} // namespace Zelo::Test
