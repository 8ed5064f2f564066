// What the timeline repaints as the model changes: the moving parts of a
// frame on every step of the level timer, the lit line on every change of the
// beat flash, the loop band on a mouse edit, and the whole view when anything
// else it shows changed.

#include <algorithm>

#include "Data/Zelo.h"
#include "GUI/Work/TimelineView.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// How far a row's drawing reaches beyond its play-head offset: a played
// marker's glow (half its 28-point side), the 3 points a cluster's doubled
// marker sits right of its note, and the snapping to device pixels.
constexpr float rowReach = 14.0f + 3.0f + 3.0f;
// The play head's marker is 10 points wide; its line 1.5.
constexpr float headReach = 7.0f;
} // namespace

bool TimelineView::StillParts::Row::operator== (const Row& other) const
{
    return length == other.length && empty == other.empty && armed == other.armed && locked == other.locked
        && ghosts == other.ghosts && colour == other.colour && clip == other.clip && quantizedClip == other.quantizedClip
        && clipEvents == other.clipEvents && quantizedEvents == other.quantizedEvents;
}

bool TimelineView::StillParts::operator== (const StillParts& other) const
{
    return playing == other.playing && recording == other.recording && loopStart == other.loopStart
        && loopBars == other.loopBars && parts == other.parts && rows == other.rows;
}

TimelineView::MovingParts TimelineView::collectMovingParts (const std::vector<SequenceState>& states, double length) const
{
    MovingParts moving;
    const auto rows = getRowsArea();
    moving.headShown = ! states.empty() && (isPlaying() || isRecording());
    if (moving.headShown)
    {
        const auto& first = states.front();
        moving.headX = (float) rows.getX() + (float) (first.position * first.length * rows.getWidth() / length);
    }
    // The same arithmetic as the row's drawing, so a changed offset is
    // exactly a changed picture.
    const float rowWidth = (float) (getWidth() - 2 * rowsX);
    for (const auto& state : states)
    {
        const float sequenceWidth = (float) (rowWidth * state.length / length);
        moving.rowOffsets.push_back (sequenceWidth * state.position);
    }
    return moving;
}

TimelineView::StillParts TimelineView::collectStillParts (const std::vector<SequenceState>& states) const
{
    StillParts still;
    still.playing = isPlaying();
    still.recording = isRecording();
    getLoopRegion (still.loopStart, still.loopBars);
    for (const auto& part : getParts())
        still.parts.emplace_back (part.name, part.bars);
    forEachRow ([&] (Data::Track& track, size_t, size_t row) {
        StillParts::Row r;
        if (row < states.size())
        {
            r.length = states[row].length;
            r.empty = states[row].empty;
        }
        r.armed = track.armed;
        r.locked = track.locked;
        r.ghosts = track.quantizationLevel > 0.0f;
        r.colour = (uint32_t) track.colour;
        r.clip = track.clip.get();
        r.clipEvents = track.clip != nullptr ? track.clip->events.size() : 0;
        r.quantizedClip = track.quantizedClip.get();
        r.quantizedEvents = track.quantizedClip != nullptr ? track.quantizedClip->events.size() : 0;
        still.rows.push_back (r);
    });
    return still;
}

juce::Rectangle<int> TimelineView::litLineArea() const
{
    const double length = getTimelineLength();
    const int lit = getLitBeat (length);
    const auto rows = getRowsArea();
    if (lit < 0 || rows.isEmpty() || getRowCount() == 0 || (double) lit > length)
        return {};
    const int x = (int) ((double) rows.getX() + lit * (double) rows.getWidth() / length);
    // The line is one point wide; a point either side covers its rounding at
    // any display scale.
    return { x - 1, rows.getY(), 3, rows.getHeight() };
}

juce::Rectangle<int> TimelineView::loopBand() const
{
    const auto rows = getRowsArea();
    if (getParts && ! getParts().empty())
        return { 0, 0, getWidth(), rows.getBottom() + 2 };
    return rows.expanded (2);
}

