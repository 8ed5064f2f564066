/*
 * Turns a drag position into a grid division and a strength, and draws that state back as a bar
 * with four circles. Both directions take their sizes from geometryFor, so the bar ends where the
 * drag was. A drag writes to the project and asks for a repaint, which reads the track anew.
 */
#include "GUI/Work/QuantizeView.h"

#include <algorithm>

#include "Data/Zelo.h"
#include "GUI/Dialogs.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
const juce::Colour inactive (0xff292929);
}

QuantizeSlider::QuantizeSlider (Data::Zelo* rootToUse) : root (rootToUse) {}

// The bar runs from the centre of the first circle to that of the last. For 200 by 20 pixels the
// radius is 10, the bar 180 and a gap (200 - 80) / 3 = 40.
QuantizeSlider::Geometry QuantizeSlider::geometryFor (int width, int height)
{
    Geometry geometry;
    geometry.radius = std::max (height, 0) / 2;
    geometry.barLength = std::max (width - 2 * geometry.radius, 0);
    // A slider narrower than its four circles has no gap between them.
    geometry.gap = std::max ((width - 8 * geometry.radius) / 3, 0);
    return geometry;
}

// Measures from the right edge of the first circle and takes off whole steps of circle plus gap.
// At 200 by 20 a step is 60, so px = 100 gives 80, then 20 after one step: division 2 at 20 / 40 =
// 0.5.
std::pair<int, float> QuantizeSlider::valueAt (int px, int width, int height)
{
    const auto geometry = geometryFor (width, height);
    const int r = geometry.radius, g = geometry.gap;
    int x = px - 2 * r;
    const int step = 2 * r + g;
    int k = 0;
    while (k < 3 && x > step)
    {
        x -= step;
        ++k;
    }
    if (k == 3)
        return { divisions[2], 1.0f };
    // Without a gap there is no partial strength, and the division below would be by zero.
    if (g <= 0)
        return { divisions[k], x > 0 ? 1.0f : 0.0f };
    return { divisions[k], (float) std::clamp (x, 0, g) / (float) g };
}

void QuantizeSlider::paint (juce::Graphics& g)
{
    if (trackIndex < 0 || root == nullptr)
        return;
    auto project = root->getProject();
    if ((size_t) trackIndex >= project->getTrackCount())
        return;
    const auto& track = *project->tracks[(size_t) trackIndex];
    // A division that is not in the table is drawn like the first one.
    int f = 0;
    for (int i = 0; i < 3; ++i)
        if (divisions[i] == track.quantizationDiv)
            f = i;
    const float level = std::clamp (track.quantizationLevel, 0.0f, 1.0f);
    const int lit = f + 1 + (level >= 1.0f ? 1 : 0);
    const auto geometry = geometryFor (getWidth(), getHeight());
    const int r = geometry.radius, gap = geometry.gap;
    const float barY = (float) ((getHeight() - 10) / 2);
    g.setColour (inactive);
    g.fillRoundedRectangle ((float) r, barY, (float) geometry.barLength, 10.0f, 3.0f);
    // Mirrors valueAt: at 200 by 20, division 2 at 0.5 gives 70 + 20 = 90, so a bar from x = 10
    // ends at 100.
    float valueWidth = (float) ((2 * r + gap) * f + r) + level * (float) gap;
    if (level >= 1.0f)
        valueWidth += (float) r;
    g.setColour (colour);
    g.fillRoundedRectangle ((float) r, barY, valueWidth, 10.0f, 3.0f);
    g.setFont (getNormalFont (15));
    for (int i = 0; i < 4; ++i)
    {
        const juce::Rectangle<float> box ((float) (i * geometry.barLength / 3), 0.0f, (float) (2 * r), (float) (2 * r));
        g.setColour (i < lit ? colour : inactive);
        g.fillEllipse (box);
        g.setColour (juce::Colours::white);
        g.drawText (juce::String (i), box, juce::Justification::centred, true);
    }
}

void QuantizeSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (trackIndex < 0 || root == nullptr)
        return;
    const auto [division, level] = valueAt (e.x, getWidth(), getHeight());
    root->getProject()->setTrackQuantization (division, level, (size_t) trackIndex);
    repaint();
}

QuantizeView::QuantizeView (Data::Zelo* rootToUse) : root (rootToUse), slider (std::make_shared<QuantizeSlider> (rootToUse))
{
    addAndMakeVisible (*slider);
}

void QuantizeView::setTrackIndex (int index)
{
    slider->trackIndex = index;
    slider->repaint();
}

void QuantizeView::setColour (juce::Colour newColour) { slider->colour = newColour; }

void QuantizeView::paint (juce::Graphics& g) { paintPopUpPanel (g, getLocalBounds().toFloat(), 10.0f); }

void QuantizeView::resized() { slider->setBounds (getLocalBounds().reduced (12, 16)); }

} // namespace Zelo::Vemo::GUI
