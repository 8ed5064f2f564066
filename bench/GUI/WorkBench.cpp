// Work page costs per frame: the timeline painted with eight rows holding
// 25,000 notes between them, at display scales 1 and 2, and one step of its
// moving parts while the song plays, painted as the window would; the playing
// surface fed 2,000 cursor updates a second, one 10 ms timer tick at a time
// (twenty reports taken on the player's side, drained, and the changed area
// repainted), counting the allocations of the player's side and of the
// message thread's side separately; and one step of the tracks' levels on
// the page with four recorded tracks, each following its own made-up peaks, with
// what that step asked to repaint painted as the window would.

#include <cmath>
#include <memory>

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "AllocationCounter.h"
#include "Data/ModuleNames.h"
#include "Data/Track.h"
#include "Data/Zelo.h"
#include "GUI/Work/Focus.h"
#include "GUI/Work/TimelineView.h"
#include "GUI/Work/Work.h"
#include "RepaintRecorder.h"
#include "ZeLib/Utilities/Drawing.h"

namespace
{
using namespace Zelo::Vemo;

struct TimelineSetup
{
    static constexpr int rows = 8;
    static constexpr int notesPerRow = 25000 / rows;
    static constexpr double beats = 128.0;

    explicit TimelineSetup (float scale, int rowCount = rows, int notes = notesPerRow, double length = beats)
        : scaleOverride (scale), view (nullptr)
    {
        for (int r = 0; r < rowCount; ++r)
        {
            auto track = std::make_shared<Data::Track> (32);
            track->name = "Track" + std::to_string (r);
            track->colour = static_cast<Data::ModuleColor> (r + 1);
            auto clip = std::make_shared<Data::Clip> ((int) length);
            for (int n = 0; n < notes; ++n)
                clip->addEvent (length * n / notes, { 0x90, (uint8_t) (36 + n % 24), 100 });
            track->quantizedClip = clip;
            track->clip = clip;
            tracks.push_back (track);
        }
        view.getTrackCount = [this] { return tracks.size(); };
        view.getTrack = [this] (size_t i) { return tracks[i].get(); };
        view.getTrackSequenceState = [this, length] (size_t, double& sequenceLength, bool& empty, float& p) {
            sequenceLength = length;
            empty = false;
            p = position;
            return true;
        };
        view.getParts = [] { return std::vector<Data::Part>(); };
        view.getLoopRegion = [] (uint32_t& start, uint32_t& length) {
            start = 4;
            length = 8;
        };
        view.setLoopRegion = [] (uint32_t, uint32_t) {};
        view.isRecording = [] { return false; };
        view.isPlaying = [] { return true; };
        view.setBounds (0, 0, 932, (int) GUI::TimelineView::getPreferredHeight ((size_t) rowCount));
        view.update();
    }

    ::Zelo::ZeLib::Utilities::ScopedDisplayScaleOverride scaleOverride;
    std::vector<std::shared_ptr<Data::Track>> tracks;
    float position = 0.4f;
    GUI::TimelineView view;
};

void TimelinePaint (benchmark::State& state)
{
    const auto scale = (float) state.range (0);
    TimelineSetup setup (scale);
    juce::Image image (juce::Image::ARGB, juce::roundToInt (setup.view.getWidth() * scale),
                       juce::roundToInt (setup.view.getHeight() * scale), true, juce::SoftwareImageType());
    int beat = 0;
    for (auto _ : state)
    {
        setup.view.lightBeat (1 + beat / 4, 1 + beat % 4);
        ++beat;
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        setup.view.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (10, 10));
    }
}
BENCHMARK (TimelinePaint)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// One level-timer step of the timeline while the song plays: the flash
// decays, the play position moves on by a 30 ms tick of a 16-beat loop at
// 120 beats per minute, and what the step asked to repaint is painted as the
// window would. Not inlined, so that callgrind can count the steps alone
// (--toggle-collect='*timelineStep*').
[[gnu::noinline]] void timelineStep (TimelineSetup& setup, ::Zelo::Test::RepaintRecorder& collector, juce::Image& image, int step)
{
    constexpr float perStep = 0.03f / 8.0f;
    const float position = std::fmod ((float) step * perStep, 1.0f);
    const int beat = (int) (position * 16.0f);
    if ((int) (std::fmod ((float) (step - 1) * perStep, 1.0f) * 16.0f) != beat)
        setup.view.lightBeat (1 + beat / 4, 1 + beat % 4);
    setup.position = position;
    collector.clear();
    setup.view.decayBeat();
    setup.view.repaintMovingParts();
    juce::RectangleList<int> region (collector.areas);
    if (collector.everything)
        region = setup.view.getLocalBounds();
    for (const auto& box : region)
        image.clear (box);
    juce::Graphics g (image);
    g.reduceClipRegion (region);
    setup.view.paintEntireComponent (g, true);
    benchmark::DoNotOptimize (image.getPixelAt (10, 10));
}

