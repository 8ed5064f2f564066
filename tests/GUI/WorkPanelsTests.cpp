// The work page's panels on the real project and player: quantize, tempo,
// mixer, the clip-length pie and the settings panel's layout.

#include <gtest/gtest.h>

#include "GUI/Work/ClipLengthPieView.h"
#include "GUI/Work/Mixer.h"
#include "GUI/Work/QuantizeView.h"
#include "GUI/Work/Settings.h"
#include "GUI/Work/TempoSlider.h"
#include "WorkTestSupport.h"

namespace Zelo::Vemo::GUI::Test
{
namespace
{

using ::Zelo::Test::coloursNear;
using ::Zelo::Test::paintView;

class Panels : public WorkFixture
{
};

TEST (QuantizeGeometry, DragPositionsMapOntoDivisionAndLevel)
{
    // 336 x 28 is the slider inside the 360 x 60 panel: r 14, gap 74.
    struct Case
    {
        int x, division;
        float level;
    };
    const Case cases[] = {
        { 0, 4, 0.0f },     // left of the end of circle 0
        { 28, 4, 0.0f },    // the end of circle 0
        { 65, 4, 0.5f },    // half way across the first gap
        { 102, 4, 1.0f },   // over circle 1
        { 160, 2, 0.4054f }, // in the second gap
        { 300, 1, 0.9189f }, // in the last gap
        { 336, 1, 1.0f },   // at the end of circle 3
        { 900, 1, 1.0f },
    };
    for (const auto& c : cases)
    {
        const auto [division, level] = QuantizeSlider::valueAt (c.x, 336, 28);
        EXPECT_EQ (division, c.division) << c.x;
        EXPECT_NEAR (level, c.level, 1e-3) << c.x;
    }
}

TEST (QuantizeGeometry, NarrowSlidersNeverDivideByZero)
{
    for (int w = 0; w <= 40; ++w)
        for (int h = 0; h <= 40; ++h)
            for (int x : { -5, 0, w / 2, w, w + 5 })
            {
                const auto [division, level] = QuantizeSlider::valueAt (x, w, h);
                EXPECT_TRUE (division == 4 || division == 2 || division == 1);
                EXPECT_TRUE (level >= 0.0f && level <= 1.0f) << w << "x" << h << " at " << x;
            }
}

TEST_F (Panels, TheQuantizeSliderLightsItsStopsAndDragsSetTheTracksQuantization)
{
    auto track = addModuleTrack (Data::Module::VemoPads, 1);
    QuantizeView view (root.get());
    view.setBounds (0, 0, 360, 60);
    const juce::Colour colour (Data::colorFromIndex (1));
    view.setColour (colour);
    view.setTrackIndex (0);
    auto& slider = view.getSlider();
    EXPECT_EQ (slider.getBounds(), juce::Rectangle<int> (12, 16, 336, 28));

    project().setTrackQuantization (2, 0.5f, 0);
    auto painted = paintView (view);
    // Circles 0 and 1 lit, 2 and 3 dark; the bar is lit half way across the gap after circle 1.
    const float cy = 16.0f + 14.0f;
    EXPECT_TRUE (coloursNear (painted.at (12.0f + 4.0f, cy), colour, 8));
    // Circle i's box starts at i x 308 / 3; sampled beside its number.
    EXPECT_TRUE (coloursNear (painted.at (12.0f + 102.0f + 4.0f, cy), colour, 8));
    EXPECT_TRUE (coloursNear (painted.at (12.0f + 205.0f + 4.0f, cy), juce::Colour (0xff292929), 8));
    // The gap after circle 1 runs from 130 to 204: lit up to 167.
    EXPECT_TRUE (coloursNear (painted.at (12.0f + 160.0f, cy), colour, 8));
    EXPECT_TRUE (coloursNear (painted.at (12.0f + 175.0f, cy), juce::Colour (0xff292929), 8));

    int changes = 0;
    nod::scoped_connection counting = project().trackQuantizationChanged.connect ([&] (int, int, float) { ++changes; });
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::MouseEvent drag (source, { 336.0f, 10.0f }, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &slider, &slider,
                                 juce::Time::getCurrentTime(), { 336.0f, 10.0f }, juce::Time::getCurrentTime(), 1, false);
    slider.mouseDrag (drag);
    EXPECT_EQ (track->quantizationDiv, 1);
    EXPECT_EQ (track->quantizationLevel, 1.0f);
    EXPECT_EQ (changes, 1);

    view.setTrackIndex (5); // no such track: nothing drawn, drags ignored
    slider.mouseDrag (drag);
    EXPECT_EQ (changes, 1);
}

TEST_F (Panels, TheTempoSliderMapsFiftyToTwoHundredTwentyAndShowsWholeTempos)
{
    const std::pair<float, float> positions[] = { { 0.0f, 50.0f }, { 1.0f, 220.0f }, { 0.5f, 135.0f }, { 0.05f, 59.0f } };
    for (const auto& [position, tempo] : positions)
        EXPECT_EQ (TempoSlider::tempoAtPosition (position), tempo) << position;
    EXPECT_EQ (TempoSlider::positionOfTempo (20.0f), 0.0f);
    EXPECT_EQ (TempoSlider::positionOfTempo (300.0f), 1.0f);

    TempoSlider panel (root.get());
    panel.setBounds (15, 298, 107, 400);
    panel.slider->valueChanged (0.5f);
    EXPECT_EQ (project().getPlayer()->getTempo(), 135.0f);
    project().setBpm (60.5f);
    EXPECT_EQ (panel.label->getText(), "60");
    EXPECT_NEAR (panel.getSliderValue(), 10.5f / 170.0f, 1e-6);

    // A project of the user's own is no demo: two rows, no buttons.
    workspace().reset();
    EXPECT_FALSE (panel.isDemo());
    EXPECT_FALSE (panel.resetButton.isVisible());
    EXPECT_NEAR (panel.slider->getHeight(), (350 - 10) * 10 / 11, 1);
}

TEST_F (Panels, TheMixerIsNinetyTwoPerTrackPlus191AndItsSlidersSetTheGainThePlayerRenders)
{
    Mixer mixer (root.get());
    EXPECT_EQ (mixer.getPreferredWidth(), 116);
    auto track = addModuleTrack (Data::Module::VemoPads, 3);
    addModuleTrack (Data::Module::VemoKeys, 4);
    addModuleTrack (Data::Module::VemoKeys, 5);
    project().tracksChanged();
    EXPECT_EQ (mixer.getPreferredWidth(), 3 * 92 + 191);
    mixer.setBounds (15, 241, 900, 512);
    ASSERT_EQ (mixer.list->getItemCount(), 3u);
    // Right-aligned next to the master column.
    EXPECT_EQ (mixer.list->getRight(), 900 - 12);
    EXPECT_EQ (mixer.list->getWidth(), 3 * 92);

    auto peakOfNote = [&] {
        project().onPlayDeviceData ({}, Data::Test::noteOn (36).data(), 3);
        const float peak = renderBlocks (*root->getPlayProcessing(), 30);
        project().onPlayDeviceData ({}, Data::Test::noteOff (36).data(), 3);
        renderBlocks (*root->getPlayProcessing(), 200);
        return peak;
    };
    // The other two tracks hear the same note: silence them first.
    mixer.list->getItems()[1]->slider->valueChanged (0.0f);
    mixer.list->getItems()[2]->slider->valueChanged (0.0f);
    auto& first = *mixer.list->getItems()[0];
    first.slider->valueChanged (0.0f);
    EXPECT_EQ (track->volume, 0.0f);
    peakOfNote(); // past the gain's glide
    EXPECT_LT (peakOfNote(), 1e-4f);
    first.slider->valueChanged (1.0f);
    peakOfNote();
    EXPECT_GT (peakOfNote(), 0.01f);

    // Muting turns the column grey; unmuting restores the track colour.
    first.toggleMute();
    EXPECT_TRUE (track->muted);
    EXPECT_EQ (first.getColour(), juce::Colour (TrackSlider::mutedColour));
    auto painted = paintView (first);
    const auto frame = first.picture->getBounds();
    // The frame's edge lies on a pixel boundary: compare its colour, not its coverage.
    EXPECT_TRUE (coloursNear (painted.at ((float) frame.getCentreX() - 36.0f + 0.5f, (float) frame.getCentreY()).withAlpha (1.0f),
                              juce::Colour (TrackSlider::mutedColour), 40));
    first.toggleMute();
    EXPECT_EQ (first.getColour(), juce::Colour (Data::colorFromIndex (3)));
}

TEST_F (Panels, TheClipLengthPieHighlightsTheDefaultAndAClickSetsEveryClipsLength)
{
    auto track = addModuleTrack (Data::Module::VemoPads, 1);
    ClipLengthPieView pie (root.get());
    pie.setBounds (295, 15, 240, 240);
    pie.refresh();
    ASSERT_EQ (project().getPlayer()->getClipDefaultLength(), 4);
    // The 4-bar slice spans 18 degrees either side of 18 degrees counterclockwise
    // from 3 o'clock; the 32-bar one is centred on 162 degrees. Sampled away
    // from their labels.
    auto painted = paintView (pie);
    auto sample = [&] (float degrees) {
        const float a = degrees * juce::MathConstants<float>::pi / 180.0f;
        return painted.at (120.0f + 90.0f * std::cos (a), 120.0f - 90.0f * std::sin (a));
    };
    EXPECT_TRUE (coloursNear (sample (40.0f), juce::Colour (ClipLengthPieView::selectedColour), 4));
    EXPECT_TRUE (coloursNear (sample (180.0f), juce::Colour (0xff181818), 4));

    pie.select (2); // 16 bars
    EXPECT_EQ (project().getPlayer()->getClipDefaultLength(), 16);
    EXPECT_EQ (track->clip->length, 64.0);
    double length = 0;
    bool empty = false;
    float position = 0;
    ASSERT_TRUE (project().getTrackSequenceState (0, length, empty, position));
    EXPECT_EQ (length, 64.0);
}

TEST_F (Panels, TheSettingsRowsShareTheHeightEvenlyAndFollowTheModel)
{
    Settings settings (root.get());
    settings.setBounds (15, 15, 280, 540);
    EXPECT_EQ (settings.title->getBounds(), juce::Rectangle<int> (20, 20, 240, 20));
    const std::pair<int, int> rows[] = { { Settings::barRow, 80 },        { Settings::metronomeRow, 170 },
                                         { Settings::playOnlyRow, 260 },  { Settings::audioSettingsRow, 350 },
                                         { Settings::creditsRow, 440 } };
    for (const auto& [key, top] : rows)
        EXPECT_EQ (settings.rows.at (key)->getBounds(), juce::Rectangle<int> (20, top, 240, 80)) << key;
    auto& playOnly = dynamic_cast<SettingsPlayOnlyButton&> (*settings.rows.at (Settings::playOnlyRow));
    EXPECT_EQ (playOnly.switchButton->getBounds(), juce::Rectangle<int> (174, 0, 56, 80));
    settings.setSize (280, 100); // below the margins and gaps: rows of height 0
    for (const auto& [key, top] : rows)
        EXPECT_EQ (settings.rows.at (key)->getHeight(), 0) << key;

    settings.setVisible (true);
    EXPECT_EQ (settings.row (Settings::barRow).valueLabel.getText(), "4");
    EXPECT_EQ (settings.title->label->getText(), juce::String (project().name));

    settings.row (Settings::barRow).clicked();
    EXPECT_EQ (workspace().getSelection(), 1);
    settings.row (Settings::barRow).clicked();
    EXPECT_EQ (workspace().getSelection(), 0);

    auto& volume = dynamic_cast<SettingsMetronomeVolume&> (*settings.rows.at (Settings::metronomeRow));
    volume.slider->valueChanged (0.0f);
    EXPECT_EQ (project().getMetronomeVolume(), 0.0f);
    volume.slider->valueChanged (1.0f);
    EXPECT_EQ (project().getMetronomeVolume(), 1.0f);

    playOnly.switchButton->clicked();
    drain();
    EXPECT_TRUE (project().isPlayOnly());
}

} // namespace
} // namespace Zelo::Vemo::GUI::Test
