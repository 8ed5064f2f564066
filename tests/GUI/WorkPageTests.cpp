// The work page on the real project: what each pane shows, the animation
// between the overview and a track, the handlers of a track's presets and
// options, clicks outside open panels, the tracks pie and the playing
// surface fed by the simulated board through the player.

#include <algorithm>
#include <cfloat>

#include <gtest/gtest.h>

#include "Data/Pads/Pad.h"
#include "GUI/Work/Work.h"
#include "Player/TaggedMidiMessage.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "WorkTestSupport.h"

namespace Zelo::Vemo::GUI::Test
{
namespace
{

using ::Zelo::Test::clickAt;
using ::Zelo::Test::coloursNear;
using ::Zelo::Test::paintView;

class WorkPage : public WorkFixture
{
protected:
    void SetUp() override
    {
        WorkFixture::SetUp();
        page = std::make_unique<Work> (root.get(), [this] { return clockSeconds; });
        page->setBounds (0, 0, 1024, 768);
        page->setVisible (true);
    }
    void TearDown() override
    {
        page.reset();
        WorkFixture::TearDown();
    }

    void settle()
    {
        page->getAnimator().stop();
        drain();
    }

    double clockSeconds = 0.0;
    std::unique_ptr<Work> page;
};

TEST_F (WorkPage, StartsInTheOverviewLook)
{
    EXPECT_TRUE (page->timeline->isVisible());
    EXPECT_TRUE (page->tracksPie->isVisible());
    EXPECT_TRUE (page->playButton->isVisible());
    EXPECT_TRUE (page->recordButton->isVisible());
    for (juce::Component* hidden : { (juce::Component*) page->focus.get(), (juce::Component*) page->presetSelector.get(),
                                     (juce::Component*) page->optionSelector.get(), (juce::Component*) page->mixer.get(),
                                     (juce::Component*) page->quantizeButton.get(), &page->getBlackOverlay() })
        EXPECT_FALSE (hidden->isVisible());
    // Transport buttons centred in the pie's band: T = 65 without tracks.
    const int y = (int) ((768 - 16 - 65) * 0.5 + 65 - 30);
    EXPECT_EQ (page->playButton->getBounds(), juce::Rectangle<int> (512 - 68, y, 60, 60));
    EXPECT_EQ (page->recordButton->getBounds(), juce::Rectangle<int> (512 + 8, y, 60, 60));
}

TEST_F (WorkPage, SelectingATrackAnimatesFromThePieToThePlayingSurface)
{
    addModuleTrack (Data::Module::VemoTonvex, 2);
    page->resized();
    page->selectTrack (0);
    EXPECT_EQ (workspace().getPane(), 0);
    EXPECT_TRUE (workspace().getPaneFlag());
    ASSERT_EQ (page->getOptionRows().size(), 2u); // root note and scale
    EXPECT_EQ (page->optionSelector->getCentreComponent(), page->innerOptionSelector);

    // Halfway through the shrink the pie is nearly gone; the surface appears at 300 ms.
    clockSeconds = 0.15;
    page->getAnimator().timerCallback();
    EXPECT_LT (page->tracksPie->getTransform().mat00, 0.9f);
    EXPECT_GT (page->tracksPie->getTransform().mat00, 0.1f);
    EXPECT_FALSE (page->focus->isVisible());
    clockSeconds = 0.31;
    page->getAnimator().timerCallback();
    page->getAnimator().timerCallback();
    EXPECT_TRUE (page->focus->isVisible());
    EXPECT_FALSE (page->tracksPie->isVisible());
    EXPECT_TRUE (page->quantizeButton->isVisible());
    settle();
    EXPECT_EQ (page->focus->getTransform().mat00, 1.0f);
    EXPECT_EQ (page->timeline->getRowCount(), 1u);
    EXPECT_EQ (page->timeline->getX(), 76); // room for the quantize button
    EXPECT_EQ (page->focus->getTrackName(), project().tracks[0]->name);

    // Inside one mode the views switch at once.
    workspace().setPane (1);
    EXPECT_TRUE (page->presetSelector->isVisible());
    EXPECT_FALSE (page->focus->isVisible());
}

TEST_F (WorkPage, ATemplatesFollowerIsFoundByItsLinkNotByItsPosition)
{
    auto templateTrack = addModuleTrack (Data::Module::VemoKeys, 1);
    addModuleTrack (Data::Module::VemoPads, 2);
    auto follower = addModuleTrack (Data::Module::VemoKeys, 3);
    follower->link (templateTrack); // the follower stands two places after its template
    page->selectTrack (0);
    EXPECT_EQ (page->getSelectedTrack(), 2);
    EXPECT_EQ (page->focus->getTrackName(), follower->name);
    EXPECT_EQ (page->focus->getLinkedTrackName(), templateTrack->name);
}

TEST_F (WorkPage, OptionsStoreTheirValueAndChoicesOutOfRangeAreIgnored)
{
    auto track = addModuleTrack (Data::Module::VemoLirado, 1); // one option: tuning
    page->selectTrack (0);
    ASSERT_EQ (page->getOptionRows().size(), 1u);
    const auto& option = Data::createPad (Data::Module::VemoLirado)->getOptions()[0];
    ASSERT_GE (option.values.size(), 2u);
    page->setTrackOption (0, 1);
    EXPECT_EQ (track->userOptions.at (option.name), option.values[1].first);
    EXPECT_EQ (page->getOptionIndex (0), 1u);
    const auto before = track->userOptions;
    const std::pair<size_t, size_t> outside[] = { { 1, 0 }, { 7, 1 }, { 0, option.values.size() }, { 0, (size_t) -1 } };
    for (const auto& [row, column] : outside)
    {
        page->setTrackOption (row, column);
        EXPECT_EQ (track->userOptions, before) << row << "," << column;
    }
}

TEST_F (WorkPage, PresetPagesHoldTenAndThePageOfTheTracksPresetOpens)
{
    addModuleTrack (Data::Module::VemoKeys, 1);
    page->selectTrack (0);
    const auto& names = page->getPresetNames();
    ASSERT_FALSE (names.empty());
    EXPECT_EQ (page->getPresetPage(), (size_t) page->getCurrentPreset() / 10);
    EXPECT_EQ (page->presetSelector->getItems().size(), std::min<size_t> (10, names.size() - page->getPresetPage() * 10));
    page->showPresetPage (99, true);
    EXPECT_EQ (page->getPresetPage(), page->presetPageCount() - 1);
    EXPECT_FALSE (page->nextPageButton->isVisible());
    page->presetSelected (99); // not on the page: ignored
    EXPECT_EQ (project().tracks[0]->instrument, names[(size_t) page->getCurrentPreset()]);
}

TEST_F (WorkPage, AClickOutsideAnOpenPanelClosesItAndNeverReachesWhatLiesBeneath)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    page->resized();
    workspace().togglePanel2();
    EXPECT_TRUE (page->mixer->isVisible());
    EXPECT_TRUE (page->getBlackOverlay().isVisible());
    EXPECT_EQ (page->mixer->getBounds(), juce::Rectangle<int> (15, 768 - 527, 92 + 191, 512));
    clickAt (*page, { 500, 40 }); // on the timeline, under the overlay
    EXPECT_FALSE (workspace().isPanel2Open());
    EXPECT_FALSE (page->getBlackOverlay().isVisible());
    uint32_t start = 0, length = 0;
    project().getLoopRegion (start, length);
    EXPECT_EQ (length, 0u);

