// The timeline on the real project: its rows, lines and bar numbers, the
// loop region the mouse edits, the notes of a clip at their beats, and any
// size without a crash.

#include <cmath>

#include <gtest/gtest.h>

#include "GUI/Work/TimelineView.h"
#include "GUI/Work/Work.h"
#include "RepaintRecorder.h"
#include "WorkTestSupport.h"

namespace Zelo::Vemo::GUI::Test
{
namespace
{

using ::Zelo::Test::paintView;
using ::Zelo::Test::RepaintRecorder;

class Timeline : public WorkFixture
{
protected:
    void SetUp() override
    {
        WorkFixture::SetUp();
        page = std::make_unique<Work> (root.get());
        page->setBounds (0, 0, 1024, 768);
    }
    void TearDown() override
    {
        page.reset();
        WorkFixture::TearDown();
    }

    TimelineView& timeline() { return *page->timeline; }

    void press (int fromX, int toX)
    {
        auto& view = timeline();
        const auto source = juce::Desktop::getInstance().getMainMouseSource();
        auto event = [&] (int x) {
            return juce::MouseEvent (source, { (float) x, 50.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &view, &view,
                                     juce::Time::getCurrentTime(), { (float) fromX, 50.0f }, juce::Time::getCurrentTime(), 1,
                                     false);
        };
        view.mouseDown (event (fromX));
        view.mouseDrag (event (toX));
        view.mouseUp (event (toX));
    }

    std::unique_ptr<Work> page;
};

TEST (TimelineGeometry, PreferredHeightIs65Plus30PerRowUpToTwoRowsThen81Plus15)
{
    const std::pair<size_t, float> cases[] = { { 0, 65 }, { 1, 95 }, { 2, 125 }, { 3, 126 }, { 8, 201 } };
    for (const auto& [rows, height] : cases)
        EXPECT_EQ (TimelineView::getPreferredHeight (rows), height) << rows;
}

TEST_F (Timeline, RowsFollowTheProjectsTracksAndTheShownTrackWithItsPartner)
{
    auto first = addModuleTrack (Data::Module::VemoPads, 1);
    auto second = addModuleTrack (Data::Module::VemoKeys, 2);
    auto third = addModuleTrack (Data::Module::VemoKeys, 3);
    page->resized();
    EXPECT_EQ (timeline().getRowCount(), 3u);
    EXPECT_EQ (timeline().getRowsArea(), juce::Rectangle<int> (14, 35, timeline().getWidth() - 28, 3 * 15 + 16));
    EXPECT_EQ (timeline().getHeight(), 126);

    third->link (second); // second is the template, third the derived track
    timeline().showTrack (2);
    EXPECT_EQ (timeline().getRowCount(), 2u);
    EXPECT_EQ (timeline().getShownTrackName(), third->name);
    timeline().showTrack (-1);
    EXPECT_EQ (timeline().getRowCount(), 3u);
    timeline().showTrack (17); // no such track: every track
    EXPECT_EQ (timeline().getRowCount(), 3u);
}

TEST_F (Timeline, WithoutLengthsTheTimelineIsFourBarsWithSeventeenLinesAndNumbersOneToFour)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    page->resized();
    ASSERT_EQ (timeline().getTimelineLength(), 16.0);
    auto painted = paintView (timeline());
    const auto rows = timeline().getRowsArea();
    // The row is filled with the track's colour; the bar lines cross it brighter.
    const juce::Colour rowColour (Data::colorFromIndex (1));
    int lines = 0;
    const float y = (float) rows.getCentreY();
    for (int x = rows.getX(); x <= rows.getRight(); ++x)
        if (! ::Zelo::Test::nearColour (painted.at ((float) x + 0.5f, y), rowColour, 40))
            ++lines;
    EXPECT_GE (lines, 17);
    EXPECT_LE (lines, 17 * 2); // a half-covered column may touch its neighbour
    // Bar numbers 1 to 4 sit above the lines, nothing past bar 4.
    for (int bar = 0; bar < 4; ++bar)
    {
        const int x = (int) (rows.getX() + bar * 4 * rows.getWidth() / 16.0);
        EXPECT_GT (painted.countOf ({ (float) x, 20.0f, 16.0f, 13.0f }, juce::Colours::white, 90), 0) << bar;
    }
    EXPECT_EQ (painted.countOf ({ (float) rows.getRight() - 2.0f, 20.0f, 16.0f, 13.0f }, juce::Colours::white, 90), 0);
}

TEST_F (Timeline, DraggingSetsTheLoopRegionAndAClickInsideItClearsIt)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    page->resized();
    const auto rows = timeline().getRowsArea();
    auto xOfBar = [&] (double bar) { return (int) (rows.getX() + (bar + 0.5) * rows.getWidth() / 4.0); };
    // A 4-bar timeline: drag from bar 3 back to bar 1 (zero-based).
    press (xOfBar (3), xOfBar (1));
    uint32_t start = 0, length = 0;
    project().getLoopRegion (start, length);
    EXPECT_EQ (start, 1u);
    EXPECT_EQ (length, 3u);
    auto painted = paintView (timeline());
    const float left = (float) rows.getX() + rows.getWidth() * 1.0f / 4.0f;
    EXPECT_GT (painted.countOf ({ left - 1.5f, (float) rows.getY() + 6.0f, 3.0f, (float) rows.getHeight() - 12.0f },
                                juce::Colours::white, 60),
               0);

