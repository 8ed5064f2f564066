/*
 * Drives a simulated MIDI board through a virtual backend and checks what a host would see: the
 * ports, the bytes of each answer, the stored configurations and firmware, and the faults the
 * board can be told to show. In the wire tests a probe sends a message, the board answers through
 * the backend, and the result is compared with literal bytes or with the board's own record of
 * commands, problems and configurations. A command runs as a header, numbered data packets and an
 * end of file, and the board holds state between these steps. A restart or replug changes the
 * board's ports, so the probe must be reopened before it can talk to the board again.
 */
#include <gtest/gtest.h>

#include <random>

#include <fmt/format.h>

#include "HostProbe.h"
#include "HW/Simulator/BoardWire.h"

namespace
{
using namespace Zelo::Test::Sim;
using Zelo::Vemo::HW::VirtualMidiBackend;
using Zelo::Vemo::HW::Simulator::AnswerTarget;
using Zelo::Vemo::HW::Simulator::BoardMode;
using Zelo::Vemo::HW::Simulator::BoardVersion;
using Zelo::Vemo::HW::Simulator::Faults;
using Zelo::Vemo::HW::Simulator::ModuleInfo;
using Zelo::Vemo::HW::Simulator::SimulatedBoard;

// Keeps the order of the backend's list, so comparing the result with a vector checks the port
// order as well as the names.
std::vector<std::string> names (const juce::Array<juce::MidiDeviceInfo>& infos)
{
    std::vector<std::string> result;
    for (auto& i : infos)
        result.push_back (i.name.toStdString());
    return result;
}

// Makes test data that looks random but is the same on every run: the C++ standard fixes the
// sequence mt19937 gives for a seed, and the cast keeps the low 8 bits of each number. About half
// the bytes have bit 7 set, which exercises the 7-bit packing on the wire.
Bytes pattern (size_t size, uint32_t seed)
{
    Bytes b (size);
    std::mt19937 random (seed);
    for (auto& x : b)
        x = (uint8_t) random();
    return b;
}

// A module report has the same form as a dump header, with the report text standing where a
// command name would be.
Bytes reportHeader (const std::string& text) { return dumpHeader (text); }

struct BoardFixture : ::testing::Test
{
    // The default argument lets TEST_F construct the fixture without arguments.
    explicit BoardFixture (SimulatedBoard::Options options = {}) : board (backend, options), host (backend, board) {}

    // The order of these members matters. The board is built on the backend and the probe on both,
    // so they are constructed in this order and destroyed in reverse, which keeps the backend
    // alive until the others are gone.
    VirtualMidiBackend backend;
    SimulatedBoard board;
    HostProbe host;
};

// ------------------------------------------------------------------ ports

TEST (SimulatedBoardPorts, ShowsEachModesPortsUnderTheBoardsNames)
{
    struct Case
    {
        BoardMode mode;
        // Matters in normal mode, the one with two ports. The loader modes show a single port each
        // way, so nothing can be swapped there.
        bool playFirst;
        std::vector<std::string> inputs, outputs;
    };
    const Case cases[] = {
        { BoardMode::normal, true, { "Zelo", "MIDIIN2 (Zelo)" }, { "Zelo", "MIDIOUT2 (Zelo)" } },
        { BoardMode::normal, false, { "MIDIIN2 (Zelo)", "Zelo" }, { "MIDIOUT2 (Zelo)", "Zelo" } },
        { BoardMode::firmwareLoader, true, { "Zelo Bootloader" }, { "Zelo Bootloader" } },
        { BoardMode::firstStageLoader, true, { "Zelo Bootloader loader" }, { "Zelo Bootloader loader" } },
    };
    for (auto& c : cases)
    {
        // A new backend for each case keeps the lists free of ports from the case before.
        VirtualMidiBackend backend;
        SimulatedBoard::Options options;
        options.mode = c.mode;
        options.playPortFirst = c.playFirst;
        SimulatedBoard board (backend, options);
        EXPECT_EQ (names (backend.getAvailableInputs()), c.inputs);
        EXPECT_EQ (names (backend.getAvailableOutputs()), c.outputs);
        for (auto& info : backend.getAvailableInputs())
            EXPECT_TRUE (info.identifier.isNotEmpty());

        // Unplugging must take away both directions at once while the board object itself lives
        // on.
        board.unplug();
        EXPECT_FALSE (board.isPlugged());
        EXPECT_TRUE (backend.getAvailableInputs().isEmpty());
        EXPECT_TRUE (backend.getAvailableOutputs().isEmpty());
    }
}

TEST (SimulatedBoardPorts, ReplugGivesFreshIdentifiersAndTheRightMode)
{
    VirtualMidiBackend backend;
    SimulatedBoard::Options options;
    // Starts without ports, so the first identifiers come from plug() and not from the
    // constructor.
    options.plugged = false;
    SimulatedBoard board (backend, options);
    EXPECT_TRUE (backend.getAvailableInputs().isEmpty());

    board.plug();
    const auto first = board.getPorts();
    board.replug();
    const auto second = board.getPorts();
    // A handle or identifier from before the replug must not lead to the new port, even though the
    // visible name is the same. The old identifier therefore has to be unknown to the backend
    // afterwards.
    EXPECT_NE (first.editInput, second.editInput);
    EXPECT_FALSE (backend.hasPort (first.editInput));
    EXPECT_TRUE (backend.hasPort (second.editOutput));

    // first-stage loader -> firmware loader -> (no upload begun) normal
    board.restartInto (BoardMode::firstStageLoader);
    // Each replug moves the board one stage on. The last step to normal depends on no upload
    // having begun; once fwInfo has arrived, a replug leaves the board in its firmware loader.
    board.replug();
    EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);
    board.replug();
    EXPECT_EQ (board.getMode(), BoardMode::normal);
    // In normal mode there is no loader port, and its identifier is the empty string.
    EXPECT_EQ (board.getPorts().loaderInput, "");
}