void TimelineView::repaintLitLine()
{
    const auto now = litLineArea();
    if (! shownLitLine.isEmpty())
        repaint (shownLitLine);
    if (! now.isEmpty() && now != shownLitLine)
        repaint (now);
    shownLitLine = now;
}

void TimelineView::loopDidChange()
{
    repaint (loopBand());
    rememberFrame();
}

void TimelineView::rememberFrame()
{
    if (! modelBound() || ! getParts || ! getLoopRegion)
        return;
    const auto states = collectSequenceStates();
    shownStill = collectStillParts (states);
    shownMoving = collectMovingParts (states, timelineLengthOf (states));
    shownLitLine = litLineArea();
}

// A paint between two steps draws the live play position, which lies between
// the one the last step saw and the one this step sees while the song moves
// on; so repainting everything between the two (not only both ends) leaves
// nothing of such a paint behind. A position that went back (the loop came
// round) may have been drawn anywhere, so the whole stretch repaints then.
void TimelineView::repaintMovingParts()
{
    if (! modelBound() || ! getParts || ! getLoopRegion)
        return;
    const auto states = collectSequenceStates();
    const auto still = collectStillParts (states);
    if (! (still == shownStill))
    {
        const bool sameRows = still.rows.size() == shownStill.rows.size()
                           && std::equal (still.rows.begin(), still.rows.end(), shownStill.rows.begin(),
                                          [] (const StillParts::Row& a, const StillParts::Row& b) {
                                              return a.colour == b.colour && a.locked == b.locked && a.clip == b.clip
                                                  && a.quantizedClip == b.quantizedClip && a.clipEvents == b.clipEvents
                                                  && a.quantizedEvents == b.quantizedEvents && a.ghosts == b.ghosts;
                                          });
        // New notes or colours need new markers; anything else only a repaint.
        if (sameRows)
        {
            repaint();
            rememberFrame();
        }
        else
            update();
        return;
    }

    const auto moving = collectMovingParts (states, timelineLengthOf (states));
    const auto rows = getRowsArea();
    auto repaintSpan = [this] (float from, float to, float top, float height, float reach) {
        repaint (juce::Rectangle<float>::leftTopRightBottom (from - reach, top, to + reach, top + height)
                     .getSmallestIntegerContainer());
    };
    if (moving.headShown != shownMoving.headShown || moving.headX != shownMoving.headX)
    {
        const auto top = (float) rows.getY(), height = (float) rows.getHeight();
        if (moving.headShown && shownMoving.headShown)
        {
            if (moving.headX >= shownMoving.headX)
                repaintSpan (shownMoving.headX, moving.headX, top, height, headReach);
            else
                repaintSpan ((float) rows.getX(), (float) rows.getRight(), top, height, headReach);
        }
        else
        {
            if (shownMoving.headShown)
                repaintSpan (shownMoving.headX, shownMoving.headX, top, height, headReach);
            if (moving.headShown)
                repaintSpan (moving.headX, moving.headX, top, height, headReach);
        }
    }
    const float rowHeight = getRowHeight();
    const float firstRow = (float) rowsY + getRowMargin();
    const float rowWidth = (float) (getWidth() - 2 * rowsX);
    for (size_t row = 0; row < moving.rowOffsets.size() && row < shownMoving.rowOffsets.size(); ++row)
    {
        const float was = shownMoving.rowOffsets[row], now = moving.rowOffsets[row];
        if (was == now)
            continue;
        // The glow of a played marker reaches half a marker above and below
        // a low row.
        const float top = firstRow + rowHeight * (float) row - rowReach;
        if (now > was)
            repaintSpan ((float) rowsX + was, (float) rowsX + now, top, rowHeight + 2.0f * rowReach, rowReach);
        else
            repaintSpan ((float) rowsX, (float) rowsX + rowWidth, top, rowHeight + 2.0f * rowReach, rowReach);
    }
    shownMoving = moving;
}

} // namespace Zelo::Vemo::GUI
