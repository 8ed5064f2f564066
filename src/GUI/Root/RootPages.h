#pragma once

// The pages the root view shows, built together by one factory so that the
// root view's page choice and kiosk cycle do not depend on how each page is
// made. Message thread only.

#include <functional>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Vemo::Data
{
class Zelo;
}

namespace Zelo::Vemo::GUI
{

struct RootPages
{
    std::shared_ptr<juce::Component> home;
    std::shared_ptr<juce::Component> sidebar;
    std::shared_ptr<juce::Component> connect;
    std::shared_ptr<juce::Component> empty;
    std::shared_ptr<juce::Component> work;

    // One step of the fall-back of the levels the pages show (the beat light,
    // the timeline's beat, the tracks' meters); empty when no page shows any.
    std::function<void()> decayLevels;
};

using RootPageFactory = std::function<RootPages (Data::Zelo&)>;

// What the pages ask of the application shell, which this layer cannot
// reach: the shell hands its functions down when it makes the root view.
struct ApplicationActions
{
    // Opens the shell's audio device dialog (the settings panel's "Audio
    // settings" row).
    std::function<void()> showAudioSettings;
};

// The application's pages on the data root, without the shell's actions.
RootPages makeApplicationPages (Data::Zelo& dataRoot);

// A factory of the application's pages wired to the shell's actions.
RootPageFactory applicationPagesWith (ApplicationActions actions);

} // namespace Zelo::Vemo::GUI
