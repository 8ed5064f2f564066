/*
 * Draws the tracks as rows against a shared scale of beats, with lit beat, notes, play head and
 * loop outline, and turns mouse clicks and drags into a loop region. The model is read through
 * callable members that may be unset, so entry points test them before drawing or editing. Model
 * signals lead to update(), which rebuilds the marker images for the rows, or to a plain repaint;
 * both then call rememberFrame(), so that the next timer step compares against what was just
 * shown. paint() copies a cached base layer, then adds the rows, the play head and the loop or
 * part outlines in that order. Caches are keyed by size, scale and timeline length, and whatever
 * the keys do not cover has to be cleared by update() or resized().
 */
#include "GUI/Work/TimelineView.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include <fmt/core.h>

#include "Data/ModuleNames.h"
#include "Data/Zelo.h"
#include "GUI/Resources.h"
#include "ZeLib/Utilities/Drawing.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// Beat lines beyond this many are not drawn: a sequence length the model got
// wrong must not hang the message thread.
constexpr double mostBeats = 65536.0;

juce::Colour grey (float x) { return juce::Colour::fromFloatRGBA (x, x, x, 1.0f); }

// Built over a height of 1, so the stops are fractions of the height. Users move point2 to the
// real height before filling, and the stops stretch with it.
juce::ColourGradient verticalGradient (juce::Colour ends, std::vector<std::pair<double, juce::Colour>> stops)
{
    juce::ColourGradient gradient (ends, 0.0f, 0.0f, ends, 0.0f, 1.0f, false);
    for (auto& [position, colour] : stops)
        gradient.addColour (position, colour);
    return gradient;
}

// Rounds down to the device pixel grid: at scale 2, 10.7 becomes floor(21.4) / 2 = 10.5.
float snap (float value, float scale) { return std::floor (value * scale) / scale; }

// The smallest pixel rectangle holding every pixel of the image that is not
// wholly transparent (empty when there is none).
juce::Rectangle<int> opaqueBounds (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    const juce::Image::BitmapData pixels (image, juce::Image::BitmapData::readOnly);
    // The edges start inverted, so the first visible pixel sets all four, and a right edge still
    // at -1 after the scan means that none was found.
    int left = image.getWidth(), right = -1, top = image.getHeight(), bottom = -1;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (pixels.getPixelColour (x, y).getAlpha() != 0)
            {
                left = std::min (left, x);
                right = std::max (right, x);
                top = std::min (top, y);
                bottom = std::max (bottom, y);
            }
    if (right < 0)
        return {};
    // Both edges are inclusive, hence the + 1: visible columns 3 to 5 make a width of 3.
    return { left, top, right - left + 1, bottom - top + 1 };
}
// Draws an image at a point, handing the renderer only the part of it
// inside the clip's bounds: the renderer cuts the whole area it is handed
// against a clip of several rectangles line by line, so a wide layer drawn
// for a few narrow repainted columns cost each of its lines. Same pixels as
// drawing it whole; at other display scales or between pixels, drawn whole.
void drawLayerWithinClip (juce::Graphics& g, const juce::Image& image, juce::Point<float> topLeft)
{
    // The shortcut needs one image pixel per device pixel and a whole-numbered position; the test
    // below sends everything else to the ordinary drawing.
    const auto at = topLeft.roundToInt();
    if (ZeLib::Utilities::getMainDisplayScale() != 1.0f || g.getInternalContext().getPhysicalPixelScaleFactor() != 1.0f
        || at.toFloat() != topLeft || ! image.isValid())
    {
        ZeLib::Utilities::drawImageAt (g, image, topLeft);
        return;
    }
    // The overlap is in the target's coordinates, and subtracting the position turns it into the
    // image's. An image at x = 10 with a clip over columns 50 to 60 hands over its own columns 40
    // to 50.
    const auto part = g.getClipBounds().getIntersection (image.getBounds() + at);
    if (! part.isEmpty())
        g.drawImageAt (image.getClippedImage (part - at), part.getX(), part.getY());
}
} // namespace

// The image is twice the size at which it is shown: update() scales its 56 pixels to 28 points.
// Code that needs the marker's reach derives it from this image's width, so a new size here
// carries through to the drawing, though not to rowReach in the repaint code.
juce::Image makeNoteGlowImage()
{
    // A white disc of diameter 16 with a halo fading out to a diameter of 32.
    juce::Image image (juce::Image::ARGB, 56, 56, true);
    for (int y = 0; y < 56; ++y)
        for (int x = 0; x < 56; ++x)
        {
            // Measured from the pixel's centre to the image's centre. Alpha drops from 1 to 0.35
            // at the disc's edge and then falls evenly: at distance 12 it is 0.35 * 4 / 8 = 0.175.
            const float distance = std::hypot ((float) x + 0.5f - 28.0f, (float) y + 0.5f - 28.0f);
            float alpha = 0.0f;
            if (distance <= 8.0f)
                alpha = 1.0f;
            else if (distance < 16.0f)
                alpha = 0.35f * (16.0f - distance) / 8.0f;
            image.setPixelAt (x, y, juce::Colours::white.withAlpha (alpha));
        }
    return image;
}

// A white triangle pointing down, drawn larger than needed; drawPlayHead() shrinks it to 10 by 9
// points.
juce::Image makeHeadMarkerImage()
{
    juce::Image image (juce::Image::ARGB, 20, 16, true);
    juce::Graphics g (image);
    juce::Path triangle;
    triangle.addTriangle (0.0f, 0.0f, 20.0f, 0.0f, 10.0f, 16.0f);
    g.setColour (juce::Colours::white);
    g.fillPath (triangle);
    return image;
}