    // Settings: a click on the clip-length pie beside it keeps it open.
    workspace().togglePanel3();
    workspace().setSelection (1);
    ASSERT_TRUE (page->selectionViews.at (1)->isVisible());
    clickAt (*page, { 400, 100 });
    EXPECT_TRUE (workspace().isPanel3Open());
    clickAt (*page, { 800, 600 });
    EXPECT_FALSE (workspace().isPanel3Open());
    EXPECT_EQ (workspace().getSelection(), 0);
    EXPECT_FALSE (page->selectionViews.at (1)->isVisible());
}

TEST_F (WorkPage, EachPanelOpensAtItsPlaceOverTheOverlayAndAClickOutsideClosesIt)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    page->resized();
    // In the overview: tempo, settings (with the clip-length pie beside it) and credits.
    struct Case
    {
        void (Data::Workspace::*toggle)();
        juce::Component* view;
        juce::Rectangle<int> bounds;
    };
    const Case overview[] = {
        { &Data::Workspace::togglePanel4, page->tempoSlider.get(), { 15, 768 - 470, 107, 400 } },
        { &Data::Workspace::togglePanel3, page->settings.get(), { 15, 15, 280, 540 } },
        { &Data::Workspace::togglePanel1, page->credits.get(), { 512 - 325, 384 - 262, 650, 525 } },
    };
    for (const auto& c : overview)
    {
        (workspace().*c.toggle)();
        EXPECT_TRUE (c.view->isVisible());
        EXPECT_EQ (c.view->getBounds(), c.bounds);
        EXPECT_TRUE (page->getBlackOverlay().isVisible());
        clickAt (*page, { 1000, 740 });
        EXPECT_FALSE (c.view->isVisible());
        EXPECT_FALSE (page->getBlackOverlay().isVisible());
    }
    workspace().togglePanel3();
    workspace().setSelection (1);
    EXPECT_EQ (page->selectionViews.at (1)->getBounds(), juce::Rectangle<int> (295, 15, 240, 240));
    workspace().reset();

