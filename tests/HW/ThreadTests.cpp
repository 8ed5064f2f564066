// The board link with the board on threads of its own: replies and module
// reports arrive on another thread while the message thread waits, as with a
// platform MIDI input thread. Run under ThreadSanitizer too.

#include <gtest/gtest.h>

#include <condition_variable>
#include <limits>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "HW/Firmware/FirmwareImages.h"
#include "HW/MidiDeviceManager.h"
#include "HW/PlayDevice.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "HW/ZeloDevice.h"
#include "HW/ZeloUpdater.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test;
using Simulator::AnswerTarget;
using Simulator::BoardMode;
using Simulator::BoardVersion;
using Simulator::SimulatedBoard;

SimulatedBoard::Options threadedBoard (uint8_t model, BoardVersion version, BoardMode mode = BoardMode::normal)
{
    SimulatedBoard::Options o;
    o.delivery = SimulatedBoard::Delivery::ownThread;
    o.latency = std::chrono::microseconds (50);
    o.modelByte = model;
    o.firmware = version;
    o.mode = mode;
    return o;
}

// What the MIDI-thread slots saw, for the test thread to wait on.
class Inbox
{
public:
    void add (std::string item)
    {
        {
            std::lock_guard<std::mutex> l (lock);
            items.push_back (std::move (item));
        }
        changed.notify_all();
    }

    bool waitForCount (size_t count)
    {
        std::unique_lock<std::mutex> l (lock);
        return changed.wait_for (l, std::chrono::seconds (20), [&] { return items.size() >= count; });
    }

    std::vector<std::string> take()
    {
        std::lock_guard<std::mutex> l (lock);
        return std::exchange (items, {});
    }

private:
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> items;
};

class ThreadedBoard : public ::testing::Test
{
protected:
    CapturedOutput output;
    ScopedExchangeTimeouts timeouts { 5000.0, 5000.0 };
    ScopedVirtualBackend backend { VirtualMidiBackend::Delivery::deliveryThread };
};

TEST_F (ThreadedBoard, RequestsWaitForAnswersFromAnotherThread)
{
    SimulatedBoard board (*backend, threadedBoard (Simulator::modelFw4, { 1, 12, 80 }));
    Simulator::Faults faults;
    faults.slow.push_back (AnswerTarget::request ("get01"));
    faults.slowDelay = std::chrono::milliseconds (30);
    board.setFaults (faults);

    auto device = std::make_shared<MidiDevice>();
    ASSERT_TRUE (device->connect (findPair (*backend, "MIDIIN2 (Zelo)")));
    std::vector<uint8_t> reply;
    // No limit (zero or below): the wait lasts until the slow answer comes.
    for (const double noLimit : { 0.0, -1.0 })
    {
        SCOPED_TRACE (noLimit);
        reply.clear();
        ASSERT_TRUE (device->requestWithTimeout ("get01", reply, noLimit));
        EXPECT_EQ (reply, (Bytes { 80, 0, 0, 0 }));
    }
    // A limit shorter than the board's delay fails. The late answer comes in
    // before the next request starts and is not taken for that one's.
    EXPECT_FALSE (device->requestWithTimeout ("get01", reply, 5.0));
    board.waitUntilIdle();
    backend->waitUntilDelivered();
    ASSERT_TRUE (device->requestWithTimeout ("get00", reply, 5000.0));
    EXPECT_EQ (reply, (Bytes { 112, 0, 0, 0 }));
    board.waitUntilIdle();
}

