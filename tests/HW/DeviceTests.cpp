// Module reports of the edit-port device, and the play-port device.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "HW/ModuleReport.h"
#include "HW/PlayDevice.h"
#include "HW/SysExCodec.h"
#include "HW/ZeloDevice.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test;
using Zelo::Vemo::Data::Module;
using Zelo::Vemo::Data::ModuleColor;

// One call of moduleDidAppear, kept for checking after the dump. The enum values are stored as
// plain ints, so the tests can compare them with the digits of the report text.
struct Appeared
{
    int position, type, first, colour, second;
    ZeloDevice* device;
};

class ModuleReports : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (device->connect (port.pair(), false));
        // The listeners are connected before startInput, so a report that arrives as soon as input
        // runs is already recorded.
        appearedConnection = device->moduleDidAppear.connect (
            [this] (int p, Module t, int f, ModuleColor c, int s, ZeloDevice* d) {
                appeared.push_back ({ p, static_cast<int> (t), f, static_cast<int> (c), s, d });
            });
        disappearedConnection = device->moduleDidDisappear.connect ([this] (int p, ZeloDevice* d) {
            disappeared.push_back (p);
            EXPECT_EQ (d, device.get());
        });
        device->startInput();
        // Drops whatever connecting and starting printed. The tests compare the captured text
        // exactly, so earlier lines would make them fail.
        output.clear();
    }

    // Members are destroyed in reverse order. The scoped connections come last and so go first,
    // which cuts the lambdas off before the vectors they fill and the device they read. The port,
    // which uses the backend, goes before it.
    CapturedOutput output;
    ScopedVirtualBackend backend;
    ScriptedEditPort port { *backend };
    std::shared_ptr<ZeloDevice> device = std::make_shared<ZeloDevice> (nullptr);
    std::vector<Appeared> appeared;
    std::vector<int> disappeared;
    nod::scoped_connection appearedConnection, disappearedConnection;
};

TEST_F (ModuleReports, ReportsBecomeSignalsOrLines)
{
    struct Case
    {
        const char* text;
        int appearedPosition; // 0: none
        int disappearedPosition;
        const char* line;     // nullptr: no line at all
    };
    // A report is IFO in either case, '2', the position digit and a separator: 6 characters mean
    // the module is gone. Four two-digit numbers after that make 14 characters and describe a
    // present module. Positions 7 and 0, foreign prefixes and "IFO9" are dropped without a line,
    // while wrong sizes and values out of range print one. "iFo23-25001699" holds the highest
    // accepted type, 25, and colour, 16; the last two rows go one beyond each.
    const Case cases[] = {
        { "ifo21x", 0, 1, nullptr },
        { "IFO26x05120307", 6, 0, nullptr },
        { "iFo23-25001699", 3, 0, nullptr },
        { "IFO27x", 0, 0, nullptr },
        { "XFO21x", 0, 0, nullptr },
        { "IFO20x05120307", 0, 0, nullptr },
        { "IFO", 0, 0, nullptr },
        { "IFO2", 0, 0, "unexpected data size (< 6)" },
        { "IFO9", 0, 0, nullptr },
        { "IFO22", 0, 0, "unexpected data size (< 6)" },
        { "IFO22x0512", 0, 0, "unexpected data size (!= 14)" },
        { "IFO22x051203071", 0, 0, "unexpected data size (!= 14)" },
        { "IFO22x26120307", 0, 0, "invalid module type" },
        { "IFO22x25121707", 0, 0, "invalid module color" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.text);
        appeared.clear();
        disappeared.clear();
        output.clear();
        port.dumpHeader (c.text);

        // Accepted positions start at 1, so 0 can stand for "no signal" here.
        EXPECT_EQ (appeared.empty() ? 0 : appeared[0].position, c.appearedPosition);
        EXPECT_EQ (disappeared.empty() ? 0 : disappeared[0], c.disappearedPosition);
        if (c.line != nullptr)
            EXPECT_EQ (output.out(), std::string (c.line) + "\n");
        else
            EXPECT_EQ (output.out(), "");
    }
}

TEST_F (ModuleReports, PresentModuleCarriesEveryField)
{
    // Splits as position 6, then 05, 12, 03 and 07: type, first, colour and second. The five
    // values differ, so two swapped fields would show.
    port.dumpHeader ("IFO26x05120307");
    ASSERT_EQ (appeared.size(), 1u);
    const auto& a = appeared[0];
    EXPECT_EQ (a.position, 6);
    EXPECT_EQ (a.type, 5);
    EXPECT_EQ (a.first, 12);
    EXPECT_EQ (a.colour, 3);
    EXPECT_EQ (a.second, 7);
    EXPECT_EQ (a.device, device.get());
}

TEST_F (ModuleReports, StoppedInputDeliversNothing)
{
    // The listeners stay connected, so the silence comes from the stopped input. With input
    // running, the same text reports position 1 as gone.
    device->stopInput();
    port.dumpHeader ("IFO21x");
    EXPECT_TRUE (disappeared.empty());
}