    // Beside a track: the 360 x 60 quantize panel under the quantize button.
    page->selectTrack (0);
    settle();
    workspace().togglePanel5();
    ASSERT_TRUE (page->quantizeView->isVisible());
    const auto button = page->quantizeButton->getBounds();
    EXPECT_EQ (button, juce::Rectangle<int> (16, 16 + (page->timeline->getHeight() - 57) / 2, 57, 57));
    EXPECT_EQ (page->quantizeView->getBounds(), juce::Rectangle<int> (18, button.getY() + 57, 360, 60));
    clickAt (*page, { 600, 600 });
    EXPECT_FALSE (workspace().isPanel5Open());
    EXPECT_FALSE (page->quantizeView->isVisible());
}

TEST_F (WorkPage, PlayOnlyHidesRecordAndCentresPlayWhileTheCountInShowsOnRecord)
{
    project().setPlayOnly (true);
    drain();
    EXPECT_FALSE (page->recordButton->isVisible());
    EXPECT_EQ (page->playButton->getX(), 512 - 30);

    page->songPositionDidChange (0, 3, 0);
    EXPECT_EQ (page->recordButton->getCountInText(), "3");
    EXPECT_EQ (page->timeline->getBeatLevel(), 1.0f);
    page->timeline->decayBeat();
    page->timeline->decayBeat();
    page->songPositionDidChange (1, 3, 1); // the same beat: not lit again
    EXPECT_LT (page->timeline->getBeatLevel(), 1.0f);
    EXPECT_EQ (page->recordButton->getCountInText(), "");
}

TEST_F (WorkPage, TheTracksPieShowsEveryTrackAndAnEntryWithoutATrackShowsNothing)
{
    for (int colour : { 1, 5, 9 })
        addModuleTrack (Data::Module::VemoPads, colour);
    project().tracksChanged();
    auto& pie = *page->tracksPie;
    ASSERT_EQ (pie.getPieView().getItemCount(), 3u);
    auto painted = paintView (pie);
    const auto centre = pie.getLocalBounds().getCentre().toFloat();
    const float outer = std::min (pie.getWidth(), pie.getHeight()) / 2.0f - 20.0f;
    // The outlines of the three slices, in their colours, at 90, 210 and 330 degrees.
    const std::pair<float, int> slices[] = { { 90.0f, 1 }, { 210.0f, 5 }, { 330.0f, 9 } };
    for (const auto& [degrees, colour] : slices)
    {
        const float a = degrees * juce::MathConstants<float>::pi / 180.0f;
        const float r = outer - 3.0f; // inside the 6-pixel... or centred 2-pixel outline
        const auto point = centre + juce::Point<float> (r * std::cos (a), -r * std::sin (a));
        const float rd = outer;
        const auto edge = centre + juce::Point<float> (rd * std::cos (a), -rd * std::sin (a));
        EXPECT_TRUE (coloursNear (painted.at (edge.x, edge.y), juce::Colour (Data::colorFromIndex (colour)), 60)
                     || coloursNear (painted.at (point.x, point.y), juce::Colour (Data::colorFromIndex (colour)), 60))
            << degrees;
    }

    TrackPieItem orphan (root.get());
    orphan.setBounds (pie.getLocalBounds());
    orphan.setIndex (0, 1);
    orphan.setTrack (7);
    EXPECT_FALSE (orphan.hitTest ((int) centre.x, (int) (centre.y - outer + 10.0f)));
    EXPECT_FALSE (orphan.clipButton->isVisible());
    EXPECT_TRUE (paintView (orphan).boundsOfAllBut (juce::Colours::transparentBlack).isEmpty());
}

