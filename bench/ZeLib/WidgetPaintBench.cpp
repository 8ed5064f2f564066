/*
 * Times a page of buttons in two ways, each at display scales 1 and 2. Both benchmarks set the
 * scale override first and then build a page, which lays its buttons out and makes an image to
 * draw into. One repaints the whole page into that image after a first untimed paint; the other
 * calls the buttons' layout again and paints nothing. No window is opened, so the cost of showing
 * the image on a screen is not part of either figure.
 */
#include <memory>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include "ZeLib/GUI/CircularButton.h"
#include "ZeLib/GUI/SVGComponent.h"
#include "ZeLib/Utilities/Drawing.h"

namespace
{
using namespace Zelo::ZeLib::GUI;

const std::string gearIcon = R"(<svg xmlns="http://www.w3.org/2000/svg" viewBox="0 0 24 24">)"
                             R"(<circle cx="12" cy="12" r="4" fill="none" stroke="#ffffff" stroke-width="2"/>)"
                             R"(<path d="M12 1v4M12 19v4M1 12h4M19 12h4M4.2 4.2l2.8 2.8M17 17l2.8 2.8M4.2 19.8l2.8-2.8M17 7l2.8-2.8")"
                             R"( stroke="#ffffff" stroke-width="2" stroke-linecap="round"/></svg>)";

// A page of 30 circular buttons, 60 x 60 each (the size of the views' menu
// entries) in rows of six, half of them on; every other one shows an icon, the
// rest a short text.
struct ButtonPage
{
    static constexpr int buttonSize = 60;

    explicit ButtonPage (float displayScale) : scale (displayScale)
    {
        page.setSize (6 * buttonSize, 5 * buttonSize);
        for (int i = 0; i < 30; ++i)
        {
            auto button = std::make_shared<CircularButton>();
            button->setState (i % 2 == 0);
            if (i % 2 == 0)
            {
                auto icon = std::make_shared<SVGComponent>();
                icon->setImageData (gearIcon.data(), gearIcon.size());
                button->setComponent (icon);
            }
            else
            {
                button->setText (std::to_string (60 + i), juce::Font (13.0f));
            }
            button->setColour (juce::Colour (0xff60c5b4));
            page.addAndMakeVisible (*button);
            // Row by row: button 8 has column 2 and row 1, so it sits at (120, 60).
            button->setBounds ((i % 6) * buttonSize, (i / 6) * buttonSize, buttonSize, buttonSize);
            buttons.push_back (button);
        }
        // Sized in physical pixels: the 360 x 300 page needs 720 x 600 at scale 2.
        canvas = juce::Image (juce::Image::ARGB,
                              juce::roundToInt (page.getWidth() * scale),
                              juce::roundToInt (page.getHeight() * scale),
                              true);
    }

    void paint()
    {
        juce::Graphics g (canvas);
        // Components draw in logical units; without this the page would fill only a quarter of the
        // canvas at scale 2.
        g.addTransform (juce::AffineTransform::scale (scale));
        page.paintEntireComponent (g, false);
    }

    float scale;
    juce::Component page;
    // The page does not own its children. Declared after it, the buttons are destroyed first and
    // leave a parent that still exists.
    std::vector<std::shared_ptr<CircularButton>> buttons;
    juce::Image canvas;
};

// What one repaint of the page costs once the buttons have drawn their shadows.
void paintButtonPage (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    Zelo::ZeLib::Utilities::ScopedDisplayScaleOverride display (scale);
    ButtonPage page (scale);
    // Untimed, so that the loop does not include the shadows' first drawing.
    page.paint();

    for (auto _ : state)
    {
        page.paint();
        benchmark::DoNotOptimize (page.canvas.getPixelData());
    }
}
BENCHMARK (paintButtonPage)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

// The other side of the cache: laying the page out again draws every shadow.
void layOutButtonPage (benchmark::State& state)
{
    const float scale = static_cast<float> (state.range (0));
    Zelo::ZeLib::Utilities::ScopedDisplayScaleOverride display (scale);
    ButtonPage page (scale);

    for (auto _ : state)
        for (auto& button : page.buttons)
            button->resized();
}
BENCHMARK (layOutButtonPage)->Arg (1)->Arg (2)->Unit (benchmark::kMillisecond);

} // namespace

int main (int argc, char** argv)
{
    // Must come before the benchmarks run, as they create components and fonts.
    juce::ScopedJuceInitialiser_GUI framework;
    benchmark::Initialize (&argc, argv);
    if (benchmark::ReportUnrecognizedArguments (argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
