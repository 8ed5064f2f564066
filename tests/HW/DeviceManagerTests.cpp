// The device manager and the board's lifecycle against the simulated board:
// scans run on demand and their handlers are drained from the message queue.

#include <gtest/gtest.h>

#include "HW/Firmware/FirmwareImages.h"
#include "HW/MidiDeviceManager.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test;
using Simulator::AnswerTarget;
using Simulator::BoardMode;
using Simulator::BoardVersion;
using Simulator::Faults;
using Simulator::SimulatedBoard;
using Events = std::vector<std::string>;

// The handlers of BoardLifecycle turn each signal of the manager into one of these strings, so a
// whole scan can be compared with a list of events. The connect and disconnect texts are put
// together there from a prefix, "play " for the play port, and the port's name, and have to match
// letter for letter.
const std::string upToDate = "up to date";
const std::string connectedEdit = "connected MIDIIN2 (Zelo)";
const std::string connectedPlay = "connected play Zelo";
const std::string disconnectedEdit = "disconnected MIDIIN2 (Zelo)";
const std::string disconnectedPlay = "disconnected play Zelo";
const std::string notRecognized = "not recognized";
const std::string updateFailed = "update failed";
const std::string updateSucceeded = "update succeeded";
const std::string replug = "replug";
const std::string askedUnknown = "update available for unknown";

// The text for a known version, for example "update available for FW 1.11.80".
std::string asked (const std::string& version) { return "update available for " + version; }

// Without further arguments the board is in normal mode and lists its play port before its edit
// port.
SimulatedBoard::Options boardAt (uint8_t model, BoardVersion version, BoardMode mode = BoardMode::normal, bool playFirst = true)
{
    SimulatedBoard::Options o;
    o.modelByte = model;
    o.firmware = version;
    o.mode = mode;
    o.playPortFirst = playFirst;
    return o;
}

// Fixture for a manager that scans when told to. A scan posts its handlers to the message queue;
// draining the queue runs them, and they log into events. The board is made by each test, because
// its model, version, mode and port order are what the cases vary.
class BoardLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MidiDeviceManager::Options options;
        // With polling off, ports are looked at in scan() alone, so a test decides which change
        // falls into which scan.
        options.startPolling = false;
        manager = std::make_unique<MidiDeviceManager> (options);

        connections.emplace_back (manager->boardNotRecognized.connect ([this] { events.push_back (notRecognized); }));
        connections.emplace_back (manager->updateAvailable.connect ([this] (const FirmwareVersion& v, bool& accept) {
            events.push_back (v.isKnown() ? asked (v.toString (" ")) : askedUnknown);
            // An unknown version must have each of its values at -1; for a known one the check
            // passes whatever the values are.
            for (auto value : v.values)
                EXPECT_TRUE (v.isKnown() || value == -1);
            // The answer goes back to the manager through the reference, so it has to be set
            // before the handler returns. Tests choose it through acceptUpdates, which starts as a
            // refusal.
            accept = acceptUpdates;
        }));
        connections.emplace_back (manager->replugRequested.connect ([this] { events.push_back (replug); }));
        connections.emplace_back (manager->updateFailed.connect ([this] { events.push_back (updateFailed); }));
        connections.emplace_back (manager->updateSucceeded.connect ([this] { events.push_back (updateSucceeded); }));
        connections.emplace_back (manager->alreadyUpToDate.connect ([this] { events.push_back (upToDate); }));
        connections.emplace_back (manager->deviceConnected.connect ([this] (CombinedMidiDeviceInfo port, bool play) {
            events.push_back ("connected " + std::string (play ? "play " : "") + port.name);
            // Unlike events, this list is not emptied by scan(). Tests that count the ports or
            // look at the first one clear it between boards.
            connectedPorts.push_back (port);
        }));
        connections.emplace_back (manager->deviceDisconnected.connect ([this] (CombinedMidiDeviceInfo port, bool play) {
            events.push_back ("disconnected " + std::string (play ? "play " : "") + port.name);
        }));
    }

    // The new board is built before the assignment destroys the old one. Tests that use several
    // boards therefore reset the old one first; otherwise both would have ports in the backend for
    // a moment.
    void makeBoard (const SimulatedBoard::Options& options) { board = std::make_unique<SimulatedBoard> (*backend, options); }

    // One scan and everything it posted.
    Events scan()
    {
        // The order matters: the scan posts the handlers, and without the drain they would run in
        // a later scan and be counted there.
        manager->scanDevices();
        drainMessages();
        // Taking the log out also empties it, so each call returns just its own events and an
        // empty result means that the scan reported nothing.
        return std::exchange (events, {});
    }

    CapturedOutput output;
    ScopedExchangeTimeouts timeouts;
    // Declared before the board and the manager, so that it is destroyed after them; the board
    // holds on to it for its ports.
    ScopedVirtualBackend backend;
    std::unique_ptr<SimulatedBoard> board;
    std::unique_ptr<MidiDeviceManager> manager;
    // Declared after the manager, so that the handlers, which capture this fixture, are
    // disconnected before the manager is destroyed.
    std::vector<nod::scoped_connection> connections;
    Events events;
    std::vector<CombinedMidiDeviceInfo> connectedPorts;
    bool acceptUpdates = false;
};

