#pragma once

// What the screenshot programs share: a black window content, letting the
// message loop run a while, and grabbing the display server's whole screen
// into a PNG file with ImageMagick's import.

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

} // namespace Zelo::Test::Screenshots