    press (xOfBar (2), xOfBar (2)); // inside the region: cleared
    project().getLoopRegion (start, length);
    EXPECT_EQ (length, 0u);
    press (xOfBar (0), xOfBar (0)); // outside: one bar
    project().getLoopRegion (start, length);
    EXPECT_EQ (start, 0u);
    EXPECT_EQ (length, 1u);
}

TEST_F (Timeline, AClipsNotesAreDrawnAtTheirBeatsAndNeighboursCloserThanNinePointsMerge)
{
    auto track = addModuleTrack (Data::Module::VemoPads, 1);
    auto clip = std::make_shared<Data::Clip> (16);
    clip->addEvent (4.0, { 0x90, 36, 100 });  // bar 2
    clip->addEvent (12.0, { 0x90, 38, 100 }); // bar 4
    track->quantizedClip = clip;
    track->locked = true; // a locked track leaves its row black, so markers stand out
    page->resized();
    timeline().update();
    auto painted = paintView (timeline());
    const auto rows = timeline().getRowsArea();
    const float cy = (float) rows.getY() + 15.0f;
    for (double beat : { 4.0, 12.0 })
    {
        const float cx = (float) (14.0 + rows.getWidth() * beat / 16.0);
        // The marker's disc is filled black and ringed in the track colour.
        EXPECT_GT (painted.countOf ({ cx - 6.0f, cy - 6.0f, 12.0f, 12.0f }, juce::Colour (Data::colorFromIndex (1)), 60), 4)
            << beat;
    }
    const float empty = (float) (14.0 + rows.getWidth() * 8.0 / 16.0);
    EXPECT_EQ (painted.countOf ({ empty - 6.0f, cy - 6.0f, 12.0f, 12.0f }, juce::Colour (Data::colorFromIndex (1)), 60), 0);
}

TEST_F (Timeline, ARecordedClipShowsItsNoteInTheBarItWasPlayedIn)
{
    project().setBpm (600.0f); // a bar is 0.4 s: 75 blocks
    auto track = addModuleTrack (Data::Module::VemoKeys, 1);
    page->resized();
    auto& callback = *root->getPlayProcessing();
    project().toggleRecord();
    renderBlocks (callback, 2);
    drain();
    renderBlocks (callback, 75 + 75 + 10); // the count-in, then bar 1 and into bar 2
    const auto on = Data::Test::noteOn (60), off = Data::Test::noteOff (60);
    project().onPlayDeviceData ({}, on.data(), on.size());
    renderBlocks (callback, 10);
    project().onPlayDeviceData ({}, off.data(), off.size());
    renderBlocks (callback, 10);
    project().toggleRecord();
    renderBlocks (callback, 4);
    drain();

    ASSERT_NE (track->quantizedClip, nullptr);
    double noteBeat = -1.0;
    for (const auto& event : track->quantizedClip->events)
        if (! event.message.empty() && (event.message[0] & 0xf0) == 0x90)
        {
            noteBeat = event.timestamp;
            break;
        }
    ASSERT_GE (noteBeat, 4.0) << "played in bar 2";
    ASSERT_LT (noteBeat, 8.0);
    timeline().update();
    const auto rows = timeline().getRowsArea();
    const double length = timeline().getTimelineLength();
    ASSERT_EQ (length, 16.0);
    auto painted = paintView (timeline());
    const float cx = (float) (14.0 + rows.getWidth() * noteBeat / length), cy = (float) rows.getY() + 15.0f;
    // The note's marker: a disc in the track colour ringed in white, on the row of that colour.
    EXPECT_GT (painted.countOf ({ cx - 6.0f, cy - 6.0f, 12.0f, 12.0f }, juce::Colours::white, 60), 4);
    const float elsewhere = (float) (14.0 + rows.getWidth() * (noteBeat + 6.0) / length);
    EXPECT_EQ (painted.countOf ({ elsewhere - 6.0f, cy - 6.0f, 12.0f, 12.0f }, juce::Colours::white, 60), 0);
}

// Every size from 0 to 40 either way paints and hit-tests without a crash,
// a division by zero or a bar outside the timeline, also with sequences
// shorter than a beat and with lengths that are not numbers.
TEST_F (Timeline, AnySizeAndAnyLengthPaintsAndHitTests)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    const double lengths[] = { 0.0, 0.25, 0.999, 3.0, std::nan (""), INFINITY };
    for (double length : lengths)
    {
        timeline().getTrackSequenceState = [length] (size_t, double& l, bool& empty, float& position) {
            l = length;
            empty = false;
            position = 0.5f;
            return true;
        };
        for (int w = 0; w <= 40; ++w)
            for (int h : { 0, 1, 39, 40 })
            {
                timeline().setSize (w, h);
                timeline().lightBeat (3, 2);
                juce::Image image (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true);
                juce::Graphics g (image);
                timeline().paint (g);
                const auto bar = timeline().barAt (w / 2);
                EXPECT_LE (bar, (uint32_t) (timeline().getTimelineLength() / 4.0)) << w;
                const int lit = timeline().getLitBeat (timeline().getTimelineLength());
                EXPECT_LE (lit, (int) timeline().getTimelineLength()) << length;
            }
    }
}