TEST (SimulatedBoardPorts, PlayPortCarriesModuleMidiBothWays)
{
    VirtualMidiBackend backend;
    SimulatedBoard board (backend);
    struct Recorder : juce::MidiInputCallback
    {
        void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override { notes.push_back (m.getNoteNumber()); }
        std::vector<int> notes;
    } recorder;
    // The recorder is declared before the port that calls it, so the port is destroyed first.
    auto in = backend.openInput (board.getPorts().playInput, &recorder);
    in->start();
    EXPECT_TRUE (board.sendPlayMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)));
    // Compared straight after the send, so this relies on the message having been delivered by the
    // time sendPlayMessage returns.
    EXPECT_EQ (recorder.notes, std::vector<int> { 64 });

    auto out = backend.openOutput (board.getPorts().playOutput);
    out->sendMessageNow (juce::MidiMessage::controllerEvent (1, 20, 3));
    // An ASSERT and not an EXPECT, because the next line reads element 0.
    ASSERT_EQ (board.getPlayPortMessages().size(), 1u);
    EXPECT_TRUE (board.getPlayPortMessages()[0].isController());

    board.unplug();
    // With no port to send through, the call reports false instead of dropping the message
    // silently.
    EXPECT_FALSE (board.sendPlayMessage (juce::MidiMessage::noteOn (1, 64, (juce::uint8) 90)));
}

// ----------------------------------------------------------- exact answers

using SimulatedBoardWire = BoardFixture;

TEST_F (SimulatedBoardWire, AnswersRequestsWithTheExactBytes)
{
    // Position 2 is read with get32, as the request number is 30 plus the position. The other
    // positions stay empty, which is why get31 is refused below.
    board.plugModule (2, { 23, 1, 4, 0, { 0x10, 0x80, 0xFF } });
    struct Case
    {
        std::string request;
        std::vector<Bytes> answer;
    };
    // A data packet is F0 7E 01 07 02, packet number, count byte, groups of eight bytes, checksum,
    // F7. Each group starts with a byte of top bits, bit 6 for the first data byte, and is filled
    // up with zeros to seven data bytes. The checksum XORs everything from the 01 to the last
    // group byte: for get00 01^07^02^00^04 is 0, so the value 6F alone remains.
    const std::vector<Case> cases = {
        // 1.11.82: get00 answers 111 = 6F, get01 82 = 52, little-endian 4 bytes each
        { "get00", { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x04, 0x00, 0x6F, 0x00, 0x00, 0x00, 0, 0, 0, 0x6F, 0xF7 }, endOfFile() } },
        { "get01", { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x04, 0x00, 0x52, 0x00, 0x00, 0x00, 0, 0, 0, 0x52, 0xF7 }, endOfFile() } },
        { "get08", { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x04, 0x00, 0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0x02, 0xF7 }, endOfFile() } },
        // three module bytes 10 80 FF: top bits 0 1 1 -> 0x30
        { "get32", { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x03, 0x30, 0x10, 0x00, 0x7F, 0, 0, 0, 0, 0x01 ^ 0x07 ^ 0x02 ^ 0x03 ^ 0x30 ^ 0x10 ^ 0x7F, 0xF7 }, endOfFile() } },
        { "get31", { nak (0) } },  // empty position
        { "get37", { nak (0) } },
        { "get99", { nak (0) } },
        { "fwInfo", { nak (0) } },
    };
    for (auto& c : cases)
        EXPECT_EQ (host.exchange (dumpRequest (c.request)), c.answer) << c.request;
}

TEST_F (SimulatedBoardWire, RepliesDecodeToTheBoardsValuesAsTheHostReadsThem)
{
    // The version is read in two parts: get00 gives the first number times 100 plus the second,
    // here 2 * 100 + 7 = 207, and get01 gives the third, 3. As 207 is CF, its top bit has to
    // survive the 7-bit packing.
    board.setFirmwareVersion ({ 2, 7, 3 });
    board.setModelByte (5);
    // Passing no data asks the board to make up an identity; a module plugged with data keeps
    // exactly that data.
    auto module = board.plugModule (6, { 25, 12, 3, 7, {} });
    ASSERT_TRUE (module.has_value());
    EXPECT_EQ (module->data.size(), 8u) << "a module gets a fresh identity";

    struct Case
    {
        std::string request;
        Bytes reply;
    };
    const Case cases[] = {
        { "get00", { 207 & 0xFF, 0, 0, 0 } },
        { "get01", { 3, 0, 0, 0 } },
        { "get08", { 5, 0, 0, 0 } },
        { "get03", { 'Z', 'B', '0', '0', '0', '0', '0', '1' } },
        { "get36", module->data },
    };
    // Unlike exchange, which returns the raw messages, request gives the decoded payload, so this
    // also covers the probe's reading of the packets.
    for (auto& c : cases)
        EXPECT_EQ (host.request (c.request), std::optional<Bytes> (c.reply)) << c.request;

    // A second module gets another identity; an explicit one is kept.
    auto other = board.plugModule (5, { 25, 12, 3, 7, {} });
    EXPECT_NE (other->data, module->data);
    EXPECT_EQ (board.plugModule (4, { 22, 0, 0, 0, { 1, 2, 3 } })->data, (Bytes { 1, 2, 3 }));
}