TEST_F (BoardLifecycle, UpToDateBoardIsAnnouncedEditPortFirstWhicheverPortIsListedFirst)
{
    struct Case
    {
        uint8_t model;
        BoardVersion version;
        bool playFirst;
    };
    // Versions at or above the built-in image of their model. The images are 1.11.82 for the main
    // models, 1.12.86 for FW4 and 1.13.92 for FW5, so 1.14.1 and 2.0.1 are newer than the image
    // and must not lead to an offer to go back.
    const Case cases[] = {
        { Simulator::modelMainA, { 1, 11, 82 }, true },
        { Simulator::modelMainB, { 1, 11, 82 }, false },
        { Simulator::modelFw4, { 1, 12, 86 }, true },
        { Simulator::modelFw5, { 1, 14, 1 }, false },
        { Simulator::modelMainA, { 2, 0, 1 }, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.model));
        makeBoard (boardAt (c.model, c.version, BoardMode::normal, c.playFirst));
        connectedPorts.clear();
        EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
        ASSERT_EQ (connectedPorts.size(), 2u);
        // The identifiers show that each announcement carries the right ports, which the names in
        // the event texts alone would not.
        EXPECT_EQ (connectedPorts[0].input.identifier, board->getPorts().editInput);
        EXPECT_EQ (connectedPorts[0].output.identifier, board->getPorts().editOutput);
        EXPECT_EQ (connectedPorts[1].input.identifier, board->getPorts().playInput);
        // With nothing changed, a further scan must not announce the board again.
        EXPECT_EQ (scan(), Events {});

        // Lost in either order (the removal follows the listing order).
        board->unplug();
        // The loss comes in the reverse order of the announcement, play port before edit port, for
        // both values of playFirst.
        EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
        board.reset();
    }
    // The captured output has gathered the lines of all five cases by now; one match for each text
    // is enough.
    EXPECT_NE (output.out().find ("Found new midi device: MIDIIN2 (Zelo)"), std::string::npos);
    EXPECT_NE (output.out().find ("Removed midi device: Zelo"), std::string::npos);
}

TEST_F (BoardLifecycle, ReplugAnnouncesTheBoardAgain)
{
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
    board->unplug();
    EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
    board->plug();
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
    // Out and in again between two scans: let go first, then found again.
    board->replug();
    // Five events from one scan: had the manager compared names alone, the board would have looked
    // unchanged and none of them would have come.
    EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit, upToDate, connectedEdit, connectedPlay }));
}

TEST_F (BoardLifecycle, TheDeviceOfTheCheckIsHandedOnConnectedOnceTheBoardIsReady)
{
    // Counts the devices the manager asks for, to show that one is made for each arrival and not
    // one for each port.
    int made = 0;
    manager->setEditDeviceFactory ([&] {
        ++made;
        return std::make_shared<MidiDevice>();
    });
    // Takes the key of the first port announced since connectedPorts was last cleared. The edit
    // port is announced first, so that is its key; at() throws if nothing was announced.
    const auto key = [this] { return connectedPorts.at (0).key; };

    // Up to date: the check's device is the edit port's, still connected.
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
    EXPECT_EQ (made, 1);
    auto device = manager->takeCheckedEditDevice (key());
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isConnected());
    std::vector<uint8_t> reply;
    // The device is not just marked as connected: a request on it is still answered by the board.
    EXPECT_TRUE (device->requestWithTimeout ("get08", reply, 3000));
    // Handed on once.
    EXPECT_EQ (manager->takeCheckedEditDevice (key()), nullptr);
    // Lets go of the test's own reference before the unplug, so that no device of the first
    // arrival is left here.
    device.reset();

    // Not taken before the board goes: let go with the board.
    board->unplug();
    EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
    board->plug();
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
    // The second arrival was checked on a device of its own; the first one was not used again.
    EXPECT_EQ (made, 2);
    board->unplug();
    EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
    // Nobody took the device of the second arrival. Once the board is gone the manager must not
    // give it out, as its ports no longer exist.
    EXPECT_EQ (manager->takeCheckedEditDevice (key()), nullptr);
    board.reset();

    // A board that is not ready hands nothing on; an updated one hands on the
    // device its new version was verified on.
    acceptUpdates = true;
    // key() reads the first entry, so the ports of the earlier arrivals have to go before the
    // updated board is announced.
    connectedPorts.clear();
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 80 }));
    // An accepted update takes three scans: the first asks and sends the board into its loader,
    // the second uploads the image, the third checks the new version and announces the board. Only
    // after the third is there a device to take.
    EXPECT_EQ (scan(), (Events { asked ("FW 1.11.80") }));
    EXPECT_EQ (scan(), Events {});
    EXPECT_EQ (scan(), (Events { updateSucceeded, connectedEdit, connectedPlay }));
    device = manager->takeCheckedEditDevice (key());
    ASSERT_NE (device, nullptr);
    EXPECT_TRUE (device->isConnected());
}

TEST_F (BoardLifecycle, AcceptedUpdateGoesThroughTheLoaderAndComesBackVerified)
{
    struct Case
    {
        uint8_t model;
        BoardVersion version;
        std::string shown;
        BoardVersion after;
    };
    // The versions are chosen for the comparison. 1.12.9 is older than 1.12.86 as a number, though
    // a comparison as text would put 9 after 86. 0.13.92 differs from its image in the first value
    // alone, so comparing just the later values would find it up to date.
    const Case cases[] = {
        { Simulator::modelMainA, { 1, 11, 80 }, "FW 1.11.80", { 1, 11, 82 } },
        { Simulator::modelFw4, { 1, 12, 9 }, "FW4 1.12.9", { 1, 12, 86 } },
        { Simulator::modelFw5, { 0, 13, 92 }, "FW5 0.13.92", { 1, 13, 92 } },
    };
    acceptUpdates = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.shown);
        makeBoard (boardAt (c.model, c.version));
        // Only the question so far. Success or failure is not known until the board is back, so
        // neither may be signalled here.
        EXPECT_EQ (scan(), (Events { asked (c.shown) }));
        EXPECT_EQ (board->getMode(), BoardMode::firmwareLoader);

        // The loader is found and the image uploaded; the board restarts.
        EXPECT_EQ (scan(), Events {});
        // The upload and the restart both belong to this one scan: the board is already back in
        // normal mode with the new version, but the manager has not looked at it yet.
        EXPECT_EQ (board->getMode(), BoardMode::normal);
        EXPECT_EQ (board->getFirmwareVersion(), c.after);

        EXPECT_EQ (scan(), (Events { updateSucceeded, connectedEdit, connectedPlay }));
        // front() is evaluated only when the expectation fails, and then the list has an entry.
        EXPECT_TRUE (board->getProblems().empty()) << board->getProblems().front();

        board->unplug();
        EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
        board.reset();
    }
}

