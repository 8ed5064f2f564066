#pragma once

// Two in-place pop-ups of the home view and the work page, each over its own
// veil: the credits page (who made the application, its version and the
// versions of the firmware it carries, the maker's logo) and the home
// settings menu whose only entry opens the credits. Message thread only.

#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/Buttons.h"
#include "GUI/Dialogs.h"
#include "Data/Workspace.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::GUI
{

class Credits : public juce::Component
{
public:
    // The workspace whose first panel a click inside toggles; may be null.
    explicit Credits (Data::Workspace* workspace);

    BackdropComponent backdrop;
    std::shared_ptr<juce::Label> contributorsLabel, titleLabel, versionLabel, webAddressLabel;

    static std::string contributorsText();
    static std::string versionText();
    static const char* webAddress();

    // Replaces the logo with one decoded from the bytes (the embedded logo at
    // construction); data no format reads leaves the page without a logo.
    void setLogoData (const void* data, size_t size);
    const juce::Image& getLogo() const { return logo; }
    juce::Point<int> getLogoCentre() const { return logoCentre; }

    void mouseDown (const juce::MouseEvent&) override;
    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Workspace* workspace;
    juce::Image logo;
    juce::Point<int> logoCentre;
};

class SettingsHome : public juce::Component
{
public:
    SettingsHome (Data::Workspace* workspace, std::shared_ptr<Credits> credits);

    BackdropComponent backdrop;
    std::shared_ptr<ZButton> creditsButton;
    std::vector<std::shared_ptr<ZButton>> menuButtons;
    nod::signal<void()> shownChanged;

    void setVisible (bool shouldBeVisible) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    Data::Workspace* workspace;
    std::shared_ptr<Credits> credits;
};

} // namespace Zelo::Vemo::GUI
