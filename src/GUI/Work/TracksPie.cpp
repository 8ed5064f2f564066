#include "GUI/Work/TracksPie.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "Data/ModuleNames.h"
#include "Data/Zelo.h"
#include "GUI/Dialogs.h"
#include "GUI/Resources.h"
#include "ZeLib/Utilities/Drawing.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// A path's outline as straight segments.
std::vector<juce::Line<float>> outlineSegments (const juce::Path& path)
{
    std::vector<juce::Line<float>> segments;
    for (juce::PathFlatteningIterator it (path); it.next();)
        segments.emplace_back (it.x1, it.y1, it.x2, it.y2);
    return segments;
}

// Whether a rectangle lies wholly inside a path of one closed outline: a
// corner inside and no edge crossing the outline (the outline then cannot
// lie inside the rectangle either, or that corner would be outside it).
bool liesInside (const juce::Path& path, const std::vector<juce::Line<float>>& outline, juce::Rectangle<float> r)
{
    if (r.isEmpty() || ! path.contains (r.getTopLeft()))
        return false;
    const juce::Line<float> edges[] = { { r.getTopLeft(), r.getTopRight() },
                                        { r.getTopRight(), r.getBottomRight() },
                                        { r.getBottomRight(), r.getBottomLeft() },
                                        { r.getBottomLeft(), r.getTopLeft() } };
    for (const auto& edge : edges)
        for (const auto& segment : outline)
            if (edge.intersects (segment))
                return false;
    return true;
}

// A large rectangle that keeps a margin inside a slice: the largest of those
// centred at a few points of its middle line between the points where that
// line meets the inner and the outer edge, in a few shapes.
juce::Rectangle<float> largeRectangleInside (const juce::Path& slice, const std::vector<juce::Line<float>>& outline,
                                             juce::Point<float> inner, juce::Point<float> outer, float margin)
{
    const auto box = slice.getBounds();
    juce::Rectangle<float> best;
    for (int step = 1; step < 6; ++step)
    {
        const auto centre = inner + (outer - inner) * ((float) step / 6.0f);
        for (float aspect : { 0.3f, 0.45f, 0.65f, 1.0f, 1.5f, 2.2f, 3.3f })
        {
            auto centred = [&] (float halfWidth) {
                return juce::Rectangle<float> (2.0f * halfWidth, 2.0f * halfWidth / aspect).withCentre (centre);
            };
            // A smaller rectangle about the same centre lies inside a larger one.
            float fits = 0.0f, fails = box.getWidth() + box.getHeight();
            for (int i = 0; i < 12; ++i)
            {
                const float half = (fits + fails) / 2.0f;
                (liesInside (slice, outline, centred (half).expanded (margin)) ? fits : fails) = half;
            }
            const auto found = centred (fits);
            if (fits > 0.0f && found.getWidth() * found.getHeight() > best.getWidth() * best.getHeight())
                best = found;
        }
    }
    return best;
}
} // namespace

TrackPieItem::TrackPieItem (Data::Zelo* rootToUse)
    : PieItem (20.0f, 100.0f, 1.8f), label (std::make_shared<juce::Label>()),
      picture (std::make_shared<ZeLib::GUI::SVGComponent>()), clipButton (std::make_shared<ClipButton>()),
      undoButton (std::make_shared<UndoButton>()), root (rootToUse), labelFont (getNormalFont (16))
{
    if (root != nullptr)
    {
        auto& project = *root->getProject();
        clipCountConnection = project.trackClipCountChanged.connect ([this] (int, int) { update(); });
        clipChangedConnection = project.trackClipChanged.connect ([this] (int) { update(); });
        recordingConnection = project.recordingChanged.connect ([this] (bool) { update(); });
    }
    label->setJustificationType (juce::Justification::centred);
    label->setInterceptsMouseClicks (false, false);
    addAndMakeVisible (*label);
    addAndMakeVisible (*picture);
    addAndMakeVisible (*clipButton);
    addAndMakeVisible (*undoButton);
}

Data::Track* TrackPieItem::track() const
{
    if (root == nullptr || trackIndex >= root->getProject()->getTrackCount())
        return nullptr;
    return root->getProject()->tracks[trackIndex].get();
}