TimelineView::TimelineView (Data::Zelo* rootToUse)
    : root (rootToUse), noteGlow (makeNoteGlowImage()), headMarker (makeHeadMarkerImage()), font (getNormalFont (13))
{
    backgroundGradient = verticalGradient (juce::Colour (0xff000000), { { 0.1, juce::Colour (0xff191919) },
                                                                         { 0.5, juce::Colour (0xff262626) },
                                                                         { 0.9, juce::Colour (0xff191919) } });
    barGradient = verticalGradient (juce::Colour (0xff3f3f3f), { { 0.5, juce::Colour (0xffd1d1d1) } });
    beatGradient = verticalGradient (juce::Colour (0xff3f3f3f), { { 0.5, juce::Colour (0xff969696) } });
    // Without a root there are no subscriptions, and the view changes only when its methods are
    // called. With one, its project and workspace must already exist, as both are dereferenced
    // here.
    if (root != nullptr)
    {
        auto& project = *root->getProject();
        tracksConnection = project.tracksChanged.connect ([this] { update(); });
        workspaceConnection = root->getWorkspace()->changed.connect ([this] { update(); });
        // A recording erased, undone or replaced changes the rows' notes; a
        // start or stop shows or hides the play head and the recording tint.
        clipCountConnection = project.trackClipCountChanged.connect ([this] (int, int) { update(); });
        clipConnection = project.trackClipChanged.connect ([this] (int) { update(); });
        // The marker images do not depend on the transport, so a repaint is enough. Remembering
        // the frame at once keeps the next timer step from seeing the same change and repainting
        // the view again.
        auto transportChanged = [this] (bool) {
            repaint();
            rememberFrame();
        };
        playingConnection = project.playingChanged.connect (transportChanged);
        recordingConnection = project.recordingChanged.connect (transportChanged);
    }
    // resized() builds the lit columns from the gradients set here, so they have to exist before
    // the first size arrives.
    refreshBeatLines();
    // An opaque component must cover all of its area itself. The base layer does so, and paint()
    // fills with black when it cannot draw the model.
    setOpaque (true);
}

TimelineView::~TimelineView() = default;

// Uses the same row heights as getRowHeight(), and the larger constant holds the two 8-point
// margins of the compact layout (65 + 16 = 81). Two rows give 125 points, three give 126.
float TimelineView::getPreferredHeight (size_t rows)
{
    if (rows <= 2)
        return 65.0f + 30.0f * (float) rows;
    return 81.0f + 15.0f * (float) rows;
}

// A non-empty shownTrackName means the view is narrowed to that track, with a second row if it has
// a linked one. Otherwise there is a row per track, or none while getTrackCount is unset.
size_t TimelineView::getRowCount() const
{
    if (! shownTrackName.empty())
        return linkedTrackName.empty() ? 1 : 2;
    return getTrackCount ? getTrackCount() : 0;
}

float TimelineView::getRowHeight() const { return getRowCount() <= 2 ? 30.0f : 15.0f; }
float TimelineView::getRowMargin() const { return getRowCount() <= 2 ? 0.0f : 8.0f; }

// In view coordinates. Two rows give a height of 2 * 30 = 60, four give 4 * 15 + 2 * 8 = 76. The
// width is held at zero or more, so a view narrower than its side margins yields an empty area.
juce::Rectangle<int> TimelineView::getRowsArea() const
{
    const auto rows = (float) getRowCount();
    return { rowsX, rowsY, std::max (getWidth() - 2 * rowsX, 0), (int) (rows * getRowHeight() + 2.0f * getRowMargin()) };
}

// Covers only the callables that the row states and the transport need; getParts, getLoopRegion
// and setLoopRegion are tested separately where they are used.
bool TimelineView::modelBound() const { return getTrackSequenceState && isRecording && isPlaying; }

// Passes the track, its index in the model and its row on screen. Callers that append one entry
// per call and later look it up by row depend on the calls coming in row order.
void TimelineView::forEachRow (const std::function<void (Data::Track&, size_t, size_t)>& function) const
{
    if (! getTrackCount || ! getTrack)
        return;
    const size_t count = getTrackCount();
    auto findNamed = [&] (const std::string& name) -> int64_t {
        if (name.empty())
            return -1;
        // With duplicate names the first track wins.
        for (size_t i = 0; i < count; ++i)
            if (auto* track = getTrack (i); track != nullptr && track->name == name)
                return (int64_t) i;
        return -1;
    };
    // An empty name and a name that no track bears both give -1, and the loop below then visits
    // all tracks, with row equal to index.
    const int64_t shown = findNamed (shownTrackName);
    if (shown < 0)
    {
        for (size_t i = 0; i < count; ++i)
            if (auto* track = getTrack (i))
                function (*track, i, i);
        return;
    }
    const int64_t linked = findNamed (linkedTrackName);
    size_t row = 0;
    // The linked track takes row 0 and pushes the shown one to row 1; without a linked track the
    // shown one is row 0.
    if (linked >= 0)
        function (*getTrack ((size_t) linked), (size_t) linked, row++);
    function (*getTrack ((size_t) shown), (size_t) shown, row);
}

// Returns one state per visited row, cleaned so that the drawing can divide and multiply without
// further tests: length is finite and not negative, position lies in 0..1.
std::vector<TimelineView::SequenceState> TimelineView::collectSequenceStates() const
{
    std::vector<SequenceState> states;
    if (! getTrackSequenceState)
        return states;
    forEachRow ([&] (Data::Track&, size_t index, size_t) {
        SequenceState state;
        // A failed query may have written some of the three values already, so the state goes back
        // to its defaults as a whole.
        if (! getTrackSequenceState (index, state.length, state.empty, state.position))
            state = {};
        if (! std::isfinite (state.length) || state.length < 0.0)
            state.length = 0.0;
        if (! std::isfinite (state.position))
            state.position = 0.0f;
        state.position = std::clamp (state.position, 0.0f, 1.0f);
        states.push_back (state);
    });
    return states;
}

// The longest sequence sets the scale: with lengths 16 and 32 the timeline is 32 beats and the
// first row spans half the width. If no row has a length it is 16 beats, so the result is always
// above zero and can be divided by.
double TimelineView::timelineLengthOf (const std::vector<SequenceState>& states)
{
    double length = 0.0;
    for (const auto& state : states)
        length = std::max (length, state.length);
    return length > 0.0 ? std::min (length, mostBeats) : 16.0;
}

