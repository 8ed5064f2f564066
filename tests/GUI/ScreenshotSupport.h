#pragma once

// What the screenshot programs share: a black window content, letting the
// message loop run a while, grabbing the display server's whole screen into a
// PNG file with ImageMagick's import, and an application that runs once the
// message loop does, taking the folder for its pictures from its arguments.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Test::Screenshots
{

struct BlackRoot : juce::Component
{
    void paint (juce::Graphics& g) override { g.fillAll (juce::Colours::black); }
};

inline void settle (int rounds = 20)
{
    for (int i = 0; i < rounds; ++i)
        juce::MessageManager::getInstance()->runDispatchLoopUntil (25);
}

inline bool grab (const juce::File& file)
{
    juce::ChildProcess import;
    if (! import.start (juce::StringArray { "import", "-window", "root", file.getFullPathName() }))
        return false;
    return import.waitForProcessToFinish (20000) && import.getExitCode() == 0;
}

class ScreenshotApplication : public juce::JUCEApplicationBase
{
public:
    explicit ScreenshotApplication (juce::String applicationName) : name (std::move (applicationName)) {}

    const juce::String getApplicationName() override { return name; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void shutdown() override {}

    void initialise (const juce::String& commandLine) override
    {
        juce::MessageManager::callAsync ([this, commandLine] { run (juce::File::getCurrentWorkingDirectory().getChildFile (commandLine.unquoted())); });
    }

    // Takes the pictures into folder, sets the return value and quits.
    virtual void run (const juce::File& folder) = 0;

private:
    const juce::String name;
};

} // namespace Zelo::Test::Screenshots