TEST_F (WorkPage, TheClipAndUndoButtonsFollowTheTracksClipsAndActOnThem)
{
    auto recorded = addModuleTrack (Data::Module::VemoPads, 1);
    auto empty = addModuleTrack (Data::Module::VemoKeys, 2);
    auto clip = std::make_shared<Data::Clip> (16);
    clip->addEvent (0.0, { 0x90, 36, 100 });
    clip->addEvent (0.5, { 0x80, 36, 0 });
    recorded->setClip (clip); // the empty clip it had is kept as the previous one
    Data::loadClipIntoPlayer (*project().getPlayer(), *recorded);
    project().tracksChanged();
    auto& a = *page->tracksPie->getEntry (0);
    auto& b = *page->tracksPie->getEntry (1);
    EXPECT_TRUE (a.clipButton->isVisible());
    EXPECT_EQ (a.undoButton->isVisible(), recorded->previousClip != nullptr);
    EXPECT_FALSE (b.clipButton->isVisible());
    EXPECT_FALSE (b.undoButton->isVisible());

    // While recording an entry keeps its clip button as it was; one without a clip shows none.
    project().toggleRecord();
    drain();
    ASSERT_TRUE (project().isRecording());
    EXPECT_TRUE (a.clipButton->isVisible());
    EXPECT_FALSE (b.clipButton->isVisible());
    project().toggleRecord();
    drain();

    // A locked track shows neither button.
    recorded->locked = true;
    a.update();
    EXPECT_FALSE (a.clipButton->isVisible());
    EXPECT_FALSE (a.undoButton->isVisible());
    recorded->locked = false;
    a.update();

    // The clip button erases the recording in the player; the entry hides it once the clip is empty.
    a.clipButton->clicked();
    EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil (
        [&] { return recorded->clip == nullptr || recorded->clip->events.empty(); }, 5000));
    drain();
    EXPECT_FALSE (a.clipButton->isVisible());
    // The erased recording is kept as the previous clip: the undo button brings it back.
    ASSERT_NE (recorded->previousClip, nullptr);
    EXPECT_TRUE (a.undoButton->isVisible());
    a.undoButton->clicked();
    drain();
    ASSERT_NE (recorded->clip, nullptr);
    EXPECT_EQ (recorded->clip->events.size(), 2u);
    EXPECT_EQ (recorded->previousClip, nullptr);
    EXPECT_TRUE (a.clipButton->isVisible());
    EXPECT_FALSE (a.undoButton->isVisible());
}

TEST_F (WorkPage, ASlicesSizeFollowsItsTracksLevelAndFallsBackWithoutSignal)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    project().tracksChanged();
    auto* entry = page->tracksPie->getEntry (0);
    ASSERT_NE (entry, nullptr);
    entry->updateLevel();
    EXPECT_EQ (entry->getScale(), 1.0);
    renderBlocks (*root->getPlayProcessing(), 4);
    const auto on = Data::Test::noteOn (36, 127);
    project().onPlayDeviceData ({}, on.data(), on.size());
    renderBlocks (*root->getPlayProcessing(), 8);
    entry->updateLevel();
    // peak / 18: a full-scale peak leaves about 0.944 of the slice.
    EXPECT_LT (entry->getScale(), 1.0);
    EXPECT_GE (entry->getScale(), 1.0 - 1.0 / 18.0 - 1e-6);
    // Without signal the level falls to 60 % per step until the slice is whole again.
    project().onPlayDeviceData ({}, Data::Test::noteOff (36).data(), 3);
    renderBlocks (*root->getPlayProcessing(), 400);
    for (int i = 0; i < 40; ++i)
    {
        renderBlocks (*root->getPlayProcessing(), 1);
        entry->updateLevel();
    }
    EXPECT_EQ (entry->getScale(), 1.0);
}