TEST_F (SimulatedBoardWire, KeepsConfigurationsOfEverySizeAndAcknowledgesEachPacket)
{
    // Every size up to ten packets, and the four playing-surface configurations.
    std::vector<size_t> sizes;
    // Size 0 is included: it sends no data packet, so the acknowledged header is the only answer.
    for (size_t size = 0; size <= 300; ++size)
        sizes.push_back (size);
    for (size_t size : { 364, 460, 716, 768 })
        sizes.push_back (size);
    // Type 1 modules take a configuration of any size without a recorded problem, which the check
    // after the loop confirms. The playing-surface types would complain about most of these sizes.
    for (int position = 1; position <= 6; ++position)
        board.plugModule (position, { 1, 0, 0, 0, {} });

    int position = 1;
    for (size_t size : sizes)
    {
        const auto data = pattern (size, (uint32_t) size);
        // The command number is 40 plus the position, so set41 to set46 reach positions 1 to 6.
        const auto name = fmt::format ("set{}", 40 + position);
        const auto answers = host.command (name, data);

        // One acknowledgement for the header, then one per packet of up to 30 bytes, rounded up:
        // 30 bytes give (30 + 29) / 30 = 1 packet and 31 give 2. The end of file is not
        // acknowledged, so nothing follows.
        std::vector<Bytes> expected { ack (0) };
        for (size_t p = 0; p < (size + 29) / 30; ++p)
            expected.push_back (ack ((int) p));
        EXPECT_EQ (answers, expected) << size;
        EXPECT_EQ (board.getConfiguration (position), std::optional<Bytes> (data)) << size;
        // Steps through 1 to 6 and back to 1, so later commands also overwrite configurations
        // already stored.
        position = position % 6 + 1;
    }
    // The streamed text is evaluated only when the check fails, so front() is not called on an
    // empty list.
    EXPECT_TRUE (board.getProblems().empty()) << board.getProblems().front();
    EXPECT_EQ (board.getCommands().size(), sizes.size());
    EXPECT_FALSE (board.getConfiguration (7).has_value());
}

TEST_F (SimulatedBoardWire, ModuleDataOfEveryLengthReadsBackAsTheHostDecodesIt)
{
    for (size_t size = 1; size <= 30; ++size)
    {
        // Frees the position first, as plugging into a taken one is refused. On the first round
        // there is nothing to pull and the false result does not matter.
        board.pullModule (1);
        const auto data = pattern (size, (uint32_t) (1000 + size));
        board.plugModule (1, { 22, 0, 0, 0, data });
        auto answers = host.exchange (dumpRequest ("get31"));
        ASSERT_EQ (answers.size(), 2u) << size;
        EXPECT_EQ (answers[1], endOfFile());
        EXPECT_EQ (decodePacket (answers[0]), data) << size;
        // Seven bytes before the groups, eight for each group begun, then checksum and F7. One
        // data byte gives 7 + 8 + 2 = 17 bytes, and 30 need five groups, so 49.
        EXPECT_EQ (answers[0].size(), 7 + 8 * ((size + 6) / 7) + 2) << "whole groups on the wire";
    }

    // Longer data goes out in packets of 30 numbered from 0.
    board.pullModule (1);
    const auto data = pattern (75, 5);
    board.plugModule (1, { 22, 0, 0, 0, data });
    auto answers = host.exchange (dumpRequest ("get31"));
    // 75 bytes travel as 30 + 30 + 15, and the end of file is the fourth message.
    ASSERT_EQ (answers.size(), 4u);
    Bytes joined;
    for (int i = 0; i < 3; ++i)
    {
        // Byte 5 of a data packet is its number.
        EXPECT_EQ (answers[(size_t) i][5], i);
        auto part = decodePacket (answers[(size_t) i]);
        joined.insert (joined.end(), part.begin(), part.end());
    }
    EXPECT_EQ (joined, data);
}

TEST (SimulatedBoardCountByte, ReadsBothCountingsAndWritesWhatTheHostReadsBack)
{
    using namespace Zelo::Vemo::HW::Simulator::Wire;
    // (count byte, raw bytes): the host's counting, including 8 per whole group.
    const std::pair<int, size_t> read[] = { { 0, 0 }, { 1, 1 }, { 6, 6 }, { 8, 7 }, { 9, 8 }, { 16, 14 }, { 32, 28 }, { 34, 30 },
                                            { 7, 7 }, { 31, 28 } };
    for (auto [count, raw] : read)
        EXPECT_EQ (rawSizeOfCount (count), raw) << count;

    // The board writes the count for which the host's formula gives back the true size. For 30
    // bytes it is 34, since 7 * 34 / 8 = 29 after rounding down, and 29 + 1 = 30.
    const std::pair<size_t, int> written[] = { { 1, 1 }, { 4, 4 }, { 7, 7 }, { 8, 9 }, { 14, 15 }, { 28, 31 }, { 30, 34 } };
    for (auto [raw, count] : written)
    {
        EXPECT_EQ (countByteOf (raw), count) << raw;
        EXPECT_EQ ((7 * (size_t) count) / 8 + 1, raw) << "the host reads floor(7c/8)+1 bytes";
    }
}

