#include "ZeLib/GUI/Stack.h"

#include <algorithm>

namespace Zelo::ZeLib::GUI
{

namespace
{
// A button clicked faster than it paints flashes its pressed look, on a 100 ms
// timer that repeats until the button paints or its own visibility changes;
// a page hidden right after the click (the click that leaves it) never paints
// it, and the timer would tick for as long as the page stays hidden. Hidden,
// a button shows no flash, so it is ended here.
void endButtonFlashes (juce::Component& hiddenPage)
{
    for (auto* child : hiddenPage.getChildren())
    {
        if (auto* button = dynamic_cast<juce::Button*> (child); button != nullptr && button->isVisible())
        {
            button->setVisible (false);
            button->setVisible (true);
        }
        endButtonFlashes (*child);
    }
}
} // namespace

void Stack::show (const std::shared_ptr<juce::Component>& page)
{
    if (page == nullptr || std::find (pages.begin(), pages.end(), page) == pages.end())
        return;

    for (const auto& p : pages)
    {
        if (p == nullptr)
            continue;
        const bool wasVisible = p->isVisible();
        p->setVisible (p == page);
        if (wasVisible && p != page)
            endButtonFlashes (*p);
    }
}

void Stack::resized()
{
    for (const auto& p : pages)
        if (p != nullptr)
            p->setBounds (0, 0, getWidth(), getHeight());
}

} // namespace Zelo::ZeLib::GUI
