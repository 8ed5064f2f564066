/*
 * Keeps a brightness level that light() raises and decay() lowers, repainting only when it really
 * changes.
 */
#include "GUI/LedView.h"

#include <algorithm>
#include <cmath>

namespace Zelo::Vemo::GUI
{

void LedView::setLevel (float newLevel)
{
    if (newLevel == level)
        return;
    level = newLevel;
    repaint();
}

void LedView::light()
{
    if (level != 1.0f)
    {
        level = 1.0f;
        repaint();
    }
    // Set even if the level was already full, so a repeated beat renews the hold. The next decay()
    // only clears this flag; the one after gives 0.9.
    justLit = true;
}

void LedView::decay()
{
    if (! justLit)
        setLevel (static_cast<float> (std::max (static_cast<double> (level) - 0.1, 0.0)));
    justLit = false;
}

void LedView::paint (juce::Graphics& g)
{
    // setLevel() does not limit its value, so the range is enforced here; 0.5 becomes alpha 128.
    const auto alpha = level <= 0.0f ? 0 : level >= 1.0f ? 255 : static_cast<int> (std::lround (level * 255.0f));
    g.setColour (colour.withAlpha (static_cast<juce::uint8> (alpha)));
    g.fillEllipse (getLocalBounds().toFloat());
}

void FadeView::paint (juce::Graphics& g)
{
    g.setColour (colour);
    g.fillRect (getLocalBounds());
}

void FadeView::mouseDown (const juce::MouseEvent&) { clicked(); }

} // namespace Zelo::Vemo::GUI
