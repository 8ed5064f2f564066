#include "ZeLib/GUI/Stack.h"

#include <algorithm>

namespace Zelo::ZeLib::GUI
{

void Stack::show (const std::shared_ptr<juce::Component>& page)
{
    if (page == nullptr || std::find (pages.begin(), pages.end(), page) == pages.end())
        return;

    for (const auto& p : pages)
        if (p != nullptr)
            p->setVisible (p == page);
}

void Stack::resized()
{
    for (const auto& p : pages)
        if (p != nullptr)
            p->setBounds (0, 0, getWidth(), getHeight());
}

} // namespace Zelo::ZeLib::GUI
