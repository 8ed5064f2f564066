/*
 * Turns the MIDI and octave reports of a track into fading cursors over a pad picture, and clicks
 * on that picture into octave, play and record commands. setPad builds what depends on the module:
 * the pad, one cursor layout per octave for the track and for its linked track, and the tinted
 * picture that resized renders into a cached image. The player's callbacks fill two queues;
 * drainReports feeds them to the layouts and asks for repaints, limited to small boxes where it
 * can. paint draws from the same layouts and records where the cursors were, so that the next
 * drain can have them erased.
 */
#include "GUI/Work/Focus.h"

#include <algorithm>
#include <cfloat>

#include "Data/ModuleNames.h"
#include "Data/Zelo.h"
#include "GUI/Resources.h"

namespace Zelo::Vemo::GUI
{

namespace
{
// Fractions of the picture's width and height. The picture is three times as wide as high, so both
// give the same pixel size: on 900 x 300, 0.02667 * 900 and 0.08 * 300 are both 24.
constexpr float dotWidth = 0.026666665f;
constexpr float dotHeight = 0.08f;
constexpr int defaultColourIndex = 8;

// The right and bottom edges are excluded, so a point on the border between two touching areas
// belongs to just one of them.
bool insideHalfOpen (juce::Rectangle<float> area, float u, float v)
{
    return u >= area.getX() && v >= area.getY() && u < area.getRight() && v < area.getBottom();
}

// Opaque while the note is on, then a linear fade over fadeSeconds: 0.15 s after cursor.time the
// alpha is 0.5, from 0.3 s on it is 0. Cursors of mode 1 first stay opaque for 86400 s, a whole
// day, so in practice they do not fade.
float cursorAlpha (const Data::MidiCursors::Cursor& cursor, double time)
{
    const double hold = cursor.mode == 1 ? 86400.0 : 0.0;
    if (cursor.noteOn || time - cursor.time <= hold)
        return 1.0f;
    return (float) std::max (0.0, 1.0 - (time - cursor.time - hold) / Focus::fadeSeconds);
}
} // namespace

Focus::Focus (Data::Zelo* rootToUse, Clock clockToUse) : root (rootToUse), clock (std::move (clockToUse))
{
    // Gives the view a pad and layouts before the first report or paint. The timer starts at the
    // slow rate and changes once updateDrainRate finds the view showing.
    showDefaultPad();
    startTimer (hiddenDrainMs);
}

// The Timer base outlives the members during destruction, so the timer is stopped here, while the
// queues and layouts still exist.
Focus::~Focus() { stopTimer(); }

double Focus::now() const
{
    return clock ? clock() : juce::Time::getMillisecondCounterHiRes() / 1000.0;
}

void Focus::setTrack (const Data::Track& track)
{
    const auto linked = track.linkedTrack();
    setPad (track.name, linked != nullptr ? linked->name : std::string(), (int) track.colour, track.moduleType,
            track.getInstrumentData());
}

// With both names empty no report matches and the octave buttons do nothing, but play and record
// still work. createPad must know module 22, because setPad falls back to this method when it gets
// no pad.
void Focus::showDefaultPad() { setPad ({}, {}, defaultColourIndex, static_cast<Data::Module> (22), {}); }

void Focus::setPad (const std::string& newTrackName, const std::string& newLinkedName, int colourIndex,
                    Data::Module module, const std::map<std::string, std::string>& options)
{
    trackName = newTrackName;
    linkedTrackName = newLinkedName;
    pad = Data::createPad (module);
    if (pad == nullptr)
    {
        showDefaultPad();
        return;
    }
    const auto [lo, hi] = pad->getOctaveRange();
    const auto layout = pad->createMidiCursors (options, dotWidth, dotHeight);
    trackLayouts.clear();
    linkedLayouts.clear();
    // Both ends of the range count: 2 to 6 gives five layouts, and index i stands for octave lo +
    // i. The two vectors have the same length, so one index from currentOctaveIndex serves both.
    for (int i = 0; i <= hi - lo; ++i)
    {
        trackLayouts.push_back (layout.withOctave (lo + i));
        linkedLayouts.push_back (layout.withOctave (lo + i));
    }
    colour = juce::Colour (Data::colorFromIndex (colourIndex));
    picture.reset();
    if (auto component = createModulePicture (module); component != nullptr && component->drawable != nullptr)
    {
        // The shared pointer keeps the drawable alive after its component goes at the end of this
        // block. White parts of the drawing take the track's colour.
        picture = component->drawable;
        picture->replaceColour (juce::Colour (0xffffffff), colour);
    }
    // The size has not changed, so JUCE would not call this by itself; the cached image must be
    // rendered again for the new picture.
    resized();
    repaint();
}

// Centres a 3:1 picture over 90% of the width: a 1000 x 400 view gives 900 x 300 at (50, 50).
// Below about 23.3 pixels of width, d / 21 truncates to 0 and the old image stays, though
// pictureArea has already moved.
void Focus::resized()
{
    const auto w = (float) getWidth(), h = (float) getHeight();
    const float d = 0.9f * w, f = d / 3.0f, e = d / 21.0f;
    pictureArea = { w / 2.0f - d / 2.0f, h / 2.0f - f / 2.0f, d, f };
    if ((int) e == 0)
        return; // too narrow to draw: keep the previous picture
    background = juce::Image (juce::Image::ARGB, getWidth(), getHeight(), true);
    if (picture != nullptr)
    {
        juce::Graphics g (background);
        picture->drawWithin (g, pictureArea, juce::RectanglePlacement::stretchToFit, 1.0f);
    }
}

// The reported octave may lie outside the pad's range, so it is clamped first: with a range of 2
// to 6, octave 9 gives index 4 and octave 0 gives index 0. The inner max keeps the bounds in
// order, which std::clamp requires.
int Focus::currentOctaveIndex() const
{
    if (pad == nullptr)
        return 0;
    const auto [lo, hi] = pad->getOctaveRange();
    return std::clamp (octave, lo, std::max (lo, hi)) - lo;
}

// Must match the geometry in paint: dots of radius u with centres 4u apart, plus a pixel of margin
// on each side. For a 900 pixel picture and five dots, u is 3.87, half is 34.83 and the box is
// about 71.7 x 9.7.
juce::Rectangle<float> Focus::octaveDotsArea() const
{
    if (pad == nullptr)
        return {};
    const auto p = pad->getOctaveLabelPosition();
    const float lx = pictureArea.getX() + p.x * pictureArea.getWidth();
    const float ly = pictureArea.getY() + p.y * pictureArea.getHeight();
    const float u = 0.0043f * pictureArea.getWidth();
    const auto [lo, hi] = pad->getOctaveRange();
    const float n = (float) (hi - lo + 1);
    const float half = 4.0f * u * (n - 1.0f) / 2.0f + u;
    return { lx - half - 1.0f, ly - u - 1.0f, 2.0f * half + 2.0f, 2.0f * u + 2.0f };
}

void Focus::paint (juce::Graphics& g)
{
    const double time = now();
    g.fillAll (juce::Colour (0xff000000));
    if (background.isValid())
        g.drawImageAt (background, 0, 0);
    if (pad == nullptr || trackLayouts.empty())
        return;

    const auto p = pad->getOctaveLabelPosition();
    const float lx = pictureArea.getX() + p.x * pictureArea.getWidth();
    const float ly = pictureArea.getY() + p.y * pictureArea.getHeight();
    const float u = 0.0043f * pictureArea.getWidth();
    const int n = (int) trackLayouts.size();
    const int c = currentOctaveIndex();
    for (int i = 0; i < n; ++i)
    {
        // Centres the row on the label position: five dots sit at -8u, -4u, 0, 4u and 8u.
        const float cx = lx + 4.0f * u * ((float) i - (float) (n - 1) / 2.0f);
        g.setColour (i == c ? juce::Colour (0xffffffff) : juce::Colour (0xff353535));
        g.fillEllipse (cx - u, ly - u, 2.0f * u, 2.0f * u);
        if (i != c)
        {
            // A note in an octave that is not on view flashes that octave's dot, whichever of the
            // two tracks played it. The alpha is 1 at the note, 0.5 after 0.1 s and 0.25 after 0.3
            // s.
            const double t = std::max (trackLayouts[(size_t) i].getLastNoteOnTime(),
                                       linkedLayouts[(size_t) i].getLastNoteOnTime());
            const auto alpha = (float) (1.0 / (1.0 + 10.0 * (time - t)));
            g.setColour (juce::Colour (0xffc2c2c2).withAlpha (alpha));
            g.fillEllipse (cx - u / 2.0f, ly - u / 2.0f, u, u);
        }
    }
    // The linked track's rings go first so that the track's own dots stay on top where both play
    // the same spot.
    drawCursors (g, linkedLayouts[(size_t) c], true, time);
    drawCursors (g, trackLayouts[(size_t) c], false, time);
    // Uses the same time as the drawing above, so the boxes match the cursors just drawn.
    paintedCursors.clear();
    addCursorBoxes (time, paintedCursors);
}

void Focus::drawCursors (juce::Graphics& g, const Data::MidiCursors& layout, bool ring, double time) const
{
    const float d = dotHeight * pictureArea.getHeight();
    const float e = 0.1f * d;
    layout.forEachCursor ([&] (const Data::MidiCursors::Cursor& cursor) {
        const auto position = cursor.getPosition (time);
        // FLT_MAX marks a cursor without a position at this time.
        if (position.x == FLT_MAX || position.y == FLT_MAX)
            return;
        const float alpha = cursorAlpha (cursor, time);
        if (alpha <= 0.0f)
            return;
        const float cx = pictureArea.getX() + position.x * pictureArea.getWidth();
        const float cy = pictureArea.getY() + position.y * pictureArea.getHeight();
        if (! ring)
        {
            g.setColour (juce::Colour (0xffffffff).withAlpha (alpha));
            g.fillEllipse (cx - d / 2.0f, cy - d / 2.0f, d, d);
            return;
        }
        // The ring surrounds the plain dot, so both stay visible on one spot. For d = 24, e is
        // 2.4: the dark disc is 28.8 wide and the coloured outline 31.2, with its stroke ending
        // 16.8 from the centre.
        const float disc = d + 2.0f * e, outline = d + 3.0f * e;
        g.setColour (juce::Colour (0xff161616).withAlpha (alpha));
        g.fillEllipse (cx - disc / 2.0f, cy - disc / 2.0f, disc, disc);
        g.setColour (colour.withAlpha (alpha));
        g.drawEllipse (cx - outline / 2.0f, cy - outline / 2.0f, outline, outline, e);
    });
}

void Focus::addCursorBoxes (double time, juce::RectangleList<int>& boxes) const
{
    if (trackLayouts.empty())
        return;
    const float d = dotHeight * pictureArea.getHeight();
    // Half the ring's outline plus two pixels: for d = 24 the box reaches 17.6 from the centre,
    // past the ring's 16.8. The plain dots get the same box.
    const float reach = d * 0.65f + 2.0f;
    const auto c = (size_t) currentOctaveIndex();
    for (const auto* layouts : { &trackLayouts, &linkedLayouts })
        (*layouts)[c].forEachCursor ([&] (const Data::MidiCursors::Cursor& cursor) {
            const auto position = cursor.getPosition (time);
            if (position.x == FLT_MAX || position.y == FLT_MAX || cursorAlpha (cursor, time) <= 0.0f)
                return;
            const juce::Rectangle<float> dot (pictureArea.getX() + position.x * pictureArea.getWidth() - reach,
                                              pictureArea.getY() + position.y * pictureArea.getHeight() - reach,
                                              2.0f * reach, 2.0f * reach);
            boxes.add (dot.getSmallestIntegerContainer());
        });
}

// The empty-name tests keep a view without a track or link from taking reports that carry an empty
// name. Null means the report concerns neither track, and drainReports drops it.
std::vector<Data::MidiCursors>* Focus::layoutsOf (const PlayedReport& report)
{
    if (! trackName.empty() && report.nameEquals (trackName))
        return &trackLayouts;
    if (! linkedTrackName.empty() && report.nameEquals (linkedTrackName))
        return &linkedLayouts;
    return nullptr;
}

// ---- the player's side: copy into a queue, nothing else

void Focus::midiMessageDidPlay (const juce::MidiMessage& message, const std::string& track)
{
    const int size = message.getRawDataSize();
    // Messages too long for the report's fixed buffer are skipped, which also keeps the copy below
    // within its bounds.
    if (size <= 0 || (size_t) size > PlayedReport::maxBytes)
        return;
    PlayedReport report;
    report.kind = PlayedReport::Kind::message;
    report.size = (uint8_t) size;
    std::memcpy (report.bytes.data(), message.getRawData(), (size_t) size);
    report.setName (track);
    playedReports.push (report);
}

// Shares the queue with the messages, so a reset keeps its place among the notes before and after
// it.
void Focus::notesDidReset (const std::string& track)
{
    PlayedReport report;
    report.kind = PlayedReport::Kind::notesReset;
    report.setName (track);
    playedReports.push (report);
}

void Focus::octaveDidChange (int32_t newOctave, const std::string& track)
{
    PlayedReport report;
    report.kind = PlayedReport::Kind::octaveChanged;
    report.octave = newOctave;
    report.setName (track);
    // A queue apart from the notes, as this call may come from another thread than theirs. The
    // order between an octave change and a note is therefore not kept.
    octaveReports.push (report);
}

// ---- message thread

void Focus::drainReports()
{
    const double time = now();
    bool moved = false, octaveMoved = false;
    PlayedReport report;
    // Only the track's own octave moves the view, not the linked track's. With several reports
    // waiting, the last one wins.
    while (octaveReports.tryPop (report))
        if (! trackName.empty() && report.nameEquals (trackName))
        {
            octave = report.octave;
            octaveMoved = true;
        }
    while (playedReports.tryPop (report))
    {
        auto* layouts = layoutsOf (report);
        if (layouts == nullptr)
            continue;
        if (report.kind == PlayedReport::Kind::notesReset)
        {
            for (auto& layout : *layouts)
                layout.resetFingerCursors();
            continue;
        }
        // Stamped with this view's clock, the one paint and cursorAlpha measure against.
        const juce::MidiMessage message (report.bytes.data(), report.size, time);
        lastMessageTime = time;
        // Every octave's layout takes the message, not just the one on view, so the octave dots
        // can flash and a later octave change finds current cursors.
        for (auto& layout : *layouts)
            layout.processMidiMessage (message);
        moved = true;
    }
    lastRepaintRegion.clear();
    if (octaveMoved)
    {
        // Another octave changes both the highlighted dot and the whole set of cursors, so small
        // boxes would not do.
        lastRepaintRegion.add (getLocalBounds());
        repaint();
        return;
    }
    if (moved)
        animating = true;
    if (! animating)
        return;
    // Only what the cursors covered at the last paint, where they are now and
    // the octave dots (a note flashes its octave) change.
    addCursorBoxes (time, lastRepaintRegion);
    lastRepaintRegion.add (paintedCursors);
    lastRepaintRegion.add (octaveDotsArea().getSmallestIntegerContainer());
    lastRepaintRegion.clipTo (getLocalBounds());
    if (lastRepaintRegion.getNumRectangles() > mostRepaintBoxes)
    {
        // Taken as a copy before the region it comes from is cleared.
        const auto bounds = lastRepaintRegion.getBounds();
        lastRepaintRegion.clear();
        lastRepaintRegion.add (bounds);
    }
    for (const auto& box : lastRepaintRegion)
        repaint (box);
    // Checked after the repaint requests, so the drain that ends the fade still repaints once and
    // wipes the last faint cursors. A held note's release is a message too and starts the
    // animation again.
    if (time - lastMessageTime > fadeSeconds)
        animating = false;
}

void Focus::updateDrainRate()
{
    const int wanted = isShowing() ? shownDrainMs : hiddenDrainMs;
    // startTimer restarts the countdown, so it is called only when the period really changes;
    // timerCallback comes through here on every tick.
    if (getTimerInterval() != wanted)
        startTimer (wanted);
}

void Focus::visibilityChanged() { updateDrainRate(); }

void Focus::parentHierarchyChanged() { updateDrainRate(); }

void Focus::timerCallback()
{
    drainReports();
    // Also catches an ancestor hidden or shown without telling this view.
    updateDrainRate();
}

void Focus::mouseDown (const juce::MouseEvent& e)
{
    const auto x = (float) e.x, y = (float) e.y;
    if (! insideHalfOpen (pictureArea, x, y) || pad == nullptr || pictureArea.getWidth() <= 0.0f || pictureArea.getHeight() <= 0.0f)
        return;
    // Pad areas are fractions of the picture: with the picture 900 x 300 at (50, 50), a click at
    // (500, 200) becomes (0.5, 0.5).
    const float u = (x - pictureArea.getX()) / pictureArea.getWidth();
    const float v = (y - pictureArea.getY()) / pictureArea.getHeight();
    auto project = root != nullptr ? root->getProject() : nullptr;
    auto* player = project != nullptr ? project->getPlayer() : nullptr;
    // The areas are tested in order and the first match takes the click, even when there is no
    // player to act on it. The octave member is not touched here; it changes only when
    // drainReports takes in an octave report.
    if (! trackName.empty() && insideHalfOpen (pad->getOctaveUpArea(), u, v))
    {
        if (player != nullptr)
            player->trackOctaveUp (trackName);
        return;
    }
    if (! trackName.empty() && insideHalfOpen (pad->getOctaveDownArea(), u, v))
    {
        if (player != nullptr)
            player->trackOctaveDown (trackName);
        return;
    }
    if (insideHalfOpen (pad->getPlayArea(), u, v))
    {
        if (project != nullptr)
            project->togglePlay();
        return;
    }
    if (insideHalfOpen (pad->getRecordArea(), u, v) && project != nullptr)
        project->toggleRecord();
}

} // namespace Zelo::Vemo::GUI