double TimelineView::getTimelineLength() const { return timelineLengthOf (collectSequenceStates()); }

// The bar, counted from 0, under a view x. With 32 beats (8 bars) over 400 points, 120 points into
// the rows gives 120 * 8 / 400 = 2. The product is taken in 64 bits so that it cannot overflow,
// and an x left of the rows gives bar 0.
uint32_t TimelineView::barAt (int x) const
{
    const int bars = (int) (getTimelineLength() * 0.25);
    const int span = getWidth() - 2 * rowsX;
    if (span <= 0 || bars <= 0)
        return 0;
    const int bar = (int) ((int64_t) (x - rowsX) * bars / span);
    return (uint32_t) std::clamp (bar, 0, bars);
}

// Turns the last reported beat into a beat on the timeline, or -1 for none.
int TimelineView::getLitBeat (double length) const
{
    const int64_t p = (int64_t) beatBar * 4 + beatInBar;
    uint32_t start = 0, bars = 0;
    if (getLoopRegion)
        getLoopRegion (start, bars);
    if (bars != 0)
    {
        // The beat is folded into the loop: with start 4, 2 bars and p = 9, the span is 8 and the
        // lit beat 4 * 4 + 1 = 17. Adding the span before the second remainder keeps a negative p
        // in range: -1 becomes 7.
        const int64_t span = (int64_t) bars * 4;
        return (int) ((int64_t) start * 4 + ((p % span) + span) % span);
    }
    // A timeline shorter than one beat has no beat to light.
    const auto beats = (int64_t) length;
    if (beats <= 0)
        return -1;
    // Without a loop the beat wraps at the whole timeline: p = 18 on 16 beats lights beat 2.
    return (int) (((p % beats) + beats) % beats);
}

// Rebuilds everything that depends on the tracks' colours, locks or clips. The played layers must
// be emptied too: their keys hold the clip and the size but no colour, so they would otherwise go
// on showing old markers.
void TimelineView::update()
{
    if (! modelBound())
        return;
    playedMarkers.clear();
    playedLayers.clear();
    baseLayer = {};
    noteMarkers.clear();
    ghostMarkers.clear();
    const float s = ZeLib::Utilities::getMainDisplayScale();
    forEachRow ([&] (Data::Track& track, size_t, size_t) {
        const juce::Colour c (Data::colorFromIndex ((int) track.colour));
        // A locked row has no coloured background, so its markers turn round: black inside with
        // the track's colour as outline, instead of the colour inside a white outline.
        const juce::Colour fill = track.locked ? juce::Colour (0xff000000) : c;
        const juce::Colour stroke = track.locked ? c : juce::Colour (0xffffffff);
        // A 12-point square holding an 8-point disc, which leaves 2 points on each side for the
        // outline. drawNoteMarker() relies on the 12 when it centres the image by 6.
        const int side = std::max (1, (int) (12.0f * s));
        juce::Image note (juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g (note);
            g.setColour (fill);
            g.fillEllipse (2.0f * s, 2.0f * s, 8.0f * s, 8.0f * s);
            g.setColour (stroke);
            g.drawEllipse (2.0f * s, 2.0f * s, 8.0f * s, 8.0f * s, s);
        }
        juce::Image ghost (juce::Image::ARGB, side, side, true);
        {
            juce::Graphics g (ghost);
            // Alpha 0x4c is 76 of 255, about 30 percent, so the ghosts stay fainter than the notes
            // drawn over them.
            g.setColour (stroke.withAlpha ((juce::uint8) 0x4c));
            g.fillEllipse (2.0f * s, 2.0f * s, 8.0f * s, 8.0f * s);
        }
        // The glow tinted with the stroke colour, drawn at half its pixel size
        // as the played marker shows it: resampled once here rather than at
        // every marker of every frame.
        juce::Image tinted (juce::Image::ARGB, noteGlow.getWidth(), noteGlow.getHeight(), true);
        {
            juce::Graphics g (tinted);
            g.setColour (stroke);
            // The last argument makes the image's alpha a mask for the current colour, which is
            // what tints the white glow.
            g.drawImageAt (noteGlow, 0, 0, true);
        }
        const float playedSide = (float) noteGlow.getWidth() / 2.0f;
        // 28 points in device pixels: 28 at scale 1, 56 at scale 2.
        const int playedPixels = std::max (1, (int) (playedSide * s));
        juce::Image played (juce::Image::ARGB, playedPixels, playedPixels, true);
        {
            juce::Graphics g (played);
            g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
            g.drawImage (tinted, juce::Rectangle<float> (0.0f, 0.0f, (float) playedPixels, (float) playedPixels));
        }
        noteMarkers.push_back (note);
        ghostMarkers.push_back (ghost);
        playedMarkers.push_back (played);
        // An empty entry keeps this list in step with the marker lists;
        // drawPlayedAndUnplayedNotes() fills it when the row is first drawn.
        playedLayers.emplace_back();
    });
    repaint();
    rememberFrame();
}

// Narrows the view to one track, or shows all of them for an index out of range such as -1. The
// names are kept rather than the index, so the choice still finds its track after others are added
// or removed before it.
void TimelineView::showTrack (int index)
{
    shownTrackName.clear();
    linkedTrackName.clear();
    const size_t count = getTrackCount ? getTrackCount() : 0;
    if (index >= 0 && (size_t) index < count && getTrack)
        if (auto* track = getTrack ((size_t) index))
        {
            shownTrackName = track->name;
            if (auto linked = track->linkedTrack())
                linkedTrackName = linked->name;
        }
    update();
}

// Bar and beat count from 1 here and from 0 in the members: bar 3, beat 2 is stored as 2 and 1,
// which getLitBeat() reads as 2 * 4 + 1 = 9.
void TimelineView::lightBeat (int bar, int beat)
{
    beatBar = bar - 1;
    beatInBar = beat - 1;
    beatJustLit = true;
    // At full level the images are right already and only the line's place may have changed, so
    // the repaint below is made in either case.
    if (beatLevel != 1.0f)
    {
        beatLevel = 1.0f;
        refreshBeatLines();
    }
    repaintLitLine();
}

