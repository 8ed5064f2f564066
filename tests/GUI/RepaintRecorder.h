#pragma once

// Records the areas a view asks to repaint: a cached image is told of every
// repaint of its component. Set it as the view's cached image (the view then
// owns it) and take it off again before the view goes.

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Test
{

struct RepaintRecorder : juce::CachedComponentImage
{
    void paint (juce::Graphics&) override {}
    bool invalidateAll() override
    {
        everything = true;
        return true;
    }
    bool invalidate (const juce::Rectangle<int>& area) override
    {
        areas.add (area);
        return true;
    }
    void releaseResources() override {}
    void clear()
    {
        areas.clear();
        everything = false;
    }
    juce::RectangleList<int> areas;
    bool everything = false;
};

} // namespace Zelo::Test
