// The command exchange of an edit-port device against a scripted port.

#include <gtest/gtest.h>

#include "HW/MidiDevice.h"
#include "HW/SysExCodec.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test;

// Records what reaches handleDeviceReport.
class RecordingDevice : public MidiDevice
{
public:
    // Holds decoded contents without the SysEx framing, in order of arrival.
    std::vector<Bytes> reports;

protected:
    void handleDeviceReport (const std::vector<uint8_t>& bytes) override { reports.push_back (bytes); }
};

// The size test comes first, so the fixed indices here and the packet number at m[5] can be read
// from any message that passes.
bool isPacket (const Bytes& m) { return m.size() > 6 && m[3] == 0x07 && m[4] == 0x02; }
bool isHeader (const Bytes& m) { return m.size() > 6 && m[3] == 0x07 && m[4] == 0x01; }
bool isRequest (const Bytes& m) { return m.size() > 6 && m[3] == 0x07 && m[4] == 0x03; }
bool isEndOfFile (const Bytes& m) { return m.size() == 6 && m[3] == 0x7B; }

// Connects a recording device to a scripted port before each test. The members depend on their
// order: the backend must be installed before the port plugs into it, and destruction runs
// backwards, so the device goes before its ports and the ports before the backend.
class MidiExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (device->connect (port.pair()));
        // Whatever connecting sent is dropped, so the message counts in the tests start at zero.
        port.sent.clear();
    }

    CapturedOutput output;
    ScopedVirtualBackend backend;
    ScriptedEditPort port { *backend };
    std::shared_ptr<RecordingDevice> device = std::make_shared<RecordingDevice>();
    // Long enough never to pass in a working test; a failing wait ends the
    // test quickly only when the fault it looks for is fixed.
    static constexpr double patientMs = 10000.0;
};

TEST_F (MidiExchange, CommandSendsHeaderPacketsAndEndOfFileInOrder)
{
    port.answerEverything();
    Bytes data (65);
    // The values wrap at 256 and pass 127 from i = 19 (133), so the packets also carry bytes whose
    // top bit is set.
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t> (i * 7);

    ASSERT_TRUE (device->sendWithTimeout ("set43", data, patientMs));

    // One header, three packets for 30 + 30 + 5 bytes, and the end of file.
    ASSERT_EQ (port.sent.size(), 5u);
    EXPECT_EQ (port.sent[0], SysEx::makeDumpHeader ("set43"));
    EXPECT_EQ (port.sent[1], SysEx::makeDataPacket (0, data.data(), 30));
    EXPECT_EQ (port.sent[2], SysEx::makeDataPacket (1, data.data() + 30, 30));
    EXPECT_EQ (port.sent[3], SysEx::makeDataPacket (2, data.data() + 60, 5));
    EXPECT_EQ (port.sent[4], SysEx::makeEndOfFile());
}

// An empty command sends no packet at all, unlike sendDumpData, which sends one empty packet for
// empty data.
TEST_F (MidiExchange, CommandWithoutDataSendsHeaderAndEndOfFile)
{
    port.answerEverything();
    ASSERT_TRUE (device->sendWithTimeout ("cmd09", {}, patientMs));
    ASSERT_EQ (port.sent.size(), 2u);
    EXPECT_TRUE (isHeader (port.sent[0]));
    EXPECT_TRUE (isEndOfFile (port.sent[1]));
}

TEST_F (MidiExchange, PacketNumbersWrapAfter127AndRestartWithEveryCall)
{
    port.answerEverything();
    // With 30 bytes to a packet this makes 130 packets; the last two are numbered 0 and 1 again.
    // sendDumpData adds neither header nor end of file, so sent holds packets only.
    const Bytes data (130 * 30, 0xAA);
    device->setTimeout (patientMs);
    ASSERT_TRUE (device->sendDumpData (data));
    ASSERT_EQ (port.sent.size(), 130u);
    for (size_t i = 0; i < port.sent.size(); ++i)
        EXPECT_EQ (port.sent[i][5], i % 128) << i;

    port.sent.clear();
    // Thirty-one bytes need two packets. Had the count carried on from the call before, they would
    // be numbered 2 and 3.
    ASSERT_TRUE (device->sendDumpData (Bytes (31, 1)));
    ASSERT_EQ (port.sent.size(), 2u);
    EXPECT_EQ (port.sent[0][5], 0);
    EXPECT_EQ (port.sent[1][5], 1);
}