void TrackPieItem::setTrack (size_t index)
{
    trackIndex = index;
    auto* t = track();
    const juce::Colour c = t != nullptr ? juce::Colour (Data::colorFromIndex ((int) t->colour)) : juce::Colours::white;
    const bool enabled = t != nullptr && t->enabled;
    const auto module = t != nullptr ? t->moduleType : static_cast<Data::Module> (25);
    if (auto newPicture = createModulePicture (module))
    {
        removeChildComponent (picture.get());
        picture = newPicture;
        addAndMakeVisible (*picture);
        picture->setInterceptsMouseClicks (false, false);
        picture->replaceColour (juce::Colour (0xffffffff), c);
        // The slice under it repaints as its track's level moves; the picture
        // itself only changes here, so it is drawn once into an image.
        picture->setBufferedToImage (true);
    }
    outlineColour = c;
    outlineThickness = enabled ? 6.0f : 2.0f;
    outlinePlacement = enabled ? 1 : 0;
    filled = true;
    dashed = t != nullptr && t->locked;
    fillColour = juce::Colour (0xff151515);
    label->setText (t != nullptr ? juce::String::fromUTF8 (t->instrument.c_str()) : juce::String(), juce::dontSendNotification);
    label->setColour (juce::Label::textColourId, c);
    clipButton->setColour (c);
    undoButton->setColour (c);
    clipButtonConnection = clipButton->clicked.connect ([this] { eraseRecording(); });
    undoButtonConnection = undoButton->clicked.connect ([this] { undoRecording(); });
    // An entry without a track shows nothing at all.
    picture->setVisible (t != nullptr);
    update();
    resized();
    repaint();
}

void TrackPieItem::update()
{
    auto* t = track();
    const bool hasClip = t != nullptr && t->clip != nullptr && ! t->clip->events.empty();
    const bool hasPrevious = t != nullptr && t->previousClip != nullptr;
    const bool locked = t != nullptr && t->locked;
    const bool recording = root != nullptr && root->getProject()->isRecording();
    const bool clipWas = clipButton->isVisible(), undoWas = undoButton->isVisible();
    if (! (hasClip && recording))
        clipButton->setVisible (hasClip && ! recording && ! locked);
    if (! (hasPrevious && recording))
        undoButton->setVisible (hasPrevious && ! recording && ! locked);
    if (t == nullptr)
    {
        clipButton->setVisible (false);
        undoButton->setVisible (false);
    }
    if (clipWas != clipButton->isVisible() || undoWas != undoButton->isVisible())
        resized();
}

void TrackPieItem::eraseRecording()
{
    if (auto* t = track())
        root->eraseTrackRecording (t);
}

void TrackPieItem::undoRecording()
{
    if (auto* t = track(); t != nullptr && root->getProject()->getPlayer() != nullptr && t->previousClip != nullptr)
        root->undoTrackRecording (t);
}

void TrackPieItem::updateLevel()
{
    double left = 0.0, right = 0.0;
    if (track() != nullptr)
    {
        const auto levels = root->getProject()->getTrackPeakLevels (trackIndex);
        left = levels.first;
        right = levels.second;
    }
    followPeak (std::max (left, right));
}

void TrackPieItem::followPeak (double outputPeak)
{
    lastLevelRepaint = {};
    lastLevelRepaintRegion.clear();
    const double peak = outputPeak / 18.0;
    level = std::max (level * 0.6, std::isfinite (peak) ? peak : 0.0);
    double s = 1.0 - std::min (level, 1.0);
    if (s > 0.99999)
        s = 1.0;
    if (s == scale)
        return;
    scale = s;
    // A change the eye cannot see (the slice's edge moving by less than half a
    // pixel since it was last drawn) waits for the next one; a return to full
    // size is always drawn. The slice scales about its box's centre, so no
    // point of its edge moves further than the scale's change times the
    // edge's farthest distance from that centre.
    const double moved = std::abs (s - paintedScale) * farthestFromCentre;
    if (moved < 0.5 && ! (s == 1.0 && paintedScale != 1.0))
        return;
    const double previous = paintedScale;
    paintedScale = s;
    // Only the slice changes size: the rest of the pie stays as it was, and
    // so does the middle of the slice (its fill, picture, name and buttons)
    // while the outline keeps off it.
    lastLevelRepaint = getSlicePath().getBounds().expanded (reachBeyondSlice()).getSmallestIntegerContainer();
    lastLevelRepaintRegion = lastLevelRepaint;
    lastLevelRepaintRegion.subtract (steadyBetween (previous, s));
    for (const auto& part : lastLevelRepaintRegion)
        repaint (part);
}

