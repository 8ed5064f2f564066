/*
 * Builds the outline of a ring slice, caches it with its strokes, and keeps a list of such slices
 * in step with a count. PieItem recomputes the cached paths in buildPath on a new position or
 * size; painting and hit testing only read them. The geometry is worked out with y pointing up and
 * mirrored once at the end. PieView learns the count, makes items and binds them through three
 * callbacks.
 */
#include "GUI/PieView.h"

#include <cmath>

namespace Zelo::Vemo::GUI
{

namespace
{
constexpr float pi = 3.1415927f;
// How far the arcs stop short of each corner, and the corners' size as a
// share of their circle's radius.
constexpr float cornerShare = 0.06f;

float radians (float degrees) { return degrees * pi / 180.0f; }

juce::Point<float> unit (juce::Point<float> v)
{
    const auto length = v.getDistanceFromOrigin();
    return length > 0.0f ? v / length : juce::Point<float>();
}

// The unit tangent of a circle about the centre at the point of angle qAngle,
// pointing towards the corner at angle towards (degrees).
juce::Point<float> tangentTowards (float qAngle, float towards)
{
    const auto a = radians (qAngle);
    // The derivative of (cos a, sin a): at 0 degrees it is (0, 1), the way angles grow.
    const juce::Point<float> increasing (-std::sin (a), std::cos (a));
    return towards >= qAngle ? increasing : -increasing;
}

// The closed subpaths of a path, in order.
std::vector<juce::Path> subPathsOf (const juce::Path& path)
{
    std::vector<juce::Path> parts;
    for (juce::Path::Iterator it (path); it.next();)
    {
        using Type = juce::Path::Iterator::PathElementType;
        if (it.elementType == Type::startNewSubPath)
        {
            parts.emplace_back();
            parts.back().startNewSubPath (it.x1, it.y1);
        }
        else if (parts.empty())
            continue;
        else if (it.elementType == Type::lineTo)
            parts.back().lineTo (it.x1, it.y1);
        else if (it.elementType == Type::quadraticTo)
            parts.back().quadraticTo (it.x1, it.y1, it.x2, it.y2);
        else if (it.elementType == Type::cubicTo)
            parts.back().cubicTo (it.x1, it.y1, it.x2, it.y2, it.x3, it.y3);
        else if (it.elementType == Type::closePath)
            parts.back().closeSubPath();
    }
    return parts;
}

// Twice the signed area a flattened path encloses: its sign is its winding direction.
float signedArea (const juce::Path& path)
{
    // The shoelace sum: the unit square (0,0), (1,0), (1,1), (0,1) gives 0 + 1 + 1 + 0 = 2, and
    // the opposite order gives -2.
    float twice = 0.0f;
    for (juce::PathFlatteningIterator it (path); it.next();)
        twice += it.x1 * it.y2 - it.x2 * it.y1;
    return twice;
}

// A closed path wound the other way.
juce::Path reversed (const juce::Path& closed)
{
    std::vector<juce::Point<float>> points;
    // The start of each flattened segment is enough, because a closed path's last segment ends at
    // the first point. Curves come back as short lines.
    for (juce::PathFlatteningIterator it (closed); it.next();)
        points.emplace_back (it.x1, it.y1);
    juce::Path back;
    if (points.empty())
        return back;
    back.startNewSubPath (points.back());
    for (auto p = points.rbegin() + 1; p != points.rend(); ++p)
        back.lineTo (*p);
    back.closeSubPath();
    return back;
}

// The slice less what lies inside the inner side of a wide stroke of its
// edge: the part of that stroke inside the slice, without a clip. Empty when
// the stroke is not one outer and one inner side.
juce::Path sliceLessInnerSide (const juce::Path& slice, const juce::Path& stroke)
{
    auto sides = subPathsOf (stroke);
    // Without exactly two sides there is no band, and paint falls back to the clipped stroke.
    if (sides.size() != 2)
        return {};
    auto area = [] (const juce::Path& p) { return p.getBounds().getWidth() * p.getBounds().getHeight(); };
    auto inner = sides[area (sides[0]) >= area (sides[1]) ? 1 : 0];
    // Wound against the slice, the inner side cancels it inside.
    if ((signedArea (inner) >= 0.0f) == (signedArea (slice) >= 0.0f))
        inner = reversed (inner);
    juce::Path band (slice);
    // Between the slice's edge and the inner side the winding count is 1 or -1, which is filled;
    // within the inner side the two opposite turns add up to 0, which is not.
    band.setUsingNonZeroWinding (true);
    band.addPath (inner);
    return band;
}
} // namespace

PieItem::PieItem (float marginPixels, float holeRadius, float gapDegrees)
    : margin (marginPixels), innerRadius (holeRadius), gapAngle (gapDegrees)
{
}

void PieItem::setIndex (size_t newIndex, size_t newCount)
{
    index = newIndex;
    count = newCount;
    buildPath();
}

std::pair<float, float> PieItem::getSliceAngles() const
{
    const auto n = static_cast<float> (count);
    const auto i = static_cast<float> (index);
    // Sweep plus gap is 360 / count, and the shift below centres slice 0 on 90 degrees. With 8
    // slices and a gap of 3 the sweep is 42: slice 0 spans 69 to 111 and slice 1 spans 114 to 156.
    // Angles are not wrapped, so slice 7 ends at 426.
    const auto sweep = (360.0f - n * gapAngle) / n;
    auto start = i * sweep + gapAngle / 2.0f + i * gapAngle;
    if (count != 0)
        start = static_cast<float> (start + 90.0 - 360.0 / (2.0 * static_cast<double> (count)));
    return { start, start + sweep };
}

float PieItem::getOuterRadius() const { return std::min (getWidth(), getHeight()) / 2.0f - margin; }

float PieItem::angleFromCentre (juce::Point<float> point) const
{
    return std::atan2 (point.y - getHeight() / 2.0f, point.x - getWidth() / 2.0f) * 180.0f / pi;
}

juce::Point<int> PieItem::pointInSlice (float rho) const
{
    const auto [a0, a1] = getSliceAngles();
    const auto middle = radians ((a0 + a1) / 2.0f);
    const auto x = static_cast<int> (getWidth() / 2.0f + rho * std::cos (middle));
    const auto y = static_cast<int> (getHeight() / 2.0f + rho * std::sin (middle));
    return { x, getHeight() - y };
}

void PieItem::buildPath()
{
    if (count == 0 || index == noPosition || index >= count)
        return;
    slicePath.clear();

    const juce::Point<float> c (getWidth() / 2.0f, getHeight() / 2.0f);
    const auto R = getOuterRadius();
    const auto r = innerRadius;
    const auto [a0, a1] = getSliceAngles();
    const auto g = gapAngle;
    auto P = [&] (float degrees) { return c + juce::Point<float> (std::cos (radians (degrees)), std::sin (radians (degrees))) * R; };

    // Each straight edge runs perpendicular to the chord across its gap, so
    // the gaps between slices have parallel sides.
    auto inward = [&] (juce::Point<float> from, juce::Point<float> to, juce::Point<float> corner) {
        const auto d = to - from;
        auto u = unit (juce::Point<float> (-d.y, d.x));
        // The perpendicular can point either way; the dot product turns it towards the centre.
        if (u.getDotProduct (c - corner) < 0.0f)
            u = -u;
        return u;
    };
    const auto p0 = P (a0), p1 = P (a1);
    const auto u0 = inward (p0, P (a0 - g), p0);
    const auto u1 = inward (P (a1 + g), p1, p1);

    // Where an edge meets the hole; the outer corner itself when it misses it.
    auto innerCorner = [&] (juce::Point<float> p, juce::Point<float> u) {
        // Solves |p + u * t - c| = r for t; the smaller root is the crossing met first on the way
        // in. For an edge aimed at the centre with R = 280 and r = 100, b is -280, the
        // discriminant is 10000 and t is 280 - 100 = 180.
        const auto b = u.getDotProduct (p - c);
        const auto discriminant = b * b - (R * R - r * r);
        const auto t = discriminant < 0.0f ? 0.0f : -b - std::sqrt (discriminant);
        return p + u * t;
    };
    const auto i0 = innerCorner (p0, u0), i1 = innerCorner (p1, u1);
    const auto b0 = angleFromCentre (i0), b1 = angleFromCentre (i1);

    const auto ko = cornerShare * R, ki = cornerShare * r;
    // An arc of cornerShare radians is cornerShare times the radius long, so the arc is cut back
    // as far as the straight edge: about 3.44 degrees, or 16.8 pixels at radius 280.
    const auto shortBy = static_cast<float> (cornerShare * 180.0 / juce::MathConstants<double>::pi);
    auto onCircle = [&] (float radius, float degrees) {
        return c + juce::Point<float> (std::cos (radians (degrees)), std::sin (radians (degrees))) * radius;
    };

    // Outer edge.
    const auto a0In = a0 + shortBy, a1In = a1 - shortBy;
    const auto A0 = onCircle (R, a0In), B = onCircle (R, a1In);
    slicePath.startNewSubPath (p0 + u0 * ko);
    // The control points are the sharp corner and a point on the arc's tangent, so the curve
    // leaves along the straight edge and joins the arc without a kink.
    slicePath.cubicTo (p0, A0 + tangentTowards (a0In, a0) * ko, A0);
    auto arcEnd = radians (a1In);
    if (arcEnd < radians (a0In))
        arcEnd += 2.0f * pi;
    // JUCE measures arc angles clockwise from 12 o'clock; the quarter turn moves zero to 3
    // o'clock, to agree with onCircle. The final false continues the open subpath.
    slicePath.addCentredArc (c.x, c.y, R, R, pi / 2.0f, radians (a0In), arcEnd, false);
    slicePath.cubicTo (B + tangentTowards (a1In, a1) * ko, p1, p1 + u1 * ko);

    // End edge, inner arc backwards, start edge.
    const auto b1In = b1 - shortBy, b0In = b0 + shortBy;
    const auto Q1 = onCircle (r, b1In), Q0 = onCircle (r, b0In);
    slicePath.lineTo (i1 - u1 * ki);
    slicePath.cubicTo (i1, Q1 + tangentTowards (b1In, b1) * ki, Q1);
    auto innerEnd = radians (b0In);
    // b0 and b1 come from angleFromCentre, which wraps at 180 degrees. With R = 280, r = 100 and a
    // gap of 3, the inner arc of slice 2 of 8 would run from about -165 to 165; taking off 360
    // makes the end -195, a short arc of 30 degrees instead of the long way round.
    if (innerEnd > radians (b1In))
        innerEnd -= 2.0f * pi;
    slicePath.addCentredArc (c.x, c.y, r, r, pi / 2.0f, radians (b1In), innerEnd, false);
    slicePath.cubicTo (Q0 + tangentTowards (b0In, b0) * ki, i0, i0 - u0 * ki);
    slicePath.closeSubPath();

    // On screen angles grow counterclockwise, with 90 degrees at the top.
    slicePath.applyTransform (juce::AffineTransform::verticalFlip (static_cast<float> (getHeight())));

    // Thickness and dashing are built into these paths, so a change to outlineThickness or dashed
    // needs another buildPath. Colours, filled, outlined and outlinePlacement are read at paint
    // time.
    const juce::PathStrokeType thin (outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    // Half of a centred stroke falls outside the slice; doubling the width leaves the full
    // outlineThickness inside.
    const juce::PathStrokeType wide (2.0f * outlineThickness, juce::PathStrokeType::mitered, juce::PathStrokeType::butt);
    outlinePath.clear();
    insideOutlinePath.clear();
    insideOutlineBand.clear();
    if (dashed)
    {
        const float pattern[] = { 4.0f, 6.0f };
        thin.createDashedStroke (outlinePath, slicePath, pattern, 2, {}, 1.0f);
        wide.createDashedStroke (insideOutlinePath, slicePath, pattern, 2, {}, 1.0f);
    }
    else
    {
        thin.createStrokedPath (outlinePath, slicePath, {}, 1.0f);
        wide.createStrokedPath (insideOutlinePath, slicePath, {}, 1.0f);
        insideOutlineBand = sliceLessInnerSide (slicePath, insideOutlinePath);
    }
}

bool PieItem::hitTest (int x, int y) { return slicePath.contains (static_cast<float> (x), static_cast<float> (y), 1.0f); }

void PieItem::paint (juce::Graphics& g)
{
    if (outlined && outlinePlacement == 1 && ! insideOutlineBand.isEmpty())
    {
        // The band needs no clip to the slice: two path fills instead of
        // three and a clip.
        if (filled)
        {
            g.setColour (fillColour);
            g.fillPath (slicePath);
        }
        g.setColour (outlineColour);
        g.fillPath (insideOutlineBand);
        return;
    }
    if (filled)
    {
        g.setColour (fillColour);
        g.fillPath (slicePath);
    }
    if (! outlined)
        return;
    g.setColour (outlineColour);
    if (outlinePlacement == 1)
    {
        // Reached when there is no band, as for dashed outlines. The clip cuts off the outer half
        // of the wide stroke, and the saved state lifts it again.
        juce::Graphics::ScopedSaveState inside (g);
        g.reduceClipRegion (slicePath);
        g.fillPath (insideOutlinePath);
    }
    else
    {
        g.fillPath (outlinePath);
    }
}

void PieItem::resized() { buildPath(); }

void PieView::setCallbacks (std::function<size_t()> count, std::function<std::shared_ptr<PieItem>()> make,
                            std::function<void (size_t, PieItem&)> bind)
{
    countItems = std::move (count);
    makeItem = std::move (make);
    bindItem = std::move (bind);
    updateItems();
}

size_t PieView::resizeItems (size_t n)
{
    const auto previous = items.size();
    while (items.size() < n)
    {
        auto item = makeItem();
        jassert (item != nullptr);
        // A null item ends the growth, so the list can stay shorter than n; updateItems therefore
        // loops over the real size.
        if (item == nullptr)
            break;
        items.push_back (item);
        addAndMakeVisible (*item);
    }
    while (items.size() > n)
    {
        // Going from 8 to 5 items takes out index 5 three times. The item leaves the component
        // before the list drops what may be its last owner.
        auto& surplus = *items[n];
        surplus.setVisible (false);
        removeChildComponent (&surplus);
        items.erase (items.begin() + static_cast<std::ptrdiff_t> (n));
    }
    return previous;
}

void PieView::updateItems()
{
    if (! countItems || ! makeItem || ! bindItem)
        return;
    const auto n = countItems();
    if (items.empty() && n == 0)
        return;
    resizeItems (n);
    // Bounds come before binding, because a binder's setIndex builds the path from the current
    // size. Kept items are bound again too, as a new count changes the slice angles.
    resized();
    for (size_t i = 0; i < items.size(); ++i)
        bindItem (i, *items[i]);
    repaint();
}

void PieView::resized()
{
    for (auto& item : items)
        item->setBounds (getLocalBounds());
}

} // namespace Zelo::Vemo::GUI