TEST_F (MidiExchange, EmptyDataIsOneEmptyPacket)
{
    port.answerEverything();
    device->setTimeout (patientMs);
    ASSERT_TRUE (device->sendDumpData (Bytes {}));
    ASSERT_EQ (port.sent.size(), 1u);
    EXPECT_EQ (port.sent[0], SysEx::makeDataPacket (0, nullptr, 0));
}

// Every way a header or packet can go wrong ends the command where it went
// wrong: nothing after it is sent.
TEST_F (MidiExchange, FailuresStopTheCommandAtOnce)
{
    struct Case
    {
        const char* what;
        std::function<void (ScriptedEditPort&, const Bytes&)> answer;
        // Includes the message that got the bad answer. The 45 bytes sent below make two packets,
        // so 1 means the header alone and 3 means the header and both packets, without the end of
        // file.
        size_t messagesSent;
    };
    const Case cases[] = {
        { "nak on header", [] (ScriptedEditPort& p, const Bytes& m) { if (isHeader (m)) p.nak(); }, 1 },
        { "header acked with 1", [] (ScriptedEditPort& p, const Bytes& m) { if (isHeader (m)) p.ack (1); }, 1 },
        { "nak on second packet",
          [] (ScriptedEditPort& p, const Bytes& m) {
              // The header and packet 0 get their proper acknowledgement, so only packet 1 meets
              // the nak.
              if (isHeader (m) || (isPacket (m) && m[5] == 0))
                  p.ack (isHeader (m) ? 0 : m[5]);
              else if (isPacket (m))
                  p.nak();
          },
          3 },
        // The acknowledgement of the previous packet while packet 1 is awaited.
        { "stale ack on second packet",
          [] (ScriptedEditPort& p, const Bytes& m) {
              // Zero is the right answer to the header and to packet 0, but one behind for packet
              // 1.
              if (isHeader (m))
                  p.ack (0);
              else if (isPacket (m))
                  p.ack (0);
          },
          3 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        port.sent.clear();
        port.onMessage = [&] (const Bytes& m) { c.answer (port, m); };
        EXPECT_FALSE (device->sendWithTimeout ("set41", Bytes (45, 3), patientMs));
        EXPECT_EQ (port.sent.size(), c.messagesSent);
        for (const auto& m : port.sent)
            EXPECT_FALSE (isEndOfFile (m));
    }
}

TEST_F (MidiExchange, SilentBoardTimesOut)
{
    port.onMessage = nullptr;
    EXPECT_FALSE (device->sendWithTimeout ("cmd09", {}, 5.0));
    // Starts filled, so that the check below proves a failed request empties it.
    std::vector<uint8_t> reply { 1 };
    EXPECT_FALSE (device->requestWithTimeout ("get03", reply, 5.0));
    EXPECT_TRUE (reply.empty());
}

TEST_F (MidiExchange, RequestTakesTheFirstPacketAndPassesFurtherPacketsOn)
{
    port.onMessage = [&] (const Bytes& m) {
        if (! isRequest (m))
            return;
        // The first group byte carries the top bits of the seven that follow. In 0x40 the bit of
        // the first byte is set, so 0x01 becomes 0x81 while 0x02 stays; the count byte 2 cuts off
        // the padding.
        port.dataPacket (0, 2, { 0x40, 0x01, 0x02, 0, 0, 0, 0, 0 });
        port.dataPacket (1, 1, { 0x00, 0x33, 0, 0, 0, 0, 0, 0 });
        port.endOfFile();
    };
    std::vector<uint8_t> reply;
    ASSERT_TRUE (device->requestWithTimeout ("get31", reply, patientMs));
    EXPECT_EQ (port.sent.back(), SysEx::makeDumpRequest ("get31"));
    EXPECT_EQ (reply, (Bytes { 0x81, 0x02 }));
    ASSERT_EQ (device->reports.size(), 1u);
    EXPECT_EQ (device->reports[0], (Bytes { 0x33 }));
}

TEST_F (MidiExchange, RequestFailsOnNakOrPacketOutOfOrder)
{
    const std::function<void()> answers[] = {
        [&] { port.nak(); },
        [&] {
            // Well formed, but numbered 1 where the first packet of a reply must be 0.
            port.dataPacket (1, 1, { 0x00, 0x33, 0, 0, 0, 0, 0, 0 });
            port.endOfFile();
        },
    };
    for (const auto& answer : answers)
    {
        port.onMessage = [&] (const Bytes& m) { if (isRequest (m)) answer(); };
        std::vector<uint8_t> reply;
        EXPECT_FALSE (device->requestWithTimeout ("get08", reply, patientMs));
        EXPECT_TRUE (reply.empty());
    }
}

// A reply that comes after its request gave up is not the next request's
// answer, and bytes a failed request left behind are dropped.
TEST_F (MidiExchange, LateRepliesNeverAnswerTheNextRequest)
{
    port.onMessage = nullptr;
    std::vector<uint8_t> reply;
    EXPECT_FALSE (device->requestWithTimeout ("get31", reply, 2.0));

    // get31's answer arrives late, between requests.
    port.dataPacket (0, 1, { 0x00, 0x31, 0, 0, 0, 0, 0, 0 });
    // The late answer is complete, so only its timing can keep it from being taken for a reply.
    port.endOfFile();

    // A request that receives a packet but no end of file.
    port.onMessage = [&] (const Bytes& m) { if (isRequest (m)) port.dataPacket (0, 1, { 0x00, 0x32, 0, 0, 0, 0, 0, 0 }); };
    EXPECT_FALSE (device->requestWithTimeout ("get32", reply, 2.0));

    // Each answer carries its own value: 0x31 or 0x32 in the reply would show which earlier
    // request it leaked from.
    port.answerEverything ([] (const std::string& name) { return name == "get03" ? Bytes { 0x03 } : Bytes {}; });
    ASSERT_TRUE (device->requestWithTimeout ("get03", reply, patientMs));
    EXPECT_EQ (reply, (Bytes { 0x03 }));
    // The late packet and the abandoned one must not turn up as device reports either.
    EXPECT_TRUE (device->reports.empty());

    // A late acknowledgement between commands does not answer the next header.
    port.onMessage = nullptr;
    EXPECT_FALSE (device->sendWithTimeout ("cmd09", {}, 2.0));
    // Exactly the answer a header waits for, but it comes before the next header is sent, so that
    // command must still time out.
    port.ack (0);
    EXPECT_FALSE (device->sendWithTimeout ("cmd09", {}, 2.0));
}

TEST_F (MidiExchange, DumpHeadersGoToTheReportHandlerAndChangeNothingElse)
{
    port.onMessage = [&] (const Bytes& m) {
        if (! isRequest (m))
            return;
        // Five messages that are not the answer arrive while the request waits. Only the dump
        // header's name may reach the report handler; the foreign nak must not fail the request,
        // and the packet after them still counts as number 0.
        port.dumpHeader ("IFO22x");
        port.reply ({ 0x90, 0x40, 0x7F });
        port.reply ({ 0xF0, 0x7E, 0x02, 0x7E, 0x00, 0xF7 }); // a nak for another device
        port.reply ({ 0xF0, 0x7E, 0x01, 0x06, 0x01, 0xF7 }); // another sub-ID
        port.dataPacket (0, 4, { 0x00, 0x01, 0x00, 0x00, 0x00, 0, 0, 0 });
        port.endOfFile();
    };
    std::vector<uint8_t> reply;
    ASSERT_TRUE (device->requestWithTimeout ("get08", reply, patientMs));
    EXPECT_EQ (reply, (Bytes { 1, 0, 0, 0 }));
    ASSERT_EQ (device->reports.size(), 1u);
    EXPECT_EQ (device->reports[0], (Bytes { 'I', 'F', 'O', '2', '2', 'x' }));
}

TEST_F (MidiExchange, ConnectionNeedsBothPortsAndSaysSo)
{
    // The fixture's device has already connected to the same port name; its text must not satisfy
    // the searches below.
    output.clear();
    auto pair = port.pair();
    pair.output = {};
    auto other = std::make_shared<MidiDevice>();
    EXPECT_FALSE (other->connect (pair));
    EXPECT_FALSE (other->isConnected());
    EXPECT_NE (output.out().find ("Could not connect to MIDIIN2 (Zelo)"), std::string::npos);
    // Nothing can be sent without ports.
    EXPECT_FALSE (other->sendWithTimeout ("cmd09", {}, patientMs));

    pair = port.pair();
    // A key, when set, is what getPortName returns, while the printed messages keep using the
    // pair's name.
    pair.key = "board";
    ASSERT_TRUE (other->connect (pair));
    EXPECT_EQ (other->getPortName(), "board");
    EXPECT_NE (output.out().find ("Connected to MIDIIN2 (Zelo)"), std::string::npos);
    other->disconnect();
    EXPECT_NE (output.out().find ("Disconnecting from MIDIIN2 (Zelo)"), std::string::npos);
    EXPECT_EQ (backend->getNumOpenInputs (pair.input.identifier), 1); // only this fixture's device
}

} // namespace