// One step of the flash's fall. The first step after a beat only clears the flag, so the full
// level lasts until the step after it; from then on each step takes off 0.1.
void TimelineView::decayBeat()
{
    if (beatJustLit)
    {
        beatJustLit = false;
        return;
    }
    const float level = std::max (beatLevel - 0.1f, 0.0f);
    // At rest the level stays 0, and nothing is rebuilt or repainted.
    if (level != beatLevel)
    {
        beatLevel = level;
        refreshBeatLines();
        repaintLitLine();
    }
}

// Blends the lit line between its resting and its full shade. At level 0 the greys are 63 at the
// ends and 209 or 150 in the middle, the same as the unlit gradients, so the flash ends without a
// jump; at level 1 they are 127 and 255.
void TimelineView::refreshBeatLines()
{
    const float v = beatLevel;
    const juce::Colour ends = grey ((1.0f - v) * 63.0f / 255.0f + v * 127.0f / 255.0f);
    litBarGradient = verticalGradient (ends, { { 0.5, grey ((1.0f - v) * 209.0f / 255.0f + v) } });
    litBeatGradient = verticalGradient (ends, { { 0.5, grey ((1.0f - v) * 150.0f / 255.0f + v) } });
    const int height = getRowsArea().getHeight();
    if (getRowCount() > 0 && height > 0)
    {
        // The flash falls through the same few levels at every beat: their
        // lines are drawn once per height and kept.
        if (height != litLinesHeight || litLinesByLevel.size() > 64)
        {
            litLinesByLevel.clear();
            litLinesHeight = height;
        }
        // The key is the exact float. That works because each fall starts at 1 and subtracts the
        // same steps, so the same values come back. A new level gets an empty pair here, which the
        // next test recognises by its invalid image.
        auto& lines = litLinesByLevel[v];
        if (! lines.first.isValid())
            lines = { makeGradientColumn (1.0f, height, litBarGradient), makeGradientColumn (0.5f, height, litBeatGradient) };
        litBarLine = lines.first;
        litBeatLine = lines.second;
    }
}

// An image one pixel wide, stretched over the given height. A coverage of 0.5 fills half the
// pixel, which anti-aliasing turns into half alpha: that is how beat lines come out fainter than
// bar lines. The gradient is taken by value because its end points are moved.
juce::Image TimelineView::makeGradientColumn (float coverage, int height, juce::ColourGradient gradient) const
{
    juce::Image column (juce::Image::ARGB, 1, std::max (height, 1), true);
    juce::Graphics g (column);
    gradient.point1 = { 0.0f, 0.0f };
    gradient.point2 = { 0.0f, (float) height };
    g.setGradientFill (gradient);
    g.fillRect (juce::Rectangle<float> (0.0f, 0.0f, coverage, (float) height));
    return column;
}

void TimelineView::resized()
{
    const auto rows = getRowsArea();
    if (! modelBound() || rows.isEmpty())
        return;
    // The base layer contains the background and the lines rebuilt below, so it must not outlive
    // them.
    baseLayer = {};
    const float s = ZeLib::Utilities::getMainDisplayScale();
    // The background covers the rows area only. It is opaque, so it is kept
    // without alpha and copied rather than blended at every paint.
    rowsBackground = juce::Image (juce::Image::RGB, std::max (1, (int) ((float) rows.getWidth() * s)),
                                  std::max (1, (int) ((float) rows.getHeight() * s)), true);
    {
        juce::Graphics g (rowsBackground);
        auto gradient = backgroundGradient;
        gradient.point1 = { 0.0f, 0.0f };
        // This image is filled in device pixels without a transform, so the gradient's end has to
        // be scaled as well.
        gradient.point2 = { 0.0f, (float) rows.getHeight() * s };
        g.setGradientFill (gradient);
        g.fillAll();
    }
    barLine = makeGradientColumn (1.0f, rows.getHeight(), barGradient);
    beatLine = makeGradientColumn (0.5f, rows.getHeight(), beatGradient);
    // The lit columns are rebuilt directly from the current gradients, because refreshBeatLines()
    // runs only when the flash level changes and would leave them at the old height until then.
    litBarLine = makeGradientColumn (1.0f, rows.getHeight(), litBarGradient);
    litBeatLine = makeGradientColumn (0.5f, rows.getHeight(), litBeatGradient);
    // A new size repaints the whole view.
    rememberFrame();
}

// The x of a bar line, four beats to the bar: bar 2 on 16 beats over 320 points lies 2 * 4 / 16 *
// 320 = 160 points into the rows. The length must be above zero, as timelineLengthOf() ensures.
float TimelineView::barX (double bars, double length, juce::Rectangle<int> rows) const
{
    return (float) rows.getX() + (float) (rows.getWidth() * bars * 4.0 / length);
}

void TimelineView::paint (juce::Graphics& g)
{
    if (! modelBound() || ! getParts || ! getLoopRegion)
    {
        g.fillAll (juce::Colour (0xff000000));
        return;
    }
    // The flash falls back on the level timer only: a paint that changed it
    // would draw a level that the parts of the view it leaves alone do not show.
    const auto states = collectSequenceStates();
    // The states are read once per paint, so the rows, the play head and the scale all show the
    // same moment.
    const double length = timelineLengthOf (states);
    const auto rows = getRowsArea();
    const float rowHeight = getRowHeight();
    const float top = (float) rowsY + getRowMargin();
    const float rowWidth = (float) (getWidth() - 2 * rowsX);
    drawBaseLayer (g, length, rows);

    // A row whose markers and glows lie wholly outside what is repainted is
    // not drawn at all (the play head's column is most frames' whole area).
    const auto clip = g.getClipBounds().toFloat();
    // A quarter of the image's width is half the shown marker, 14 points, and the rest allows for
    // snapping. Making this too small would leave cut-off glows at the edge of a repainted area.
    const float glowReach = (float) noteGlow.getWidth() / 4.0f + 2.0f;
    if (rowWidth > 0.0f)
        forEachRow ([&] (Data::Track& track, size_t, size_t row) {
            const juce::Rectangle<float> r ((float) rowsX, top + rowHeight * (float) row, rowWidth, rowHeight);
            if (row < states.size() && r.expanded (glowReach + 4.0f).intersects (clip))
                drawRow (g, track, row, r, states[row], length);
        });

    drawPlayHead (g, states, length, rows);
    // A project with parts shows their outlines in place of the free loop region and its drag
    // preview.
    const auto parts = getParts();
    if (parts.empty())
        drawLoopRegion (g, length, rows);
    else
        drawParts (g, parts, length, rows);
}

