#pragma once

// Two simple pages of the root view's page stack: the page for no board
// connected (a drawing of the board and "Connect your Zelo Vemo") and the page
// for a board without any track yet ("Add a pad" inside a ring of eight module
// pictures in module colours). Neither acts on the mouse or on the model; the
// root view decides when they show. Message thread only.

#include <memory>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/PieView.h"
#include "HW/ModuleTypes.h"
#include "ZeLib/GUI/SVGComponent.h"

namespace Zelo::Vemo::GUI
{

class ConnectView : public juce::Component
{
public:
    ConnectView();

    std::shared_ptr<juce::Label> label;
    std::shared_ptr<ZeLib::GUI::SVGComponent> picture;

    void resized() override;
};

class EmptyViewItem : public PieItem
{
public:
    EmptyViewItem();

    void setModule (Data::Module module, int colourIndex);
    const std::shared_ptr<ZeLib::GUI::SVGComponent>& getPicture() const { return picture; }

    void resized() override;

private:
    std::shared_ptr<ZeLib::GUI::SVGComponent> picture;
};

class EmptyView : public juce::Component
{
public:
    static constexpr size_t itemCount = 8;

    EmptyView();

    std::shared_ptr<juce::Label> label;
    std::shared_ptr<PieView> pie;

    std::shared_ptr<PieItem> createItem();
    void updateItem (size_t index, PieItem& item);

    void resized() override;
};

} // namespace Zelo::Vemo::GUI
