/*
 * Lets the user set the project's tempo with a vertical slider, and offers two buttons when the
 * project's file lies outside the user's projects folder. The slider writes through setBpm, while
 * the label is updated only when the project reports a change. Each workspace change records the
 * stored tempo and whether the buttons apply; reset, half, paint and resized all work from those
 * two values.
 */
#include "GUI/Work/TempoSlider.h"

#include <algorithm>
#include <cmath>

#include <fmt/core.h>

#include "Data/ContentFolders.h"
#include "Data/Zelo.h"
#include "GUI/Dialogs.h"
#include "GUI/Resources.h"
#include "ZeLib/Utilities/FileUtilities.h"

namespace Zelo::Vemo::GUI
{

TempoSlider::TempoSlider (Data::Zelo* rootToUse)
    : slider (std::make_shared<ZeLib::GUI::Slider>()), label (std::make_shared<juce::Label>()), root (rootToUse)
{
    slider->setOrientation (ZeLib::GUI::Slider::vertical);
    label->setFont (getNormalFont (14));
    label->setColour (juce::Label::textColourId, juce::Colour (0xffffffff));
    label->setJustificationType (juce::Justification::centred);
    label->setInterceptsMouseClicks (false, false);
    for (auto* button : { &resetButton, &halfButton })
    {
        button->setSize (60, 24);
        button->setColour (juce::TextButton::buttonColourId, juce::Colour (0xff262626));
    }
    addAndMakeVisible (*slider);
    addAndMakeVisible (*label);
    addAndMakeVisible (resetButton);
    addAndMakeVisible (halfButton);

    // The slider asks for its position through this getter, so tempo changes made elsewhere need
    // no copy here.
    slider->valueGetter = [this] { return getSliderValue(); };
    valueConnection = slider->valueChanged.connect ([this] (float position) { sliderValueChanged (position); });
    if (root != nullptr)
    {
        bpmConnection = root->getProject()->bpmChanged.connect ([this] (float) { bpmDidChange(); });
        workspaceConnection = root->getWorkspace()->changed.connect ([this] { workspaceDidChange(); });
    }
    resetButton.onClick = [this] { reset(); };
    halfButton.onClick = [this] { half(); };
}

// Maps lowestTempo to 0 and lowestTempo + tempoSpan to 1, with tempos outside that range held at
// the ends. The finite check comes first because std::clamp passes a NaN through.
float TempoSlider::positionOfTempo (float tempo)
{
    if (! std::isfinite (tempo))
        return 0.0f;
    return std::clamp ((tempo - lowestTempo) / tempoSpan, 0.0f, 1.0f);
}

// The inverse of positionOfTempo except for rounding: the slider sets whole tempos only. The
// position is expected in 0 to 1 and is not clamped.
float TempoSlider::tempoAtPosition (float position) { return std::round (position * tempoSpan + lowestTempo); }

// Finds the y of a tempo along the slider, keeping 8 pixels from either end. For bounds at y = 30
// with height 216, the lowest tempo lands at 230 + 8 = 238 and the middle of the span at 130 + 8 =
// 138. Anything below the lowest tempo is drawn at the lowest mark.
int TempoSlider::markY (juce::Rectangle<int> bounds, float tempo)
{
    const auto sy = (float) bounds.getY();
    const float g = sy + (float) bounds.getHeight() - 16.0f;
    return (int) (g + (sy - g) / tempoSpan * (std::max (tempo, lowestTempo) - lowestTempo)) + 8;
}

float TempoSlider::getSliderValue() const
{
    auto* player = root != nullptr ? root->getProject()->getPlayer() : nullptr;
    return player != nullptr ? positionOfTempo (player->getTempo()) : 0.0f;
}

void TempoSlider::sliderValueChanged (float position)
{
    if (root != nullptr)
        root->getProject()->setBpm (tempoAtPosition (position));
}

void TempoSlider::bpmDidChange()
{
    auto* player = root != nullptr ? root->getProject()->getPlayer() : nullptr;
    if (player == nullptr)
        return;
    const float tempo = player->getTempo();
    // Converting a non-finite float to int is undefined, so such a tempo shows as 0. Fractions are
    // cut off: 87.5 reads 87.
    label->setText (fmt::format ("{}", std::isfinite (tempo) ? (int) tempo : 0), juce::dontSendNotification);
}

void TempoSlider::workspaceDidChange()
{
    if (root == nullptr)
        return;
    const auto& project = *root->getProject();
    // A project without a file path does not count as a demo, only one whose file is outside the
    // user's folder.
    isDemoProject = project.file.getFullPathName().isNotEmpty() && ! ZeLib::Utilities::isPathInside (project.file, App::getUserProjectsFolder());
    fileTempo = project.storedBpm;
    resetButton.setVisible (isDemoProject);
    halfButton.setVisible (isDemoProject);
    // The number of grid rows depends on isDemoProject, and JUCE would not call this by itself
    // while the size stays the same.
    resized();
}

void TempoSlider::reset()
{
    if (root != nullptr)
        root->getProject()->setBpm (fileTempo);
    repaint();
}

// Halves the stored tempo, not the current one, so pressing twice changes nothing more: 120 gives
// 60 both times. The result is kept at lowestTempo or above.
void TempoSlider::half()
{
    if (root != nullptr)
        root->getProject()->setBpm (std::max (fileTempo * 0.5f, lowestTempo));
    repaint();
}

void TempoSlider::paint (juce::Graphics& g)
{
    paintPopUpPanel (g, getLocalBounds().toFloat(), 10.0f);
    if (! isDemoProject)
        return;
    const auto bounds = slider->getBounds();
    const int x = bounds.getX() + bounds.getWidth() / 2 + 15;
    g.setColour (juce::Colour (0xff60c5b4));
    // Marks the tempo that reset sets; the second mark is the one for half. It needs no lower
    // limit here because markY applies the same one.
    g.fillRect (x, markY (bounds, fileTempo), 10, 2);
    g.setColour (juce::Colour (0xfff25d3a));
    g.fillRect (x, markY (bounds, fileTempo * 0.5f), 10, 2);
}

void TempoSlider::resized()
{
    using Track = juce::Grid::TrackInfo;
    using Fr = juce::Grid::Fr;
    juce::Grid grid;
    grid.justifyItems = juce::Grid::JustifyItems::stretch;
    grid.alignItems = juce::Grid::AlignItems::stretch;
    grid.justifyContent = juce::Grid::JustifyContent::stretch;
    grid.alignContent = juce::Grid::AlignContent::stretch;
    grid.autoFlow = juce::Grid::AutoFlow::row;
    grid.templateColumns = { Track (Fr (1)) };
    grid.templateRows = { Track (Fr (10)), Track (Fr (1)) };
    // The extra rows and the two buttons are added under the same condition, so each item has its
    // row. At a height of 400 the four rows share 350 - 30 = 320 pixels in 13 parts: about 246 for
    // the slider and 25 for each of the others.
    if (isDemoProject)
    {
        grid.templateRows.add (Track (Fr (1)));
        grid.templateRows.add (Track (Fr (1)));
    }
    grid.rowGap = juce::Grid::Px (10);
    grid.columnGap = juce::Grid::Px (0);
    grid.items.add (juce::GridItem (*slider).withJustifySelf (juce::GridItem::JustifySelf::center));
    grid.items.add (juce::GridItem (*label).withJustifySelf (juce::GridItem::JustifySelf::center));
    if (isDemoProject)
    {
        grid.items.add (juce::GridItem (resetButton).withSize (60, 24).withJustifySelf (juce::GridItem::JustifySelf::center));
        grid.items.add (juce::GridItem (halfButton).withSize (60, 24).withJustifySelf (juce::GridItem::JustifySelf::center));
    }
    // Leaves 30 pixels above and 20 below; a view lower than 50 gets an empty area instead of a
    // negative height.
    grid.performLayout (juce::Rectangle<int> (0, 30, getWidth(), std::max (getHeight() - 50, 0)));
}

} // namespace Zelo::Vemo::GUI