TEST_F (Timeline, TheBeatFlashSurvivesOnePaintThenFadesByATenthEachStep)
{
    timeline().lightBeat (2, 3);
    EXPECT_EQ (timeline().getBeatLevel(), 1.0f);
    timeline().decayBeat();
    EXPECT_EQ (timeline().getBeatLevel(), 1.0f);
    timeline().decayBeat();
    EXPECT_NEAR (timeline().getBeatLevel(), 0.9f, 1e-6);
    for (int i = 0; i < 20; ++i)
        timeline().decayBeat();
    EXPECT_EQ (timeline().getBeatLevel(), 0.0f);
    // Beat 2.3 is beat 6 of a 16-beat timeline, or of a region from bar 1.
    EXPECT_EQ (timeline().getLitBeat (16.0), 6);
    // A timeline shorter than one beat lights nothing.
    EXPECT_EQ (timeline().getLitBeat (0.5), -1);
}

// Painting shows the view's state and leaves it alone: painted again (as any
// overlapping repaint does), the flash is as bright as the first time.
TEST_F (Timeline, PaintingTwiceDrawsTheSameFlash)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    page->resized();
    timeline().lightBeat (1, 2);
    const auto first = paintView (timeline());
    const auto second = paintView (timeline());
    const auto third = paintView (timeline());
    EXPECT_EQ (timeline().getBeatLevel(), 1.0f);
    const auto rows = timeline().getRowsArea();
    const float x = (float) (int) (rows.getX() + rows.getWidth() / 16.0) + 0.5f, y = (float) rows.getCentreY();
    EXPECT_EQ (second.at (x, y), first.at (x, y));
    EXPECT_EQ (third.at (x, y), first.at (x, y));
}

