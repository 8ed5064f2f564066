// The work page's modal questions in real windows: deleting a track by a
// long press while tracks change under the open question, and renaming the
// loaded project from the settings panel before saving it.

#include <gtest/gtest.h>

#include "GUI/DialogRename.h"
#include "GUI/Dialogs.h"
#include "GUI/ModalLoops.h"
#include "GUI/Work/Work.h"
#include "WorkTestSupport.h"

namespace Zelo::Vemo::GUI::Test
{
namespace
{

class WorkWindow : public WorkFixture
{
protected:
    void SetUp() override
    {
        WorkFixture::SetUp();
        page = std::make_unique<Work> (root.get());
        page->setBounds (100, 100, 1024, 768);
        page->addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        page->setVisible (true);
    }
    void TearDown() override
    {
        juce::ModalComponentManager::getInstance()->cancelAllModalComponents();
        page.reset();
        WorkFixture::TearDown();
    }

    std::unique_ptr<Work> page;
};

TEST_F (WorkWindow, ALongPressDeletesThePressedTrackEvenWhenTracksMoveDuringTheQuestion)
{
    auto& pie = *page->tracksPie;
    struct Case
    {
        size_t pressed;
        const char* what;
    };
    // The second entry stays alive but is bound to the third track by the
    // time the user answers; the third entry is destroyed during the question.
    const Case cases[] = { { 1, "entry re-bound" }, { 2, "entry destroyed" } };
    for (const auto& c : cases)
    {
        while (project().getTrackCount() > 0)
            project().eraseTrack (0);
        const auto first = addModuleTrack (Data::Module::VemoPads, 1);
        const auto second = addModuleTrack (Data::Module::VemoKeys, 2);
        const auto third = addModuleTrack (Data::Module::VemoKeys, 3);
        project().tracksChanged();
        ASSERT_EQ (pie.getPieView().getItemCount(), 3u);
        const auto pressedTrack = project().tracks[c.pressed];
        ScopedModalAnswer answer ([&] (juce::Component& content) {
            project().eraseTrack (0); // the first track goes while the question is open
            auto& dialog = dynamic_cast<DialogOkCancel&> (content);
            EXPECT_EQ (dialog.title, "Delete track");
            dialog.okButton->clicked();
        });
        pie.getEntry (c.pressed)->confirmDelete();
        EXPECT_EQ (answer.answered(), 1) << c.what;
        ASSERT_EQ (project().getTrackCount(), 1u) << c.what;
        EXPECT_EQ (project().tracks[0], c.pressed == 1 ? third : second) << c.what;
        drain();
    }
}

TEST_F (WorkWindow, AHeldPressAsksOnceAndItsReleaseSelectsNothingWhileACancelKeepsTheTrack)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    project().tracksChanged();
    page->selectTrack (0);
    workspace().reset();
    page->getAnimator().stop();
    auto* entry = page->tracksPie->getEntry (0);
    ASSERT_NE (entry, nullptr);
    int selected = 0;
    nod::scoped_connection counting = page->tracksPie->trackSelected.connect ([&] (size_t) { ++selected; });
    ScopedModalAnswer answer ([&] (juce::Component& content) { dynamic_cast<DialogOkCancel&> (content).cancelButton->clicked(); });
    const auto source = juce::Desktop::getInstance().getMainMouseSource();
    const juce::Point<float> at (512.0f, 150.0f);
    const juce::MouseEvent press (source, at, {}, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f, entry, entry, juce::Time::getCurrentTime(), at,
                                  juce::Time::getCurrentTime(), 1, false);
    entry->mouseDown (press);
    ::Zelo::Test::pumpMessagesUntil ([&] { return answer.answered() > 0; }, 5000);
    EXPECT_EQ (answer.answered(), 1);
    entry->mouseUp (press);
    EXPECT_EQ (selected, 0);
    EXPECT_EQ (project().getTrackCount(), 1u);

    // The last track deleted while its page was the last one shown: the page
    // stays usable and a stale selection selects nothing.
    ScopedModalAnswer deleting ([&] (juce::Component& content) { dynamic_cast<DialogOkCancel&> (content).okButton->clicked(); });
    page->tracksPie->getEntry (0)->confirmDelete();
    EXPECT_EQ (project().getTrackCount(), 0u);
    EXPECT_EQ (page->tracksPie->getPieView().getItemCount(), 0u);
    page->selectTrack ((size_t) page->getSelectedTrack());
    EXPECT_EQ (workspace().getPane(), 2);
    ::Zelo::Test::paintView (*page);
}

TEST_F (WorkWindow, RenamingTheLoadedProjectThenSavingWritesTheNewFileOnly)
{
    addModuleTrack (Data::Module::VemoPads, 1);
    ASSERT_TRUE (root->saveProject());
    const auto oldFile = project().file;
    ASSERT_TRUE (oldFile.existsAsFile());

    workspace().togglePanel3();
    ASSERT_TRUE (page->settings->isVisible());
    ScopedModalAnswer answer ([&] (juce::Component& content) {
        auto& dialog = dynamic_cast<DialogRename&> (content);
        EXPECT_EQ (dialog.editor->getText(), juce::String (project().name));
        dialog.editor->setText ("Renamed Song");
        dialog.confirm();
    });
    page->settings->title->clicked();
    EXPECT_EQ (answer.answered(), 1);
    EXPECT_FALSE (workspace().isPanel3Open());
    EXPECT_EQ (project().name, "Renamed Song");

    ASSERT_TRUE (root->saveProject());
    EXPECT_FALSE (oldFile.exists()) << "the old path was written back";
    EXPECT_TRUE (oldFile.getSiblingFile ("Renamed Song.zproj").existsAsFile());
    EXPECT_EQ (project().file, oldFile.getSiblingFile ("Renamed Song.zproj"));
}

TEST_F (WorkWindow, ThePlayingSurfaceDrainsAtItsFastRateOnlyWhileItShows)
{
    addModuleTrack (Data::Module::VemoTonvex, 2);
    page->resized();
    page->selectTrack (0);
    page->getAnimator().stop();
    drain();
    auto& focus = *page->focus;
    ASSERT_TRUE (focus.isShowing());
    EXPECT_EQ (focus.getDrainIntervalMs(), Focus::shownDrainMs);

    // The stack hides the whole page (another page shows): the surface is not told itself.
    page->setVisible (false);
    EXPECT_EQ (focus.getDrainIntervalMs(), Focus::hiddenDrainMs);
    page->setVisible (true);
    EXPECT_EQ (focus.getDrainIntervalMs(), Focus::shownDrainMs);

    // The page shows but the surface does not (the overview).
    workspace().setPane (1);
    page->getAnimator().stop();
    ASSERT_FALSE (focus.isVisible());
    EXPECT_EQ (focus.getDrainIntervalMs(), Focus::hiddenDrainMs);

    // Out of any window it only keeps its cursors current.
    Focus loose (nullptr);
    EXPECT_EQ (loose.getDrainIntervalMs(), Focus::hiddenDrainMs);
}

} // namespace
} // namespace Zelo::Vemo::GUI::Test
