// The device manager and the board's lifecycle against the simulated board:
// scans run on demand and their handlers are drained from the message queue.

#include <gtest/gtest.h>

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

std::string asked (const std::string& version) { return "update available for " + version; }

SimulatedBoard::Options boardAt (uint8_t model, BoardVersion version, BoardMode mode = BoardMode::normal, bool playFirst = true)
{
    SimulatedBoard::Options o;
    o.modelByte = model;
    o.firmware = version;
    o.mode = mode;
    o.playPortFirst = playFirst;
    return o;
}

class BoardLifecycle : public ::testing::Test
{
protected:
    void SetUp() override
    {
        MidiDeviceManager::Options options;
        options.startPolling = false;
        manager = std::make_unique<MidiDeviceManager> (options);

        connections.emplace_back (manager->boardNotRecognized.connect ([this] { events.push_back (notRecognized); }));
        connections.emplace_back (manager->updateAvailable.connect ([this] (const FirmwareVersion& v, bool& accept) {
            events.push_back (v.isKnown() ? asked (v.toString (" ")) : askedUnknown);
            for (auto value : v.values)
                EXPECT_TRUE (v.isKnown() || value == -1);
            accept = acceptUpdates;
        }));
        connections.emplace_back (manager->replugRequested.connect ([this] { events.push_back (replug); }));
        connections.emplace_back (manager->updateFailed.connect ([this] { events.push_back (updateFailed); }));
        connections.emplace_back (manager->updateSucceeded.connect ([this] { events.push_back (updateSucceeded); }));
        connections.emplace_back (manager->alreadyUpToDate.connect ([this] { events.push_back (upToDate); }));
        connections.emplace_back (manager->deviceConnected.connect ([this] (CombinedMidiDeviceInfo port, bool play) {
            events.push_back ("connected " + std::string (play ? "play " : "") + port.name);
            connectedPorts.push_back (port);
        }));
        connections.emplace_back (manager->deviceDisconnected.connect ([this] (CombinedMidiDeviceInfo port, bool play) {
            events.push_back ("disconnected " + std::string (play ? "play " : "") + port.name);
        }));
    }

    void makeBoard (const SimulatedBoard::Options& options) { board = std::make_unique<SimulatedBoard> (*backend, options); }

    // One scan and everything it posted.
    Events scan()
    {
        manager->scanDevices();
        drainMessages();
        return std::exchange (events, {});
    }

    CapturedOutput output;
    ScopedExchangeTimeouts timeouts;
    ScopedVirtualBackend backend;
    std::unique_ptr<SimulatedBoard> board;
    std::unique_ptr<MidiDeviceManager> manager;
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
        EXPECT_EQ (connectedPorts[0].input.identifier, board->getPorts().editInput);
        EXPECT_EQ (connectedPorts[0].output.identifier, board->getPorts().editOutput);
        EXPECT_EQ (connectedPorts[1].input.identifier, board->getPorts().playInput);
        EXPECT_EQ (scan(), Events {});

        // Lost in either order (the removal follows the listing order).
        board->unplug();
        EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
        board.reset();
    }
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
    EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit, upToDate, connectedEdit, connectedPlay }));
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
        EXPECT_EQ (scan(), (Events { asked (c.shown) }));
        EXPECT_EQ (board->getMode(), BoardMode::firmwareLoader);

        // The loader is found and the image uploaded; the board restarts.
        EXPECT_EQ (scan(), Events {});
        EXPECT_EQ (board->getMode(), BoardMode::normal);
        EXPECT_EQ (board->getFirmwareVersion(), c.after);

        EXPECT_EQ (scan(), (Events { updateSucceeded, connectedEdit, connectedPlay }));
        EXPECT_TRUE (board->getProblems().empty()) << board->getProblems().front();

        board->unplug();
        EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
        board.reset();
    }
}

TEST_F (BoardLifecycle, RefusedUpdateLeavesTheBoardUnannouncedUntilItIsPluggedAgain)
{
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 81 }));
    EXPECT_EQ (scan(), (Events { asked ("FW 1.11.81"), updateFailed }));
    EXPECT_EQ (scan(), Events {});
    EXPECT_EQ (board->getMode(), BoardMode::normal);

    board->unplug();
    scan();
    board->plug();
    acceptUpdates = true;
    EXPECT_EQ (scan(), (Events { asked ("FW 1.11.81") }));
    EXPECT_EQ (board->getMode(), BoardMode::firmwareLoader);
}

TEST_F (BoardLifecycle, BoardFoundInItsLoaderAsksWithAnUnknownVersion)
{
    makeBoard (boardAt (Simulator::modelFw4, { 1, 12, 1 }, BoardMode::firmwareLoader));
    EXPECT_EQ (scan(), (Events { askedUnknown, updateFailed }));
    EXPECT_TRUE (board->getFirmwareInfo().empty());

    board->unplug();
    scan();
    board->restartInto (BoardMode::firmwareLoader);
    board->plug();
    acceptUpdates = true;
    EXPECT_EQ (scan(), (Events { askedUnknown }));
    EXPECT_EQ (board->getFirmwareVersion(), (BoardVersion { 1, 12, 86 }));
    EXPECT_EQ (scan(), (Events { updateSucceeded, connectedEdit, connectedPlay }));
}

TEST_F (BoardLifecycle, FirstStageLoaderAsksForAReplugThenUpdatesWithoutAskingAgain)
{
    acceptUpdates = true;
    makeBoard (boardAt (Simulator::modelMainB, { 1, 2, 3 }, BoardMode::firstStageLoader));
    EXPECT_EQ (scan(), (Events { askedUnknown, replug }));

    board->replug(); // comes back in its firmware loader
    EXPECT_EQ (scan(), Events {});
    EXPECT_EQ (board->getFirmwareVersion(), (BoardVersion { 1, 11, 82 }));
    EXPECT_EQ (scan(), (Events { updateSucceeded, connectedEdit, connectedPlay }));

    acceptUpdates = false;
    board->unplug();
    scan();
    board->restartInto (BoardMode::firstStageLoader);
    board->plug();
    EXPECT_EQ (scan(), (Events { askedUnknown, updateFailed }));
}