juce::Rectangle<int> TrackPieItem::steadyBetween (double scaleA, double scaleB) const
{
    // A scale so small that the slice cannot be drawn has no inside to keep.
    constexpr double smallest = 0.01;
    if (steadyInterior.isEmpty() || scaleA < smallest || scaleB < smallest)
        return {};
    // The interior follows the smaller slice in, then is cut to whole pixels.
    const auto shrunk = steadyInterior.transformedBy (levelTransform (std::min (scaleA, scaleB)));
    const auto pixels = juce::Rectangle<int>::leftTopRightBottom ((int) std::ceil (shrunk.getX()), (int) std::ceil (shrunk.getY()),
                                                                 (int) std::floor (shrunk.getRight()),
                                                                 (int) std::floor (shrunk.getBottom()));
    if (pixels.isEmpty())
        return {};
    // The slice drawn at a scale keeps its outline off the pixels when the
    // full-size slice holds them, with the outline's reach, scaled back.
    for (double s : { scaleA, scaleB })
        if (! liesInside (getSlicePath(), sliceOutline,
                          pixels.toFloat().expanded (reachInsideSlice()).transformedBy (levelTransform (s).inverted())))
            return {};
    return pixels;
}

float TrackPieItem::reachBeyondSlice() const
{
    // An outline inside the slice adds nothing outside it; one on its edge
    // reaches out by half its width. Two points more hold the antialiasing
    // and the rounding to device pixels.
    const bool outside = outlined && outlinePlacement != 1;
    return (outside ? outlineThickness : 0.0f) + 2.0f;
}

float TrackPieItem::reachInsideSlice() const
{
    // No outline reaches further in than its width; the fill's antialiased
    // edge and a point to spare take two more.
    return (outlined ? outlineThickness : 0.0f) + 2.0f;
}

juce::AffineTransform TrackPieItem::levelTransform (double levelScale) const
{
    const auto box = getSlicePath().getBounds();
    return juce::AffineTransform::scale ((float) levelScale, (float) levelScale, box.getCentreX(), box.getCentreY());
}

bool TrackPieItem::hitTest (int x, int y) { return track() != nullptr && PieItem::hitTest (x, y); }

void TrackPieItem::mouseDown (const juce::MouseEvent&)
{
    auto* t = track();
    if (t == nullptr)
        return;
    if (! t->locked)
        startTimer (longPressMs);
    longPressHandled = false;
}

void TrackPieItem::mouseDrag (const juce::MouseEvent& e)
{
    if (isTimerRunning() && juce::roundToInt (e.getDistanceFromDragStart()) > 10)
        stopTimer();
}

void TrackPieItem::mouseUp (const juce::MouseEvent&)
{
    if (isTimerRunning() || ! longPressHandled)
    {
        stopTimer();
        longPressHandled = true;
        clicked();
    }
}

void TrackPieItem::timerCallback()
{
    if (index == noPosition)
        return;
    stopTimer();
    longPressHandled = true;
    confirmDelete();
}

void TrackPieItem::confirmDelete()
{
    if (track() == nullptr)
        return;
    // The dialog runs a nested loop in which tracks may come and go and this
    // entry may be destroyed: remember the track itself, not its position.
    std::weak_ptr<Data::Track> pressed = root->getProject()->tracks[trackIndex];
    std::weak_ptr<Data::Project> project = root->getProject();
    DialogOkCancel dialog ("Delete track", "Are you sure?", "Delete", "Cancel");
    dialog.setSize (500, 212);
    showDialog (dialog, this);
    auto liveProject = project.lock();
    auto liveTrack = pressed.lock();
    if (! dialog.accepted || liveProject == nullptr || liveTrack == nullptr)
        return;
    size_t position = 0;
    if (liveProject->getTrackIndex (liveTrack, position))
        liveProject->eraseTrack (position);
}

void TrackPieItem::paint (juce::Graphics& g)
{
    if (track() == nullptr)
        return;
    const auto transform = levelTransform (scale);
    // The pie's entries all cover the whole pie: an entry whose slice lies
    // outside what is repainted draws nothing, and one that draws builds its
    // paths' edge tables over its own slice only, not over all that is
    // repainted.
    const auto area = getSlicePath()
                          .getBoundsTransformed (transform)
                          .expanded (reachBeyondSlice())
                          .getSmallestIntegerContainer();
    if (! g.clipRegionIntersects (area))
        return;
    g.reduceClipRegion (area);
    g.addTransform (transform);
    PieItem::paint (g);
}

