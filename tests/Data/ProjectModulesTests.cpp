// The whole road from a simulated board's module reports to the player's
// tracks and back, on the in-process MIDI backend with inline delivery.

#include <gtest/gtest.h>

#include "Data/Pads/Pad.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "ProjectTestSupport.h"

namespace
{
using namespace Zelo::Vemo::Data;
using namespace Zelo::Vemo::Data::Test;
using ::Zelo::Test::CapturedOutput;
using Zelo::Vemo::HW::Simulator::AnswerTarget;
using Zelo::Vemo::HW::Simulator::Faults;
using Zelo::Vemo::HW::Simulator::ModuleInfo;
using Zelo::Vemo::HW::Simulator::SimulatedBoard;

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

// Builds the module description that the tests hand to plugModule. The type crosses to the
// simulator as a plain int, and data left out stays empty here, so tests that need the module's
// bytes read them back from the board instead of assuming them.
ModuleInfo module (Module type, int colour, Bytes data = {})
{
    ModuleInfo info;
    info.type = static_cast<int> (type);
    info.colour = colour;
    info.data = std::move (data);
    return info;
}

// Joins a simulated board to the project of the base fixture over the same backend. Four handlers
// record what the project signals, so a test can check both the resulting state and how often it
// was announced.
class BoardModules : public DataRootFixture
{
protected:
    void SetUp() override
    {
        DataRootFixture::SetUp();
        // The board is built on the base fixture's backend, so the base SetUp has to run first.
        board = std::make_unique<SimulatedBoard> (*backend);
        connections.emplace_back (project().boardConnected.connect ([this] { ++boardsConnected; }));
        connections.emplace_back (project().boardDisconnected.connect ([this] { ++boardsDisconnected; }));
        connections.emplace_back (project().trackAdded.connect ([this] (std::shared_ptr<Track> t) { added.push_back (t); }));
        connections.emplace_back (project().midiActivity.connect ([this] { ++activity; }));
    }
    void TearDown() override
    {
        // The handlers capture this and write to the fixture's counters. Dropping them first keeps
        // signals raised during the base teardown from reaching them. The board goes last, after
        // the base teardown has finished with it.
        connections.clear();
        DataRootFixture::TearDown();
        board.reset();
    }

    // Looks for devices and then works off what that set in motion. It is needed when the board
    // itself appears or disappears; a module plugged or pulled on a connected board needs only
    // drain().
    void scan()
    {
        project().getDeviceManager().scanDevices();
        drain();
    }

    // Counts the configurations sent to one position by exact command name, so position 3 counts
    // "set43". The board's command list is not cleared here, which makes the result a running
    // total for the test.
    int setCommands (int position)
    {
        int n = 0;
        for (const auto& command : board->getCommands())
            if (command.name == "set4" + std::to_string (position))
                ++n;
        return n;
    }

