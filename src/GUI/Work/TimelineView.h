#pragma once

// The strip across the top of the work page: one row per track (or the shown
// track and its linked partner), bar and beat lines with bar numbers, each
// row's sequence with its notes, the play head, a beat line that flashes on
// every beat, and the loop region or the project's parts. Dragging across the
// bars sets the loop region; with parts, a click loops a part.
//
// The view reads the project only through the callables its owner binds, and
// caches every image that does not change from frame to frame: the rows'
// background and the four line columns per layout, the three markers of each
// row per update, the two lit lines per change of the flash level.
//
// The picture follows the model without a full repaint per frame: the beat
// flash repaints its old and new line, the level timer's step repaints the play
// head's old and new column and the stretch of each row its play position
// crossed, and the whole view repaints only when something else it shows
// changed (transport, loop region, parts, the rows and their clips).
//
// Every size paints and hit-tests: a width below the rows' margins, a timeline
// shorter than one beat or lengths that are not finite never divide by zero.
//
// Message thread only.

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/SongPart.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
class Track;
class Clip;
}

namespace Zelo::Vemo::GUI
{

class TimelineView : public juce::Component
{
public:
    // The root may be null (the view then follows no model signal).
    explicit TimelineView (Data::Zelo* root);
    ~TimelineView() override;

    std::function<size_t()> getTrackCount;
    std::function<Data::Track*(size_t)> getTrack;
    std::function<bool (size_t, double&, bool&, float&)> getTrackSequenceState;
    std::function<std::vector<Data::Part>()> getParts;
    std::function<void (uint32_t&, uint32_t&)> getLoopRegion;
    std::function<void (uint32_t, uint32_t)> setLoopRegion;
    std::function<bool()> isRecording;
    std::function<bool()> isPlaying;

    // Rebuilds the rows' markers and repaints.
    void update();
    // A track and its linked partner; any index outside the tracks shows all.
    void showTrack (int index);
    // Bar and beat counted from 1.
    void lightBeat (int bar, int beat);
    void decayBeat();
    // The level timer's step after decayBeat: repaints what moved since the
    // last step, or the whole view when anything else it shows changed.
    void repaintMovingParts();

    static float getPreferredHeight (size_t rows);

    // What the view shows, for its owner and its tests.
    size_t getRowCount() const;
    float getRowHeight() const;
    float getRowMargin() const;
    juce::Rectangle<int> getRowsArea() const;
    // The timeline's length in beats for the current rows (16 when none has a
    // positive finite length).
    double getTimelineLength() const;
    // The bar under an x position, 0 to the bar count.
    uint32_t barAt (int x) const;
    // The beat whose line is lit, or -1 when none is.
    int getLitBeat (double timelineLength) const;
    float getBeatLevel() const { return beatLevel; }
    const std::string& getShownTrackName() const { return shownTrackName; }
    bool isDragging() const { return dragging; }

    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    // The rows area's top-left corner; bar numbers and part names lie above.
    static constexpr int rowsX = 14;
    static constexpr int rowsY = 35;

    struct SequenceState
    {
        double length = 0.0;
        bool empty = true;
        float position = 0.0f;
    };

    bool modelBound() const;
    void forEachRow (const std::function<void (Data::Track&, size_t index, size_t row)>& function) const;
    std::vector<SequenceState> collectSequenceStates() const;
    static double timelineLengthOf (const std::vector<SequenceState>& states);
    void refreshBeatLines();
    juce::Image makeGradientColumn (float coverage, int height, juce::ColourGradient gradient) const;
    void drawBaseLayer (juce::Graphics& g, double length, juce::Rectangle<int> rows);
    // Every line and bar number; the line of beat lit (-1: none) lit.
    void drawBeatLines (juce::Graphics& g, double length, juce::Rectangle<int> rows, int lit);
    void drawRow (juce::Graphics& g, Data::Track& track, size_t row, juce::Rectangle<float> r, const SequenceState& state,
                  double length);
    // One marker to draw: where, and the x of its note (a cluster's doubled
    // marker sits 3 points right of its note).
    struct Mark
    {
        float drawX = 0.0f, noteX = 0.0f;
    };
    // The played markers of a row's clip, drawn once into a layer and kept
    // while the clip, the row's width, the timeline's length and the display
    // scale stay the same.
    struct PlayedLayer
    {
        const Data::Clip* clip = nullptr;
        size_t eventCount = 0;
        float width = -1.0f, scale = 0.0f;
        double length = -1.0;
        std::vector<Mark> marks;
        juce::Image image;
        juce::Rectangle<float> content; // where the image holds any marker, in points
        juce::Image unplayedImage;       // the same marks as unplayed markers
        juce::Rectangle<float> unplayedContent;
    };
    static std::vector<Mark> collectMarks (const Data::Clip& clip, float width, double length);
    void drawGhostNotes (juce::Graphics& g, const Data::Clip& clip, juce::Rectangle<float> r, double length, size_t row);
    void drawPlayedAndUnplayedNotes (juce::Graphics& g, const Data::Clip& clip, juce::Rectangle<float> r, double length,
                                     float played, size_t row);
    void drawNoteMarker (juce::Graphics& g, float x, juce::Rectangle<float> r, const juce::Image& marker, bool played);
    void drawPlayHead (juce::Graphics& g, const std::vector<SequenceState>& states, double length, juce::Rectangle<int> rows);
    void drawLoopRegion (juce::Graphics& g, double length, juce::Rectangle<int> rows);
    void drawParts (juce::Graphics& g, const std::vector<Data::Part>& parts, double length, juce::Rectangle<int> rows);
    float barX (double bars, double length, juce::Rectangle<int> rows) const;

