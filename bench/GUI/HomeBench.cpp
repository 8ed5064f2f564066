// The home page's costs: rebuilding the "My projects" row from a folder of
// 500 project files (what every workspace change does; goal: within one
// 16 ms frame), and scrolling the how-to-play row once its tiles exist (goal:
// no allocation per frame), measured as moving the view alone and as moving
// it and repainting the row. The user's folders are temporary ones.

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "AllocationCounter.h"
#include "App/ContentFolders.h"
#include "Data/Zelo.h"
#include "GUI/Home/HomeView.h"

namespace
{
using namespace Zelo::Vemo::GUI;

struct Scratch
{
    Scratch()
    {
        folder = juce::File::createTempFile ("zelo-home-bench");
        folder.createDirectory();
        Zelo::Vemo::App::FolderRoots::setMusicFolder (folder);
        Zelo::Vemo::App::FolderRoots::setApplicationDataFolder (folder);
        Zelo::Vemo::HW::MidiDeviceManager::Options options;
        options.startPolling = false;
        root = std::make_shared<Zelo::Vemo::Data::Zelo> (options);
    }
    ~Scratch()
    {
        root.reset();
        folder.deleteRecursively();
        Zelo::Vemo::App::FolderRoots::resetToDefaults();
    }
    juce::File folder;
    std::shared_ptr<Zelo::Vemo::Data::Zelo> root;
};

void HomeRefreshWithProjectFiles (benchmark::State& state)
{
    Scratch scratch;
    const auto projects = Zelo::Vemo::App::getUserProjectsFolder();
    const auto text = juce::String (R"({"object": {"tracks": []}, "version": 2})");
    for (int i = 0; i < state.range (0); ++i)
        projects.getChildFile ("Song " + juce::String (i) + ".zproj").replaceWithText (text);
    HomeView home (*scratch.root);
    home.setSize (1024, 768);
    for (auto _ : state)
    {
        home.refreshProjects();
        benchmark::DoNotOptimize (home.getProjectThumbnails().getCount());
    }
    state.counters["tiles"] = home.getProjectThumbnails().getCount();
}
BENCHMARK (HomeRefreshWithProjectFiles)->Arg (500)->Unit (benchmark::kMillisecond);

// The same row built from nothing (the first showing of the page, or a
// folder whose files all changed): every tile made anew.
void HomeRowBuiltAnewWithProjectFiles (benchmark::State& state)
{
    Scratch scratch;
    const auto projects = Zelo::Vemo::App::getUserProjectsFolder();
    const auto text = juce::String (R"({"object": {"tracks": []}, "version": 2})");
    for (int i = 0; i < state.range (0); ++i)
        projects.getChildFile ("Song " + juce::String (i) + ".zproj").replaceWithText (text);
    HomeView home (*scratch.root);
    home.setSize (1024, 768);
    for (auto _ : state)
    {
        state.PauseTiming();
        home.getProjectThumbnails().clear();
        state.ResumeTiming();
        home.refreshProjects();
        benchmark::DoNotOptimize (home.getProjectThumbnails().getCount());
    }
}
BENCHMARK (HomeRowBuiltAnewWithProjectFiles)->Arg (500)->Unit (benchmark::kMillisecond);

// A how-to-play row of entries in its viewport, scrolled back and forth. The
// plain rows have empty components of the same size in the tiles' places:
// what the framework's own painting of a viewport and its children costs (its
// software renderer allocates a saved state for every child it paints and a
// copy of its clip for every image it draws), the floor the tiles are
// measured against. Plain 1: empty components; plain 2: the same kept as
// images, as the tiles are.
struct HowToPlayRow
{
    HowToPlayRow (Zelo::Vemo::Data::Zelo& root, int entries, int plain)
    {
        for (int i = 0; i < entries; ++i)
        {
            juce::Component* tile = nullptr;
            if (plain != 0)
            {
                tile = plainTiles.add (new juce::Component());
                tile->setSize (190, 190);
                tile->setBufferedToImage (plain == 2);
            }
            else
            {
                auto* entry = new juce::DynamicObject();
                entry->setProperty ("artistName", "Zelo Vemo");
                entry->setProperty ("songName", "Demo " + juce::String (i));
                entry->setProperty ("color", "ff60c5b4");
                entry->setProperty ("projectName", "Demo.zproj");
                tile = tiles.add (new HowToPlayThumbnail (&root, juce::var (entry)));
            }
            row.addAndMakeVisible (tile);
            tile->setTopLeftPosition (i * 215, 0);
        }
        row.setSize (entries * 215 + 25, 190);
        viewport.setViewedComponent (&row, false);
        viewport.setSize (960, 205);
    }
    juce::OwnedArray<HowToPlayThumbnail> tiles;
    juce::OwnedArray<juce::Component> plainTiles;
    juce::Component row;
    CustomHorizontalViewport viewport;
};

void ScrollHowToPlayRow (benchmark::State& state)
{
    Scratch scratch;
    const bool paint = state.range (0) != 0;
    HowToPlayRow strip (*scratch.root, 40, int (state.range (1)));
    juce::Image image (juce::Image::ARGB, 960, 205, true, juce::SoftwareImageType());
    int x = 0, step = 7;
    const auto frame = [&] {
        x += step;
        if (x < 0 || x > strip.row.getWidth() - 960)
            step = -step;
        strip.viewport.setViewPosition (x, 0);
        if (paint)
        {
            juce::Graphics g (image);
            strip.viewport.paintEntireComponent (g, true);
        }
    };
    for (int i = 0; i < 200; ++i) // caches warm: fonts, glyphs, drawables
        frame();
    Zelo::Test::AllocationCounter allocations;
    long frames = 0;
    for (auto _ : state)
    {
        frame();
        ++frames;
    }
    state.counters["allocations/frame"] = double (allocations.count()) / double (std::max (1L, frames));
}
BENCHMARK (ScrollHowToPlayRow)->ArgsProduct ({ { 0, 1 }, { 0, 1, 2 } })->ArgNames ({ "paint", "plain" });

} // namespace

int main (int argc, char** argv)
{
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
