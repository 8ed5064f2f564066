/*
 * Feeds a pie of labelled slices from itemLabels through three callbacks that count, make and bind
 * its items. A click on a slice runs through the item's clicked signal into select, which moves
 * the highlight and then tells the listeners. Hole and centre sizes are either pixels or fractions
 * of the view's smaller side, so in the second case a resize has to rebuild the slices.
 */
#include "GUI/Work/SelectorView.h"

#include "GUI/Resources.h"
#include "ZeLib/Utilities/Drawing.h"

namespace Zelo::Vemo::GUI
{

SelectorView::SelectorPieItem::SelectorPieItem (float hole) : PieItem (20.0f, hole, 1.8f), label (std::make_shared<juce::Label>())
{
    label->setFont (getNormalFont (16));
    label->setJustificationType (juce::Justification::centred);
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);
}

void SelectorView::SelectorPieItem::setText (const std::string& text)
{
    label->setText (juce::String::fromUTF8 (text.c_str()), juce::dontSendNotification);
}

void SelectorView::SelectorPieItem::mouseDown (const juce::MouseEvent&) { clicked(); }

void SelectorView::SelectorPieItem::resized()
{
    buildPath();
    if (index == noPosition || count == 0)
        return; // not placed in the pie yet: nothing to lay out
    const auto anchor = pointInSlice ((getOuterRadius() + getInnerRadius()) / 2.0f).toFloat();
    const auto box = ZeLib::Utilities::fitRectangleInPath (getSlicePath(),
                                                           juce::Rectangle<float> (200.0f, 200.0f).withCentre (anchor));
    label->setBounds (box.toNearestInt());
}

SelectorView::SelectorView() : pieView (std::make_shared<PieView>())
{
    // The callbacks must be in place before the first updateItems, which works through them.
    pieView->setCallbacks ([this] { return itemLabels.size(); }, [this] { return makeItem(); },
                           [this] (size_t i, PieItem& item) { bindItem (i, item); });
    pieView->updateItems();
    // The pie itself takes no clicks, only its slices do, so a click beside them reaches this
    // view's mouseDown.
    pieView->setInterceptsMouseClicks (false, true);
    addAndMakeVisible (*pieView);
}

// In a 400 by 300 view a relative hole of 0.2 becomes 300 * 0.2 = 60 pixels; with absolute sizes
// the factor is 1.
float SelectorView::getSizeScale() const
{
    return relativeSizes ? (float) std::min (getWidth(), getHeight()) : 1.0f;
}

std::shared_ptr<PieItem> SelectorView::makeItem()
{
    return std::make_shared<SelectorPieItem> (getSizeScale() * holeRadius);
}

void SelectorView::bindItem (size_t i, PieItem& pieItem)
{
    auto* item = dynamic_cast<SelectorPieItem*> (&pieItem);
    if (item == nullptr || i >= itemLabels.size())
        return;
    item->setIndex (i, itemLabels.size());
    item->setText (itemLabels[i]);
    item->outlined = i == selectedIndex;
    if (item->outlined)
    {
        item->outlineColour = selectionColour;
        item->outlineThickness = 6.0f;
        item->outlinePlacement = 1;
    }
    item->filled = true;
    item->fillColour = juce::Colour (0xff151515);
    // Assigning to the slot's scoped connection drops the one before it, so binding an item again
    // does not make one click select twice.
    itemConnections[i] = item->clicked.connect ([this, i] { select (i); });
    item->resized();
}

// An index past the last label, such as (size_t) -1, highlights nothing. Unlike select, this does
// not emit itemSelected.
void SelectorView::setItems (std::vector<std::string> labels, size_t highlighted)
{
    itemLabels = std::move (labels);
    selectedIndex = highlighted;
    refresh();
}

// The hole radius reaches an item only in makeItem, so a new radius needs new items, not just
// another bind. The pie is therefore updated once with a count of zero and once with the labels
// back.
void SelectorView::refresh()
{
    auto labels = std::move (itemLabels);
    // A moved-from vector has no guaranteed size; clearing it makes the count callback return 0.
    itemLabels.clear();
    pieView->updateItems();
    itemLabels = std::move (labels);
    pieView->updateItems();
    repaint();
}

void SelectorView::select (size_t index)
{
    // Set before the update because bindItem compares against it, and before the signal so that
    // listeners already read the new index.
    selectedIndex = index;
    pieView->updateItems();
    itemSelected (index);
}

void SelectorView::setCentreComponent (std::shared_ptr<juce::Component> component, float width, float height, float hole,
                                       bool relative)
{
    if (centreComponent != nullptr)
        removeChildComponent (centreComponent.get());
    centreComponent = std::move (component);
    centreWidth = width;
    centreHeight = height;
    holeRadius = hole;
    relativeSizes = relative;
    if (centreComponent != nullptr)
    {
        centreComponent->setInterceptsMouseClicks (false, true);
        addAndMakeVisible (*centreComponent);
        resized();
    }
}

void SelectorView::mouseDown (const juce::MouseEvent&) { backgroundClicked(); }

void SelectorView::resized()
{
    pieView->setBounds (getLocalBounds());
    if (centreComponent == nullptr)
        return;
    const float s = getSizeScale();
    const int cw = (int) (s * centreWidth), ch = (int) (s * centreHeight);
    centreComponent->setBounds (getWidth() / 2 - cw / 2, getHeight() / 2 - ch / 2, cw, ch);
    if (relativeSizes)
        refresh();
}

} // namespace Zelo::Vemo::GUI