TEST_F (SimulatedBoardWire, PacketNumbersWrapAfter127WithinOneCommand)
{
    // fwData is refused in normal mode, so the long command needs the loader. The restart changes
    // the ports, hence the reopen.
    board.restartInto (BoardMode::firmwareLoader);
    ASSERT_TRUE (host.reopen());
    host.command ("fwInfo", { 0x6F, 0, 0, 0, 0x52, 0, 0, 0 });
    // Set explicitly, so the return to normal mode does not hang on what the information holds.
    board.setVersionAfterUpload (BoardVersion { 1, 11, 82 });

    // 3905 bytes make 131 packets, enough to pass 127 and go a little further.
    const auto data = pattern (130 * 30 + 5, 7);
    EXPECT_EQ (host.exchange (dumpHeader ("fwData")), std::vector<Bytes> { ack (0) });
    int packet = 0;
    for (size_t offset = 0, index = 0; offset < data.size(); offset += 30, ++index)
    {
        // The last packet holds just the 5 bytes left over.
        const auto k = std::min<size_t> (30, data.size() - offset);
        ASSERT_EQ (host.exchange (dataPacket (packet, data.data() + offset, k)), std::vector<Bytes> { ack (packet) }) << index;
        // Seven bits hold 0 to 127, so the number after 127 is 0. The packet with index 130
        // carries number 2, which leaves 3 as the next one when the loop ends.
        packet = packet == 127 ? 0 : packet + 1;
    }
    EXPECT_EQ (packet, 3);
    // Ending the file is what runs the command: the image is stored and the board restarts into
    // normal mode.
    host.send (endOfFile());
    EXPECT_EQ (board.getFirmwareData(), data);
    EXPECT_EQ (board.getMode(), BoardMode::normal);
}

TEST_F (SimulatedBoardWire, RefusesBrokenHostMessagesWithANakAndSaysWhy)
{
    struct Case
    {
        const char* what;
        // Messages sent first to bring the board into the state the case needs; their answers are
        // not checked.
        std::vector<Bytes> before;
        Bytes message;
        Bytes answer;
        const char* problem;
    };
    auto badChecksum = dataPacket (0, { 1, 2, 3 });
    // The checksum is the last byte before F7. Flipping one bit leaves the rest of the packet
    // valid.
    badChecksum[badChecksum.size() - 2] ^= 0x01;
    auto shortGroups = dataPacket (0, Bytes (8, 0x11));
    // Eight data bytes take two groups, at bytes 7 to 14 and 15 to 22. Removing bytes 15 to 19
    // leaves the second group incomplete while the count byte still announces it.
    shortGroups.erase (shortGroups.begin() + 15, shortGroups.begin() + 20);
    auto highBit = dataPacket (0, { 1, 2, 3 });
    // Byte 8 is the first data byte, after the group's top bits at 7. It changes from 01 to 81,
    // which no data byte inside a SysEx message may be.
    highBit[8] = 0x81;
    auto fileLength = dumpHeader ("set41");
    // One of the header's file length bytes is made non-zero; the board takes only headers that
    // leave the length at zero.
    fileLength[11] = 0x05;

    // A refused packet is answered with the number it carried, not the one that was due: packet 1
    // sent in place of 0 gives nak 1.
    const std::vector<Case> cases = {
        { "checksum", { dumpHeader ("set41") }, badChecksum, nak (0), "checksum" },
        { "wrong packet number", { dumpHeader ("set41") }, dataPacket (1, { 1 }), nak (1), "while 0 was due" },
        { "packet outside a command", {}, dataPacket (0, { 1 }), nak (0), "outside a command" },
        { "group bytes missing", { dumpHeader ("set41") }, shortGroups, nak (0), "bytes expected" },
        { "bit 7 in the data", { dumpHeader ("set41") }, highBit, nak (0), "bit 7" },
        { "unknown command", {}, dumpHeader ("set47"), nak (0), "unknown command set47" },
        { "loader command in normal mode", {}, dumpHeader ("fwData"), nak (0), "unknown command fwData" },
        { "header with a file length", {}, fileLength, nak (0), "file length" },
        { "unknown request", {}, dumpRequest ("get02"), nak (0), "unknown request get02" },
    };
    for (auto& c : cases)
    {
        for (auto& m : c.before)
            host.exchange (m);
        const auto problemsBefore = board.getProblems().size();
        EXPECT_EQ (host.exchange (c.message), std::vector<Bytes> { c.answer }) << c.what;
        const auto problems = board.getProblems();
        // Makes sure a new problem was recorded, so that back() is this case's text and not one
        // left by an earlier case.
        ASSERT_GT (problems.size(), problemsBefore) << c.what;
        EXPECT_NE (problems.back().find (c.problem), std::string::npos) << c.what << ": " << problems.back();
        // Nothing is left half-received: an end of file now runs nothing.
        const auto commands = board.getCommands().size();
        host.exchange (endOfFile());
        EXPECT_EQ (board.getCommands().size(), commands) << c.what;
    }
    EXPECT_TRUE (board.getConfigurations().empty());
}