// What stays the same from frame to frame while the size, the rows and the
// timeline's length do (the black, the rows' background and colours, the
// unlit lines and the bar numbers) is drawn once into an opaque layer that a
// paint copies; only the lit line is drawn over it, on the layer's column
// without lines, so the result is the same as drawing everything in order.
void TimelineView::drawBaseLayer (juce::Graphics& g, double length, juce::Rectangle<int> rows)
{
    const float s = ZeLib::Utilities::getMainDisplayScale();
    // A locked row is recorded as 0 because it gets no colour fill, so locking or unlocking
    // rebuilds the layer just as a new colour does.
    std::vector<uint32_t> looks;
    forEachRow ([&] (Data::Track& track, size_t, size_t) {
        looks.push_back (track.locked ? 0u : Data::colorFromIndex ((int) track.colour));
    });
    if (! baseLayer.isValid() || baseKey.width != getWidth() || baseKey.height != getHeight() || baseKey.scale != s
        || baseKey.length != length || baseKey.rowLooks != looks)
    {
        baseKey = { getWidth(), getHeight(), s, length, looks };
        const int w = std::max (1, (int) std::ceil ((float) getWidth() * s));
        const int h = std::max (1, (int) std::ceil ((float) getHeight() * s));
        baseWithoutLines = juce::Image (juce::Image::RGB, w, h, true);
        {
            juce::Graphics layer (baseWithoutLines);
            layer.addTransform (juce::AffineTransform::scale (s));
            layer.fillAll (juce::Colour (0xff000000));
            if (rowsBackground.isValid())
                ZeLib::Utilities::drawImageAt (layer, rowsBackground, { (float) rowsX, (float) rowsY });
            const float rowHeight = getRowHeight();
            const float top = (float) rowsY + getRowMargin();
            const float rowWidth = (float) (getWidth() - 2 * rowsX);
            forEachRow ([&] (Data::Track& track, size_t, size_t row) {
                if (! track.locked && rowWidth > 0.0f)
                {
                    layer.setColour (juce::Colour (Data::colorFromIndex ((int) track.colour)));
                    layer.fillRect (juce::Rectangle<float> ((float) rowsX, top + rowHeight * (float) row, rowWidth, rowHeight));
                }
            });
        }
        // Copying a juce::Image shares its pixels, so without createCopy() the lines would be
        // drawn into the layer that has to stay without them.
        baseLayer = baseWithoutLines.createCopy();
        juce::Graphics layer (baseLayer);
        layer.addTransform (juce::AffineTransform::scale (s));
        // No beat has the number -1, so all lines in the layer are unlit.
        drawBeatLines (layer, length, rows, -1);
    }
    drawLayerWithinClip (g, baseLayer, {});
    const int lit = getLitBeat (length);
    const bool haveLines = barLine.isValid() && rows.getHeight() > 0 && getRowCount() > 0;
    if (lit < 0 || ! haveLines || (double) lit > length)
        return;
    // The same rounding as in drawBeatLines() and litLineArea(). If they differed, the lit line
    // would stand beside the unlit one or outside the repainted strip. Beat 5 of 16 over 320
    // points falls at 100.
    const int x = (int) ((double) rows.getX() + lit * (double) rows.getWidth() / length);
    {
        juce::Graphics::ScopedSaveState saved (g);
        // Puts back the bare background in this one column first: the beat columns are partly
        // transparent, so the unlit line would show through the lit one. The scope ends the clip
        // before the lit line is drawn.
        g.reduceClipRegion (juce::Rectangle<int> (x, rows.getY(), 1, rows.getHeight()));
        drawLayerWithinClip (g, baseWithoutLines, {});
    }
    g.drawImageAt (lit % 4 == 0 ? litBarLine : litBeatLine, x, rows.getY());
}

void TimelineView::drawBeatLines (juce::Graphics& g, double length, juce::Rectangle<int> rows, int lit)
{
    const bool haveLines = barLine.isValid() && rows.getHeight() > 0 && getRowCount() > 0;
    // Thins the numbers out on long timelines: up to 63 beats every bar is numbered, at 128 beats
    // every fourth one (1, 5, 9 and so on).
    const int numberEvery = std::max (1, (int) length / 32);
    g.setFont (font);
    for (int i = 0; (double) i <= length; ++i)
    {
        const int x = (int) ((double) rows.getX() + i * (double) rows.getWidth() / length);
        const bool isBar = i % 4 == 0;
        if (haveLines)
        {
            const auto& line = isBar ? (i == lit ? litBarLine : barLine) : (i == lit ? litBeatLine : beatLine);
            g.drawImageAt (line, x, rows.getY());
        }
        // The loop also draws the closing line at i == length, but no bar starts there, so it gets
        // no number.
        if (isBar && (double) i < length && (i / 4) % numberEvery == 0)
        {
            g.setColour (juce::Colours::white);
            g.drawText (fmt::format ("{}", i / 4 + 1), juce::Rectangle<int> (x, 20, 16, 13), juce::Justification::centred,
                        true);
        }
    }
}

