#pragma once

// The tracks overview of the work page: one slice per track with its module
// picture in the track's colour, its instrument's name, and buttons that
// erase or undo the last recording. A click selects the track; a press held
// for a second asks whether to delete it. Slices shrink with their track's
// level. An entry bound to an index with no track shows nothing and takes no
// clicks. Message thread only.

#include <memory>
#include <unordered_map>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/IconButtons.h"
#include "GUI/PieView.h"
#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::Data
{
class Zelo;
class Track;
}

namespace Zelo::Vemo::GUI
{

class TrackPieItem : public PieItem, private juce::Timer
{
public:
    static constexpr int longPressMs = 1000;

    explicit TrackPieItem (Data::Zelo* root);

    void setTrack (size_t index);
    void update();
    void eraseRecording();
    void undoRecording();
    // Reads the track's peak from the player and follows it.
    void updateLevel();
    // Follows a peak of the track's output (the louder channel): the level
    // falls back by 40 % a step and jumps up to a louder peak.
    void followPeak (double peak);
    // The bounds of what the last level step asked to repaint (empty when
    // none), and that area itself: the slice's box less the part of its
    // inside that the step cannot change.
    juce::Rectangle<int> getLastLevelRepaint() const { return lastLevelRepaint; }
    const juce::RectangleList<int>& getLastLevelRepaintRegion() const { return lastLevelRepaintRegion; }
    // A rectangle deep inside the full-size slice, away from its outline:
    // a level step that keeps the outline off it leaves its pixels alone.
    juce::Rectangle<float> getSteadyInterior() const { return steadyInterior; }
    // What the long press does once it has lasted long enough (the timer
    // calls it): asks, then deletes the track it was pressed on.
    void confirmDelete();

    size_t getTrackIndex() const { return trackIndex; }
    double getScale() const { return scale; }
    bool isLongPressPending() const { return isTimerRunning(); }

    std::shared_ptr<juce::Label> label;
    std::shared_ptr<ZeLib::GUI::SVGComponent> picture;
    std::shared_ptr<ClipButton> clipButton;
    std::shared_ptr<UndoButton> undoButton;
    nod::signal<void()> clicked;

    bool hitTest (int x, int y) override;
    void mouseDown (const juce::MouseEvent& e) override;
    void mouseDrag (const juce::MouseEvent& e) override;
    void mouseUp (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;

private:
    void timerCallback() override;
    Data::Track* track() const;
    juce::AffineTransform levelTransform (double levelScale) const;
    // How far the slice's drawing reaches beyond its outline path, and how
    // far its outline reaches inside it.
    float reachBeyondSlice() const;
    float reachInsideSlice() const;
    // The part of the steady interior that the slice drawn at either scale
    // leaves alone, in pixels (empty when the outline may cross it).
    juce::Rectangle<int> steadyBetween (double scaleA, double scaleB) const;

    Data::Zelo* root;
    juce::Font labelFont;
    size_t trackIndex = (size_t) -1;
    bool longPressHandled = true;
    double scale = 1.0;
    double paintedScale = 1.0; // the scale of the last repaint asked for
    double level = 0.0;
    juce::Rectangle<int> lastLevelRepaint;
    juce::RectangleList<int> lastLevelRepaintRegion;
    juce::Rectangle<float> steadyInterior;
    // The slice's outline as straight segments, and its point farthest from
    // the centre it scales about.
    std::vector<juce::Line<float>> sliceOutline;
    double farthestFromCentre = 0.0;
    nod::scoped_connection clipButtonConnection, undoButtonConnection;
    nod::scoped_connection clipCountConnection, clipChangedConnection, recordingConnection;
};

class TracksPie : public juce::Component
{
public:
    explicit TracksPie (Data::Zelo* root);

    void updateLevels();
    PieView& getPieView() { return *pieView; }
    TrackPieItem* getEntry (size_t index) const { return dynamic_cast<TrackPieItem*> (pieView->getItem (index)); }

    nod::signal<void (size_t)> trackSelected;

    void resized() override;

private:
    std::shared_ptr<PieItem> makeItem();
    void bindItem (size_t index, PieItem& item);

    Data::Zelo* root;
    std::shared_ptr<PieView> pieView;
    std::unordered_map<size_t, nod::scoped_connection> itemConnections;
    nod::scoped_connection tracksChangedConnection;
};

} // namespace Zelo::Vemo::GUI