TEST_F (SimulatedBoardWire, IgnoresWhatIsNotForItAndSurvivesRandomBytes)
{
    // All but the first are SysEx messages that differ from the board's prefix or stop right after
    // it. These get silence and not a nak, since a nak would answer for another device.
    const std::vector<Bytes> ignored = {
        { 0x90, 0x40, 0x40 },
        { 0xF0, 0x7E, 0x02, 0x07, 0x03, 0x01, 'B', 'I', 'N', ' ', 'g', 'e', 't', '0', '0', 0xF7 },  // another device
        { 0xF0, 0x7F, 0x01, 0x07, 0x03, 0xF7 },
        { 0xF0, 0x7E, 0x01 },
    };
    for (auto& m : ignored)
        EXPECT_TRUE (host.exchange (m).empty()) << Zelo::Vemo::HW::Simulator::Wire::hex (m);

    // Random and truncated messages after our prefix: an answer or silence, never a crash
    // (the sanitizer build checks the reads).
    std::mt19937 random (42);
    for (int i = 0; i < 2000; ++i)
    {
        // Starting with the right prefix gets the random bytes past the first check and into the
        // parser. The length runs from 0 to 59, so messages that end at once are covered too.
        Bytes m { 0xF0, 0x7E, 0x01 };
        const int length = (int) (random() % 60);
        const uint8_t kinds[] = { 0x07, 0x7B, 0x7F, 0x7E, 0x00 };
        if (length > 0)
            m.push_back (kinds[random() % 5]);
        // Kept between 0 and 3, so that 2 for a data packet and 3 for a request come up often
        // after the 07.
        if (length > 1)
            m.push_back ((uint8_t) (random() % 4));
        // About a quarter of the bytes may have bit 7 set; the others stay within what SysEx data
        // allows.
        for (int j = 2; j < length; ++j)
            m.push_back ((uint8_t) (random() & (random() % 4 == 0 ? 0xFF : 0x7F)));
        // Roughly half of the messages lack the closing F7.
        if (random() % 2)
            m.push_back (0xF7);
        host.exchange (m);
    }
    // Still answering properly afterwards.
    EXPECT_EQ (host.request ("get01"), std::optional<Bytes> (Bytes { 82, 0, 0, 0 }));
}

// --------------------------------------------------------------- modules

TEST_F (SimulatedBoardWire, ReportsModulesOnCmd09AndWhenPluggedOrPulled)
{
    // Plugged while the host listens: one dump header each, nothing else.
    EXPECT_TRUE (board.plugModule (3, { 23, 5, 7, 9, {} }).has_value());
    // The text is IFO, 2, the position, 0, then type and the three further numbers with two digits
    // each: position 3 with 23, 5, 7, 9 gives 230 23 05 07 09. A one-digit type is padded as well,
    // so type 5 becomes 05.
    EXPECT_EQ (host.take(), std::vector<Bytes> { reportHeader ("IFO230230507" "09") });
    EXPECT_TRUE (board.plugModule (1, { 5, 12, 16, 99, {} }).has_value());
    EXPECT_EQ (host.take(), std::vector<Bytes> { reportHeader ("IFO210051216" "99") });

    // Taken or impossible positions change nothing.
    EXPECT_FALSE (board.plugModule (3, { 22, 0, 0, 0, {} }).has_value());
    // Positions run from 1 to 6, so 0 and 7 are the nearest ones outside.
    EXPECT_FALSE (board.plugModule (0, { 22, 0, 0, 0, {} }).has_value());
    EXPECT_FALSE (board.plugModule (7, { 22, 0, 0, 0, {} }).has_value());
    EXPECT_FALSE (board.pullModule (4));
    EXPECT_TRUE (host.take().empty());

    // cmd09: acknowledged header, then a report per module in position order.
    EXPECT_EQ (host.command ("cmd09", {}),
               (std::vector<Bytes> { ack (0), reportHeader ("IFO210051216" "99"), reportHeader ("IFO230230507" "09") }));

    EXPECT_TRUE (board.pullModule (3));
    // A pulled module is reported by position alone: 230 with no type or numbers after it.
    EXPECT_EQ (host.take(), std::vector<Bytes> { reportHeader ("IFO230") });
    EXPECT_FALSE (board.getModule (3).has_value());
    EXPECT_EQ (board.getModule (1)->type, 5);

    // Nothing is reported while the board is in its loader or unplugged.
    board.restartInto (BoardMode::firmwareLoader);
    board.plugModule (2, { 22, 0, 0, 0, {} });
    board.unplug();
    board.pullModule (1);
    EXPECT_TRUE (host.take().empty());
}

