#pragma once

// A pie: a ring of clickable slices around a round hole. Every item covers the
// whole pie and draws and takes clicks only inside its own slice, so a click
// lands on the item whose slice holds it. Slice 0 sits at the top and the
// others follow counterclockwise. Message thread only.

#include <cstddef>
#include <functional>
#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

namespace Zelo::Vemo::GUI
{

class PieItem : public juce::Component
{
public:
    static constexpr size_t noPosition = std::numeric_limits<size_t>::max();

    PieItem (float margin, float innerRadius, float gapAngle);

    // Geometry: write through setIndex, or set and call buildPath.
    size_t index = noPosition;
    size_t count = 0;

    // Appearance, written by the owner or a subclass.
    int outlinePlacement = 0; // 1: the outline lies inside the slice; else centred on its edge
    float outlineThickness = 1.0f;
    bool filled = false;
    bool outlined = true;
    bool dashed = false;
    juce::Colour outlineColour { 0xffffffff };
    juce::Colour fillColour { 0xff000000 };

    void setIndex (size_t newIndex, size_t newCount);
    // Recomputes the slice's outline and strokes from the size and position;
    // keeps the last ones while the position is not valid.
    void buildPath();

    // Start and end angle in degrees, counterclockwise from 3 o'clock on screen.
    std::pair<float, float> getSliceAngles() const;
    float getOuterRadius() const;
    float getInnerRadius() const { return innerRadius; }
    // Angle of a point about the centre, in the frame before mirroring.
    float angleFromCentre (juce::Point<float> point) const;
    // The point at radius rho on the slice's middle angle, in component
    // coordinates (where subclasses place their children).
    juce::Point<int> pointInSlice (float rho) const;

    const juce::Path& getSlicePath() const { return slicePath; }

    bool hitTest (int x, int y) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    juce::Path slicePath, outlinePath, insideOutlinePath;
    // The inside outline without a clip: the slice with the wide stroke's
    // inner side wound against it. It covers what the stroke covers inside
    // the slice (the stroke's outer side lies wholly outside it), to within
    // the rounding of antialiased edges. Empty for dashed outlines.
    juce::Path insideOutlineBand;
    float margin, innerRadius, gapAngle;
};

class PieView : public juce::Component
{
public:
    std::function<size_t()> countItems;
    std::function<std::shared_ptr<PieItem>()> makeItem;
    std::function<void (size_t, PieItem&)> bindItem;

    void setCallbacks (std::function<size_t()> count, std::function<std::shared_ptr<PieItem>()> make,
                       std::function<void (size_t, PieItem&)> bind);
    // Makes or drops items to the wanted count, lays them out and binds each.
    void updateItems();
    // Grows or shrinks the list to n items; returns the previous count.
    size_t resizeItems (size_t n);

    PieItem* getItem (size_t i) const { return i < items.size() ? items[i].get() : nullptr; }
    size_t getItemCount() const { return items.size(); }

    void resized() override;

private:
    std::vector<std::shared_ptr<PieItem>> items;
};

} // namespace Zelo::Vemo::GUI