TEST_F (BoardLifecycle, RefusedUpdateLeavesTheBoardUnannouncedUntilItIsPluggedAgain)
{
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 81 }));
    // A refusal is settled in the scan that asked: the question is followed at once by the
    // failure.
    EXPECT_EQ (scan(), (Events { asked ("FW 1.11.81"), updateFailed }));
    // The refused board is still plugged in, and a further scan must not ask about it again.
    EXPECT_EQ (scan(), Events {});
    EXPECT_EQ (board->getMode(), BoardMode::normal);

    board->unplug();
    // This scan is needed for the manager to see the ports go. It ends the refusal, so the next
    // arrival is checked and asked about afresh.
    scan();
    board->plug();
    acceptUpdates = true;
    EXPECT_EQ (scan(), (Events { asked ("FW 1.11.81") }));
    EXPECT_EQ (board->getMode(), BoardMode::firmwareLoader);
}

TEST_F (BoardLifecycle, BoardFoundInItsLoaderAsksWithAnUnknownVersion)
{
    // A board that is already in its loader when it is found gives no version to show, so the
    // question is asked with the unknown one.
    makeBoard (boardAt (Simulator::modelFw4, { 1, 12, 1 }, BoardMode::firmwareLoader));
    EXPECT_EQ (scan(), (Events { askedUnknown, updateFailed }));
    // After the refusal not even the description of an image has reached the board.
    EXPECT_TRUE (board->getFirmwareInfo().empty());

    board->unplug();
    scan();
    // The restart is done while the board is unplugged, so that the next scan meets it in its
    // loader from the start.
    board->restartInto (BoardMode::firmwareLoader);
    board->plug();
    acceptUpdates = true;
    // One scan fewer than from normal mode: the board is in its loader already, so the question
    // and the upload fall into the same scan.
    EXPECT_EQ (scan(), (Events { askedUnknown }));
    EXPECT_EQ (board->getFirmwareVersion(), (BoardVersion { 1, 12, 86 }));
    EXPECT_EQ (scan(), (Events { updateSucceeded, connectedEdit, connectedPlay }));
}

TEST_F (BoardLifecycle, FirstStageLoaderAsksForAReplugThenUpdatesWithoutAskingAgain)
{
    acceptUpdates = true;
    makeBoard (boardAt (Simulator::modelMainB, { 1, 2, 3 }, BoardMode::firstStageLoader));
    // The first-stage loader cannot take the image yet. The update is accepted here, but the user
    // has to replug the board before it can go on.
    EXPECT_EQ (scan(), (Events { askedUnknown, replug }));

    board->replug(); // comes back in its firmware loader
    // The acceptance given before the replug still holds, so the image is uploaded without a
    // second question.
    EXPECT_EQ (scan(), Events {});
    EXPECT_EQ (board->getFirmwareVersion(), (BoardVersion { 1, 11, 82 }));
    EXPECT_EQ (scan(), (Events { updateSucceeded, connectedEdit, connectedPlay }));

    acceptUpdates = false;
    board->unplug();
    // Lets the manager see the updated board go, so that what follows is a new arrival.
    scan();
    board->restartInto (BoardMode::firstStageLoader);
    board->plug();
    // The earlier acceptance ended with its update: the question comes again, and after a refusal
    // no replug is requested.
    EXPECT_EQ (scan(), (Events { askedUnknown, updateFailed }));
}

TEST_F (BoardLifecycle, BoardComingBackWithAnotherVersionFailsTheUpdate)
{
    acceptUpdates = true;
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 80 }));
    // The board will call itself 1.11.81 after the upload, although the image sent is 1.11.82.
    board->setVersionAfterUpload (BoardVersion { 1, 11, 81 });
    EXPECT_EQ (scan(), (Events { asked ("FW 1.11.80") }));
    EXPECT_EQ (scan(), Events {});
    // The upload itself went through. It is the version read back in the third scan that does not
    // match, so the failure comes here and not in the scan before.
    EXPECT_EQ (scan(), (Events { updateFailed }));
    // connectedPorts has not been cleared in this test, so this covers the three scans together.
    EXPECT_TRUE (connectedPorts.empty());
}