TEST_F (BoardLifecycle, BoardComingBackWithAnotherVersionFailsTheUpdate)
{
    acceptUpdates = true;
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 80 }));
    board->setVersionAfterUpload (BoardVersion { 1, 11, 81 });
    EXPECT_EQ (scan(), (Events { asked ("FW 1.11.80") }));
    EXPECT_EQ (scan(), Events {});
    EXPECT_EQ (scan(), (Events { updateFailed }));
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
        std::function<void (Faults&)> fault;
        Events first, second;
    };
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
        if (! loaderFault)
            board->setFaults (faults);
        EXPECT_EQ (scan(), c.first);
        if (loaderFault)
            board->setFaults (faults);
        EXPECT_EQ (scan(), c.second);
        board.reset();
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
    faults.nak.push_back (AnswerTarget::dataPacket ("fwData", 10));
    board->setFaults (faults);
    EXPECT_EQ (scan(), (Events { updateFailed }));

    board->setFaults ({});
    board->restartInto (BoardMode::normal);
    EXPECT_EQ (scan(), (Events { asked ("FW4 1.12.80") }));
}

TEST_F (BoardLifecycle, SecondBoardIsReportedAndIgnored)
{
    makeBoard (boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));
    SimulatedBoard second (*backend, boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    output.clear();
    EXPECT_EQ (scan(), (Events {}));
    EXPECT_NE (output.out().find ("Unexpected play port connection: Zelo"), std::string::npos);
    EXPECT_NE (output.out().find ("Unexpected edit port connection: MIDIIN2 (Zelo)"), std::string::npos);
}

// A board built from single ports, so that its play and edit ports come and go
// in separate scans.
class SeparatePorts : public BoardLifecycle
{
protected:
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

    std::unique_ptr<ScriptedEditPort> editPort = std::make_unique<ScriptedEditPort> (*backend);
    ScriptedEditPort& edit = *editPort;
};

TEST_F (SeparatePorts, PlayPortFirstIsAnnouncedOnceTheEditPortPassedTheCheck)
{
    // The edit port is listed from the start; take it away for the first scan.
    const auto editPair = edit.pair();
    backend->removePort (editPair.input.identifier);
    backend->removePort (editPair.output.identifier);

    const auto play = backend->addInput ("Zelo");
    EXPECT_EQ (scan(), Events {});

    editPort = std::make_unique<ScriptedEditPort> (*backend);
    editPort->answerEverything ([] (const std::string& name) {
        return name == "get08" ? Bytes { 2, 0, 0, 0 } : name == "get00" ? Bytes { 111, 0, 0, 0 } : Bytes { 82, 0, 0, 0 };
    });
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, connectedPlay }));

    // Only the play port goes: nothing; then the edit port: both, play first.
    backend->removePort (play);
    EXPECT_EQ (scan(), Events {});
    editPort.reset();
    EXPECT_EQ (scan(), (Events { disconnectedPlay, disconnectedEdit }));
}

TEST_F (SeparatePorts, LoaderNameWithOnlyAnInputIsAPlayPort)
{
    backend->addInput ("Zelo Bootloader");
    EXPECT_EQ (scan(), (Events { upToDate, connectedEdit, "connected play Zelo Bootloader" }));
}

TEST (DeviceLists, DiffAndCombineFollowNamesAndIdentifiers)
{
    using Infos = juce::Array<juce::MidiDeviceInfo>;
    const auto infos = [] (std::initializer_list<std::pair<const char*, const char*>> entries) {
        Infos list;
        for (const auto& e : entries)
            list.add (juce::MidiDeviceInfo (e.first, e.second));
        return list;
    };
    Infos previous = infos ({ { "A", "1" }, { "B", "2" } });
    auto diff = diffDeviceLists (infos ({ { "B", "2" }, { "C", "3" }, { "A", "9" } }), previous);
    ASSERT_EQ (diff.added.size(), 2);
    EXPECT_EQ (diff.added[0].identifier, "3");
    EXPECT_EQ (diff.added[1].identifier, "9");
    ASSERT_EQ (diff.removed.size(), 1);
    EXPECT_EQ (diff.removed[0].identifier, "1");
    EXPECT_EQ (previous.size(), 3);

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
    EXPECT_EQ (output.out().find ("Found new midi device"), std::string::npos);
}

TEST (DeviceManagerLifetime, PollingFindsTheBoardAndStopsOnDestruction)
{
    CapturedOutput output;
    ScopedVirtualBackend backend;
    SimulatedBoard board (*backend, boardAt (Simulator::modelMainA, { 1, 11, 82 }));
    MidiDeviceManager::Options options;
    options.pollInterval = std::chrono::milliseconds (2);
    auto manager = std::make_unique<MidiDeviceManager> (options);
    ASSERT_TRUE (manager->isPolling());
    int connected = 0;
    nod::scoped_connection c = manager->deviceConnected.connect ([&] (CombinedMidiDeviceInfo, bool) { ++connected; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return connected == 2; }, 10000));
    board.unplug();
    int disconnected = 0;
    nod::scoped_connection d = manager->deviceDisconnected.connect ([&] (CombinedMidiDeviceInfo, bool) { ++disconnected; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return disconnected == 2; }, 10000));
    c.disconnect();
    d.disconnect();
    manager.reset();
    drainMessages();
}

} // namespace