// A level step repaints only the slice's box: every pixel that the step
// changes lies inside what it asked to repaint, for enabled slices (their
// outline inside the slice) and a disabled one (its outline on the edge).
// The slice's paint keeps to the same area, so the comparison alone would
// pass with a reach that cuts the outline off: the paint is also checked
// against the slice drawn without that clip.
TEST_F (WorkPage, ALevelStepRepaintsEveryPixelItChanges)
{
    for (auto type : { Data::Module::VemoPads, Data::Module::VemoKeys, Data::Module::VemoTonvex })
        addModuleTrack (type, 1 + (int) project().getTrackCount() * 4);
    project().tracks[2]->enabled = false;
    project().tracksChanged();
    std::vector<double> peaks { 1.0, 0.0, 0.0, 0.5, 0.0, 0.9 };
    peaks.resize (peaks.size() + 30, 0.0); // then silence until the slice is whole again
    for (size_t i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        auto* entry = page->tracksPie->getEntry (i);
        ASSERT_NE (entry, nullptr);
        int repaints = 0;
        for (double peak : peaks)
        {
            const auto before = paintView (*entry).image;
            entry->followPeak (peak);
            const auto area = entry->getLastLevelRepaint();
            if (area.isEmpty())
                continue;
            ++repaints;
            const auto after = paintView (*entry).image;
            int outside = 0;
            for (int y = 0; y < after.getHeight(); ++y)
                for (int x = 0; x < after.getWidth(); ++x)
                    if (! area.contains (x, y) && after.getPixelAt (x, y) != before.getPixelAt (x, y))
                        ++outside;
            EXPECT_EQ (outside, 0) << "peak " << peak;
            EXPECT_LT (entry->getScale(), 1.0 + 1e-9);
            // The entry's own paint keeps within the same reach beyond the
            // slice as the repaint: it draws what the pie's slice draws
            // unclipped at the entry's scale, so the reach holds it all.
            auto drawn = [&] (auto&& paint) {
                juce::Image image (juce::Image::ARGB, entry->getWidth(), entry->getHeight(), true);
                juce::Graphics g (image);
                paint (g);
                return image;
            };
            const auto clipped = drawn ([&] (juce::Graphics& g) { entry->paint (g); });
            const auto unclipped = drawn ([&] (juce::Graphics& g) {
                const auto centre = entry->getSlicePath().getBounds().getCentre();
                const auto s = (float) entry->getScale();
                g.addTransform (juce::AffineTransform::scale (s, s, centre.x, centre.y));
                entry->PieItem::paint (g);
            });
            int cut = 0;
            for (int y = 0; y < clipped.getHeight(); ++y)
                for (int x = 0; x < clipped.getWidth(); ++x)
                    if (clipped.getPixelAt (x, y) != unclipped.getPixelAt (x, y))
                        ++cut;
            EXPECT_EQ (cut, 0) << "peak " << peak;
        }
        EXPECT_GE (repaints, 5);
        EXPECT_EQ (entry->getScale(), 1.0) << "the level fell back";
    }
}

