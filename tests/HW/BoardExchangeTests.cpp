// The edit-port device against the simulated board, whose reader and writer
// are its own: configurations, requests and module reports.

#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "HW/Simulator/SimulatedBoard.h"
#include "HW/ZeloDevice.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test;
using Simulator::SimulatedBoard;

// Each test drives one connected ZeloDevice against the simulated board and compares what the
// board kept or what the device reported. The two module signals are flattened into strings, "in
// <position> <type> ..." and "out <position>", so that kind, order and number of reports are
// checked by one vector comparison. Members are destroyed in reverse order: the connections go
// before the device, and the board before the backend it refers to.
class BoardExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp here, with no handler connected and no input started.
        ASSERT_TRUE (device->connect (findPair (*backend, "MIDIIN2 (Zelo)"), false));
        connections.emplace_back (device->moduleDidAppear.connect (
            [this] (int p, Zelo::Vemo::Data::Module t, int f, Zelo::Vemo::Data::ModuleColor c, int s, ZeloDevice*) {
                reports.push_back (fmt::format ("in {} {} {} {} {}", p, static_cast<int> (t), f, static_cast<int> (c), s));
            }));
        connections.emplace_back (device->moduleDidDisappear.connect (
            [this] (int p, ZeloDevice*) { reports.push_back (fmt::format ("out {}", p)); }));
        // Started last, so that the handlers are in place before the first report can come in.
        device->startInput();
    }

    CapturedOutput output;
    ScopedExchangeTimeouts timeouts;
    ScopedVirtualBackend backend;
    SimulatedBoard board { *backend };
    std::shared_ptr<ZeloDevice> device = std::make_shared<ZeloDevice> (nullptr);
    std::vector<nod::scoped_connection> connections;
    std::vector<std::string> reports;
};

// The board keeps exactly what was sent, for every length a packet split
// can produce.
TEST_F (BoardExchange, ConfigurationsOfEveryLengthUpTo300ArriveIntact)
{
    // The fixed seed gives the same bytes on each run, so a failing length can be repeated.
    std::mt19937 random (4242);
    for (size_t n = 0; n <= 300; ++n)
    {
        Bytes data (n);
        for (auto& b : data)
            b = static_cast<uint8_t> (random());
        // Lengths walk round the six positions: 0 goes to 1, 5 to 6, and 6 to 1 again. From length
        // 6 on, each write replaces a configuration one byte longer than the one six steps before,
        // so remains of the old one would show.
        const int position = 1 + static_cast<int> (n % 6);
        device->writeSlotData (position, data);
        const auto kept = board.getConfiguration (position);
        // Length 0 counts too: an empty configuration must be kept as an empty value, not as none.
        ASSERT_TRUE (kept.has_value()) << n;
        EXPECT_EQ (*kept, data) << "length " << n;
        ASSERT_FALSE (board.getCommands().empty());
        EXPECT_EQ (board.getCommands().back().name, fmt::format ("set{}", 40 + position));
    }
    // No module is plugged in this test, so a complaint about an empty position is the one kind of
    // problem accepted.
    for (const auto& problem : board.getProblems())
        EXPECT_NE (problem.find ("empty position"), std::string::npos) << problem;
}

TEST_F (BoardExchange, ModulesAreReportedOnRequestAndWhenPluggedOrPulled)
{
    // The first four numbers come back in the report in the same order; the trailing bytes are
    // module data and are not part of it.
    board.plugModule (1, { 22, 3, 5, 7, { 9, 9 } });
    board.plugModule (4, { 10, 0, 16, 99, {} });
    const std::vector<std::string> both { "in 1 22 3 5 7", "in 4 10 0 16 99" };
    EXPECT_EQ (reports, both);
    reports.clear();
    ASSERT_TRUE (device->requestModuleReports());
    EXPECT_EQ (reports, both);

    reports.clear();
    board.pullModule (1);
    board.plugModule (6, { 5, 12, 3, 7, {} });
    EXPECT_EQ (reports, (std::vector<std::string> { "out 1", "in 6 5 12 3 7" }));

    EXPECT_EQ (device->readSlotData (6), board.getModule (6)->data);
    EXPECT_TRUE (device->readSlotData (1).empty()); // an empty position is refused
    EXPECT_FALSE (device->readBoardData().empty());
}

TEST_F (BoardExchange, RepliesSurviveNoiseAndMultiPacketRepliesKeepTheFirstPacket)
{
    Simulator::Faults faults;
    faults.noise = true;
    board.setFaults (faults);
    board.plugModule (2, { 23, 0, 1, 0, {} });
    // Drops the report of plugging the module, so that the comparison below sees just the
    // requested one.
    reports.clear();
    const auto expected = board.getModule (2)->data;
    EXPECT_EQ (device->readSlotData (2), expected);
    ASSERT_TRUE (device->requestModuleReports());
    EXPECT_EQ (reports, (std::vector<std::string> { "in 2 23 0 1 0" }));

    // Starting from a fresh value switches the noise off again; only the split replies remain.
    faults = {};
    faults.multiPacketReplies = true;
    board.setFaults (faults);
    const auto first = device->readSlotData (2);
    ASSERT_FALSE (first.empty());
    // What is returned must be a true prefix: not empty, shorter than the module's data, and equal
    // to it as far as it goes.
    EXPECT_LT (first.size(), expected.size());
    EXPECT_TRUE (std::equal (first.begin(), first.end(), expected.begin()));
    EXPECT_TRUE (board.getProblems().empty()) << board.getProblems().front();
}

TEST_F (BoardExchange, SilentOrRefusingBoardFailsCommandsAndRequests)
{
    Simulator::Faults faults;
    faults.silence = true;
    board.setFaults (faults);
    EXPECT_FALSE (device->requestModuleReports());
    EXPECT_TRUE (device->readBoardData().empty());

    faults = {};
    faults.nak.push_back (Simulator::AnswerTarget::everything());
    board.setFaults (faults);
    EXPECT_FALSE (device->requestModuleReports());
    EXPECT_TRUE (device->readBoardData().empty());
    // The result of the write is read from the board: position 3 had no configuration before, so a
    // refused write must leave it without one.
    device->writeSlotData (3, { 1, 2, 3 });
    EXPECT_FALSE (board.getConfiguration (3).has_value());
}

} // namespace