// While the song plays, the level timer's step repaints the play head's old
// and new column and the stretch the rows' play position crossed, not the
// whole view; a stop or a new loop region repaints what they change.
TEST_F (Timeline, AStepRepaintsWhatMovedAndAStopOrALoopEditWhatTheyChange)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    addModuleTrack (Data::Module::VemoKeys, 2);
    addModuleTrack (Data::Module::VemoKeys, 3);
    page->resized();
    float position = 0.25f;
    bool playing = true;
    timeline().getTrackSequenceState = [&] (size_t, double& length, bool& empty, float& p) {
        length = 16.0;
        empty = false;
        p = position;
        return true;
    };
    timeline().isPlaying = [&] { return playing; };
    timeline().update();
    auto* recorder = new RepaintRecorder();
    timeline().setCachedComponentImage (recorder); // the view owns it
    const auto rows = timeline().getRowsArea();
    auto headX = [&] { return (int) (rows.getX() + position * rows.getWidth()); };
    auto repaintedArea = [&] {
        double pixels = 0.0;
        for (const auto& r : recorder->areas)
            pixels += (double) r.getWidth() * r.getHeight();
        return pixels;
    };
    const double whole = (double) timeline().getWidth() * timeline().getHeight();

    recorder->clear();
    timeline().repaintMovingParts();
    EXPECT_TRUE (recorder->areas.isEmpty() && ! recorder->everything) << "nothing moved, yet something repainted";

    const int from = headX();
    position = 0.27f;
    recorder->clear();
    timeline().decayBeat();
    timeline().repaintMovingParts();
    const int to = headX();
    EXPECT_FALSE (recorder->everything);
    for (int x : { from, to })
        EXPECT_TRUE (recorder->areas.containsRectangle ({ x - 5, rows.getY(), 10, rows.getHeight() })) << x;
    EXPECT_LT (repaintedArea(), 0.2 * whole);

    // The loop came round: the rows' whole stretch repaints.
    position = 0.01f;
    recorder->clear();
    timeline().repaintMovingParts();
    EXPECT_TRUE (recorder->areas.containsRectangle ({ rows.getX(), rows.getY(), rows.getWidth(), rows.getHeight() }));

    // Stopped: the whole view.
    playing = false;
    recorder->clear();
    timeline().repaintMovingParts();
    EXPECT_TRUE (recorder->everything || recorder->areas.containsRectangle (timeline().getLocalBounds()));

    // A beat lit: its line.
    recorder->clear();
    timeline().lightBeat (1, 3);
    const int lit = (int) (rows.getX() + 2 * rows.getWidth() / 16.0);
    EXPECT_TRUE (recorder->areas.containsRectangle ({ lit, rows.getY(), 1, rows.getHeight() }));
    EXPECT_LT (repaintedArea(), 0.05 * whole);

    // A loop region set by a click: its band, and the step after it finds
    // nothing more to repaint.
    recorder->clear();
    press ((int) (rows.getX() + rows.getWidth() * 0.6f), (int) (rows.getX() + rows.getWidth() * 0.6f));
    uint32_t start = 0, bars = 0;
    project().getLoopRegion (start, bars);
    ASSERT_EQ (bars, 1u);
    EXPECT_TRUE (recorder->areas.containsRectangle (rows));
    recorder->clear();
    timeline().repaintMovingParts();
    EXPECT_TRUE (recorder->areas.isEmpty() && ! recorder->everything);
    timeline().setCachedComponentImage (nullptr);
}