// A level step leaves out of its repaint the middle of the slice that the
// outline keeps off at the old and the new size (the fill, the picture, the
// name and the buttons there stay as they were). Every pixel of the pie that
// the step changes lies inside what it repaints, for each look of a slice
// (enabled with recorded notes, disabled, locked with a dashed outline) and
// for peaks from soft to far beyond full scale, where the outline sweeps over
// the middle and the whole box repaints again.
TEST_F (WorkPage, ALevelStepLeavesTheSlicesSteadyMiddleAlone)
{
    for (auto type : { Data::Module::VemoPads, Data::Module::VemoKeys, Data::Module::VemoTonvex, Data::Module::VemoLirado })
        addModuleTrack (type, 1 + (int) project().getTrackCount() * 3);
    auto clip = std::make_shared<Data::Clip> (16);
    clip->addEvent (0.0, { 0x90, 36, 100 });
    clip->addEvent (0.5, { 0x80, 36, 0 });
    project().tracks[0]->setClip (clip); // its slice shows the erase button
    project().tracks[2]->enabled = false;
    project().tracks[3]->locked = true;
    project().tracksChanged();
    std::vector<double> peaks { 0.3, 1.0, 0.0, 0.6, 0.0, 4.0, 0.0, 0.0, 10.0, 40.0 };
    peaks.resize (peaks.size() + 40, 0.0); // then silence until the slice is whole again
    auto& pie = *page->tracksPie;
    for (size_t i = 0; i < 4; ++i)
    {
        SCOPED_TRACE (i);
        auto* entry = page->tracksPie->getEntry (i);
        ASSERT_NE (entry, nullptr);
        ASSERT_EQ (entry->getBounds(), pie.getLocalBounds()) << "the entries' coordinates are the pie's";
        const auto middle = entry->getSteadyInterior();
        EXPECT_FALSE (middle.isEmpty());
        EXPECT_TRUE (entry->getSlicePath().getBounds().contains (middle));
        int withMiddleLeftOut = 0, whole = 0;
        auto before = paintView (pie).image;
        for (double peak : peaks)
        {
            entry->followPeak (peak);
            const auto& region = entry->getLastLevelRepaintRegion();
            if (region.isEmpty())
                continue;
            EXPECT_EQ (region.getBounds(), entry->getLastLevelRepaint());
            const auto after = paintView (pie).image;
            int outside = 0;
            for (int y = 0; y < after.getHeight(); ++y)
                for (int x = 0; x < after.getWidth(); ++x)
                    if (! region.containsPoint ({ x, y }) && after.getPixelAt (x, y) != before.getPixelAt (x, y))
                        ++outside;
            EXPECT_EQ (outside, 0) << "peak " << peak << ", scale " << entry->getScale();
            juce::RectangleList<int> leftOut (entry->getLastLevelRepaint());
            leftOut.subtract (region);
            if (leftOut.isEmpty())
                ++whole;
            else
            {
                ++withMiddleLeftOut;
                EXPECT_TRUE (middle.contains (leftOut.getBounds().toFloat()));
            }
            before = after;
        }
        // Soft steps keep the middle out; the loudest sweep the outline over it.
        EXPECT_GE (withMiddleLeftOut, 4);
        EXPECT_GE (whole, 1);
        EXPECT_EQ (entry->getScale(), 1.0) << "the level fell back";
    }
}

TEST_F (WorkPage, APluggedModuleShowsItsEntryAndItsPresetAndOptionChoicesReachThePlayerAndTheBoard)
{
    HW::Simulator::SimulatedBoard board (*backend);
    HW::Simulator::ModuleInfo keys;
    keys.type = (int) Data::Module::VemoTonvex; // two options: root note and scale
    keys.colour = 6;
    ASSERT_TRUE (board.plugModule (2, keys));
    project().getDeviceManager().scanDevices();
    drain();
    ASSERT_EQ (project().getTrackCount(), 1u);
    auto track = project().tracks[0];
    ASSERT_TRUE (track->enabled);
    auto* entry = page->tracksPie->getEntry (0);
    ASSERT_NE (entry, nullptr);
    EXPECT_EQ (entry->label->getText().toStdString(), track->instrument);
    EXPECT_TRUE (entry->picture->isVisible());

    const auto pad = Data::createPad (Data::Module::VemoTonvex);
    auto sentMatchesTrack = [&] {
        board.waitUntilIdle();
        drain();
        const auto sent = board.getConfiguration (2);
        return sent.has_value() && *sent == pad->buildConfiguration (track->getInstrumentData());
    };
    page->selectTrack (0);
    ASSERT_EQ (page->getOptionRows().size(), 2u);
    ASSERT_GE (pad->getOptions()[0].values.size(), 4u);
    const auto before = board.getConfiguration (2);
    page->setTrackOption (0, 3);
    EXPECT_EQ (page->optionSelector->getItems(), page->getOptionRows()[0]);
    EXPECT_TRUE (sentMatchesTrack());
    EXPECT_NE (board.getConfiguration (2), before) << "the chosen root note did not reach the board";

    // Another preset of the shown page: the player loads it, the board is configured for it.
    HW::Simulator::ModuleInfo piano;
    piano.type = (int) Data::Module::VemoKeys;
    piano.colour = 2;
    ASSERT_TRUE (board.plugModule (4, piano));
    project().getDeviceManager().scanDevices();
    drain();
    ASSERT_EQ (project().getTrackCount(), 2u);
    track = project().tracks[1];
    const auto pianoPad = Data::createPad (Data::Module::VemoKeys);
    auto configurationsOf4 = [&] {
        board.waitUntilIdle();
        const auto commands = board.getCommands();
        return std::count_if (commands.begin(), commands.end(), [] (const auto& c) { return c.name == "set44"; });
    };
    page->selectTrack (1);
    const auto configuredBefore = configurationsOf4();
    const auto& items = page->presetSelector->getItems();
    ASSERT_GE (items.size(), 2u);
    const size_t other = items[0] == track->instrument ? 1 : 0;
    const std::string chosen = items[other];
    page->presetSelector->select (other);
    EXPECT_EQ (track->instrument, chosen);
    EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return track->presetLoaded; }, 5000)) << "the player never loaded it";
    board.waitUntilIdle();
    drain();
    const auto sent = board.getConfiguration (4);
    ASSERT_TRUE (sent.has_value());
    EXPECT_EQ (*sent, pianoPad->buildConfiguration (track->getInstrumentData()));
    EXPECT_EQ (configurationsOf4(), configuredBefore + 1);
    EXPECT_EQ (page->getCurrentPreset(), (int) (other + 10 * page->getPresetPage()));
}

