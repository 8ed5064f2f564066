#pragma once

// The home page's tests run on the real data root, in the test's temporary
// HOME: the user's projects folder is ~/Music/Zelo Vemo Projects there, and
// the factory folder "resources" is a temporary one whose presets and samples
// are the content staged beside the test program.

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "App/ContentFolders.h"
#include "Data/Zelo.h"
#include "GUI/Alerts.h"
#include "GuiTestSupport.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::GUI::Test
{

using DataRoot = ::Zelo::Vemo::Data::Zelo;

inline HW::MidiDeviceManager::Options scansOnDemand()
{
    HW::MidiDeviceManager::Options options;
    options.startPolling = false;
    return options;
}

inline void drain() { ::Zelo::Test::drainMessages (6); }

// A mouse event at a point of the component, for the click-or-drag rules.
inline juce::MouseEvent mouseEventAt (juce::Component& target, juce::Point<float> position, juce::Point<float> downAt)
{
    const auto now = juce::Time::getCurrentTime();
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), position, juce::ModifierKeys(),
                             juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &target, &target, now,
                             downAt, now, 1, false);
}

class HomeFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const auto staged = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getSiblingFile ("resources");
        const auto app = ::Zelo::Test::makeTemporaryFolder ("app");
        resources = app.getChildFile ("resources");
        resources.createDirectory();
        for (const char* name : { "Presets", "Samples" })
            if (staged.getChildFile (name).isDirectory())
                staged.getChildFile (name).createSymbolicLink (resources.getChildFile (name), true);
        resources.getChildFile ("Projects").createDirectory();
        App::FolderRoots::setApplicationFile (app.getChildFile ("ZeloVemo"));
        projects = App::getUserProjectsFolder();
        root = std::make_shared<DataRoot> (scansOnDemand());
    }

    // Starts the model's player (tracks need one), prepared for rendering.
    void startPlayer()
    {
        root->initPlayer();
        ASSERT_TRUE (root->getProject()->isPlayerReady());
        root->getProject()->getPlayer()->prepare ({ 48000.0, 256 });
        drain();
    }

    void TearDown() override
    {
        root.reset();
        drain();
        App::FolderRoots::resetToDefaults();
    }

    // A project file the data root can read (an empty song), written by the
    // model's own writer; the model's project stays a new one.
    juce::File writeProject (const juce::File& folder, const juce::String& fileName)
    {
        auto file = folder.getChildFile (fileName);
        EXPECT_TRUE (root->writeProject (file));
        root->getProject()->newProject();
        return file;
    }

    std::vector<std::string> alerts;
    ::Zelo::Test::ScopedVirtualBackend backend;
    ScopedAlertSink alertSink { [this] (const std::string& message) { alerts.push_back (message); } };
    juce::File resources, projects;
    std::shared_ptr<DataRoot> root;
};

} // namespace Zelo::Vemo::GUI::Test