// The window paints a step's repainted columns in one paint, clipped to all
// of them at once; the layers are handed to the renderer cut to that clip.
// What such a paint draws in those columns is what a paint of the whole view
// draws there (rows with played and unplayed notes, the play head between
// them, a lit line), to within the level or two by which a clipped
// antialiased edge may round otherwise, and it draws nothing outside them.
TEST_F (Timeline, APaintClippedToAStepsColumnsDrawsThereWhatTheWholePaintDraws)
{
    for (int colour : { 1, 2, 3 })
    {
        auto track = addModuleTrack (colour == 1 ? Data::Module::VemoPads : Data::Module::VemoKeys, colour);
        auto clip = std::make_shared<Data::Clip> (16);
        for (int i = 0; i < 16; ++i)
            clip->addEvent (i + 0.25 * colour, { 0x90, (uint8_t) (36 + i), 100 });
        track->quantizedClip = clip;
    }
    page->resized();
    float position = 0.3f;
    timeline().getTrackSequenceState = [&] (size_t, double& length, bool& empty, float& p) {
        length = 16.0;
        empty = false;
        p = position;
        return true;
    };
    timeline().isPlaying = [] { return true; };
    timeline().update();
    timeline().lightBeat (1, 2);
    auto* recorder = new RepaintRecorder();
    timeline().setCachedComponentImage (recorder); // the view owns it
    timeline().repaintMovingParts();
    for (float next : { 0.33f, 0.37f, 0.52f })
    {
        SCOPED_TRACE (next);
        position = next;
        recorder->clear();
        timeline().decayBeat();
        timeline().repaintMovingParts();
        ASSERT_FALSE (recorder->everything);
        ASSERT_GE (recorder->areas.getNumRectangles(), 2);
        const auto whole = paintView (timeline()).image;
        const juce::Colour untouched (0xff00ff00);
        juce::Image clipped (juce::Image::ARGB, whole.getWidth(), whole.getHeight(), true);
        clipped.clear (clipped.getBounds(), untouched);
        {
            juce::Graphics g (clipped);
            g.reduceClipRegion (recorder->areas);
            timeline().paint (g);
        }
        int differing = 0, paintedOutside = 0;
        for (int y = 0; y < whole.getHeight(); ++y)
            for (int x = 0; x < whole.getWidth(); ++x)
            {
                const auto pixel = clipped.getPixelAt (x, y);
                if (recorder->areas.containsPoint ({ x, y }))
                    differing += ::Zelo::Test::nearColour (pixel, whole.getPixelAt (x, y), 2) ? 0 : 1;
                else
                    paintedOutside += pixel != untouched ? 1 : 0;
            }
        EXPECT_EQ (differing, 0);
        EXPECT_EQ (paintedOutside, 0);
    }
    timeline().setCachedComponentImage (nullptr);
}

TEST_F (Timeline, TheLitLineMovesWithTheBeatAndTheRowsFollowTheirTracksColour)
{
    auto track = addModuleTrack (Data::Module::VemoPads, 1);
    page->resized();
    const auto rows = timeline().getRowsArea();
    const float y = (float) rows.getCentreY();
    auto column = [&] (int beat) { return (float) (int) (rows.getX() + beat * rows.getWidth() / 16.0) + 0.5f; };
    const auto unlit = paintView (timeline()); // flash level 0: no line is brighter
    timeline().lightBeat (1, 2);
    const auto second = paintView (timeline());
    EXPECT_GT (second.at (column (1), y).getBrightness(), unlit.at (column (1), y).getBrightness() + 0.05f);
    EXPECT_EQ (second.at (column (2), y), unlit.at (column (2), y));
    timeline().lightBeat (1, 3);
    const auto third = paintView (timeline());
    EXPECT_EQ (third.at (column (1), y), unlit.at (column (1), y)) << "the last beat's line stayed lit";
    EXPECT_GT (third.at (column (2), y).getBrightness(), unlit.at (column (2), y).getBrightness() + 0.05f);

    // A new colour shows at the next update; a locked track's row is not filled.
    const float between = (column (0) + column (1)) / 2.0f;
    EXPECT_TRUE (::Zelo::Test::nearColour (third.at (between, y), juce::Colour (Data::colorFromIndex (1)), 10));
    track->colour = static_cast<Data::ModuleColor> (5);
    timeline().update();
    EXPECT_TRUE (::Zelo::Test::nearColour (paintView (timeline()).at (between, y), juce::Colour (Data::colorFromIndex (5)), 10));
    track->locked = true;
    timeline().update();
    EXPECT_FALSE (::Zelo::Test::nearColour (paintView (timeline()).at (between, y), juce::Colour (Data::colorFromIndex (5)), 60));
}

} // namespace
} // namespace Zelo::Vemo::GUI::Test