TEST_F (SimulatedBoardWire, ChecksConfigurationsAgainstTheModulesTheyAreFor)
{
    struct Case
    {
        int type;
        size_t size;
        bool fits;
    };
    // Types 22 to 25 each need one exact size, so 767 is one byte short for type 22, and 364 is
    // type 24's size given to type 25. Type 12 has no fixed size and takes 17 bytes.
    const Case cases[] = {
        { 22, 768, true }, { 23, 716, true }, { 24, 364, true }, { 25, 460, true },
        { 22, 767, false }, { 25, 364, false }, { 12, 17, true },
    };
    for (auto& c : cases)
    {
        board.pullModule (1);
        board.plugModule (1, { c.type, 0, 0, 0, {} });
        auto data = pattern (c.size, 3);
        // Puts the module's type in the first byte, so the size is the only thing that sets the
        // failing cases apart from the fitting ones.
        data[0] = (uint8_t) c.type;
        const auto before = board.getProblems().size();
        host.command ("set41", data);
        // A size that does not fit is recorded as a problem, but the data is stored all the same,
        // as the next check shows.
        EXPECT_EQ (board.getProblems().size() == before, c.fits) << c.type << " " << c.size;
        EXPECT_EQ (board.getConfiguration (1), std::optional<Bytes> (data)) << "kept in any case";
    }
    // Pulling the module forgets its configuration.
    board.pullModule (1);
    EXPECT_FALSE (board.getConfiguration (1).has_value());
}

// -------------------------------------------------------- loader and update

TEST_F (SimulatedBoardWire, SwitchesToItsLoaderAndComesBackWithTheUploadedVersion)
{
    board.plugModule (1, { 22, 0, 0, 0, {} });
    auto configuration = pattern (768, 1);
    configuration[0] = 22;
    host.command ("set41", configuration);
    EXPECT_EQ (board.getConfiguration (1), std::optional<Bytes> (configuration));

    // A cmd01 payload other than 01 00 .. is refused.
    host.command ("cmd01", { 0x02, 0x00, 0x00, 0x00 });
    EXPECT_EQ (board.getMode(), BoardMode::normal);

    // One acknowledgement for the header and one for the single data packet. The restart follows
    // once the command has ended, so both still reach the host.
    EXPECT_EQ (host.command ("cmd01", { 0x01, 0x00, 0x00, 0x00 }), (std::vector<Bytes> { ack (0), ack (0) }));
    EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);
    EXPECT_EQ (names (backend.getAvailableInputs()), std::vector<std::string> { "Zelo Bootloader" });
    EXPECT_TRUE (board.getConfigurations().empty()) << "a restart forgets the configurations";

    // The edit port the probe was using is gone; the loader has one port of its own.
    ASSERT_TRUE (host.reopen());
    EXPECT_EQ (host.request ("get08"), std::optional<Bytes> (Bytes { 2, 0, 0, 0 }));
    EXPECT_EQ (host.exchange (dumpRequest ("get00")), std::vector<Bytes> { nak (0) }) << "the loader knows no version";
    EXPECT_EQ (host.exchange (dumpHeader ("set41")), std::vector<Bytes> { nak (0) });

    // An image like the built-in ones: version header, information, data.
    const Bytes info { 112 & 0xFF, 0, 0, 0, 86, 0, 0, 0 };  // 1.12.86
    // 57088 bytes make 1903 packets, so the packet number wraps many times during this upload.
    const auto data = pattern (57104 - 16, 9);
    host.command ("fwInfo", info);
    EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);
    // An interrupted upload keeps the board in its loader across a replug.
    board.replug();
    EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);
    ASSERT_TRUE (host.reopen());
    host.command ("fwInfo", info);
    host.command ("fwData", data);

    EXPECT_EQ (board.getMode(), BoardMode::normal);
    EXPECT_EQ (board.getFirmwareVersion(), (BoardVersion { 1, 12, 86 }));
    EXPECT_EQ (board.getFirmwareInfo(), info);
    EXPECT_EQ (board.getFirmwareData(), data);
    EXPECT_EQ (names (backend.getAvailableInputs()), (std::vector<std::string> { "Zelo", "MIDIIN2 (Zelo)" }));
    ASSERT_TRUE (host.reopen());
    EXPECT_EQ (host.request ("get00"), std::optional<Bytes> (Bytes { 112, 0, 0, 0 }));
    EXPECT_EQ (host.request ("get01"), std::optional<Bytes> (Bytes { 86, 0, 0, 0 }));
    EXPECT_EQ (host.command ("cmd09", {}), (std::vector<Bytes> { ack (0), reportHeader ("IFO210220000" "00") }))
        << "modules stay plugged through a restart";
    // Comparing the whole list shows that the three deliberate refusals were recorded in order and
    // that the upload added none.
    EXPECT_EQ (board.getProblems(),
               (std::vector<std::string> { "cmd01 with payload 02 00 00 00", "unknown request get00", "unknown command set41" }));
}

