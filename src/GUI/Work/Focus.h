#pragma once

// The playing surface of the selected track: its module's picture in the
// track's colour, a row of octave dots, and cursors that follow what the
// track (and the track it is linked to) plays. Clicking the picture's octave
// buttons shifts the track's octave in the player; its play and record
// buttons toggle the project's transport.
//
// Threads: the player calls midiMessageDidPlay and notesDidReset on the audio
// (or bounce) thread and octaveDidChange on whichever thread changed the
// octave (message or MIDI input thread) with the track's octave lock held.
// Those three only copy their arguments into fixed-size lock-free queues:
// they never allocate, lock or post. Everything else, including draining the
// queues on a 10 ms timer, runs on the message thread. The player holds the
// view through a shared pointer for its whole life, so the callbacks never
// reach a destroyed view.

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <juce_gui_basics/juce_gui_basics.h>

#include "Data/MidiCursors.h"
#include "Data/Pads/Pad.h"
#include "GUI/Work/PlayedMessageQueue.h"
#include "Player/IMidiListener.h"

namespace Zelo::Vemo::Data
{
class Zelo;
class Track;
}

namespace Zelo::Vemo::GUI
{

class Focus : public juce::Component, public Player::IMidiListener, private juce::Timer
{
public:
    // Reports kept per queue before the oldest are dropped.
    static constexpr size_t queueCapacity = 1024;
    static constexpr double fadeSeconds = 0.3;
    // Drain period while the view shows, and while it does not: out of sight
    // the reports are still taken in (the cursors stay right for when it shows
    // again) but nothing needs to animate, so the message thread is left alone.
    static constexpr int shownDrainMs = 10;
    static constexpr int hiddenDrainMs = 250;
    // Beyond this many separate boxes a drain repaints their bounds at once:
    // a region of many small rectangles costs more to clip than it saves.
    static constexpr int mostRepaintBoxes = 24;
    // Time source of the cursors, in seconds; tests step their own.
    using Clock = std::function<double()>;

    // The root may be null (no project: the buttons do nothing).
    explicit Focus (Data::Zelo* root, Clock clock = {});
    ~Focus() override;

    void setTrack (const Data::Track& track);
    void setPad (const std::string& trackName, const std::string& linkedTrackName, int colourIndex, Data::Module module,
                 const std::map<std::string, std::string>& options);
    void showDefaultPad();

    void midiMessageDidPlay (const juce::MidiMessage& message, const std::string& track) override;
    void notesDidReset (const std::string& track) override;
    void octaveDidChange (int32_t octave, const std::string& track) override;

    // Takes in everything queued so far (the timer does this every 10 ms
    // while the view shows).
    void drainReports();
    // Sets the drain period from whether the view shows now; its owner calls it
    // when its own visibility changes, which this view is not told of.
    void updateDrainRate();
    int getDrainIntervalMs() const { return getTimerInterval(); }

    const std::string& getTrackName() const { return trackName; }
    const std::string& getLinkedTrackName() const { return linkedTrackName; }
    int getOctave() const { return octave; }
    juce::Colour getColour() const { return colour; }
    juce::Rectangle<float> getPictureArea() const { return pictureArea; }
    const std::vector<Data::MidiCursors>& getTrackLayouts() const { return trackLayouts; }
    const std::vector<Data::MidiCursors>& getLinkedLayouts() const { return linkedLayouts; }
    const Data::Pad* getPad() const { return pad.get(); }
    size_t getDroppedReportCount() const { return playedReports.getDroppedCount() + octaveReports.getDroppedCount(); }
    // What the last drain asked to repaint (empty when nothing), and its bounds.
    const juce::RectangleList<int>& getLastRepaintRegion() const { return lastRepaintRegion; }
    juce::Rectangle<int> getLastRepaintArea() const { return lastRepaintRegion.getBounds(); }
    bool isAnimating() const { return animating; }

    void mouseDown (const juce::MouseEvent& e) override;
    void paint (juce::Graphics& g) override;
    void resized() override;
    void visibilityChanged() override;
    void parentHierarchyChanged() override;

private:
    void timerCallback() override;
    double now() const;
    std::vector<Data::MidiCursors>* layoutsOf (const PlayedReport& report);
    int currentOctaveIndex() const;
    juce::Rectangle<float> octaveDotsArea() const;
    // Adds the box of every cursor visible at the time.
    void addCursorBoxes (double time, juce::RectangleList<int>& boxes) const;
    void drawCursors (juce::Graphics& g, const Data::MidiCursors& layout, bool ring, double time) const;

    Data::Zelo* root;
    Clock clock;
    std::shared_ptr<juce::Drawable> picture;
    juce::Image background;
    juce::Rectangle<float> pictureArea;
    juce::Colour colour { 0xffffffff };
    std::string trackName, linkedTrackName;
    std::vector<Data::MidiCursors> trackLayouts, linkedLayouts;
    int octave = 0;
    std::unique_ptr<Data::Pad> pad;
    double lastMessageTime = 0.0;
    bool animating = false;
    // Boxes of the cursors the last paint drew; what the last drain repainted.
    // Cleared, not freed, between uses: after the first ticks neither allocates.
    juce::RectangleList<int> paintedCursors, lastRepaintRegion;

    PlayedMessageQueue<queueCapacity> playedReports;
    PlayedMessageQueue<64> octaveReports;
};

} // namespace Zelo::Vemo::GUI
