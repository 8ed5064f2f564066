#pragma once

// The settings panel of the work page: the song's name as a title that
// renames the song, and the rows "Bar" (the default clip length, which shows
// the clip-length pie beside the panel), the metronome volume, the "Play
// only" switch, "Audio settings" and "Credits". Message thread only.

#include <functional>
#include <map>
#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Buttons.h"
#include "ZeLib/GUI/Buttons.h"
#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/GUI/Slider.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
}

namespace Zelo::Vemo::GUI
{

class SettingsMetronomeVolume : public juce::Component
{
public:
    explicit SettingsMetronomeVolume (Data::Zelo* root);

    std::shared_ptr<juce::Label> label;
    std::shared_ptr<ZeLib::GUI::SVGComponent> icon;
    std::shared_ptr<ZeLib::GUI::Slider> slider;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Zelo* root;
    nod::scoped_connection valueConnection;
};

class SettingsPlayOnlyButton : public juce::Component
{
public:
    explicit SettingsPlayOnlyButton (Data::Zelo* root);

    std::shared_ptr<juce::Label> label;
    std::shared_ptr<ZeLib::GUI::SwitchButton> switchButton;

    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Zelo* root;
    nod::scoped_connection clickConnection, playOnlyConnection;
};

class Settings : public juce::Component
{
public:
    enum RowKey
    {
        audioSettingsRow = 0,
        barRow = 1,
        creditsRow = 2,
        metronomeRow = 3,
        playOnlyRow = 4
    };

    explicit Settings (Data::Zelo* root);

    // Opens the application's audio device dialog; the application sets it
    // (the views cannot reach the application object).
    std::function<void()> showAudioSettings;

    void updateTrackEntry();
    void renameSong();

    std::shared_ptr<ZeLib::GUI::TextButton> title;
    std::map<int, std::shared_ptr<juce::Component>> rows;
    SettingsButton& row (RowKey key) { return dynamic_cast<SettingsButton&> (*rows.at (key)); }

    void visibilityChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Zelo* root;
    nod::scoped_connection titleConnection, clipConnection, audioConnection, barConnection, creditsConnection;
};

} // namespace Zelo::Vemo::GUI
