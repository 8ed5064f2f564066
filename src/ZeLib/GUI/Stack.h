#pragma once

// Shows one of several pages, each sized to the whole stack. The owner fills
// the page list and makes the pages children of the stack. Message thread only.

#include <memory>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::ZeLib::GUI
{

class Stack : public juce::Component
{
public:
    std::vector<std::shared_ptr<juce::Component>> pages;

    // Shows that page and hides every other one; a page not in the list
    // changes nothing.
    void show (const std::shared_ptr<juce::Component>& page);

    void resized() override;
};

} // namespace Zelo::ZeLib::GUI