// Every fault of the board during the firmware check or the update ends in
// the signal that says so, and never in an announced board.
TEST_F (BoardLifecycle, FaultsEndInTheirSignals)
{
    struct Case
    {
        const char* what;
        BoardVersion version;
        // Sets one fault on an otherwise faultless board, so that each row shows the effect of
        // that fault alone.
        std::function<void (Faults&)> fault;
        // The events expected from two scans in a row, the second without any change made by the
        // test except, for loader faults, the fault itself.
        Events first, second;
    };
    // The version picks the stage a fault can reach. At 1.11.82 there is no update, so the fault
    // meets the check: most rows end as not recognized, while noise and a short delay are
    // tolerated. At 1.11.80 the update is asked for and accepted. A fault on cmd01 then fails it
    // in the same scan, since the board never gets into its loader; a fault on fwData shows one
    // scan later, during the upload.
    const Case cases[] = {
        { "silence", { 1, 11, 82 }, [] (Faults& f) { f.silence = true; }, { notRecognized }, {} },
        { "version 0", { 1, 11, 82 }, [] (Faults& f) { f.versionZero = true; }, { notRecognized }, {} },
        { "unknown model", { 1, 11, 82 }, [] (Faults& f) { f.unknownModel = true; }, { notRecognized }, {} },
        { "wrong-size replies", { 1, 11, 82 }, [] (Faults& f) { f.wrongSizeReplies = true; }, { notRecognized }, {} },
        { "multi-packet replies", { 1, 11, 82 }, [] (Faults& f) { f.multiPacketReplies = true; }, { notRecognized }, {} },
        { "nak on get08", { 1, 11, 82 }, [] (Faults& f) { f.nak.push_back (AnswerTarget::request ("get08")); }, { notRecognized }, {} },
        { "get00 late", { 1, 11, 82 }, [] (Faults& f) { f.late.push_back (AnswerTarget::request ("get00")); }, { notRecognized }, {} },
        { "noise", { 1, 11, 82 }, [] (Faults& f) { f.noise = true; }, { upToDate, connectedEdit, connectedPlay }, {} },
        { "slow get01", { 1, 11, 82 },
          [] (Faults& f) {
              // Slow and late are different faults: an answer slowed by 3 ms still arrives in time
              // and the board is accepted, while a late one, as in the get00 row, counts as none.
              f.slow.push_back (AnswerTarget::request ("get01"));
              f.slowDelay = std::chrono::milliseconds (3);
          },
          { upToDate, connectedEdit, connectedPlay }, {} },
        { "nak on cmd01", { 1, 11, 80 }, [] (Faults& f) { f.nak.push_back (AnswerTarget::header ("cmd01")); },
          { asked ("FW 1.11.80"), updateFailed }, {} },
        { "wrong ack on cmd01's packet", { 1, 11, 80 },
          [] (Faults& f) { f.wrongAck.push_back (AnswerTarget::dataPacket ("cmd01", 0)); },
          { asked ("FW 1.11.80"), updateFailed }, {} },
        { "late ack on cmd01", { 1, 11, 80 }, [] (Faults& f) { f.late.push_back (AnswerTarget::header ("cmd01")); },
          { asked ("FW 1.11.80"), updateFailed }, {} },
        { "nak in fwData", { 1, 11, 80 },
          [] (Faults& f) { f.nak.push_back (AnswerTarget::dataPacket ("fwData", 100)); },
          { asked ("FW 1.11.80") }, { updateFailed } },
        { "fwData packet dropped", { 1, 11, 80 },
          [] (Faults& f) { f.drop.push_back (AnswerTarget::dataPacket ("fwData", 1000)); },
          { asked ("FW 1.11.80") }, { updateFailed } },
        { "silent loader", { 1, 11, 80 }, [] (Faults& f) { f.silence = true; }, { asked ("FW 1.11.80") }, { notRecognized } },
    };

    acceptUpdates = true;
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        makeBoard (boardAt (Simulator::modelMainA, c.version));
        Faults faults;
        c.fault (faults);
        // Loader faults hit only once the board is in its loader.
        const bool loaderFault = c.first.size() == 1 && c.first[0] == asked ("FW 1.11.80");
        // loaderFault follows from the events expected of the first scan. "nak in fwData" expects
        // the question alone, so the first scan must succeed and the fault is set after it. "nak
        // on cmd01" expects the question and the failure, so its fault has to be there before. For
        // "silent loader" the difference decides the result: silence from the start would end the
        // check before the question.
        if (! loaderFault)
            board->setFaults (faults);
        EXPECT_EQ (scan(), c.first);
        if (loaderFault)
            board->setFaults (faults);
        EXPECT_EQ (scan(), c.second);
        board.reset();
        // Lets the manager see the ports go, so that the next row begins with a new arrival and
        // not with what this one left behind.
        scan();
        events.clear();
    }
}

// This build carries test images (made-up firmware data): a board reached
// through ports outside the process is a real one, so it is never offered an
// update nor sent an image, whatever version or mode it is in.
TEST_F (BoardLifecycle, TestImagesAreNeverOfferedOrSentToABoardOutsideTheProcess)
{
    // With real images built in, these boards would be offered an update, and what is expected
    // below would not hold.
    if (! builtInImagesAreTestImages())
        GTEST_SKIP() << "real firmware images are built in";
    // The boards of this test are put on this backend and not on the fixture's, which is what
    // makes the manager take them for boards outside the process.
    ScopedOutOfProcessBackend realPorts;
    acceptUpdates = true;
    // A board found ready keeps the device of its check connected, as an
    // up-to-date one does, so the edit port is opened once.
    manager->setEditDeviceFactory ([] { return std::make_shared<MidiDevice>(); });

    struct Case
    {
        uint8_t model;
        BoardVersion version;
        BoardMode mode;
        Events seen;
        const char* line;
    };
    // In normal mode even the old versions are announced as up to date; on the fixture's own
    // backend 1.11.80, 1.12.9 and 0.13.92 each lead to a question. A board found in either loader
    // cannot be used as it is, so it ends in a failure, again without a question, although
    // acceptUpdates would have said yes.
    const Case cases[] = {
        { Simulator::modelMainA, { 1, 11, 80 }, BoardMode::normal, { upToDate, connectedEdit, connectedPlay },
          "No firmware is built in (test images only): the board's FW 1.11.80 is kept" },
        { Simulator::modelFw4, { 1, 12, 9 }, BoardMode::normal, { upToDate, connectedEdit, connectedPlay },
          "the board's FW4 1.12.9 is kept" },
        { Simulator::modelFw5, { 0, 13, 92 }, BoardMode::normal, { upToDate, connectedEdit, connectedPlay },
          "the board's FW5 0.13.92 is kept" },
        { Simulator::modelFw4, { 1, 12, 1 }, BoardMode::firmwareLoader, { updateFailed }, "cannot be updated" },
        { Simulator::modelMainB, { 1, 2, 3 }, BoardMode::firstStageLoader, { updateFailed }, "cannot be updated" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.line);
        // The expected line has to come from this case, not from one before it.
        output.clear();
        {
            // The inner scope ends this board before the scan at the end of the loop, which then
            // sees it go.
            SimulatedBoard realBoard (*realPorts, boardAt (c.model, c.version, c.mode));
            connectedPorts.clear();
            EXPECT_EQ (scan(), c.seen);
            // The loader cases announce no port, so there is no key to ask with. In the others the
            // device is taken and dropped at once, so the manager no longer keeps it.
            if (! connectedPorts.empty())
                EXPECT_NE (manager->takeCheckedEditDevice (connectedPorts.at (0).key), nullptr);
            EXPECT_EQ (scan(), Events {});
            // The events alone would not show that nothing was sent. The board's own records do:
            // same mode, same version, no image description, no image data and no cmd01, the
            // command an update begins with.
            EXPECT_EQ (realBoard.getMode(), c.mode);
            EXPECT_EQ (realBoard.getFirmwareVersion(), c.version);
            EXPECT_TRUE (realBoard.getFirmwareInfo().empty());
            EXPECT_TRUE (realBoard.getFirmwareData().empty());
            for (const auto& command : realBoard.getCommands())
                EXPECT_NE (command.name, "cmd01");
        }
        EXPECT_NE (output.out().find (c.line), std::string::npos) << output.out();
        scan();
        events.clear();
    }
}