void TimelineView::drawRow (juce::Graphics& g, Data::Track& track, size_t row, juce::Rectangle<float> r,
                            const SequenceState& state, double length)
{
    // The row's own sequence may be shorter than the timeline: 16 of 32 beats over 400 points give
    // a width of 200, and position 0.25 puts the play offset d at 50. collectMovingParts() must
    // compute the same offset, or its repaints would miss the change.
    const float sw = (float) (r.getWidth() * state.length / length);
    const float d = sw * state.position;
    const juce::Colour c (Data::colorFromIndex ((int) track.colour));
    if (sw > 0.0f && ! state.empty)
    {
        const int x0 = (int) (r.getX() + 1.0f);
        const int ym = (int) (r.getY() + r.getHeight() / 2.0f);
        const int xe = (int) ((float) x0 + sw);
        const int xh = (int) ((float) x0 + d - 1.0f);
        g.setColour (track.locked ? c : juce::Colours::white);
        // The part already played is a full point thick, the rest half a point.
        if (d > 0.0f)
            g.drawLine ((float) x0, (float) ym, (float) xh, (float) ym, 1.0f);
        g.drawLine ((float) xh, (float) ym, (float) xe, (float) ym, 0.5f);
    }
    // The marker images come from update(), so a row that has none yet is drawn without notes;
    // this test also guards the row index used by the two calls below.
    if (row < noteMarkers.size())
    {
        // Ghosts show the notes where they were before quantizing, and only in the single-track
        // view. They are drawn first so that the quantized notes lie on top.
        if (! shownTrackName.empty() && track.quantizationLevel > 0.0f && track.clip != nullptr)
            drawGhostNotes (g, *track.clip, r, length, row);
        if (track.quantizedClip != nullptr)
            drawPlayedAndUnplayedNotes (g, *track.quantizedClip, r, length, d, row);
    }
    // Tints the recorded stretch, from the row's start to the play offset, on armed rows only.
    if (d > 0.0f && track.armed && isRecording())
    {
        g.setColour (juce::Colour (0x38ff0000));
        g.fillRect (juce::Rectangle<float> (r.getX(), r.getY(), d, r.getHeight()));
    }
}

// Thins the notes to marks at least 9 points apart. Notes at 0, 4, 12 and 30 give a doubled mark
// at 0 (the note at 4 is swallowed) and single ones at 12 and 30. The events must be in time
// order, since the scan stops at the first kept note past the width.
std::vector<TimelineView::Mark> TimelineView::collectMarks (const Data::Clip& clip, float width, double length)
{
    std::vector<Mark> marks;
    const auto& events = clip.events;
    auto isNote = [] (const Data::ClipEvent& event) {
        // A MIDI note-on on any channel; the low four bits are the channel.
        return ! event.message.empty() && (event.message[0] & 0xf0) == 0x90;
    };
    auto xOf = [&] (const Data::ClipEvent& event) { return (float) (width * event.timestamp / length); };
    // Lets a note at x = 0 pass the distance test.
    float last = -9.0f;
    for (size_t i = 0; i < events.size(); ++i)
    {
        if (! isNote (events[i]))
            continue;
        const float x = xOf (events[i]);
        if (! std::isfinite (x) || x < last + 9.0f)
            continue;
        if (x >= width)
            break;
        // Looks past other events for the next note; if it falls within 9 points it gets no marker
        // of its own, and this mark is doubled instead.
        size_t next = i + 1;
        while (next < events.size() && ! isNote (events[next]))
            ++next;
        // The doubled marker goes in first, so the note's own marker is drawn over it. It is
        // shifted by 3 points but keeps the note's x as its second value, so both turn to played
        // at the same moment.
        if (next < events.size() && xOf (events[next]) < x + 9.0f)
            marks.push_back ({ x + 3.0f, x });
        marks.push_back ({ x, x });
        last = x;
    }
    return marks;
}

void TimelineView::drawGhostNotes (juce::Graphics& g, const Data::Clip& clip, juce::Rectangle<float> r, double length,
                                   size_t row)
{
    for (const auto& mark : collectMarks (clip, r.getWidth(), length))
        drawNoteMarker (g, mark.drawX, r, ghostMarkers[row], false);
}