void TrackPieItem::resized()
{
    buildPath();
    // What each level step measures the slice by, kept per layout.
    sliceOutline = outlineSegments (getSlicePath());
    const auto centre = getSlicePath().getBounds().getCentre();
    farthestFromCentre = 0.0;
    for (const auto& segment : sliceOutline)
        farthestFromCentre = std::max (farthestFromCentre, (double) centre.getDistanceFrom (segment.getEnd()));
    steadyInterior = {};
    if (index == noPosition || count == 0)
        return; // not placed in the pie yet: nothing to lay out
    // Two points more than the outline's reach, so that the interior still
    // holds as the slice shrinks a little with its level (each step checks).
    steadyInterior = largeRectangleInside (getSlicePath(), sliceOutline, pointInSlice (getInnerRadius()).toFloat(),
                                           pointInSlice (getOuterRadius()).toFloat(), reachInsideSlice() + 2.0f);
    const auto anchor = pointInSlice ((getInnerRadius() + getOuterRadius()) / 2.0f);
    const bool buttons = clipButton->isVisible() || undoButton->isVisible();
    const float height = buttons ? 118.0f : 90.0f;
    auto fitted = ZeLib::Utilities::fitRectangleInPath (
        getSlicePath(), juce::Rectangle<float> ((float) anchor.x - 75.0f, (float) anchor.y - height / 2.0f, 150.0f, height));
    auto box = fitted.toNearestInt();
    box = box.reduced (std::min (4, box.getWidth() / 2), std::min (4, box.getHeight() / 2));

    label->setBounds (box.removeFromTop (18));
    auto font = labelFont;
    const float textWidth = std::ceil (font.getStringWidthFloat (label->getText()));
    if (textWidth > (float) label->getWidth() && textWidth > 0.0f)
        font.setHeight (juce::jlimit (0.1f, 10000.0f, font.getHeight() * (float) label->getWidth() / textWidth));
    label->setFont (font);
    box.removeFromTop (4);
    if (buttons)
    {
        auto row = box.removeFromBottom (28);
        auto place = [] (juce::Component& button, juce::Rectangle<int> cell, int side) {
            button.setBounds (cell.getX() + cell.getWidth() / 2 - side / 2, cell.getY() + cell.getHeight() / 2 - side / 2, side,
                              side);
        };
        if (clipButton->isVisible() && undoButton->isVisible())
        {
            auto left = row.removeFromLeft (row.getWidth() / 2);
            place (*clipButton, left, 26);
            place (*undoButton, row, 28);
        }
        else if (clipButton->isVisible())
            place (*clipButton, row, 26);
        else
            place (*undoButton, row, 28);
        box.removeFromBottom (4);
    }
    picture->setBounds (box);
}

TracksPie::TracksPie (Data::Zelo* rootToUse) : root (rootToUse), pieView (std::make_shared<PieView>())
{
    pieView->setCallbacks ([this] { return root != nullptr ? root->getProject()->getTrackCount() : (size_t) 0; },
                           [this] { return makeItem(); }, [this] (size_t i, PieItem& item) { bindItem (i, item); });
    pieView->updateItems();
    if (root != nullptr)
        tracksChangedConnection = root->getProject()->tracksChanged.connect ([this] { pieView->updateItems(); });
    addAndMakeVisible (*pieView);
}

std::shared_ptr<PieItem> TracksPie::makeItem()
{
    auto item = std::make_shared<TrackPieItem> (root);
    item->setBounds (0, 0, getWidth(), getHeight());
    return item;
}

void TracksPie::bindItem (size_t i, PieItem& pieItem)
{
    auto* item = dynamic_cast<TrackPieItem*> (&pieItem);
    if (item == nullptr)
        return;
    item->setIndex (i, root != nullptr ? root->getProject()->getTrackCount() : 0);
    item->setTrack (i);
    itemConnections[i] = item->clicked.connect ([this, i] { trackSelected (i); });
}

void TracksPie::updateLevels()
{
    for (size_t i = 0; i < pieView->getItemCount(); ++i)
        if (auto* item = dynamic_cast<TrackPieItem*> (pieView->getItem (i)))
            item->updateLevel();
}

void TracksPie::resized() { pieView->setBounds (getLocalBounds()); }

} // namespace Zelo::Vemo::GUI