TEST_F (SimulatedBoardWire, UploadsWithoutAVersionOrInformationKeepTheLoader)
{
    struct Case
    {
        const char* what;
        std::optional<Bytes> info;
        // The word override is special only in certain places in a class, so it can serve as a
        // member name here.
        std::optional<BoardVersion> override;
        bool back;
        BoardVersion version;
    };
    // The board returns to normal only when it knows which version it now runs. An explicit
    // version wins over the one in fwInfo: 113 and 92 would give 1.13.92, but the override makes
    // it 1.13.90.
    const Case cases[] = {
        { "no fwInfo", std::nullopt, std::nullopt, false, { 1, 11, 82 } },
        { "version 0", Bytes (8, 0), std::nullopt, false, { 1, 11, 82 } },
        { "override", Bytes { 113 & 0xFF, 0, 0, 0, 92, 0, 0, 0 }, BoardVersion { 1, 13, 90 }, true, { 1, 13, 90 } },
        { "from the information", Bytes { 113 & 0xFF, 0, 0, 0, 92, 0, 0, 0 }, std::nullopt, true, { 1, 13, 92 } },
    };
    for (auto& c : cases)
    {
        // Set back each time, so a failed upload can be seen to leave the old version and not one
        // from an earlier case.
        board.setFirmwareVersion ({ 1, 11, 82 });
        board.restartInto (BoardMode::firmwareLoader);
        board.setVersionAfterUpload (c.override);
        ASSERT_TRUE (host.reopen());
        if (c.info)
            host.command ("fwInfo", *c.info);
        host.command ("fwData", pattern (100, 1));
        EXPECT_EQ (board.getMode() == BoardMode::normal, c.back) << c.what;
        EXPECT_EQ (board.getFirmwareVersion(), c.version) << c.what;
    }
}

TEST (SimulatedBoardVersion, FirmwareInformationHoldsTheVersion)
{
    struct Case
    {
        Bytes info;
        std::optional<BoardVersion> version;
    };
    // Two little-endian numbers of four bytes: E8 03 is 1000, which splits into 10 and 0. The
    // second number may be 0, but a first number of 0, too few bytes or a value far out of range
    // gives no version.
    const Case cases[] = {
        { { 111, 0, 0, 0, 82, 0, 0, 0 }, BoardVersion { 1, 11, 82 } },
        { { 0xE8, 0x03, 0, 0, 1, 0, 0, 0 }, BoardVersion { 10, 0, 1 } },
        { { 111, 0, 0, 0, 0, 0, 0, 0 }, BoardVersion { 1, 11, 0 } },
        { { 0, 0, 0, 0, 82, 0, 0, 0 }, std::nullopt },
        { { 111, 0, 0 }, std::nullopt },
        { { 0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0 }, std::nullopt },
    };
    for (auto& c : cases)
        EXPECT_EQ (SimulatedBoard::versionOfFirmware (c.info, {}), c.version) << Zelo::Vemo::HW::Simulator::Wire::hex (c.info);
}

// ---------------------------------------------------------------- faults