TEST_F (WorkPage, APlayedNoteLightsTheCursorOnThePictureWhereTheLayoutPutsIt)
{
    HW::Simulator::SimulatedBoard board (*backend);
    HW::Simulator::ModuleInfo drum;
    drum.type = (int) Data::Module::VemoKeys;
    drum.colour = 4;
    ASSERT_TRUE (board.plugModule (3, drum));
    project().getDeviceManager().scanDevices();
    drain();
    ASSERT_EQ (project().getTrackCount(), 1u);
    page->onPlayerInitialised();
    page->selectTrack (0);
    settle();
    auto& focus = *page->focus;
    ASSERT_TRUE (focus.isVisible());

    renderBlocks (*root->getPlayProcessing(), 4); // the track's first block is a reset
    ASSERT_TRUE (board.sendPlayMessage (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 110)));
    renderBlocks (*root->getPlayProcessing(), 4);
    focus.drainReports();
    const auto& layout = focus.getTrackLayouts()[(size_t) (0 - focus.getPad()->getOctaveRange().first)];
    juce::Point<float> position { FLT_MAX, FLT_MAX };
    layout.forEachCursor ([&] (const Data::MidiCursors::Cursor& cursor) {
        const auto p = cursor.getPosition (juce::Time::getMillisecondCounterHiRes() / 1000.0 + 1.0);
        if (cursor.noteOn && p.x != FLT_MAX)
            position = cursor.getPosition (juce::Time::getMillisecondCounterHiRes() / 1000.0 + 1.0);
    });
    ASSERT_NE (position.x, FLT_MAX) << "no cursor was lit";
    const auto area = focus.getPictureArea();
    const float cx = area.getX() + position.x * area.getWidth(), cy = area.getY() + position.y * area.getHeight();
    auto painted = paintView (focus);
    EXPECT_TRUE (coloursNear (painted.at (cx, cy), juce::Colours::white, 2));
    EXPECT_FALSE (focus.getLastRepaintArea().isEmpty());
    EXPECT_LT (focus.getLastRepaintArea().getWidth(), focus.getWidth());

    // The octave the player reports moves the lit dot.
    project().getPlayer()->trackOctaveUp (project().tracks[0]->name);
    focus.drainReports();
    EXPECT_EQ (focus.getOctave(), 1);
}

