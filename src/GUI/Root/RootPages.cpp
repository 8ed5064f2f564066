#include "GUI/Root/RootPages.h"

#include "Data/Zelo.h"
#include "GUI/Home/HomeView.h"
#include "GUI/Home/Sidebar.h"
#include "GUI/Pages/ConnectAndEmptyPages.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// A page that only shows its name, for the work page until it is built.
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

RootPages makeApplicationPages (Data::Zelo& dataRoot)
{
    RootPages pages;
    auto home = std::make_shared<HomeView> (dataRoot);
    auto sidebar = std::make_shared<Sidebar> (&dataRoot, home);
    pages.home = home;
    pages.sidebar = sidebar;
    pages.connect = std::make_shared<ConnectView>();
    pages.empty = std::make_shared<EmptyView>();
    pages.work = std::make_shared<NamedPage> ("Work");
    // The sidebar's beat light falls back on the root view's level timer.
    pages.decayLevels = [weak = std::weak_ptr<Sidebar> (sidebar)] {
        if (auto s = weak.lock())
            s->fadeBeatLed();
    };
    return pages;
}

} // namespace Zelo::Vemo::GUI