TEST_F (ThreadedBoard, LimitsTooLargeForTheClockWaitForTheAnswer)
{
    SimulatedBoard board (*backend, threadedBoard (Simulator::modelFw4, { 1, 12, 80 }));
    Simulator::Faults faults;
    faults.slow.push_back (AnswerTarget::request ("get01"));
    faults.slowDelay = std::chrono::milliseconds (30);
    board.setFaults (faults);

    auto device = std::make_shared<MidiDevice>();
    ASSERT_TRUE (device->connect (findPair (*backend, "MIDIIN2 (Zelo)")));
    // Each overflows a conversion to nanoseconds; none may fail at once.
    for (const double huge : { std::numeric_limits<double>::infinity(), 1e300, 1e16, 9.3e12 })
    {
        SCOPED_TRACE (huge);
        std::vector<uint8_t> reply;
        ASSERT_TRUE (device->requestWithTimeout ("get01", reply, huge));
        EXPECT_EQ (reply, (Bytes { 80, 0, 0, 0 }));
    }
    board.waitUntilIdle();
}

TEST_F (ThreadedBoard, FirmwareUploadArrivesWhole)
{
    SimulatedBoard board (*backend, threadedBoard (Simulator::modelFw4, { 1, 0, 1 }, BoardMode::firmwareLoader));
    {
        ZeloUpdater updater (findPair (*backend, "Zelo Bootloader"));
        updater.uploadFirmwareForModel();
        EXPECT_TRUE (updater.isOk());
    }
    board.waitUntilIdle();
    const auto& image = firmwareImageFw4();
    EXPECT_EQ (board.getFirmwareData(), Bytes (image.data + 16, image.data + image.size));
    EXPECT_EQ (board.getFirmwareVersion(), (BoardVersion { 1, 12, 86 }));
    EXPECT_TRUE (board.getProblems().empty());
}

TEST_F (ThreadedBoard, ModuleReportsReachSlotsConnectedBeforeTheInputStarts)
{
    SimulatedBoard board (*backend, threadedBoard (Simulator::modelMainA, { 1, 11, 82 }));
    board.plugModule (2, { 22, 1, 4, 2, {} });

    Inbox inbox;
    auto device = std::make_shared<ZeloDevice> (nullptr);
    ASSERT_TRUE (device->connect (findPair (*backend, "MIDIIN2 (Zelo)"), false));
    std::vector<nod::scoped_connection> connections;
    connections.emplace_back (device->moduleDidAppear.connect (
        [&] (int p, Zelo::Vemo::Data::Module t, int, Zelo::Vemo::Data::ModuleColor c, int, ZeloDevice*) {
            inbox.add (fmt::format ("in {} type {} colour {}", p, static_cast<int> (t), static_cast<int> (c)));
        }));
    connections.emplace_back (device->moduleDidDisappear.connect ([&] (int p, ZeloDevice*) { inbox.add (fmt::format ("out {}", p)); }));
    device->startInput();

    auto play = std::make_shared<PlayDevice>();
    ASSERT_TRUE (play->connect (findPair (*backend, "Zelo"), false));
    connections.emplace_back (play->messageReceived.connect ([&] (const std::string&, const uint8_t* data, size_t size) {
        inbox.add (fmt::format ("play {}", size > 0 ? data[0] : 0));
    }));
    play->startInput();

    EXPECT_TRUE (device->requestModuleReports());
    ASSERT_TRUE (inbox.waitForCount (1));
    board.plugModule (5, { 5, 0, 16, 0, {} });
    board.pullModule (2);
    ASSERT_TRUE (inbox.waitForCount (3));
    board.sendPlayMessage (juce::MidiMessage::noteOn (1, 60, 0.5f));
    ASSERT_TRUE (inbox.waitForCount (4));

    // Module data requests run while reports may come in.
    EXPECT_FALSE (device->readSlotData (5).empty());
    EXPECT_FALSE (device->readBoardData().empty());

    // Stop the inputs before the slots go.
    device->stopInput();
    play->stopInput();
    connections.clear();
    EXPECT_EQ (inbox.take(), (std::vector<std::string> { "in 2 type 22 colour 4", "in 5 type 5 colour 16", "out 2", "play 144" }));
}

