/*
 * Implements two pop-up pages, the credits and the small settings menu that opens them, each
 * paired with its own backdrop. Each page's setVisible switches page and backdrop together, and a
 * click on the backdrop comes back through that same function, so hiding a page by another route
 * would leave its backdrop up. The logo is decoded once from memory, positioned by resized and
 * drawn by paint.
 */
#include "GUI/Credits.h"

#include "GUI/Resources.h"
#include "HW/FirmwareVersion.h"
#include "ZeLib/Utilities/Drawing.h"
#include "ZeLib/Utilities/PictureReader.h"

namespace Zelo::Vemo::GUI
{

namespace
{
const char* applicationVersion = "2.2.1280";
const std::string versionSeparator = "   ";
} // namespace

std::string Credits::contributorsText()
{
    return "Concept : Mara Lindqvist.\n\n"
           "UI/UX design : Jonas Ferreira, Ilse Vermeer.\n\n"
           "Software development : Tomasz Wrona, Aiko Tanaka, Pierre Duval.\n\n"
           "Sound design : Nadia Okafor, Leo Brandt.\n\n"
           "Project management : Sofia Marchetti.";
}

std::string Credits::versionText()
{
    return std::string ("APP ") + applicationVersion + versionSeparator
           + HW::FirmwareVersion::builtIn().toString (versionSeparator);
}

const char* Credits::webAddress() { return "www.zelo-instruments.example"; }

Credits::Credits (Data::Workspace* workspaceToToggle)
    : contributorsLabel (std::make_shared<juce::Label>()),
      titleLabel (std::make_shared<juce::Label>()),
      versionLabel (std::make_shared<juce::Label>()),
      webAddressLabel (std::make_shared<juce::Label>()),
      workspace (workspaceToToggle)
{
    setUpTextLabel (*titleLabel, getNormalFont (25), juce::Justification::centredTop, "Credits");
    setUpTextLabel (*contributorsLabel, getNormalFont (17), juce::Justification::centredLeft, contributorsText());
    setUpTextLabel (*versionLabel, getNormalFont (17), juce::Justification::centredBottom, versionText());
    setUpTextLabel (*webAddressLabel, getNormalFont (17), juce::Justification::centredTop, webAddress());

    const auto data = getLogoData();
    setLogoData (data.data, data.size);

    addAndMakeVisible (*titleLabel);
    addAndMakeVisible (*contributorsLabel);
    addAndMakeVisible (*versionLabel);
    addAndMakeVisible (*webAddressLabel);
    backdrop.onClick = [this] { setVisible (false); };
    backdrop.spare (this, 6);
}

void Credits::setLogoData (const void* data, size_t size)
{
    // Clearing first means that null data or a size of zero removes an earlier logo; paint then
    // draws just the panel.
    logo = {};
    if (data != nullptr && size > 0)
    {
        logo = ZeLib::Utilities::readPicture (data, size, "credits logo");
    }
    repaint();
}

void Credits::mouseDown (const juce::MouseEvent&)
{
    // A null workspace is allowed; a click on the page then does nothing.
    if (workspace != nullptr)
        workspace->togglePanel1();
}

void Credits::setVisible (bool shouldBeVisible)
{
    backdrop.setVisible (shouldBeVisible);
    // The call must name the base class, or this override would call itself without end.
    juce::Component::setVisible (shouldBeVisible);
}

void Credits::paint (juce::Graphics& g)
{
    paintPopUpPanel (g, getLocalBounds().toFloat(), 6.0f);
    if (logo.isValid())
        ZeLib::Utilities::drawImageCentred (g, logo, logoCentre.toFloat(), ZeLib::Utilities::imageFitScale (logo, 155, 60));
}

void Credits::resized()
{
    const auto w = getWidth();
    auto area = getLocalBounds();
    // The fixed rows come off both ends and the contributors get the rest. At a height of 500 the
    // title covers y 30 to 60, the version 440 to 470, the web address 410 to 440 and the logo row
    // 320 to 380, which leaves 90 to 290 for the contributors.
    area.removeFromBottom (30);
    area.removeFromTop (30);
    titleLabel->setBounds (area.removeFromTop (30).withX (0).withWidth (w));
    area.removeFromTop (30);
    versionLabel->setBounds (area.removeFromBottom (30).withX (0).withWidth (w));
    webAddressLabel->setBounds (area.removeFromBottom (30).withX (0).withWidth (w));
    area.removeFromBottom (30);
    const auto logoRow = area.removeFromBottom (60);
    // Kept for paint, which has no layout of its own.
    logoCentre = { w / 2, logoRow.getY() + logoRow.getHeight() / 2 };
    area.removeFromBottom (30);
    // The minimum keeps the left edge from passing the right one when the page is narrower than
    // 30.
    contributorsLabel->setBounds (area.withLeft (std::min (30, w)).withRight (w));
}

SettingsHome::SettingsHome (Data::Workspace* workspaceToToggle, std::shared_ptr<Credits> creditsPage)
    : creditsButton (std::make_shared<ZButton> (16)), workspace (workspaceToToggle), credits (std::move (creditsPage))
{
    creditsButton->setButtonText (juce::translate ("Credits"));
    menuButtons.push_back (creditsButton);
    addAndMakeVisible (*creditsButton);
    // Each entry takes a gap of 15 and a row of 50, and a last gap closes the page: one entry
    // gives 80, two would give 145. The entries must be in menuButtons by now, because setSize
    // counts them and runs resized at once.
    setSize (280, 65 * static_cast<int> (menuButtons.size()) + 15);
    backdrop.onClick = [this] { setVisible (false); };
    backdrop.spare (this, 10);
    creditsButton->onClick = [this] {
        // The credits page may be null; the menu then simply closes.
        if (credits != nullptr)
            credits->setVisible (true);
        setVisible (false);
    };
}

void SettingsHome::setVisible (bool shouldBeVisible)
{
    backdrop.setVisible (shouldBeVisible);
    juce::Component::setVisible (shouldBeVisible);
    // Runs after page and backdrop have both switched, and also when the visible state was already
    // the requested one.
    shownChanged();
}

void SettingsHome::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 10.0f); }

void SettingsHome::resized()
{
    auto area = getLocalBounds();
    for (auto& button : menuButtons)
    {
        area.removeFromTop (15);
        const auto row = area.removeFromTop (50);
        button->setBounds (15, row.getY(), std::max (0, getWidth() - 30), row.getHeight());
    }
}

} // namespace Zelo::Vemo::GUI
