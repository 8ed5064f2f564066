// The main of every test program: the framework is initialised once for the
// whole run (message manager included), and each test gets its own HOME.

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Test
{
void installTemporaryHome();

namespace
{
// Only its existence matters: with an application factory set, the framework
// installs its own X error handlers, without which a test program dies under a
// display server without window manager.
class TestApplication : public juce::JUCEApplicationBase
{
public:
    const juce::String getApplicationName() override { return "ZeloTests"; }
    const juce::String getApplicationVersion() override { return "1"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String&) override {}
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override {}
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
};

juce::JUCEApplicationBase* createTestApplication() { return new TestApplication(); }
} // namespace
} // namespace Zelo::Test

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    juce::JUCEApplicationBase::createInstance = &Zelo::Test::createTestApplication;
    juce::ScopedJuceInitialiser_GUI framework;
    Zelo::Test::installTemporaryHome();
    return RUN_ALL_TESTS();
}