// The markers are drawn in note order, later ones over earlier ones. Left of
// the first unplayed marker's glow reach only played markers show, so that
// part comes from the cached layer of all played markers. From there to just
// past the last played note the markers are drawn one by one, in the same
// order; beyond, the few played glows that reach across are drawn, then the
// cached layer of every mark as an unplayed marker. The result is the same
// as drawing every marker, but for the rounding of a level or two where
// markers overlap inside a layer.
void TimelineView::drawPlayedAndUnplayedNotes (juce::Graphics& g, const Data::Clip& clip, juce::Rectangle<float> r,
                                               double length, float played, size_t row)
{
    const float s = ZeLib::Utilities::getMainDisplayScale();
    const float glow = (float) noteGlow.getWidth() / 4.0f; // half the played marker's side
    auto& layer = playedLayers[row];
    // The clip is recognised by its address and event count. A change that neither shows, such as
    // a new track colour, reaches this layer only through update().
    if (layer.clip != &clip || layer.eventCount != clip.events.size() || layer.width != r.getWidth() || layer.length != length
        || layer.scale != s)
    {
        layer.clip = &clip;
        layer.eventCount = clip.events.size();
        layer.width = r.getWidth();
        layer.length = length;
        layer.scale = s;
        layer.marks = collectMarks (clip, r.getWidth(), length);
        // Room for half a glow plus one point on every side: with a glow of 14, a row of 400 by 30
        // points needs an image of 430 by 60.
        const float height = r.getHeight() + 2.0f * glow + 2.0f;
        layer.image = juce::Image (juce::Image::ARGB, std::max (1, (int) std::ceil ((r.getWidth() + 2.0f * glow + 2.0f) * s)),
                                   std::max (1, (int) std::ceil (height * s)), true);
        juce::Graphics layerGraphics (layer.image);
        layerGraphics.addTransform (juce::AffineTransform::scale (s));
        // The layer's origin lies glow + 1 points up and left of the row's.
        const juce::Rectangle<float> local (0.0f, glow + 1.0f, r.getWidth(), r.getHeight());
        // drawNoteMarker() adds rowsX itself, so it is taken off here to land in the layer's own
        // frame.
        for (const auto& mark : layer.marks)
            drawNoteMarker (layerGraphics, mark.drawX + glow + 1.0f - (float) rowsX, local, playedMarkers[row], true);
        layer.content = opaqueBounds (layer.image).toFloat() / s;
        // The same marks as unplayed markers, in the same frame.
        layer.unplayedImage = juce::Image (juce::Image::ARGB, layer.image.getWidth(), layer.image.getHeight(), true);
        juce::Graphics unplayedGraphics (layer.unplayedImage);
        unplayedGraphics.addTransform (juce::AffineTransform::scale (s));
        for (const auto& mark : layer.marks)
            drawNoteMarker (unplayedGraphics, mark.drawX + glow + 1.0f - (float) rowsX, local, noteMarkers[row], false);
        layer.unplayedContent = opaqueBounds (layer.unplayedImage).toFloat() / s;
    }
    const auto& marks = layer.marks;
    size_t firstUnplayed = 0;
    // The marks are ordered by their note's x. With notes at 0, 0, 12 and 30 and a play offset of
    // 12, two marks count as played: a note exactly at the offset is not played yet.
    while (firstUnplayed < marks.size() && played > marks[firstUnplayed].noteX)
        ++firstUnplayed;
    // The largest float stands for no unplayed mark, in which case the played layer needs no
    // right-hand limit.
    const float boundary = firstUnplayed < marks.size() ? (float) rowsX + marks[firstUnplayed].noteX - glow - 1.0f
                                                        : std::numeric_limits<float>::max();
    if (firstUnplayed > 0)
    {
        juce::Graphics::ScopedSaveState saved (g);
        if (boundary < std::numeric_limits<float>::max())
            g.reduceClipRegion (juce::Rectangle<float> (-1.0e6f, -1.0e6f, boundary + 1.0e6f, 2.0e6f).getSmallestIntegerContainer());
        const juce::Point<float> origin (r.getX() - glow - 1.0f, r.getY() - glow - 1.0f);
        // Only the part of the layer that holds a marker: blending its wholly
        // transparent rest would change no pixel.
        g.reduceClipRegion ((layer.content + origin).getSmallestIntegerContainer());
        drawLayerWithinClip (g, layer.image, origin);
    }
    // Also the way out for a row without marks, where both numbers are 0.
    if (firstUnplayed == marks.size())
        return;
    // Built from the same rectangle as the clip above, so both round to the same pixel column and
    // no gap or overlap appears between the two parts.
    const int edge = juce::Rectangle<float> (-1.0e6f, -1.0e6f, boundary + 1.0e6f, 2.0e6f).getSmallestIntegerContainer().getRight();
    // Past the unplayed marker of the last played mark, the unplayed markers
    // come from the row's second layer (it holds every mark as unplayed, and
    // no played mark's unplayed marker reaches that far); only the played
    // glows that reach across are drawn there first, one by one.
    float lastPlayedX = -1.0e6f;
    // The maximum is needed, not the last entry: a doubled marker comes before its note but lies 3
    // points further right.
    for (size_t i = 0; i < firstUnplayed; ++i)
        lastPlayedX = std::max (lastPlayedX, marks[i].drawX);
    const float noteHalf = 6.0f + 2.0f; // half the note marker, and its snapping
    // Example, measured from the row's start: an unplayed note at 40 puts the edge near 40 - 14 -
    // 1 = 25, and a last played marker at 30 puts the split near 30 + 8 = 38. Between them the
    // markers are drawn singly.
    const int split = std::max (edge, (int) std::ceil ((float) rowsX + lastPlayedX + noteHalf));
    auto drawBetween = [&] (int from, int to, bool unplayedToo) {
        juce::Graphics::ScopedSaveState saved (g);
        // Plain rectangles (not a region with a hole), so that each marker is
        // copied without building an edge table.
        g.reduceClipRegion (juce::Rectangle<int> (from, -1000000, to - from, 2000000));
        for (size_t i = 0; i < marks.size(); ++i)
        {
            const bool isPlayed = i < firstUnplayed;
            const float x = (float) rowsX + marks[i].drawX;
            // A played marker is skipped when its glow ends left of the part, an unplayed one when
            // it starts right of it or when the cached layer will supply it.
            if (isPlayed ? x + glow + 1.0f < (float) from : (! unplayedToo || x - noteHalf > (float) to))
                continue; // nothing of it in this part
            drawNoteMarker (g, marks[i].drawX, r, isPlayed ? playedMarkers[row] : noteMarkers[row], isPlayed);
        }
    };
    if (split > edge)
        drawBetween (edge, split, true);
    // Right of the split only played glows are drawn singly, and before the layer, so that later
    // unplayed markers lie over them.
    drawBetween (split, 1000000, false);
    juce::Graphics::ScopedSaveState saved (g);
    g.reduceClipRegion (juce::Rectangle<int> (split, -1000000, 2000000, 2000000));
    const juce::Point<float> origin (r.getX() - glow - 1.0f, r.getY() - glow - 1.0f);
    g.reduceClipRegion ((layer.unplayedContent + origin).getSmallestIntegerContainer());
    drawLayerWithinClip (g, layer.unplayedImage, origin);
}

// Here x counts from the row's start. The centre is snapped to a device pixel before half the
// marker's side is taken off: 6 points for a note, 14 for the played glow.
void TimelineView::drawNoteMarker (juce::Graphics& g, float x, juce::Rectangle<float> r, const juce::Image& marker,
                                   bool played)
{
    const float s = ZeLib::Utilities::getMainDisplayScale();
    const float cx = snap ((float) rowsX + x, s);
    const float cy = snap (r.getY() + r.getHeight() / 2.0f, s);
    if (! played)
    {
        ZeLib::Utilities::drawImageAt (g, marker, { cx - 6.0f, cy - 6.0f });
        return;
    }
    const float side = (float) noteGlow.getWidth() / 2.0f;
    ZeLib::Utilities::drawImageAt (g, marker, { cx - side / 2.0f, cy - side / 2.0f });
}