TEST_F (BoardLifecycle, FailedUploadStartsOverWithACheckOnTheNextArrival)
{
    acceptUpdates = true;
    makeBoard (boardAt (Simulator::modelFw4, { 1, 12, 80 }));
    EXPECT_EQ (scan(), (Events { asked ("FW4 1.12.80") }));
    Faults faults;
    // Refuses a packet of the image itself, so the failure comes in the second scan, with the
    // board still in its loader.
    faults.nak.push_back (AnswerTarget::dataPacket ("fwData", 10));
    board->setFaults (faults);
    EXPECT_EQ (scan(), (Events { updateFailed }));

    // The faults go first, then the board is brought back to normal mode, still with its old
    // version as the upload was not finished.
    board->setFaults ({});
    board->restartInto (BoardMode::normal);
    // The acceptance does not outlive the failed upload: the board is checked and asked about as
    // if it were new, unlike after a requested replug.
    EXPECT_EQ (scan(), (Events { asked ("FW4 1.12.80") }));
}

TEST_F (BoardLifecycle, SecondBoardIsReportedAndIgnored)
{
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
    // The same model, version and port names as the first board, so names alone cannot tell the
    // two apart.
    SimulatedBoard second (*backend, boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    // Empties the log, so that the two lines below can only come from the scan with the second
    // board.
    output.clear();
    EXPECT_EQ (scan(), (Events {}));
    EXPECT_NE (output.out().find ("Unexpected play port connection: Zelo"), std::string::npos);
    EXPECT_NE (output.out().find ("Unexpected edit port connection: MIDIIN2 (Zelo)"), std::string::npos);
}

// The platform lists a port's input and output in different scans: one side's
// listing is held for a scan, then both are listed as they are.
struct SplitListing
{
    const char* what;
    // The side whose listing is kept back, so the opposite of the side named in what: with the
    // outputs held, the inputs are listed first.
    VirtualMidiBackend::Listing heldFirst;
};
const SplitListing splitListings[] = {
    { "inputs listed first", VirtualMidiBackend::Listing::outputs },
    { "outputs listed first", VirtualMidiBackend::Listing::inputs },
};

// Adds scans that see a change in two halves. Everything else, the handlers and the board
// included, is the fixture's.
class SplitLifecycle : public BoardLifecycle
{
protected:
    // A scan with one side's listing held, then one with both as they are.
    std::pair<Events, Events> splitScan (VirtualMidiBackend::Listing held, const std::function<void()>& change)
    {
        // The listing is held before the change is made. The first scan then sees the change on
        // the other side alone, and the second sees the rest after the release.
        backend->holdListing (held);
        change();
        // Kept before the release, because scan() empties the log and the two halves are compared
        // separately.
        auto first = scan();
        backend->releaseListing (held);
        return { first, scan() };
    }
};

TEST_F (SplitLifecycle, BoardIsFoundAndLetGoWhicheverHalfIsListedFirst)
{
    struct Case
    {
        SplitListing listing;
        bool playFirst;
        // What the two scans of the unplug report; the plug is expected to give the same result in
        // all four cases.
        Events unplugFirst, unplugSecond;
    };
    const Case cases[] = {
        // Inputs go first: the play port's input goes with it, then the edit
        // port with both halves listed as one going pair.
        { splitListings[0], true, {}, { disconnectedPlay, disconnectedEdit } },
        { splitListings[0], false, {}, { disconnectedPlay, disconnectedEdit } },
        { splitListings[1], true, { disconnectedPlay, disconnectedEdit }, {} },
        { splitListings[1], false, { disconnectedPlay, disconnectedEdit }, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.listing.what) + (c.playFirst ? ", play port first" : ", edit port first"));
        const auto plugged = splitScan (c.listing.heldFirst, [&] { makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 82 }, BoardMode::normal, c.playFirst)); });
        // Half a board is not announced, nor reported as not recognized: the check waits until the
        // edit port has both its input and its output.
        EXPECT_EQ (plugged.first, Events {});
        EXPECT_EQ (plugged.second, (Events { upToDate, connectedEdit, connectedPlay }));
        ASSERT_EQ (connectedPorts.size(), 2u);
        // The play port is announced with both its halves, whichever came first.
        EXPECT_EQ (connectedPorts[1].input.identifier, board->getPorts().playInput);
        EXPECT_EQ (connectedPorts[1].output.identifier, board->getPorts().playOutput);
        EXPECT_EQ (scan(), Events {});

        // The unplug is listed in two steps too; the opposite order from the plug.
        const auto unplugged = splitScan (c.listing.heldFirst == VirtualMidiBackend::Listing::inputs ? VirtualMidiBackend::Listing::outputs
                                                                                                     : VirtualMidiBackend::Listing::inputs,
                                          [&] { board->unplug(); });
        // Which scan reports the loss depends on the inputs. If the outputs go first, as in the
        // first two cases, nothing is said until the inputs are gone as well; if the inputs go
        // first, both ports are let go at once and the second scan has nothing left to report.
        EXPECT_EQ (unplugged.first, c.unplugFirst);
        EXPECT_EQ (unplugged.second, c.unplugSecond);

        // Plugged once more, it is announced again at once.
        board->plug();
        // This time nothing is held: halves left over from the split unplug would delay or double
        // the announcement.
        EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
        board.reset();
        EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
        // The board was announced twice in this round, so four ports are listed by now, and the
        // next round expects exactly two.
        connectedPorts.clear();
    }
}