TEST_F (SimulatedBoardWire, EveryFaultSettingShowsOnTheWire)
{
    const auto get00Reply = std::vector<Bytes> {
        { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x04, 0x00, 0x6F, 0x00, 0x00, 0x00, 0, 0, 0, 0x6F, 0xF7 }, endOfFile()
    };

    const auto get01Reply = std::vector<Bytes> {
        { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x04, 0x00, 0x52, 0x00, 0x00, 0x00, 0, 0, 0, 0x52, 0xF7 }, endOfFile()
    };

    // A step compares everything that arrives after one message, so an empty answer means the
    // board must stay silent.
    struct Step
    {
        Bytes send;
        std::vector<Bytes> answer;
    };
    struct Case
    {
        const char* what;
        Faults faults;
        std::vector<Step> steps;
    };
    // Builds a Faults value with all defaults except what the passed function changes, so each
    // case names just its own fault.
    auto faults = [] (auto change) {
        Faults f;
        change (f);
        return f;
    };

    // Steps after the faulty one show the state it leaves. A refused header opens no command, so
    // the next packet is refused too. A dropped acknowledgement still means the packet was taken,
    // as packet 1 is accepted next. A late answer is held back and comes out ahead of the answer
    // to the next message.
    const std::vector<Case> cases = {
        { "silence", faults ([] (Faults& f) { f.silence = true; }),
          { { dumpHeader ("cmd09"), {} }, { endOfFile(), {} }, { dumpRequest ("get00"), {} } } },
        { "nak on a header", faults ([] (Faults& f) { f.nak = { AnswerTarget::header ("set41") }; }),
          { { dumpHeader ("set41"), { nak (0) } }, { dataPacket (0, { 1 }), { nak (0) } }, { dumpHeader ("set42"), { ack (0) } } } },
        { "nak on a data packet", faults ([] (Faults& f) { f.nak = { AnswerTarget::dataPacket ("set41", 1) }; }),
          { { dumpHeader ("set41"), { ack (0) } }, { dataPacket (0, { 1 }), { ack (0) } }, { dataPacket (1, { 1 }), { nak (1) } } } },
        { "nak on a request", faults ([] (Faults& f) { f.nak = { AnswerTarget::request ("get00") }; }),
          { { dumpRequest ("get00"), { nak (0) } }, { dumpRequest ("get01"), get01Reply } } },
        { "wrong ack", faults ([] (Faults& f) { f.wrongAck = { AnswerTarget::everything ("set41") }; }),
          { { dumpHeader ("set41"), { ack (1) } }, { dataPacket (0, { 1 }), { ack (1) } } } },
        { "late ack", faults ([] (Faults& f) { f.late = { AnswerTarget::header ("set41") }; }),
          { { dumpHeader ("set41"), {} }, { dumpRequest ("get00"), { ack (0), get00Reply[0], get00Reply[1] } } } },
        { "late reply", faults ([] (Faults& f) { f.late = { AnswerTarget::request ("get00") }; }),
          { { dumpRequest ("get00"), {} }, { dumpHeader ("cmd09"), { get00Reply[0], get00Reply[1], ack (0) } } } },
        { "dropped answer", faults ([] (Faults& f) { f.drop = { AnswerTarget::dataPacket ("set41", 0) }; }),
          { { dumpHeader ("set41"), { ack (0) } }, { dataPacket (0, { 1 }), {} }, { dataPacket (1, { 1 }), { ack (1) } } } },
        { "slow answer", faults ([] (Faults& f) {
              f.slow = { AnswerTarget::header ({}) };
              // Just the bytes are compared here, so the delay is kept short and is not measured.
              f.slowDelay = std::chrono::milliseconds (5);
          }),
          { { dumpHeader ("cmd09"), { ack (0) } } } },
        { "version 0", faults ([] (Faults& f) { f.versionZero = true; }),
          { { dumpRequest ("get00"), { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0, 0, 0, 0x00, 0xF7 }, endOfFile() } } } },
        { "unknown model", faults ([] (Faults& f) { f.unknownModel = true; }),
          { { dumpRequest ("get08"), { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x04, 0x00, 0x06, 0x00, 0x00, 0x00, 0, 0, 0, 0x06, 0xF7 }, endOfFile() } } } },
        { "multi-packet reply", faults ([] (Faults& f) { f.multiPacketReplies = true; }),
          { { dumpRequest ("get00"),
              { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x02, 0x00, 0x6F, 0x00, 0, 0, 0, 0, 0, 0x01 ^ 0x07 ^ 0x02 ^ 0x02 ^ 0x6F, 0xF7 },
                { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x01, 0x02, 0x00, 0x00, 0x00, 0, 0, 0, 0, 0, 0x01 ^ 0x07 ^ 0x02 ^ 0x01 ^ 0x02, 0xF7 },
                endOfFile() } } } },
        { "short reply", faults ([] (Faults& f) {
              f.wrongSizeReplies = true;
              // Changes the number of bytes in the reply: 4 - 1 = 3 are sent, with count and
              // checksum matching the shorter data, so the packet itself stays valid.
              f.wrongSizeBy = -1;
          }),
          { { dumpRequest ("get00"),
              { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x03, 0x00, 0x6F, 0x00, 0x00, 0, 0, 0, 0, 0x01 ^ 0x07 ^ 0x02 ^ 0x03 ^ 0x6F, 0xF7 },
                endOfFile() } } } },
        { "empty reply", faults ([] (Faults& f) {
              f.wrongSizeReplies = true;
              // 4 - 9 is below zero and counts as no data, which leaves the end of file alone.
              f.wrongSizeBy = -9;
          }),
          { { dumpRequest ("get00"), { endOfFile() } } } },
        { "wrong-size reply", faults ([] (Faults& f) { f.wrongSizeReplies = true; }),
          { { dumpRequest ("get00"),
              { { 0xF0, 0x7E, 0x01, 0x07, 0x02, 0x00, 0x05, 0x00, 0x6F, 0x00, 0x00, 0x00, 0x00, 0, 0, 0x01 ^ 0x07 ^ 0x02 ^ 0x05 ^ 0x6F, 0xF7 },
                endOfFile() } } } },
    };

    for (auto& c : cases)
    {
        board.setFaults (c.faults);
        for (auto& step : c.steps)
            EXPECT_EQ (host.exchange (step.send), step.answer) << c.what << ": " << Zelo::Vemo::HW::Simulator::Wire::hex (step.send);
        // The faults go first, so that the end of file is handled normally. It closes a command a
        // case left open, such as set41 after the wrong acks, and take() throws away whatever is
        // still waiting.
        board.setFaults ({});
        host.exchange (endOfFile());
        host.take();
    }
}

TEST_F (SimulatedBoardWire, NoiseComesBeforeAnswersAndReportsButLeavesThemIntact)
{
    Faults f;
    f.noise = true;
    board.setFaults (f);
    auto answers = host.exchange (dumpRequest ("get01"));
    // The last two messages are the real reply, so more than two means that noise came too. The
    // check also keeps the index size() - 2 in range.
    ASSERT_GT (answers.size(), 2u);
    EXPECT_EQ (answers.back(), endOfFile());
    EXPECT_EQ (decodePacket (answers[answers.size() - 2]), (Bytes { 82, 0, 0, 0 }));
    bool channelMessage = false, otherDevice = false;
    // Written as i + 2 < size() so that the unsigned size is not subtracted from. The loop looks
    // at the noise alone and leaves out the two messages of the reply.
    for (size_t i = 0; i + 2 < answers.size(); ++i)
    {
        // Masking off the low four bits accepts a note-on on any channel.
        channelMessage = channelMessage || (answers[i][0] & 0xF0) == 0x90;
        otherDevice = otherDevice || (answers[i].size() > 2 && answers[i][0] == 0xF0 && answers[i][2] != 0x01);
    }
    EXPECT_TRUE (channelMessage);
    EXPECT_TRUE (otherDevice);

    board.plugModule (4, { 24, 1, 2, 3, {} });
    auto report = host.take();
    ASSERT_GT (report.size(), 1u);
    // Noise comes before a report as well, so the report is the last message and its text is
    // unchanged.
    EXPECT_EQ (report.back(), reportHeader ("IFO240240102" "03"));
}

} // namespace