TEST (ModuleReportReader, TakesTruncatedOversizedAndRandomTextSafely)
{
    // The fixed seed gives the same texts in each run, so a failing round can be repeated.
    std::mt19937 random (614);
    const std::string alphabet = "IFOifo0123456789x-/:";
    for (int i = 0; i < 20000; ++i)
    {
        const auto size = static_cast<size_t> (i % 3 == 0 ? random() % 20 : random() % 80);
        // The block is exactly as long as the text, so a read past the end leaves the allocation,
        // where a memory checker can notice it. Size 0 still gets one byte, but the parser is then
        // handed a null pointer instead.
        const std::unique_ptr<uint8_t[]> text (new uint8_t[std::max<size_t> (size, 1)]);
        for (size_t k = 0; k < size; ++k)
            text[k] = static_cast<uint8_t> (i % 2 == 0 ? alphabet[random() % alphabet.size()] : random());
        // Random text would seldom get past the prefix check. One round in four therefore starts
        // with "IFO2" and leaves the position and the rest to chance.
        if (size >= 5 && i % 4 == 0)
            std::memcpy (text.get(), "IFO2", 4);

        const auto report = parseModuleReport (size == 0 ? nullptr : text.get(), size);
        using Kind = ModuleReport::Kind;
        if (report.kind == Kind::appeared)
        {
            // 6 characters of head plus four numbers of two digits.
            EXPECT_EQ (size, 14u);
            EXPECT_GE (report.type, 0);
            EXPECT_LE (report.type, 25);
            EXPECT_GE (report.colour, 0);
            EXPECT_LE (report.colour, 16);
        }
        if (report.kind == Kind::appeared || report.kind == Kind::disappeared)
        {
            EXPECT_GE (report.position, 1);
            EXPECT_LE (report.position, 6);
        }
    }
}

TEST (ZeloDeviceCommands, UseTheNamesOfTheirPositions)
{
    CapturedOutput output;
    ScopedVirtualBackend backend;
    ScriptedEditPort port { *backend };
    std::vector<std::string> requested;
    port.answerEverything ([&] (const std::string& name) {
        requested.push_back (name);
        // Slot replies echo the last character of the request name, so the data read back proves
        // which slot was asked for: slot 4 sends "get34" and returns 'M', '4'.
        return name == "get03" ? Bytes { 'B' } : Bytes { 'M', static_cast<uint8_t> (name.back()) };
    });
    auto device = std::make_shared<ZeloDevice> (nullptr);
    ASSERT_TRUE (device->connect (port.pair()));

    EXPECT_EQ (device->readBoardData(), (Bytes { 'B' }));
    EXPECT_EQ (device->readSlotData (4), (Bytes { 'M', '4' }));
    EXPECT_EQ (requested, (std::vector<std::string> { "get03", "get34" }));

    // The reads above also sent messages, so the list is emptied to count those of the write
    // alone. Slot 3 is written under "set43": the slot is again the last digit, but after a 4
    // instead of a 3.
    port.sent.clear();
    device->writeSlotData (3, { 1, 2, 3 });
    ASSERT_EQ (port.sent.size(), 3u);
    EXPECT_EQ (port.sent[0], SysEx::makeDumpHeader ("set43"));

    port.sent.clear();
    EXPECT_TRUE (device->requestModuleReports());
    ASSERT_EQ (port.sent.size(), 2u);
    EXPECT_EQ (port.sent[0], SysEx::makeDumpHeader ("cmd09"));
}

TEST (PlayDeviceMessages, EveryMessageReachesTheListenersWithThePortName)
{
    CapturedOutput output;
    ScopedVirtualBackend backend;
    const auto input = backend->addInput ("Zelo");

    auto device = std::make_shared<PlayDevice>();
    CombinedMidiDeviceInfo pair;
    pair.name = "Zelo";
    pair.input = { "Zelo", input };
    // Key and name differ on purpose. Listeners receive the key "board", while the printed lines
    // use the name "Zelo".
    pair.key = "board";
    ASSERT_TRUE (device->connect (pair, false));

    std::vector<std::pair<std::string, Bytes>> received;
    // The bytes are copied inside the callback, because the comparison runs after all messages
    // have been sent.
    nod::scoped_connection connection = device->messageReceived.connect (
        [&] (const std::string& name, const uint8_t* data, size_t size) { received.push_back ({ name, Bytes (data, data + size) }); });
    device->startInput();

    // Lengths of 3, 3, 7 and 1 bytes: two channel messages, a SysEx message with its F0 and F7
    // frame, and a single-byte clock. All must arrive unchanged and in order.
    const std::vector<Bytes> messages = {
        { 0x90, 0x3C, 0x64 },
        { 0xB0, 0x07, 0x10 },
        { 0xF0, 0x7E, 0x01, 0x07, 0x01, 0x01, 0xF7 },
        { 0xF8 },
    };
    for (const auto& m : messages)
        backend->sendToHost (input, m);

    ASSERT_EQ (received.size(), messages.size());
    for (size_t i = 0; i < messages.size(); ++i)
    {
        EXPECT_EQ (received[i].first, "board");
        EXPECT_EQ (received[i].second, messages[i]);
    }

    device->disconnect();
    EXPECT_NE (output.out().find ("Disconnecting from Zelo"), std::string::npos);
    // The listener is still connected, so an unchanged count shows that the device itself no
    // longer listens to the port.
    backend->sendToHost (input, messages[0]);
    EXPECT_EQ (received.size(), messages.size());

    pair.input.identifier = "missing";
    EXPECT_FALSE (device->connect (pair));
    EXPECT_NE (output.out().find ("Could not connect to Zelo"), std::string::npos);
}

} // namespace