TEST_F (ThreadedBoard, PollingManagerUpdatesTheBoardAndAnnouncesIt)
{
    SimulatedBoard board (*backend, threadedBoard (Simulator::modelFw5, { 1, 13, 1 }));
    MidiDeviceManager::Options options;
    options.pollInterval = std::chrono::milliseconds (3);
    auto manager = std::make_unique<MidiDeviceManager> (options);

    std::vector<std::string> events;
    std::vector<nod::scoped_connection> connections;
    connections.emplace_back (manager->updateAvailable.connect ([&] (const FirmwareVersion& v, bool& accept) {
        events.push_back (v.toString (""));
        accept = true;
    }));
    connections.emplace_back (manager->updateSucceeded.connect ([&] { events.push_back ("succeeded"); }));
    connections.emplace_back (manager->updateFailed.connect ([&] { events.push_back ("failed"); }));
    connections.emplace_back (manager->boardNotRecognized.connect ([&] { events.push_back ("not recognized"); }));
    connections.emplace_back (manager->deviceConnected.connect ([&] (CombinedMidiDeviceInfo p, bool play) {
        events.push_back (play ? "play" : "edit");
    }));

    EXPECT_TRUE (pumpMessagesUntil ([&] { return events.size() >= 4; }, 20000));
    EXPECT_EQ (events, (std::vector<std::string> { "FW5 1.13.1", "succeeded", "edit", "play" }));
    EXPECT_EQ (board.getFirmwareVersion(), (BoardVersion { 1, 13, 92 }));

    connections.clear();
    manager.reset();
    drainMessages();
}

// The board is unplugged and plugged again on another thread while the
// manager scans, so that scans see its ports half gone or half there; each
// replug must still be let go and announced again.
TEST_F (ThreadedBoard, ReplugsOnAnotherThreadAreEachLetGoAndAnnouncedAgain)
{
    SimulatedBoard board (*backend, threadedBoard (Simulator::modelMainA, { 1, 11, 82 }));
    MidiDeviceManager::Options options;
    options.pollInterval = std::chrono::milliseconds (1);
    auto manager = std::make_unique<MidiDeviceManager> (options);

    int connected = 0, disconnected = 0, failures = 0;
    std::vector<nod::scoped_connection> connections;
    connections.emplace_back (manager->deviceConnected.connect ([&] (CombinedMidiDeviceInfo, bool) { ++connected; }));
    connections.emplace_back (manager->deviceDisconnected.connect ([&] (CombinedMidiDeviceInfo, bool) { ++disconnected; }));
    connections.emplace_back (manager->updateFailed.connect ([&] { ++failures; }));
    ASSERT_TRUE (pumpMessagesUntil ([&] { return connected == 2; }, 20000));

    constexpr int replugs = 40;
    for (int i = 1; i <= replugs; ++i)
    {
        std::thread cable ([&board] {
            board.unplug();
            std::this_thread::sleep_for (std::chrono::microseconds (100));
            board.plug();
        });
        // A scan may pair an old half with a new one while the cable moves;
        // the check of such a pair fails, and the next scan finds the board.
        const bool announced = pumpMessagesUntil ([&] { return connected == 2 * (i + 1) && disconnected == 2 * i; }, 30000);
        cable.join();
        ASSERT_TRUE (announced) << "replug " << i << ": " << connected << " connected, " << disconnected << " disconnected";
    }
    EXPECT_EQ (failures, 0);

    connections.clear();
    manager.reset();
    drainMessages();
}

TEST_F (ThreadedBoard, ManagerWithTheUsualIntervalStopsWithoutWaitingItOut)
{
    SimulatedBoard board (*backend, threadedBoard (Simulator::modelMainA, { 1, 11, 82 }));
    auto manager = std::make_unique<MidiDeviceManager>();
    int connected = 0;
    nod::scoped_connection c = manager->deviceConnected.connect ([&] (CombinedMidiDeviceInfo, bool) { ++connected; });
    EXPECT_TRUE (pumpMessagesUntil ([&] { return connected == 2; }, 20000));
    // The polling thread sleeps its 1.5 s now; destruction wakes it.
    c.disconnect();
    manager.reset();
    drainMessages();
}

} // namespace