// The idle-load program's timeline: four rows of 32 notes over 16 beats.
void TimelineStep (benchmark::State& state)
{
    TimelineSetup setup (1.0f, 4, 32, 16.0);
    setup.view.setVisible (true); // a hidden view asks for no repaint
    auto* collector = new ::Zelo::Test::RepaintRecorder();
    setup.view.setCachedComponentImage (collector); // the view owns it
    juce::Image image (juce::Image::ARGB, setup.view.getWidth(), setup.view.getHeight(), true, juce::SoftwareImageType());
    setup.view.paintEntireComponent (*std::make_unique<juce::Graphics> (image), true);
    int step = 1;
    for (auto _ : state)
        timelineStep (setup, *collector, image, step++);
    setup.view.setCachedComponentImage (nullptr);
}
// A whole pass of the loop (267 steps), so that every run sees the same steps.
BENCHMARK (TimelineStep)->Iterations (267)->Unit (benchmark::kMicrosecond);

juce::MidiMessage tagged (uint32_t id, const uint8_t (&inner)[3])
{
    const uint8_t bytes[] = { 0xf0, 0x00, 0x01, (uint8_t) (id >> 24), (uint8_t) (id >> 16), (uint8_t) (id >> 8), (uint8_t) id,
                              0x00, 0x00, 0x00, 0x03, inner[0], inner[1], inner[2], 0xf7 };
    return juce::MidiMessage (bytes, (int) sizeof (bytes));
}

// One tick of the surface's 10 ms timer at 2,000 reports a second: a finger
// held and bent, others pressed and released around it.
void FocusTick (benchmark::State& state)
{
    GUI::Focus focus (nullptr);
    focus.setBounds (0, 0, 1024, 580);
    focus.setPad ("Keys", {}, 3, static_cast<Data::Module> (22), {});
    juce::Image image (juce::Image::ARGB, 1024, 580, true, juce::SoftwareImageType());
    std::vector<juce::MidiMessage> messages;
    for (int i = 0; i < 200; ++i)
    {
        const auto note = (uint8_t) (48 + i % 24);
        messages.push_back (tagged ((uint32_t) i, { 0x90, note, 100 }));
        messages.push_back (tagged ((uint32_t) i, { 0xe0, (uint8_t) (i % 128), 64 }));
        messages.push_back (tagged ((uint32_t) i, { 0x80, note, 0 }));
    }
    size_t next = 0;
    size_t listenerAllocations = 0, drainAllocations = 0, paintAllocations = 0;
    double repaintedShare = 0.0;
    const std::string track = "Keys";
    for (auto _ : state)
    {
        {
            Zelo::Test::AllocationCounter counter;
            for (int i = 0; i < 20; ++i)
                focus.midiMessageDidPlay (messages[next++ % messages.size()], track);
            listenerAllocations += counter.count();
        }
        {
            Zelo::Test::AllocationCounter counter;
            focus.drainReports();
            drainAllocations += counter.count();
        }
        const auto& region = focus.getLastRepaintRegion();
        Zelo::Test::AllocationCounter counter;
        {
            juce::Graphics g (image);
            g.reduceClipRegion (region);
            focus.paintEntireComponent (g, true);
        }
        paintAllocations += counter.count();
        double pixels = 0.0;
        for (const auto& box : region)
            pixels += (double) box.getWidth() * box.getHeight();
        repaintedShare += pixels / (1024.0 * 580.0);
    }
    const auto ticks = (double) state.iterations();
    state.counters["listenerAllocsPerTick"] = (double) listenerAllocations / ticks;
    state.counters["drainAllocsPerTick"] = (double) drainAllocations / ticks;
    state.counters["paintAllocsPerTick"] = (double) paintAllocations / ticks;
    state.counters["repaintedShare"] = repaintedShare / ticks;
}
BENCHMARK (FocusTick)->Unit (benchmark::kMicrosecond);