    std::unique_ptr<SimulatedBoard> board;
    std::vector<nod::scoped_connection> connections;
    // Holds one entry per trackAdded signal, not per track: a track that is enabled again is
    // announced again, so this can be longer than the project's track list.
    std::vector<std::shared_ptr<Track>> added;
    int boardsConnected = 0, boardsDisconnected = 0, activity = 0;
};

TEST_F (BoardModules, APluggedModuleMakesAnArmedTrackConfiguresItsModuleAndPlaysTheBoardsNotes)
{
    ASSERT_TRUE (board->plugModule (3, module (Module::VemoPads, 4)));
    CapturedOutput output;
    scan();

    EXPECT_EQ (boardsConnected, 1);
    ASSERT_EQ (project().getTrackCount(), 1u);
    const auto& track = *project().getTrack (0);
    EXPECT_EQ (track.name, "Vemo Pads0");
    EXPECT_EQ (track.instrument, "Hip Hop");
    EXPECT_TRUE (track.enabled);
    EXPECT_TRUE (track.armed);
    EXPECT_EQ (track.moduleSlot, 3);
    EXPECT_EQ (static_cast<int> (track.colour), 4);
    EXPECT_EQ (track.deviceInfo, SimulatedBoard::defaultBoardData());
    // The module was plugged without data of its own, so the expectation is taken from what the
    // board holds at position 3.
    EXPECT_EQ (track.moduleData, board->getModule (3)->data);
    ASSERT_EQ (added.size(), 1u);
    EXPECT_EQ (added[0].get(), &track);

    // The pad's configuration reached position 3 through set43, with its size logged.
    const auto expected = createPad (Module::VemoPads)->buildConfiguration (track.getInstrumentData());
    const auto sent = board->getConfiguration (3);
    // The configuration is optional and is dereferenced next, so the test must stop here if none
    // arrived.
    ASSERT_TRUE (sent.has_value());
    EXPECT_EQ (*sent, expected);
    EXPECT_EQ (setCommands (3), 1);
    EXPECT_TRUE (contains (output.out(), "Send instrument data to device (" + std::to_string (expected.size()) + " bytes)"));

    // A note from the board's play port sounds on the track.
    EXPECT_EQ (renderBlocks (*root->getPlayProcessing(), 4), 0.0f);
    ASSERT_TRUE (board->sendPlayMessage (juce::MidiMessage::noteOn (1, 36, (juce::uint8) 110)));
    // The same render call gave exactly 0.0 before the note, so any level above the threshold
    // comes from the board's message.
    EXPECT_GT (renderBlocks (*root->getPlayProcessing(), 20), 0.01f);
    drain();
    EXPECT_GE (activity, 1);
}

TEST_F (BoardModules, TheBoardsEditPortIsOpenedOnceForItsCheckAndItsUse)
{
    // Counts occurrences by searching again one character after each hit. The callers end whole
    // log lines with a newline, so a longer port name that begins the same way is not counted.
    const auto count = [] (const std::string& text, const std::string& line) {
        size_t n = 0;
        for (auto at = text.find (line); at != std::string::npos; at = text.find (line, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE (board->plugModule (1, module (Module::VemoPads, 2)));
    CapturedOutput output;
    scan();
    ASSERT_EQ (project().getTrackCount(), 1u);
    const auto start = output.out();
    EXPECT_EQ (count (start, "Connected to MIDIIN2 (Zelo)\n"), 1u) << start;
    // A check that closed the port and opened it again for use would show up here as a disconnect.
    EXPECT_EQ (count (start, "Disconnecting from"), 0u) << start;
    EXPECT_EQ (count (start, "Connected to Zelo\n"), 1u) << start;
    // The link the check ran on carries the module reports.
    ASSERT_TRUE (board->plugModule (2, module (Module::VemoKeys, 3)));
    drain();
    EXPECT_EQ (project().getTrackCount(), 2u);

    // Unplugged and plugged again, the board is checked and opened once more.
    board->unplug();
    scan();
    board->plug();
    scan();
    const auto again = output.out();
    // The captured text still includes the first connection, so two in total means exactly one
    // more since the board came back.
    EXPECT_EQ (count (again, "Connected to MIDIIN2 (Zelo)\n"), 2u) << again;
    EXPECT_EQ (count (again, "Disconnecting from MIDIIN2 (Zelo)\n"), 1u) << again;
    EXPECT_EQ (project().getTrackCount(), 2u);
    EXPECT_TRUE (project().getTrack (0)->enabled);
}

TEST_F (BoardModules, TheSameModulePluggedAgainReEnablesItsTrackAndIsConfiguredAgain)
{
    // The four data bytes identify this module. The same type, colour and bytes are used again
    // below at another position, so the match cannot rest on the slot.
    ASSERT_TRUE (board->plugModule (2, module (Module::VemoKeys, 1, { 7, 7, 7, 7 })));
    scan();
    ASSERT_EQ (project().getTrackCount(), 1u);
    auto track = project().tracks[0];

    ASSERT_TRUE (board->pullModule (2));
    drain();
    EXPECT_FALSE (track->enabled);
    EXPECT_TRUE (track->armed); // kept, with its module data

    CapturedOutput output;
    ASSERT_TRUE (board->plugModule (5, module (Module::VemoKeys, 1, { 7, 7, 7, 7 })));
    drain();
    EXPECT_EQ (project().getTrackCount(), 1u);
    EXPECT_TRUE (track->enabled);
    EXPECT_EQ (track->moduleSlot, 5);
    // This message belongs to the takeover of an unbound track. Here the track kept its module
    // data and is recognised by it, so only the enable message may appear.
    EXPECT_FALSE (contains (output.out(), "assign module to existing Track"));
    EXPECT_TRUE (contains (output.out(), "enable Track"));
    EXPECT_EQ (setCommands (5), 1);
    // One signal for the new track and a second for its return, although the project still has a
    // single track.
    EXPECT_EQ (added.size(), 2u);
}

TEST_F (BoardModules, AnUnboundTrackOfTheSameTypeIsTakenOverColourFirst)
{
    // Tracks as a loaded project has them: no module data, no board.
    auto red = addTrack (Module::VemoKeys, "Synth Pluck", 1);
    auto blue = addTrack (Module::VemoKeys, "Synth Pluck", 2);
    for (auto& track : { red, blue })
    {
        // Empty module data is what marks a track as unbound and open to takeover.
        track->moduleData.clear();
        track->enabled = false;
    }
    ASSERT_TRUE (board->plugModule (1, module (Module::VemoKeys, 2)));
    CapturedOutput output;
    scan();
    EXPECT_EQ (project().getTrackCount(), 2u);
    // Red comes first in the list, so taking the first track of the right type would pick red.
    // Colour 2 must lead to blue.
    EXPECT_TRUE (blue->enabled);
    EXPECT_FALSE (red->enabled);
    EXPECT_EQ (blue->moduleData, board->getModule (1)->data);
    EXPECT_TRUE (contains (output.out(), "assign module to existing Track"));

    ASSERT_TRUE (board->plugModule (4, module (Module::VemoKeys, 5))); // no track of colour 5: any colour
    drain();
    EXPECT_TRUE (red->enabled);
    // The track takes on the colour of its new module: red had 1 and now has 5.
    EXPECT_EQ (static_cast<int> (red->colour), 5);
}

TEST_F (BoardModules, AnUnreadableModuleNeverTakesOverAnUnboundTrackOfAnotherKind)
{
    // An unbound guitar track with no module or board data: an empty read
    // would look like its data.
    auto guitar = addTrack (Module::VemoLirado, "Guitar Clean");
    guitar->moduleData.clear();
    guitar->enabled = false;

    Faults faults;
    faults.nak.push_back (AnswerTarget::request ("get33"));
    faults.nak.push_back (AnswerTarget::request ("get03"));
    // The refusals must be in place before the scan, because that is when the board is asked about
    // its modules.
    board->setFaults (faults);
    ASSERT_TRUE (board->plugModule (3, module (Module::VemoPads, 0)));
    ::Zelo::Test::ScopedExchangeTimeouts shortWaits;
    scan();

    EXPECT_FALSE (guitar->enabled);
    ASSERT_EQ (project().getTrackCount(), 2u);
    // The type is still known without the module's data, so a new pads track is made after the
    // guitar track at index 0.
    EXPECT_EQ (project().getTrack (1)->moduleType, Module::VemoPads);
    EXPECT_TRUE (project().getTrack (1)->enabled);
}

TEST_F (BoardModules, ANinthTrackModuleMakesNothingWhileEffectModulesStillMakeEffects)
{
    // Eight tracks fill the project, so the pads module finds no room while the effect module
    // beside it is still accepted.
    for (int i = 0; i < 8; ++i)
        addTrack (Module::VemoKeys, "Synth Pluck");
    ASSERT_EQ (project().getTrackCount(), 8u);
    ASSERT_TRUE (board->plugModule (1, module (Module::VemoPads, 0)));
    ASSERT_TRUE (board->plugModule (2, module (Module::Area, 3, { 1, 2, 3 })));
    scan();
    EXPECT_EQ (project().getTrackCount(), 8u);
    ASSERT_EQ (project().effects.size(), 1u);
    const auto effect = project().effects[0];
    EXPECT_EQ (effect->name, "Area0");
    EXPECT_EQ (effect->fxPreset, "Space");
    EXPECT_TRUE (effect->enabled);
    EXPECT_EQ (effect->moduleSlot, 2);

    // The same effect module elsewhere is the same effect.
    ASSERT_TRUE (board->pullModule (2));
    drain();
    EXPECT_FALSE (effect->enabled);
    ASSERT_TRUE (board->plugModule (6, module (Module::Area, 3, { 1, 2, 3 })));
    drain();
    EXPECT_EQ (project().effects.size(), 1u);
    EXPECT_TRUE (effect->enabled);
    EXPECT_EQ (effect->moduleSlot, 6);
}

TEST_F (BoardModules, ARemovedBoardDisablesItsTracksKeepsItsEffectsAndSaysSo)
{
    ASSERT_TRUE (board->plugModule (1, module (Module::VemoPads, 0)));
    ASSERT_TRUE (board->plugModule (2, module (Module::Orbelle, 0)));
    scan();
    ASSERT_EQ (project().getTrackCount(), 1u);
    ASSERT_EQ (project().effects.size(), 1u);
    EXPECT_EQ (project().getEditDevices().size(), 1u);

    // Capturing starts after the first scan, so the text holds only what the removal logs.
    CapturedOutput output;
    board->unplug();
    scan();
    EXPECT_EQ (boardsDisconnected, 1);
    EXPECT_TRUE (project().getEditDevices().empty());
    EXPECT_FALSE (project().tracks[0]->enabled);
    // The track refers to its link weakly, so a null lock shows that nothing else keeps the
    // removed board's link alive.
    EXPECT_EQ (project().tracks[0]->deviceLink.lock(), nullptr);
    // Losing the whole board leaves effects enabled, unlike pulling a single effect module, which
    // disables its effect.
    EXPECT_TRUE (project().effects[0]->enabled);
    EXPECT_TRUE (contains (output.out(), "Disabling track"));

    // Plugged in again, the same modules come back to the same track.
    board->plug();
    scan();
    EXPECT_EQ (boardsConnected, 2);
    EXPECT_EQ (project().getTrackCount(), 1u);
    EXPECT_TRUE (project().tracks[0]->enabled);
}

TEST_F (BoardModules, ALockedTrackIsATemplateForANewLinkedTrackRightAfterIt)
{
    auto locked = addTrack (Module::VemoKeys, "Synth Wave");
    auto other = addTrack (Module::VemoPads, "Hip Hop");
    // The lock decides the outcome: the track is unbound and of the right type, yet it must not be
    // taken over itself.
    locked->locked = true;
    locked->moduleData.clear();
    locked->userOptions["scale"] = "minor";
    ASSERT_TRUE (board->plugModule (1, module (Module::VemoKeys, 0)));
    scan();
    ASSERT_EQ (project().getTrackCount(), 3u);
    // The new track goes in at index 1, directly behind its template at 0, and pushes the pads
    // track from 1 to 2.
    const auto made = project().tracks[1];
    EXPECT_EQ (made->getTemplateTrack(), locked);
    EXPECT_EQ (locked->getDerivedTrack(), made);
    EXPECT_EQ (made->instrument, "Synth Wave");
    EXPECT_EQ (made->userOptions.at ("scale"), "minor");
    EXPECT_EQ (project().tracks[2], other);
}

TEST_F (BoardModules, ARescanAsksTheBoardAgainAndChangesNothingForKnownModules)
{
    ASSERT_TRUE (board->plugModule (1, module (Module::VemoPads, 0)));
    scan();
    ASSERT_EQ (project().getTrackCount(), 1u);
    int changes = 0;
    // Connected after the first scan, so only changes caused by the refresh are counted. It is
    // declared after the counter it captures by reference and is therefore destroyed before it.
    nod::scoped_connection c = project().tracksChanged.connect ([&] { ++changes; });
    project().refreshModules();
    drain();
    EXPECT_EQ (project().getTrackCount(), 1u);
    EXPECT_GE (changes, 1);
    // One configuration from the first scan and one from the refresh: a known module is configured
    // again even though no track is added.
    EXPECT_EQ (setCommands (1), 2);
}

TEST_F (BoardModules, ARescanWhileTheModulesAreStillArrivingAddsEachModuleOnce)
{
    // As the kiosk cycle's new project does at start: the board is asked
    // again before the first reports have made their tracks.
    ASSERT_TRUE (board->plugModule (1, module (Module::VemoPads, 2)));
    ASSERT_TRUE (board->plugModule (2, module (Module::VemoKeys, 3)));
    ASSERT_TRUE (board->plugModule (4, module (Module::Area, 5, { 1, 2, 3 })));
    // The refresh runs inside the boardConnected signal, so it must be hooked up before scan() for
    // the second round of requests to overlap the first.
    nod::scoped_connection rescan = project().boardConnected.connect ([this] { project().refreshModules(); });
    scan();
    drain();
    rescan.disconnect();
    ASSERT_EQ (project().getTrackCount(), 2u);
    EXPECT_EQ (project().getTrack (0)->moduleSlot, 1);
    EXPECT_EQ (project().getTrack (1)->moduleSlot, 2);
    // Two signals for two tracks show that the repeated reports neither made nor announced a track
    // a second time.
    EXPECT_EQ (added.size(), 2u);
    EXPECT_EQ (project().effects.size(), 1u);
}

} // namespace
