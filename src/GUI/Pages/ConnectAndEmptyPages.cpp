/*
 * Lays out two static pages from embedded pictures and labels. The connect page places both of its
 * children at fixed offsets from its centre. The empty page gives a PieView its callbacks:
 * createItem makes the items, and updateItem gives each its slice position and then a tinted
 * picture. A resize of the page passes through the pie to the items, which move their pictures to
 * match.
 */
#include "GUI/Pages/ConnectAndEmptyPages.h"

#include <algorithm>
#include <cmath>

#include "Data/ModuleNames.h"
#include "GUI/Dialogs.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

// ---- connect page

ConnectView::ConnectView()
    : label (std::make_shared<juce::Label>()), picture (std::make_shared<ZeLib::GUI::SVGComponent>())
{
    setUpTextLabel (*label, getNormalFont (27), juce::Justification::centred, "Connect your Zelo Vemo");
    const auto board = getBoardPictureData();
    picture->setImageData (board.data, board.size);
    addAndMakeVisible (*picture);
    addAndMakeVisible (*label);
}

void ConnectView::resized()
{
    const int w = getWidth(), h = getHeight();
    label->setBounds (juce::Rectangle<int> (600, 100).withCentre ({ w / 2 - 29, h / 2 - 199 }));
    picture->setBounds (juce::Rectangle<int> (800, 224).withCentre ({ w / 2 + 36, h / 2 }));
}

// ---- empty page

namespace
{
struct Entry
{
    Data::Module module;
    int colourIndex;
};

// The row number is the slice number. The modules repeat after four rows, so opposite slices show
// the same module in different colours.
const Entry entries[EmptyView::itemCount] = {
    { Data::Module::VemoPads, 16 },  { Data::Module::VemoKeys, 15 },   { Data::Module::VemoLirado, 14 },
    { Data::Module::VemoTonvex, 13 }, { Data::Module::VemoPads, 12 }, { Data::Module::VemoKeys, 11 },
    { Data::Module::VemoLirado, 10 }, { Data::Module::VemoTonvex, 9 },
};
} // namespace

EmptyViewItem::EmptyViewItem() : PieItem (20.0f, 100.0f, 3.0f), picture (std::make_shared<ZeLib::GUI::SVGComponent>())
{
    addAndMakeVisible (*picture);
}

void EmptyViewItem::setModule (Data::Module module, int colourIndex)
{
    const juce::Colour colour (Data::colorFromIndex (colourIndex));
    if (auto newPicture = createModulePicture (module))
    {
        // The old picture leaves the item before its pointer is replaced, since a holder of
        // getPicture() could otherwise keep it on the item. Without a new picture the old one
        // stays.
        removeChildComponent (picture.get());
        picture = newPicture;
        picture->setInterceptsMouseClicks (false, false);
        addAndMakeVisible (*picture);
        picture->replaceColour (juce::Colour (0xffffffff), colour);
    }
    // Only the picture shows: the slice itself is not drawn, and a click on
    // the page reaches nothing.
    filled = false;
    outlined = false;
    setInterceptsMouseClicks (false, false);
    resized();
}

void EmptyViewItem::resized()
{
    PieItem::resized();
    const int w = getWidth(), h = getHeight();
    const auto [start, end] = getSliceAngles();
    const double theta = juce::degreesToRadians ((start + end) / 2.0);
    // Halfway between the hole and the outer radius; 20 and 100 must match the constructor's
    // margin and hole. At 800 by 600 this is (280 + 100) / 2 = 190, and slice 0, with its middle
    // at 90 degrees, gets its picture centred at (400, 110).
    const double r = (std::min (w, h) / 2.0 - 20.0 + 100.0) / 2.0;
    const int cx = static_cast<int> (w / 2.0 + r * std::cos (theta));
    const int cy = h - static_cast<int> (h / 2.0 + r * std::sin (theta));
    picture->setBounds (cx - 97, cy - 31, 194, 62);
}

EmptyView::EmptyView() : label (std::make_shared<juce::Label>()), pie (std::make_shared<PieView>())
{
    pie->setCallbacks ([] { return itemCount; }, [this] { return createItem(); },
                       [this] (size_t index, PieItem& item) { updateItem (index, item); });
    pie->updateItems();
    setUpTextLabel (*label, getNormalFont (20), juce::Justification::centred, "Add a pad");
    addAndMakeVisible (*label);
    addAndMakeVisible (*pie);
    // JUCE asks a parent's hit test before its children's, so this shuts out the items too,
    // although their own hitTest looks only at the slice path.
    pie->setInterceptsMouseClicks (false, false);
}

std::shared_ptr<PieItem> EmptyView::createItem()
{
    auto item = std::make_shared<EmptyViewItem>();
    item->setBounds (0, 0, getWidth(), getHeight());
    return item;
}

void EmptyView::updateItem (size_t index, PieItem& item)
{
    auto* entry = dynamic_cast<EmptyViewItem*> (&item);
    if (entry == nullptr || index >= itemCount)
        return;
    // The position goes first, because setModule ends in a layout that reads the slice angles.
    entry->setIndex (index, itemCount);
    entry->setModule (entries[index].module, entries[index].colourIndex);
}

void EmptyView::resized()
{
    pie->setBounds (getLocalBounds());
    label->setBounds (getLocalBounds());
}

} // namespace Zelo::Vemo::GUI