TEST_F (SplitLifecycle, LoaderListedInHalvesIsHandledOnceWhole)
{
    // Either loader's input alone is a play port until its output shows.
    for (const auto mode : { BoardMode::firmwareLoader, BoardMode::firstStageLoader })
        for (const auto& listing : splitListings)
        {
            SCOPED_TRACE (std::string (listing.what) + (mode == BoardMode::firmwareLoader ? ", firmware loader" : ", first-stage loader"));
            const auto found = splitScan (listing.heldFirst, [&] { makeBoard (boardAt (Simulator::modelFw4, { 1, 12, 1 }, mode)); });
            // With one half listed there must be neither a question nor an announcement as a play
            // port, although an input alone under a loader's name would pass for one.
            EXPECT_EQ (found.first, Events {});
            // Asked once for the whole loader. The failure follows because acceptUpdates is still
            // off.
            EXPECT_EQ (found.second, (Events { askedUnknown, updateFailed }));
            board.reset();
            // The loader was never announced as connected, so it leaves without a disconnect.
            EXPECT_EQ (scan(), Events {});
        }
}

TEST_F (SplitLifecycle, UpdateGoesThroughTheLoaderWithEveryListingSplit)
{
    acceptUpdates = true;
    for (const auto& listing : splitListings)
    {
        SCOPED_TRACE (listing.what);
        // Gathers the events of the six scans in order. The test fixes what is reported and in
        // which order, not which half of a split scan reports it.
        Events all;
        const auto append = [&all] (const std::pair<Events, Events>& scans) {
            all.insert (all.end(), scans.first.begin(), scans.first.end());
            all.insert (all.end(), scans.second.begin(), scans.second.end());
        };
        // Plugged (the check restarts the board into its loader), the loader
        // found (the upload restarts it normally), the board found again.
        append (splitScan (listing.heldFirst, [&] { makeBoard (boardAt (Simulator::modelFw5, { 1, 13, 1 })); }));
        EXPECT_EQ (board->getMode(), BoardMode::firmwareLoader);
        // There is nothing to change by hand here or in the next step: the board restarted by
        // itself during the step before.
        append (splitScan (listing.heldFirst, [] {}));
        EXPECT_EQ (board->getFirmwareVersion(), (BoardVersion { 1, 13, 92 }));
        append (splitScan (listing.heldFirst, [] {}));
        // One question, one success and one announcement in six scans: no half listing may start
        // the check or the update a second time.
        EXPECT_EQ (all, (Events { asked ("FW5 1.13.1"), updateSucceeded, connectedEdit, connectedPlay }));
        EXPECT_TRUE (board->getProblems().empty());
        board.reset();
        EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
    }
}

// A board that was never announced is let go without a word, whichever of
// its ports goes first.
TEST_F (BoardLifecycle, UnannouncedBoardGoesWithoutADisconnect)
{
    struct Case
    {
        const char* what;
        BoardVersion version;
        bool silent;
        Events found;
    };
    // Two ways to stay unannounced: a board that passed the check but whose update was refused,
    // and one that did not pass the check at all. acceptUpdates stays off for the first.
    const Case cases[] = {
        { "refused update", { 1, 11, 80 }, false, { asked ("FW 1.11.80"), updateFailed } },
        { "silent board", { 1, 11, 82 }, true, { notRecognized } },
    };
    for (const auto& c : cases)
        for (const bool playFirst : { true, false })
        {
            SCOPED_TRACE (std::string (c.what) + (playFirst ? ", play port first" : ", edit port first"));
            makeBoard (boardAt (Simulator::modelMainA, c.version, BoardMode::normal, playFirst));
            Faults faults;
            faults.silence = c.silent;
            board->setFaults (faults);
            EXPECT_EQ (scan(), c.found);
            board->unplug();
            // A disconnect without a connect before it would tell listeners of a port they have
            // never been given.
            EXPECT_EQ (scan(), Events {});
            board.reset();
        }
}

TEST_F (BoardLifecycle, UnpluggingAnIgnoredSecondBoardLeavesTheFirstConnected)
{
    for (const bool secondPlayFirst : { true, false })
    {
        SCOPED_TRACE (secondPlayFirst ? "second board's play port first" : "second board's edit port first");
        makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 82 }));
        EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
        {
            // The second board lives in the inner scope alone; its destruction at the closing
            // brace is the unplug that the next scan sees.
            SimulatedBoard second (*backend, boardAt (Simulator::modelMainA, { 1, 11, 82 }, BoardMode::normal, secondPlayFirst));
            EXPECT_EQ (scan(), Events {});
        }
        EXPECT_EQ (scan(), Events {});
        // The first board is still the one the record holds.
        board.reset();
        // Both disconnects must still come. Had the second board's going cleared the record, the
        // loss of the first would pass in silence.
        EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
    }
}

// A board built from single ports, so that its play and edit ports come and go
// in separate scans.
class SeparatePorts : public BoardLifecycle
{
protected:
    // The base comes first, as it makes the manager and connects the handlers. The three answers
    // given here are enough for the edit port to pass the check as up to date; any other request
    // gets an empty reply.
    void SetUp() override
    {
        BoardLifecycle::SetUp();
        edit.answerEverything ([] (const std::string& name) {
            if (name == "get08")
                return Bytes { 2, 0, 0, 0 };
            if (name == "get00")
                return Bytes { 111, 0, 0, 0 };
            if (name == "get01")
                return Bytes { 82, 0, 0, 0 };
            return Bytes {};
        });
    }

    void removeEdit() { editPort.reset(); }

    // Made when the fixture is constructed, so the edit port is listed before the first scan. As a
    // member of the derived class it is destroyed before the backend it is on.
    std::unique_ptr<ScriptedEditPort> editPort = std::make_unique<ScriptedEditPort> (*backend);
    // Refers to the port made above, so it may be used only until editPort is reset or given
    // another port.
    ScriptedEditPort& edit = *editPort;
};

TEST_F (SeparatePorts, PlayPortFirstIsAnnouncedOnceTheEditPortPassedTheCheck)
{
    // The edit port is listed from the start; take it away for the first scan.
    const auto editPair = edit.pair();
    // Both halves are taken out of the listing through the backend; the port object itself stays
    // until it is replaced below.
    backend->removePort (editPair.input.identifier);
    backend->removePort (editPair.output.identifier);

    const auto play = backend->addInput ("Zelo");
    // A play port alone says nothing about the board, so it is kept in mind but not announced
    // until an edit port has passed the check.
    EXPECT_EQ (scan(), Events {});

    editPort = std::make_unique<ScriptedEditPort> (*backend);
    // The new port does not take over the answers given in SetUp and needs its own. Here any name
    // other than get08 and get00 gets the reply meant for get01.
    editPort->answerEverything ([] (const std::string& name) {
        return name == "get08" ? Bytes { 2, 0, 0, 0 } : name == "get00" ? Bytes { 111, 0, 0, 0 } : Bytes { 82, 0, 0, 0 };
    });
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));

    // Only the play port goes: nothing; then the edit port: both, play first.
    backend->removePort (play);
    // The loss of the play port is held back as long as the edit port is there, and is reported
    // together with it.
    EXPECT_EQ (scan(), Events {});
    editPort.reset();
    EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
}

