#include "GUI/Root/RootPages.h"

#include "Data/Zelo.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// A page that only shows its name, for the pages not built yet.
class NamedPage : public juce::Component
{
public:
    explicit NamedPage (const juce::String& name)
    {
        setName (name);
        label.setText (name, juce::dontSendNotification);
        label.setJustificationType (juce::Justification::centred);
        label.setColour (juce::Label::textColourId, juce::Colours::white);
        label.setInterceptsMouseClicks (false, false);
        addAndMakeVisible (label);
    }
    void resized() override { label.setBounds (getLocalBounds()); }

private:
    juce::Label label;
};
} // namespace

RootPages makeApplicationPages (Data::Zelo&)
{
    RootPages pages;
    pages.home = std::make_shared<NamedPage> ("Home");
    pages.connect = std::make_shared<NamedPage> ("Connect your Zelo Vemo");
    pages.empty = std::make_shared<NamedPage> ("Add a pad");
    pages.work = std::make_shared<NamedPage> ("Work");
    return pages;
}

} // namespace Zelo::Vemo::GUI