TEST_F (WorkPage, FocusTakesNoReportsOfOtherTracksAndDropsTheOldestWhenFull)
{
    Focus focus (root.get());
    focus.setSize (900, 500);
    focus.setPad ("Keys0", {}, 2, Data::Module::VemoKeys, {});
    const juce::MidiMessage note = juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100);
    for (size_t i = 0; i < Focus::queueCapacity + 10; ++i)
        focus.midiMessageDidPlay (note, "Keys0");
    EXPECT_EQ (focus.getDroppedReportCount(), 10u);
    focus.octaveDidChange (3, "Keys00"); // another track
    focus.octaveDidChange (2, std::string (200, 'K')); // a long name sharing no prefix
    focus.drainReports();
    EXPECT_EQ (focus.getOctave(), 0);
    focus.octaveDidChange (-2, "Keys0");
    focus.drainReports();
    EXPECT_EQ (focus.getOctave(), -2);
}

TEST_F (WorkPage, TwoFingersFarApartRepaintTheirOwnBoxesNotTheSpanBetweenThem)
{
    Focus focus (root.get(), [] { return 100.0; }); // one instant: both paints alike
    focus.setSize (1000, 560);
    focus.setPad ("Keys0", {}, 2, Data::Module::VemoKeys, {});
    const auto octave = (size_t) (0 - focus.getPad()->getOctaveRange().first);
    // The lowest and the highest note that the octave's layout places.
    std::vector<int> placed;
    for (int note = 0; note < 128; ++note)
    {
        auto layout = focus.getTrackLayouts()[octave];
        layout.processMidiMessage (Player::encodeTaggedMidiMessage ({ 1, juce::MidiMessage::noteOn (1, note, (juce::uint8) 100) }));
        bool lit = false;
        layout.forEachCursor ([&] (const Data::MidiCursors::Cursor& c) { lit = lit || c.noteOn; });
        if (lit)
            placed.push_back (note);
    }
    ASSERT_GE (placed.size(), 2u);
    focus.midiMessageDidPlay (Player::encodeTaggedMidiMessage ({ 1, juce::MidiMessage::noteOn (1, placed.front(), (juce::uint8) 100) }), "Keys0");
    focus.midiMessageDidPlay (Player::encodeTaggedMidiMessage ({ 2, juce::MidiMessage::noteOn (1, placed.back(), (juce::uint8) 100) }), "Keys0");
    focus.drainReports();
    const auto& region = focus.getLastRepaintRegion();
    const auto bounds = region.getBounds();
    ASSERT_FALSE (bounds.isEmpty());
    double pixels = 0.0;
    for (const auto& box : region)
        pixels += (double) box.getWidth() * box.getHeight();
    EXPECT_GT (bounds.getWidth(), focus.getWidth() / 2) << "the two fingers are not far apart";
    EXPECT_LT (pixels, 0.5 * bounds.getWidth() * bounds.getHeight());
    // The boxes cover both cursors: painting only the region shows them as a full paint does.
    juce::Image full (juce::Image::ARGB, focus.getWidth(), focus.getHeight(), true);
    juce::Image clipped (juce::Image::ARGB, focus.getWidth(), focus.getHeight(), true);
    {
        juce::Graphics g (full);
        focus.paintEntireComponent (g, true);
    }
    {
        juce::Graphics g (clipped);
        g.reduceClipRegion (region);
        focus.paintEntireComponent (g, true);
    }
    int differing = 0;
    for (const auto& box : region)
        for (int y = box.getY(); y < box.getBottom(); y += 2)
            for (int x = box.getX(); x < box.getRight(); x += 2)
                differing += full.getPixelAt (x, y) != clipped.getPixelAt (x, y) ? 1 : 0;
    EXPECT_EQ (differing, 0);
}

TEST_F (WorkPage, EveryViewOfThePagePaintsAtAnySize)
{
    addModuleTrack (Data::Module::VemoTonvex, 1);
    page->selectTrack (0);
    settle();
    for (int w = 0; w <= 40; w += 4)
        for (int h = 0; h <= 40; h += 8)
        {
            page->setSize (w, h);
            for (auto* view : { (juce::Component*) page->focus.get(), (juce::Component*) page->quantizeView.get(),
                                (juce::Component*) page->tracksPie.get(), (juce::Component*) page->presetSelector.get() })
            {
                view->setSize (w, h);
                juce::Image image (juce::Image::ARGB, std::max (w, 1), std::max (h, 1), true);
                juce::Graphics g (image);
                view->paintEntireComponent (g, true);
                view->hitTest (w / 2, h / 2);
            }
        }
}

} // namespace
} // namespace Zelo::Vemo::GUI::Test