TEST_F (SeparatePorts, LoaderNameWithOnlyAnInputIsAPlayPort)
{
    // The scripted edit port is there from the start, so the check can pass and the input is
    // announced with the board. With an output beside it, the same name would have meant a loader.
    backend->addInput ("Zelo Bootloader");
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, "connected play Zelo Bootloader" }));
}

// Pairs written "name in/out" (identifiers; "-" for an absent port).
std::vector<CombinedMidiDeviceInfo> pairsOf (std::initializer_list<std::string> written)
{
    std::vector<CombinedMidiDeviceInfo> pairs;
    for (const auto& w : written)
    {
        // Names can contain spaces, so the last one separates them from the identifiers. "MIDIIN2
        // (Zelo) e/f" gives the name "MIDIIN2 (Zelo)", the input "e" and the output "f".
        const auto space = w.rfind (' ');
        const auto slash = w.find ('/', space);
        CombinedMidiDeviceInfo p;
        p.name = w.substr (0, space);
        const auto in = w.substr (space + 1, slash - space - 1);
        const auto out = w.substr (slash + 1);
        // For "-" the port information is left as it was made, with an empty identifier, which is
        // how an absent port is recognized.
        if (in != "-")
            p.input = { p.name, in };
        // The edit port's two halves have different names on the platform, and the pair goes by
        // the input's. For other ports both halves share one name.
        if (out != "-")
            p.output = { p.name == "MIDIIN2 (Zelo)" ? "MIDIOUT2 (Zelo)" : p.name, out };
        pairs.push_back (p);
    }
    return pairs;
}

// The way back from pairsOf, so that a mismatch prints in the same short form as the table. The
// output's own name is not part of it.
std::vector<std::string> written (const std::vector<CombinedMidiDeviceInfo>& pairs)
{
    std::vector<std::string> result;
    for (const auto& p : pairs)
        result.push_back (p.name + " " + (p.input.identifier.isEmpty() ? "-" : p.input.identifier.toStdString()) + "/"
                          + (p.output.identifier.isEmpty() ? "-" : p.output.identifier.toStdString()));
    return result;
}