void TimelineView::drawPlayHead (juce::Graphics& g, const std::vector<SequenceState>& states, double length,
                                 juce::Rectangle<int> rows)
{
    if (states.empty() || ! (isPlaying() || isRecording()))
        return;
    // The first row leads the play head. At position 0.5 of an 8-beat sequence on a 16-beat
    // timeline it stands at beat 4, a quarter of the way along. collectMovingParts() uses the same
    // formula to decide what to repaint.
    const auto& first = states.front();
    const float x = (float) rows.getX() + (float) (first.position * first.length * rows.getWidth() / length);
    g.setColour (juce::Colours::white);
    g.fillRoundedRectangle (x - 0.75f, (float) rows.getY(), 1.5f, (float) rows.getHeight(), 1.0f);
    g.drawImage (headMarker, juce::Rectangle<float> (x - 5.0f, (float) rows.getY(), 10.0f, 9.0f));
}

void TimelineView::drawLoopRegion (juce::Graphics& g, double length, juce::Rectangle<int> rows)
{
    uint32_t start = 0, bars = 0;
    getLoopRegion (start, bars);
    auto outline = [&] (uint32_t from, uint32_t count, juce::Colour colour) {
        const float x = barX (from, length, rows);
        // The width is the difference of two bar positions, so the outline ends where the next bar
        // begins.
        const float w = barX ((double) from + count, length, rows) - x;
        g.setColour (colour);
        g.drawRoundedRectangle (x, (float) rows.getY(), w, (float) rows.getHeight(), 5.0f, 1.0f);
    };
    if (bars != 0)
        outline (start, bars, juce::Colours::white);
    if (dragging)
    {
        // A drag may run either way, and both end bars count: from bar 5 back to bar 3 gives lo =
        // 3 and n = 3.
        const uint32_t lo = std::min (dragStartBar, dragBar), hi = std::max (dragStartBar, dragBar);
        const uint32_t n = hi - lo + 1;
        const bool insideRegion = bars != 0 && lo >= start && lo < start + bars;
        // Letting go on a single bar inside the region removes the loop, as mouseUp() decides, so
        // no new region is previewed there.
        if (! (n == 1 && insideRegion))
            outline (lo, n, juce::Colour (0xff808080));
    }
}

void TimelineView::drawParts (juce::Graphics& g, const std::vector<Data::Part>& parts, double length,
                              juce::Rectangle<int> rows)
{
    uint32_t start = 0, bars = 0;
    getLoopRegion (start, bars);
    g.setFont (font);
    uint32_t first = 0;
    for (const auto& part : parts)
    {
        // A part counts as at least one bar. mouseUp() applies the same rule, so a click finds the
        // part whose outline is under it.
        const auto count = (uint32_t) std::max (part.bars, 1);
        const float x = barX (first, length, rows);
        const float w = barX ((double) first + count, length, rows) - x;
        // Only an exact match of start and length counts as looped; a region covering two parts
        // highlights neither.
        const bool looped = first == start && count == bars;
        g.setColour (looped ? juce::Colours::white : juce::Colour (0xff808080));
        g.drawRoundedRectangle (x, 0.0f, w, (float) rows.getBottom(), 5.0f, 1.0f);
        g.setColour (juce::Colours::white);
        g.drawText (part.name, juce::Rectangle<float> (x, 0.0f, w, 18.0f), juce::Justification::centredBottom, true);
        first += count;
    }
}

void TimelineView::mouseDown (const juce::MouseEvent& e)
{
    // With parts there is nothing to drag; mouseUp() alone picks the part.
    if (! getParts || ! getParts().empty())
        return;
    dragBar = dragStartBar = barAt (e.x);
    dragging = true;
    repaint (loopBand());
}

void TimelineView::mouseDrag (const juce::MouseEvent& e)
{
    if (! getParts || ! getParts().empty())
        return;
    const uint32_t bar = barAt (e.x);
    // Moves within the same bar change nothing on screen, so they cause no repaint.
    if (bar == dragBar)
        return;
    dragBar = bar;
    repaint (loopBand());
}

void TimelineView::mouseUp (const juce::MouseEvent& e)
{
    if (! getParts || ! getLoopRegion || ! setLoopRegion)
        return;
    const auto parts = getParts();
    uint32_t start = 0, bars = 0;
    getLoopRegion (start, bars);
    const uint32_t bar = barAt (e.x);
    if (parts.empty())
    {
        // The release point counts as the end of the drag even if no drag event reported it.
        dragBar = bar;
        dragging = false;
        const uint32_t lo = std::min (dragStartBar, dragBar), hi = std::max (dragStartBar, dragBar);
        uint32_t newLength = hi - lo + 1;
        uint32_t newStart = lo;
        // A click on one bar inside the current loop clears it. With a loop of 2 bars from bar 4,
        // a click on bar 5 sets 0 and 0, while a drag from bar 2 to bar 4 sets start 2 and length
        // 3.
        if (lo == hi && bars != 0 && start <= lo && lo < start + bars)
            newStart = newLength = 0;
        // The region must be set before loopDidChange(), which reads it back to remember the
        // frame.
        setLoopRegion (newStart, newLength);
        loopDidChange();
        return;
    }
    uint32_t first = 0;
    for (const auto& part : parts)
    {
        const auto count = (uint32_t) std::max (part.bars, 1);
        // Parts of 4, 8 and 4 bars: a click on bar 5 finds the second, with first = 4 and count =
        // 8. A bar beyond the last part matches none and leaves the loop as it is.
        if (first <= bar && bar < first + count)
        {
            // Clicking the part that is already looped turns the loop off.
            if (first == start && count == bars)
                setLoopRegion (0, 0);
            else
                setLoopRegion (first, count);
            loopDidChange();
            return;
        }
        first += count;
    }
}

} // namespace Zelo::Vemo::GUI
