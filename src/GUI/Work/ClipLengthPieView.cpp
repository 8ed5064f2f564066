/*
 * Offers five clip lengths as slices of a pie and applies the chosen one. PieView asks for the
 * item count, makes items and has them bound through the callbacks set in the constructor;
 * bindItem gives each slice its length and its click handler. A click ends in select, which moves
 * the marking, stores the player's default length and then sets the length on every track.
 */
#include "GUI/Work/ClipLengthPieView.h"

#include <fmt/core.h>

#include "Data/Zelo.h"
#include "GUI/Dialogs.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

ClipLengthPieView::ClipLengthPieItem::ClipLengthPieItem() : PieItem (10.0f, 40.0f, 1.0f), label (std::make_shared<juce::Label>())
{
    label->setFont (getNormalFont (16));
    label->setJustificationType (juce::Justification::centred);
    label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);
}

void ClipLengthPieView::ClipLengthPieItem::setSelected (bool selected)
{
    fillColour = juce::Colour (selected ? selectedColour : 0xff181818);
    repaint();
}

void ClipLengthPieView::ClipLengthPieItem::setText (const std::string& text)
{
    label->setText (text, juce::dontSendNotification);
}

void ClipLengthPieView::ClipLengthPieItem::mouseDown (const juce::MouseEvent&) { clicked(); }

void ClipLengthPieView::ClipLengthPieItem::resized()
{
    buildPath();
    if (index == noPosition || count == 0)
        return; // not placed in the pie yet: nothing to lay out
    // The anchor lies halfway between the inner and outer radius. The 200 x 20 label is centred on
    // it: an anchor at (150, 90) puts its corner at (50, 80).
    const auto anchor = pointInSlice ((getOuterRadius() + getInnerRadius()) / 2.0f);
    label->setBounds (anchor.x - 100, anchor.y - 10, 200, 20);
}

ClipLengthPieView::ClipLengthPieView (Data::Zelo* rootToUse) : root (rootToUse), pieView (std::make_shared<PieView>())
{
    pieView->setCallbacks ([] { return (size_t) 5; }, [] { return std::make_shared<ClipLengthPieItem>(); },
                           [this] (size_t i, PieItem& item) { bindItem (i, item); });
    // Comes after setCallbacks, since the items are made and bound through them.
    pieView->updateItems();
    addAndMakeVisible (*pieView);
}

void ClipLengthPieView::bindItem (size_t i, PieItem& pieItem)
{
    auto* item = dynamic_cast<ClipLengthPieItem*> (&pieItem);
    if (item == nullptr || i > 4)
        return;
    const int bars = lengthsBySlice[i];
    item->setIndex (i, 5);
    item->filled = true;
    item->outlined = false;
    item->setText (fmt::format ("{}", bars));
    auto* player = root != nullptr ? root->getProject()->getPlayer() : nullptr;
    // Without a player, or when its default length is none of the five, no slice is marked.
    item->setSelected (player != nullptr && player->getClipDefaultLength() == bars);
    // Each slice has one slot for its connection, so binding it again replaces the stored one.
    itemConnections[i] = item->clicked.connect ([this, i] { select (i); });
    resized();
}

void ClipLengthPieView::select (size_t index)
{
    auto* player = root != nullptr ? root->getProject()->getPlayer() : nullptr;
    // Checked before any slice is marked, so the marking does not move when no length can be set.
    if (player == nullptr || index >= 5)
        return;
    for (size_t j = 0; j < pieView->getItemCount(); ++j)
        if (auto* item = dynamic_cast<ClipLengthPieItem*> (pieView->getItem (j)))
            item->setSelected (j == index);
    const int bars = lengthsBySlice[index];
    player->setClipDefaultLength (bars);
    auto project = root->getProject();
    // A copy of the list: loading a clip may report back and change it.
    const auto tracks = project->tracks;
    for (const auto& track : tracks)
    {
        // The player is asked for anew on each round, and the loop ends if it has gone meanwhile.
        if (project->getPlayer() == nullptr)
            break;
        root->setTrackClipLength (track.get(), bars);
    }
}

void ClipLengthPieView::refresh() { pieView->updateItems(); }

void ClipLengthPieView::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 10.0f); }

void ClipLengthPieView::resized() { pieView->setBounds (getLocalBounds()); }

} // namespace Zelo::Vemo::GUI