TEST (DeviceLists, PairDiffFollowsNamesBothIdentifiersAndHalvesListedApart)
{
    using W = std::vector<std::string>;
    struct Case
    {
        const char* what;
        std::initializer_list<std::string> previous, current;
        W removed, regrouped, added;
    };
    // The input's identifier decides what counts as the same port. A play port that keeps its
    // input while its output comes or goes is regrouped; one whose input changes, comes or goes is
    // removed, added or both. Edit ports and loaders need both halves: when the output joins, the
    // lone input is removed and the whole pair added; when a half is lost, the pair is removed and
    // the remaining half is not added. The order of the lists does not matter, as the first row
    // shows.
    const Case cases[] = {
        { "unchanged", { "Zelo p/q", "Other x/-" }, { "Other x/-", "Zelo p/q" }, {}, {}, {} },
        { "new identifier under the same name, and a new pair", { "A 1/-", "B 2/-" }, { "B 2/-", "C 3/-", "A 9/-" },
          { "A 1/-" }, {}, { "C 3/-", "A 9/-" } },
        { "play port gains its output", { "Zelo p/-" }, { "Zelo p/q" }, {}, { "Zelo p/q" }, {} },
        { "play port loses its output", { "Zelo p/q" }, { "Zelo p/-" }, {}, { "Zelo p/-" }, {} },
        { "play port loses its input", { "Zelo p/q" }, { "Zelo -/q" }, { "Zelo p/q" }, {}, {} },
        { "play port's output comes first", { "Zelo -/q" }, { "Zelo p/q" }, { "Zelo -/q" }, {}, { "Zelo p/q" } },
        { "edit input gains its output", { "MIDIIN2 (Zelo) e/-" }, { "MIDIIN2 (Zelo) e/f" }, { "MIDIIN2 (Zelo) e/-" }, {},
          { "MIDIIN2 (Zelo) e/f" } },
        { "edit port loses its output", { "MIDIIN2 (Zelo) e/f" }, { "MIDIIN2 (Zelo) e/-" }, { "MIDIIN2 (Zelo) e/f" }, {}, {} },
        { "edit port loses its input", { "MIDIIN2 (Zelo) e/f" }, { "MIDIOUT2 (Zelo) -/f" }, { "MIDIIN2 (Zelo) e/f" }, {}, {} },
        { "input-only loader becomes the loader", { "Zelo Bootloader l/-" }, { "Zelo Bootloader l/m" },
          { "Zelo Bootloader l/-" }, {}, { "Zelo Bootloader l/m" } },
        { "loader loses its output", { "Zelo Bootloader l/m" }, { "Zelo Bootloader l/-" }, { "Zelo Bootloader l/m" }, {}, {} },
        { "a board in one scan, another's half in the next", { "Zelo p/q" }, { "Zelo p/q", "Zelo r/-" }, {}, {}, { "Zelo r/-" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Not const, because diffPortPairs also brings this list up to date.
        auto previous = pairsOf (c.previous);
        const auto current = pairsOf (c.current);
        const auto diff = diffPortPairs (current, previous);
        EXPECT_EQ (written (diff.removed), c.removed);
        EXPECT_EQ (written (diff.regrouped), c.regrouped);
        EXPECT_EQ (written (diff.added), c.added);
        // After the call the previous list has to equal the current one, order included, so that
        // the next scan is compared with this one.
        EXPECT_EQ (written (previous), written (current));
    }
}

TEST (DeviceLists, CombineFollowsNames)
{
    using Infos = juce::Array<juce::MidiDeviceInfo>;
    const auto infos = [] (std::initializer_list<std::pair<const char*, const char*>> entries) {
        Infos list;
        for (const auto& e : entries)
            list.add (juce::MidiDeviceInfo (e.first, e.second));
        return list;
    };
    // Inputs come first in their own order, each with the first free output of the fitting name;
    // outputs left over follow as pairs without an input. "Zelo" takes o2, so the second "Zelo"
    // output, o5, stays alone like "Spare". That makes three inputs and two leftovers, five pairs.
    const auto pairs = combineDeviceInfos (
        infos ({ { "MIDIIN2 (Zelo)", "i1" }, { "Zelo", "i2" }, { "Other", "i3" } }),
        infos ({ { "Zelo", "o2" }, { "MIDIOUT2 (Zelo)", "o1" }, { "Spare", "o4" }, { "Zelo", "o5" } }));
    ASSERT_EQ (pairs.size(), 5u);
    EXPECT_EQ (pairs[0].name, "MIDIIN2 (Zelo)");
    EXPECT_EQ (pairs[0].output.identifier, "o1");
    EXPECT_EQ (pairs[1].output.identifier, "o2");
    EXPECT_TRUE (pairs[2].output.identifier.isEmpty());
    EXPECT_EQ (pairs[3].name, "Spare");
    EXPECT_TRUE (pairs[3].input.identifier.isEmpty());
    EXPECT_EQ (pairs[4].output.identifier, "o5");
    // Combining the lists does not give out keys; the pairs leave it with none.
    for (const auto& p : pairs)
        EXPECT_TRUE (p.key.empty());
}

TEST (DeviceLists, ClassificationNeedsTheRightIdentifiers)
{
    const auto pair = [] (const char* name, const char* in, const char* out) {
        CombinedMidiDeviceInfo p;
        p.name = name;
        p.input = { name, in };
        p.output = { name, out };
        return p;
    };
    struct Case
    {
        CombinedMidiDeviceInfo p;
        bool loaderLoader, loader, edit, play;
    };
    // The kinds overlap: a first-stage loader also counts as a loader and as a play port, so code
    // that tells them apart has to ask for the narrower kind first. A loader needs both
    // identifiers, and without its output it is just a play port. An edit port needs both as well,
    // but is never a play port, and a play port needs its input. The name has to match from its
    // beginning: "Other Zelo" is none of them.
    const Case cases[] = {
        { pair ("Zelo Bootloader loader", "i", "o"), true, true, false, true },
        { pair ("Zelo Bootloader", "i", "o"), false, true, false, true },
        { pair ("Zelo Bootloader", "i", ""), false, false, false, true },
        { pair ("MIDIIN2 (Zelo)", "i", "o"), false, false, true, false },
        { pair ("MIDIIN2 (Zelo)", "", "o"), false, false, false, false },
        { pair ("Zelo", "i", ""), false, false, false, true },
        { pair ("Zelo", "", "o"), false, false, false, false },
        { pair ("Other Zelo", "i", "o"), false, false, false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.p.name + " " + c.p.input.identifier.toStdString() + "/" + c.p.output.identifier.toStdString());
        EXPECT_EQ (isBootloaderLoader (c.p), c.loaderLoader);
        EXPECT_EQ (isBootloader (c.p), c.loader);
        EXPECT_EQ (isEditPort (c.p), c.edit);
        EXPECT_EQ (isPlayPort (c.p), c.play);
    }
}

TEST (DeviceManagerLifetime, PostedScansAndHandlersOfADestroyedManagerDoNothing)
{
    CapturedOutput output;
    ScopedVirtualBackend backend;
    SimulatedBoard board (*backend, boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    // Outside the manager's scope, because the handler refers to it and the queue is drained after
    // that scope has ended.
    bool announced = false;
    {
        MidiDeviceManager::Options options;
        options.startPolling = false;
        MidiDeviceManager manager (options);
        nod::scoped_connection c = manager.deviceConnected.connect ([&] (CombinedMidiDeviceInfo, bool) { announced = true; });
        manager.scanDevices(); // posts the handlers, which are still queued
    }
    drainMessages();
    EXPECT_FALSE (announced);
    // The connection is already gone when the queue is drained, so the flag alone would not show
    // that a posted handler ran. The line it would have logged does.
    EXPECT_EQ (output.out().find ("Found new midi device"), std::string::npos);
}

TEST (DeviceManagerLifetime, PollingFindsTheBoardAndStopsOnDestruction)
{
    CapturedOutput output;
    ScopedVirtualBackend backend;
    SimulatedBoard board (*backend, boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    MidiDeviceManager::Options options;
    // startPolling is left at its default, which the check below shows to be on. The short
    // interval keeps the test quick.
    options.pollInterval = std::chrono::milliseconds (2);
    auto manager = std::make_unique<MidiDeviceManager> (options);
    ASSERT_TRUE (manager->isPolling());
    int connected = 0;
    // Connected after polling has begun, yet nothing is missed: the handlers are posted to the
    // message queue, which is not pumped before the next line. For the same reason a plain int
    // will do as the counter.
    nod::scoped_connection c = manager->deviceConnected.connect ([&] (CombinedMidiDeviceInfo, bool) { ++connected; });
    // Two connects, one for the edit port and one for the play port. The limit keeps a board that
    // is not found from hanging the test.
    EXPECT_TRUE (pumpMessagesUntil ([&] { return connected == 2; }, 10000));
    board.unplug();
    int disconnected = 0;
    nod::scoped_connection d = manager->deviceDisconnected.connect ([&] (CombinedMidiDeviceInfo, bool) { ++disconnected; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return disconnected == 2; }, 10000));
    // The handlers are taken off while the manager still exists; it is destroyed before the
    // connection objects go out of scope.
    c.disconnect();
    d.disconnect();
    manager.reset();
    // Whatever the polling had posted before it stopped is run now, without its manager, and must
    // do nothing.
    drainMessages();
}

} // namespace