    // What a frame shows that moves while the song plays: the play head's x
    // (when drawn) and each row's play-head offset, in points.
    struct MovingParts
    {
        bool headShown = false;
        float headX = 0.0f;
        std::vector<float> rowOffsets;
    };
    // Everything else a frame shows that the model can change without a
    // signal the view follows; a change repaints the whole view.
    struct StillParts
    {
        struct Row
        {
            double length = 0.0;
            bool empty = true, armed = false, locked = false, ghosts = false;
            uint32_t colour = 0;
            const void* clip = nullptr;
            const void* quantizedClip = nullptr;
            size_t clipEvents = 0, quantizedEvents = 0;
            bool operator== (const Row& other) const;
        };
        bool playing = false, recording = false;
        uint32_t loopStart = 0, loopBars = 0;
        std::vector<std::pair<std::string, int32_t>> parts;
        std::vector<Row> rows;
        bool operator== (const StillParts& other) const;
    };
    MovingParts collectMovingParts (const std::vector<SequenceState>& states, double length) const;
    StillParts collectStillParts (const std::vector<SequenceState>& states) const;
    // Where the lit line is drawn (empty when none is).
    juce::Rectangle<int> litLineArea() const;
    // The rows area with the outlines on its edges, or with parts the parts'
    // boxes and names above it.
    juce::Rectangle<int> loopBand() const;
    void repaintLitLine();
    // The loop region the mouse set: its band repaints (the play head, the
    // rows' markers and the lit line lie inside it), and the next step starts
    // from what it shows.
    void loopDidChange();
    // Remembers what the whole view shows now, so the next step repaints only
    // what moves from here.
    void rememberFrame();

    Data::Zelo* root;
    juce::Image noteGlow, headMarker;
    std::vector<juce::Image> playedMarkers, noteMarkers, ghostMarkers;
    std::vector<PlayedLayer> playedLayers;
    juce::Image rowsBackground, barLine, beatLine, litBarLine, litBeatLine;
    // The lit bar and beat lines of each flash level drawn so far, for one height.
    std::map<float, std::pair<juce::Image, juce::Image>> litLinesByLevel;
    int litLinesHeight = -1;
    // The unchanging part of a frame, with and without its lines, and what it
    // was drawn for.
    juce::Image baseLayer, baseWithoutLines;
    struct BaseKey
    {
        int width = -1, height = -1;
        float scale = 0.0f;
        double length = -1.0;
        std::vector<uint32_t> rowLooks; // each row's colour, 0 for a locked row
    } baseKey;
    juce::Font font;
    int beatBar = 0, beatInBar = 0;
    float beatLevel = 0.0f;
    bool beatJustLit = false;
    juce::ColourGradient backgroundGradient, barGradient, beatGradient, litBarGradient, litBeatGradient;
    std::string shownTrackName, linkedTrackName;
    bool dragging = false;
    uint32_t dragStartBar = 0, dragBar = 0;
    juce::Rectangle<int> shownLitLine;
    MovingParts shownMoving;
    StillParts shownStill;
    nod::scoped_connection tracksConnection, workspaceConnection;
    nod::scoped_connection clipCountConnection, clipConnection, playingConnection, recordingConnection;
};

// The pictures the timeline draws its played notes and its play head with.
juce::Image makeNoteGlowImage();
juce::Image makeHeadMarkerImage();

} // namespace Zelo::Vemo::GUI
