#pragma once

// A pie chooser: one slice per label around an optional centre component; a
// click on a slice highlights it and emits its index, a click beside the
// slices emits backgroundClicked. Used for the preset pages and the pad
// options of the work page. Message thread only.

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/PieView.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::GUI
{

class SelectorView : public juce::Component
{
public:
    class SelectorPieItem : public PieItem
    {
    public:
        explicit SelectorPieItem (float holeRadius);

        void setText (const std::string& text);
        std::shared_ptr<juce::Label> label;
        nod::signal<void()> clicked;

        void mouseDown (const juce::MouseEvent&) override;
        void resized() override;
    };

    SelectorView();

    void setItems (std::vector<std::string> labels, size_t highlighted);
    void setSelectionColour (juce::Colour colour) { selectionColour = colour; }
    void setCentreComponent (std::shared_ptr<juce::Component> component, float width, float height, float hole,
                             bool relative);
    void refresh();
    void select (size_t index);
    float getSizeScale() const;

    const std::vector<std::string>& getItems() const { return itemLabels; }
    size_t getSelectedIndex() const { return selectedIndex; }
    juce::Colour getSelectionColour() const { return selectionColour; }
    const std::shared_ptr<juce::Component>& getCentreComponent() const { return centreComponent; }
    PieView& getPieView() { return *pieView; }

    nod::signal<void (size_t)> itemSelected;
    nod::signal<void()> backgroundClicked;

    void mouseDown (const juce::MouseEvent&) override;
    void resized() override;

private:
    std::shared_ptr<PieItem> makeItem();
    void bindItem (size_t index, PieItem& item);

    bool relativeSizes = true;
    float centreWidth = 180.0f, centreHeight = 56.0f, holeRadius = 100.0f;
    std::shared_ptr<juce::Component> centreComponent;
    std::shared_ptr<PieView> pieView;
    std::vector<std::string> itemLabels;
    juce::Colour selectionColour { 0xffffffff };
    size_t selectedIndex = (size_t) -1;
    std::unordered_map<size_t, nod::scoped_connection> itemConnections;
};

} // namespace Zelo::Vemo::GUI
