// Full repaints of the credits page (over its veil) and the board-update
// dialog in a 1024 x 768 window, into a software image at display scales 1 and
// 2: what one frame of these views costs (the window's own black fill
// beneath is not counted).

#include <benchmark/benchmark.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include "GUI/BoardUpdate.h"
#include "GUI/Credits.h"

namespace
{
using namespace Zelo::Vemo::GUI;

// Paints the view and its children over a black page (cleared before each
// repaint, as the window beneath would be).
void repaint (benchmark::State& state, juce::Component& root)
{
    const auto scale = static_cast<float> (state.range (0));
    juce::Image image (juce::Image::ARGB, juce::roundToInt (root.getWidth() * scale),
                       juce::roundToInt (root.getHeight() * scale), true, juce::SoftwareImageType());
    for (auto _ : state)
    {
        state.PauseTiming();
        image.clear (image.getBounds(), juce::Colours::black);
        state.ResumeTiming();
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        root.paintEntireComponent (g, true);
        benchmark::DoNotOptimize (image.getPixelAt (512, 384));
    }
}

// The window's area; paints nothing of its own.
struct Root : juce::Component
{
};

void creditsPage (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Root root;
    root.setBounds (0, 0, 1024, 768);
    Credits credits (nullptr);
    root.addAndMakeVisible (credits.backdrop);
    credits.backdrop.setBounds (root.getLocalBounds());
    root.addAndMakeVisible (credits);
    credits.setBounds (juce::Rectangle<int> (650, 525).withCentre (root.getLocalBounds().getCentre()));
    repaint (state, root);
}

void boardUpdateDialog (benchmark::State& state)
{
    juce::ScopedJuceInitialiser_GUI framework;
    Root root;
    root.setBounds (0, 0, 1024, 768);
    Zelo::Vemo::HW::MidiDeviceManager::Options options;
    options.startPolling = false;
    Zelo::Vemo::HW::MidiDeviceManager manager (options);
    BoardUpdate board (&manager);
    board.setBounds (root.getLocalBounds());
    root.addChildComponent (board);
    // The fullest content: title, version line, picture, info and button.
    board.setContent ("Zelo Board update", "from 1.11.80 to 1.11.82", "An update is available for this Zelo Board.",
                      "Update now");
    board.setVisible (true);
    repaint (state, root);
}
} // namespace

BENCHMARK (creditsPage)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);
BENCHMARK (boardUpdateDialog)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

BENCHMARK_MAIN();
