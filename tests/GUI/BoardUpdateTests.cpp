/*
 * Checks a view that asks for consent to a firmware update and then reports how it went. The tests
 * emit a device manager's signals by hand. An offer blocks inside its signal call while the view
 * waits modally, and a scoped answer runs from within that wait. Consent comes back through the
 * bool passed along with the signal. The tests then compare the view's texts, button and
 * visibility, and which component takes a click at a given point.
 */
#include <gtest/gtest.h>

#include "GUI/BoardUpdate.h"
#include "GUI/ModalLoops.h"
#include "GuiTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::GUI
{
namespace
{
using HW::FirmwareVersion;

// The view over a 1024 x 768 window, fed by a device manager that does not
// poll: the tests emit its signals as its scans would.
struct BoardUpdateFixture : ::testing::Test
{
    // The options come from a lambda called on the spot, because polling must be off before the
    // manager is constructed: a scan of its own could emit signals in the middle of a test.
    // Declared before the view, the manager is also destroyed after it.
    HW::MidiDeviceManager manager { [] {
        HW::MidiDeviceManager::Options o;
        o.startPolling = false;
        return o;
    }() };
    juce::Component window;
    juce::Component page; // what lies beneath
    std::unique_ptr<BoardUpdate> view = std::make_unique<BoardUpdate> (&manager);

    // The page goes in before the view, so the view lies above it. The view is added without being
    // shown: it has to appear by itself when a signal calls for it.
    void SetUp() override
    {
        window.setBounds (0, 0, 1024, 768);
        window.setVisible (true);
        page.setBounds (window.getLocalBounds());
        window.addAndMakeVisible (page);
        view->setBounds (window.getLocalBounds());
        window.addChildComponent (*view);
    }

    // Emits update-available with the answer given from inside the wait.
    bool offerUpdate (const FirmwareVersion& version, std::function<void (BoardUpdate&)> answer)
    {
        // The answer must be installed before the signal, since the signal call comes back only
        // when the wait is over. The cast is to a reference, so a modal component of another type
        // throws instead of being answered by mistake.
        ScopedModalAnswer scoped ([answer] (juce::Component& c) { answer (dynamic_cast<BoardUpdate&> (c)); });
        bool accept = false;
        manager.updateAvailable (version, accept);
        return accept;
    }

    // The button's bounds serve as window coordinates because the view sits at the window's
    // origin. A failed assertion leaves only this helper; the calling test goes on.
    void clickUpdateNow()
    {
        ASSERT_NE (view->getButton(), nullptr);
        ASSERT_TRUE (view->getButton()->isVisible());
        Zelo::Test::clickAt (window, view->getButton()->getBounds().getCentre());
    }

    struct Texts
    {
        std::string title, message, info;
    };
    Texts texts() const
    {
        // A dash stands for a hidden label, which keeps it apart from a visible label without
        // text. isVisible reads the label's own flag, so the texts can be read even while the view
        // itself is hidden.
        auto shown = [] (const juce::Label& l) { return l.isVisible() ? l.getText().toStdString() : std::string ("-"); };
        return { shown (view->titleLabel), shown (view->messageLabel), shown (view->infoLabel) };
    }
};

const FirmwareVersion oldMain = FirmwareVersion::of (FirmwareVersion::mainGeneration, 1, 11, 80);

// The wait is ended with 0 and no click, which counts as a refusal. The expected boxes follow from
// centring in 1024: the picture at (1024 - 300) / 2 = 362, the button at (1024 - 200) / 2 = 412.
TEST_F (BoardUpdateFixture, LaysOutAtTheWindowSizeAndPaintsItsVeilAndPanel)
{
    const bool accepted = offerUpdate (oldMain, [] (BoardUpdate& v) { v.exitModalState (0); });
    EXPECT_FALSE (accepted);
    EXPECT_EQ (view->titleLabel.getBounds(), juce::Rectangle<int> (0, 100, 1024, 40));
    EXPECT_EQ (view->messageLabel.getBounds(), juce::Rectangle<int> (0, 140, 1024, 40));
    EXPECT_EQ (view->getPictureArea(), juce::Rectangle<float> (362, 191, 300, 110));
    EXPECT_EQ (view->infoLabel.getBounds(), juce::Rectangle<int> (0, 313, 1024, 250));
    ASSERT_NE (view->getButton(), nullptr);
    EXPECT_EQ (view->getButton()->getBounds(), juce::Rectangle<int> (412, 603, 200, 50));

    for (float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        const auto painted = Zelo::Test::paintView (*view, scale);
        // A one-pixel outline on whole coordinates covers two half pixels at
        // scale 1, hence the tolerance for white.
        // Veil: black at 0.7 outside the panel, the panel opaque black, its
        // outline white along (200, 75, 624, 618).
        EXPECT_TRUE (Zelo::Test::coloursNear (painted.at (100, 30), juce::Colour (0xb3000000), 1));
        EXPECT_TRUE (Zelo::Test::coloursNear (painted.at (230, 90), juce::Colour (0xff000000)));
        // Half-covered white over black comes to about 128 per channel, 127 short of white and so
        // just within 130.
        EXPECT_TRUE (Zelo::Test::coloursNear (painted.at (512, 75.2f), juce::Colour (0xffffffff), 130));
        EXPECT_TRUE (Zelo::Test::coloursNear (painted.at (200.2f, 400), juce::Colour (0xffffffff), 130));
        EXPECT_TRUE (Zelo::Test::coloursNear (painted.at (512, 693), juce::Colour (0xffffffff), 130));
        EXPECT_FALSE (Zelo::Test::coloursNear (painted.at (512, 697), juce::Colour (0xffffffff), 130));
        // The board picture fills its area: its outline runs along the area's
        // left edge, and nothing white lies just outside it.
        const auto area = view->getPictureArea();
        // This strip spans x 362 to 365, without the top and bottom 30 pixels. The next one spans
        // x 354 to 358, leaving a gap of 4 so that a blurred edge is not counted.
        EXPECT_GT (painted.countOf (area.withWidth (3).reduced (0, 30), juce::Colours::white, 120), 0);
        EXPECT_EQ (painted.countOf (area.translated (-8, 0).withWidth (4), juce::Colours::white, 120), 0);
        // Text stays inside the panel.
        const auto ink = painted.countOf ({ 0, 300, 199, 270 }, juce::Colours::white, 120);
        // The info label is as wide as the window, so its bounds alone would not keep long lines
        // inside the panel. The strip ends one pixel before the panel's edge at 200.
        EXPECT_EQ (ink, 0);
    }
}

TEST_F (BoardUpdateFixture, UpdateNowAcceptsOnceKeepsTheVersionLineAndRemovesTheButton)
{
    std::vector<Texts> seen;
    // The texts are recorded during the wait because acceptance replaces the info line.
    const bool accepted = offerUpdate (oldMain, [&] (BoardUpdate&) {
        seen.push_back (texts());
        EXPECT_TRUE (view->isVisible());
        clickUpdateNow();
    });
    EXPECT_TRUE (accepted);
    ASSERT_EQ (seen.size(), 1u);
    EXPECT_EQ (seen[0].message, "from 1.11.80 to 1.11.82");
    EXPECT_EQ (seen[0].info, "An update is available for this Zelo Board.");
    const auto after = texts();
    EXPECT_EQ (after.message, "from 1.11.80 to 1.11.82");
    EXPECT_EQ (after.info, "Updating the Zelo Board...\n\nPlease wait.");
    EXPECT_FALSE (view->getButton()->isVisible());
    EXPECT_FALSE (view->isWaitingForAnswer());
    EXPECT_TRUE (view->isVisible()) << "an update running is something to know";
}

TEST_F (BoardUpdateFixture, ALoaderBoardIsOfferedTheUpdateWithoutAVersionLine)
{
    const bool accepted = offerUpdate (FirmwareVersion::unknown(), [&] (BoardUpdate&) {
        EXPECT_FALSE (view->messageLabel.isVisible());
        clickUpdateNow();
    });
    EXPECT_TRUE (accepted);
    // The target depends on the generation: 1.11.82 for the main one, 1.13.92 for this one.
    EXPECT_EQ (BoardUpdate::versionChangeText (FirmwareVersion::of (FirmwareVersion::fw5Generation, 1, 2, 3)),
               "from 1.2.3 to 1.13.92");
}

TEST_F (BoardUpdateFixture, AnotherSignalDuringTheWaitEndsItWithoutConsent)
{
    struct Case
    {
        const char* name;
        std::function<void (HW::MidiDeviceManager&)> emit;
        bool visibleAfter;
    };
    const Case cases[] = {
        { "failed", [] (auto& m) { m.updateFailed(); }, true },
        { "replug", [] (auto& m) { m.replugRequested(); }, true },
        { "not recognized", [] (auto& m) { m.boardNotRecognized(); }, true },
        { "succeeded", [] (auto& m) { m.updateSucceeded(); }, true },
        { "up to date", [] (auto& m) { m.alreadyUpToDate(); }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The pointer is taken right after the signal and used once the wait is over, so the view
        // has to hide this button rather than delete it.
        DialogButton* buttonDuringWait = nullptr;
        const bool accepted = offerUpdate (oldMain, [&] (BoardUpdate&) {
            c.emit (manager);
            buttonDuringWait = view->getButton();
        });
        EXPECT_FALSE (accepted);
        EXPECT_FALSE (view->isWaitingForAnswer());
        EXPECT_FALSE (buttonDuringWait->isVisible()) << "no button is left that could end a later wait";
        EXPECT_EQ (view->isVisible(), c.visibleAfter);
    }
}

TEST_F (BoardUpdateFixture, ASecondOfferDuringTheWaitIsRefusedAtOnceAndOneClickAcceptsOneUpdate)
{
    int innerAnswers = 0;
    bool innerAccepted = true;
    const bool outerAccepted = offerUpdate (oldMain, [&] (BoardUpdate&) {
        // Starts as true, so the refusal has to be written by the slot.
        bool inner = true;
        manager.updateAvailable (FirmwareVersion::unknown(), inner);
        ++innerAnswers;
        innerAccepted = inner;
        clickUpdateNow();
        // The helper insists on a visible button, so the view may hide it only after this callback
        // has returned.
        clickUpdateNow(); // the second click finds no wait to end
    });
    EXPECT_EQ (innerAnswers, 1);
    EXPECT_FALSE (innerAccepted);
    EXPECT_TRUE (outerAccepted);
    EXPECT_EQ (texts().info, "Updating the Zelo Board...\n\nPlease wait.");
}

// The answer destroys the very view its argument refers to, so it leaves that argument unnamed.
// The slot still on the stack has to notice the loss before it goes on.
TEST_F (BoardUpdateFixture, AViewDestroyedDuringTheWaitGivesNoConsentAndIsNotTouched)
{
    // Under AddressSanitizer any use of the destroyed view fails.
    const bool accepted = offerUpdate (oldMain, [&] (BoardUpdate&) { view.reset(); });
    EXPECT_FALSE (accepted);
    bool again = true;
    manager.updateAvailable (oldMain, again); // its connections went with it
    EXPECT_TRUE (again) << "no slot is left to answer";
}

// One signal with the content it must bring. Where mustAnswer is set, a click leaves the view on
// screen; otherwise a click dismisses it.
struct SignalCase
{
    const char* name;
    std::function<void (HW::MidiDeviceManager&)> emit;
    std::string title, info;
    bool mustAnswer;
};

TEST_F (BoardUpdateFixture, EachSignalReplacesAllTextsAndDecidesWhetherTheViewShows)
{
    EXPECT_FALSE (view->isVisible()) << "nothing to answer before a board shows up";
    EXPECT_NE (Zelo::Test::componentTakingClickAt (window, { 512, 400 }), view.get());
    EXPECT_EQ (texts().info, "Please plug in your Zelo Board.");

    const SignalCase cases[] = {
        { "not recognized", [] (auto& m) { m.boardNotRecognized(); }, "Zelo Board not recognized",
          "This Zelo Board is not recognized.\n\nPlease unplug and replug the Zelo Board.", true },
        { "replug", [] (auto& m) { m.replugRequested(); }, "Zelo Board update", "Please unplug and replug the Zelo Board.", true },
        { "failed", [] (auto& m) { m.updateFailed(); }, "Zelo Board update",
          "The update failed.\n\nPlease unplug and replug the Zelo Board.", true },
        { "succeeded", [] (auto& m) { m.updateSucceeded(); }, "Zelo Board update", "The Zelo Board was successfully updated.", false },
        { "up to date", [] (auto& m) { m.alreadyUpToDate(); }, "Zelo Board update", "The Zelo Board is already up-to-date.", false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Start from a content with every label filled.
        offerUpdate (oldMain, [&] (BoardUpdate&) { clickUpdateNow(); });
        // The cases share one view. Without a visible message at this point, finding it hidden
        // after the signal would prove nothing.
        ASSERT_TRUE (view->messageLabel.isVisible());

        c.emit (manager);
        const auto t = texts();
        EXPECT_EQ (t.title, c.title);
        EXPECT_EQ (t.message, "-") << "an emptied label is hidden";
        EXPECT_EQ (t.info, c.info);
        EXPECT_FALSE (view->getButton()->isVisible());
        ASSERT_TRUE (view->isVisible());
        EXPECT_EQ (Zelo::Test::componentTakingClickAt (window, { 512, 400 }), view.get()) << "it covers the window";

        // A click: an outcome goes away, a request stays.
        Zelo::Test::clickAt (window, { 512, 400 });
        EXPECT_EQ (view->isVisible(), c.mustAnswer);
        if (! view->isVisible())
        {
            EXPECT_EQ (Zelo::Test::componentTakingClickAt (window, { 512, 400 }), &page) << "hidden, it takes no clicks";
        }
    }
}

TEST_F (BoardUpdateFixture, AnOutcomeHidesByItselfAndItsTimerSparesAViewAlreadyGone)
{
    manager.updateSucceeded();
    ASSERT_TRUE (view->isVisible());
    EXPECT_TRUE (Zelo::Test::pumpMessagesUntil ([&] { return ! view->isVisible(); }, BoardUpdate::outcomeShownMs + 5000));

    // This outcome is still on display when the view is destroyed, so whatever was scheduled to
    // hide it has to cope with the loss.
    manager.alreadyUpToDate();
    ASSERT_TRUE (view->isVisible());
    view.reset();
    Zelo::Test::pumpMessagesFor (50); // under AddressSanitizer, a late timer touching it fails
    manager.updateFailed();           // and no slot of it is left
}

} // namespace
} // namespace Zelo::Vemo::GUI
