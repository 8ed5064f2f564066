#pragma once

// Kiosk mode, for an unattended station: on when the user's projects folder
// holds a file named "kiosk" (any extension but the project extension; case
// counts). The folder is looked at once per run, at the first question.
// Message thread only.

#include <juce_core/juce_core.h>

namespace Zelo::Vemo::GUI
{

class KioskSettings
{
public:
    // The one instance, scanning the user's projects folder on the first call.
    static KioskSettings& getInstance();

    // Scans the folder now (the instance above scans the user's projects
    // folder); logs whether kiosk mode is on.
    explicit KioskSettings (const juce::File& projectsFolder);

    bool isEnabled() const { return ! kioskFileUrl.isEmpty(); }
    const juce::URL& getKioskFileUrl() const { return kioskFileUrl; }

private:
    juce::URL kioskFileUrl;
};

} // namespace Zelo::Vemo::GUI
