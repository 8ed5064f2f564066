#pragma once

// Helpers shared by every test program: captured output streams, a message
// loop pump with a time-out and the temporary HOME that each test runs in.

#include <functional>
#include <string>

#include <juce_events/juce_events.h>

namespace Zelo::Test
{

// Redirects the standard output and error streams (the file descriptors, so
// printf, {fmt} and std::cout are all caught) while it lives. What was caught
// is written back to the real streams when the current test has failed, so a
// failure message printed meanwhile is never lost.
class CapturedOutput
{
public:
    CapturedOutput();
    ~CapturedOutput();

    CapturedOutput (const CapturedOutput&) = delete;
    CapturedOutput& operator= (const CapturedOutput&) = delete;

    // Everything written so far (the capture goes on).
    std::string out();
    std::string err();

    // Drops what was caught so far.
    void clear();

    // Puts every active capture's streams back and writes out what they
    // caught; for a program about to die.
    static void replayBeforeDying();

private:
    struct Stream
    {
        int fd = -1;
        int saved = -1;
        std::string path;
        long consumed = 0;
    };

    static void begin (Stream& s, int fd, const std::string& path);
    static void end (Stream& s, bool replay);
    static std::string read (Stream& s);

    Stream outStream, errStream;
    CapturedOutput* previousActive = nullptr;
};

// Runs the message loop until done() is true or the time-out passes; returns
// whether done() became true.
bool pumpMessagesUntil (const std::function<bool()>& done, int timeoutMs = 5000);

// Runs the message loop for a while.
void pumpMessagesFor (int milliseconds);

// The temporary HOME of the running test (created fresh for every test).
juce::File temporaryHome();

// A fresh empty folder inside the test's temporary HOME.
juce::File makeTemporaryFolder (const juce::String& name = "tmp");

} // namespace Zelo::Test