// Notes struck now and then, at different strengths on each track.
constexpr double strokePeaks[] = { 0.9, 0.0, 0.0, 0.4, 0.0, 0.0, 0.0, 0.7, 0.0, 0.2, 0.0, 0.0 };

// One step: returns the share of the page repainted. Not inlined, so that
// callgrind can count a step's instructions alone
// (--toggle-collect='*levelStep*').
[[gnu::noinline]] double levelStep (GUI::Work& page, juce::Image& image, size_t step)
{
    juce::RectangleList<int> region;
    const auto pie = page.tracksPie->getBounds();
    for (size_t i = 0; i < 4; ++i)
        if (auto* entry = page.tracksPie->getEntry (i))
        {
            entry->followPeak (strokePeaks[(step + 5 * i) % std::size (strokePeaks)]);
            for (const auto& area : entry->getLastLevelRepaintRegion())
                region.add (area + pie.getPosition());
        }
    // The window clears what it repaints before painting it.
    for (const auto& box : region)
        image.clear (box);
    {
        juce::Graphics g (image);
        g.reduceClipRegion (region);
        page.paintEntireComponent (g, true);
    }
    benchmark::DoNotOptimize (image.getPixelAt (512, 400));
    double pixels = 0.0;
    for (const auto& box : region)
        pixels += (double) box.getWidth() * box.getHeight();
    return pixels / (double) (image.getWidth() * image.getHeight());
}

// The page of the idle-load program (four tracks, 1024 x 768) without its
// audio: the peaks are fed to the slices directly.
void TracksPieLevelStep (benchmark::State& state)
{
    HW::MidiDeviceManager::Options options;
    options.startPolling = false;
    auto root = std::make_shared<Data::Zelo> (options);
    root->initPlayer();
    auto& project = *root->getProject();
    const Data::Module types[] = { Data::Module::VemoPads, Data::Module::VemoKeys, Data::Module::VemoTonvex,
                                   Data::Module::VemoLirado };
    int colour = 1;
    for (auto type : types)
        project.addTrack (-1, project.makeUniqueTrackName (type), nullptr, {},
                          Data::defaultPresetForModule (project.getPresetGroups(), type), {}, {}, type,
                          static_cast<Data::ModuleColor> (colour += 3), nullptr, {}, -1, 1.0f);
    // Recorded clips, so that each slice shows its erase button too.
    for (auto& track : project.tracks)
    {
        auto clip = std::make_shared<Data::Clip> (16);
        clip->addEvent (0.0, { 0x90, 36, 100 });
        clip->addEvent (0.5, { 0x80, 36, 0 });
        track->setClip (clip);
    }
    GUI::Work page (root.get());
    page.setBounds (0, 0, 1024, 768);
    page.setVisible (true);
    project.tracksChanged();
    juce::Image image (juce::Image::ARGB, 1024, 768, true, juce::SoftwareImageType());
    {
        // The window's first paint: the pictures and the timeline's layer are drawn and kept.
        juce::Graphics g (image);
        page.paintEntireComponent (g, true);
    }
    size_t step = 0;
    double repaintedShare = 0.0;
    for (auto _ : state)
        repaintedShare += levelStep (page, image, step++);
    state.counters["repaintedShare"] = repaintedShare / (double) state.iterations();
}
// A whole number of the peaks' cycles, so that every run (and callgrind's count) sees the same steps.
BENCHMARK (TracksPieLevelStep)->Iterations (10 * std::size (strokePeaks))->Unit (benchmark::kMicrosecond);

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
