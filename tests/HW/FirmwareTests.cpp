// Firmware versions, the built-in images and the updater against the
// simulated board.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include "HW/Firmware/FirmwareImages.h"
#include "HW/FirmwareVersion.h"
#include "HW/Simulator/SimulatedBoard.h"
#include "HW/ZeloUpdater.h"
#include "HwTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test;
using Simulator::BoardMode;
using Simulator::BoardVersion;
using Simulator::SimulatedBoard;
using V = FirmwareVersion;

// The top byte is cast before the shift because a value of 128 or more, shifted by 24 as an int,
// would not fit the positive range. The lower three bytes fit.
uint32_t littleEndian (const uint8_t* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t> (p[3]) << 24); }

TEST (FirmwareImages, HaveTheirSizesAndCarryTheirVersionTwice)
{
    struct Case
    {
        const FirmwareImage& image;
        size_t size;
        uint32_t number, patch;
    };
    // The version number holds major * 100 + minor, so 111 with patch 82 is version 1.11.82.
    const Case cases[] = {
        { firmwareImageMain(), 40104, 111, 82 },
        { firmwareImageFw4(), 57104, 112, 86 },
        { firmwareImageFw5(), 49704, 113, 92 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.size);
        ASSERT_EQ (c.image.size, c.size);
        // An image starts with two equal blocks of 8 bytes, each a number and a patch of four
        // bytes. The firmware data begins at byte 16.
        for (size_t block : { 0, 8 })
        {
            EXPECT_EQ (littleEndian (c.image.data + block), c.number);
            EXPECT_EQ (littleEndian (c.image.data + block + 4), c.patch);
        }
        // The firmware data uses every byte value, top bits included.
        std::vector<bool> seen (256);
        for (size_t i = 16; i < c.image.size; ++i)
            seen[c.image.data[i]] = true;
        EXPECT_EQ (std::count (seen.begin(), seen.end(), true), 256);
    }
    // Compares only the 40088 data bytes of the main image. The fw5 image is longer, so the second
    // range is not overrun.
    EXPECT_FALSE (std::equal (firmwareImageMain().data + 16, firmwareImageMain().data + 40104, firmwareImageFw5().data + 16));
}

TEST (FirmwareVersionValues, BuiltInVersionsComeFromTheImages)
{
    const auto& builtIn = V::builtIn();
    // Three triplets in the order main, fw4, fw5, each stored patch first. The image numbers 111
    // and 82 become 82, 11, 1 by dividing 111 by 100 and keeping the remainder as minor.
    EXPECT_EQ (builtIn.values, (std::array<int32_t, 9> { 82, 11, 1, 86, 12, 1, 92, 13, 1 }));
    EXPECT_EQ (builtIn.toString ("   "), "FW 1.11.82   FW4 1.12.86   FW5 1.13.92");
}

TEST (FirmwareVersionValues, TextsNameEveryKnownGeneration)
{
    EXPECT_EQ (V::of (V::fw4Generation, 1, 12, 80).toString (" / "), "FW4 1.12.80");
    V mainAndFw5 = V::of (V::mainGeneration, 1, 11, 82);
    // Indices 6 to 8 are the fw5 triplet, patch, minor and major. The fw4 triplet between stays
    // unknown, and the text must skip it without leaving a second separator.
    mainAndFw5.values[6] = 92, mainAndFw5.values[7] = 13, mainAndFw5.values[8] = 1;
    EXPECT_EQ (mainAndFw5.toString (", "), "FW 1.11.82, FW5 1.13.92");
    EXPECT_EQ (V::unknown().toString (" "), "");
    EXPECT_FALSE (V::unknown().isKnown());

    // Only the generation that both sides know is described, although the built-in version knows
    // all three. With none in common the text is empty.
    EXPECT_EQ (V::of (V::mainGeneration, 1, 11, 80).describeChange (V::builtIn()), "from 1.11.80 to 1.11.82");
    EXPECT_EQ (V::of (V::fw5Generation, 1, 13, 1).describeChange (V::builtIn()), "from 1.13.1 to 1.13.92");
    EXPECT_EQ (V::unknown().describeChange (V::builtIn()), "");
}

TEST (FirmwareVersionValues, CommonVersionsPickTheNewestSharedGeneration)
{
    // The sevens are markers: a successful call must replace them, and a failed one must leave
    // them as they are.
    V::Triplet mine { 7, 7, 7 }, theirs { 7, 7, 7 };
    ASSERT_TRUE (V::of (V::fw4Generation, 1, 12, 80).commonVersions (V::builtIn(), mine, theirs));
    EXPECT_EQ (mine, (V::Triplet { 80, 12, 1 }));
    EXPECT_EQ (theirs, (V::Triplet { 86, 12, 1 }));

    // The successful call above filled both triplets, so the markers are set again before the
    // failing calls.
    mine = theirs = { 7, 7, 7 };
    EXPECT_FALSE (V::unknown().commonVersions (V::builtIn(), mine, theirs));
    EXPECT_FALSE (V::of (V::fw4Generation, 1, 0, 0).commonVersions (V::of (V::mainGeneration, 1, 0, 0), mine, theirs));
    EXPECT_EQ (mine, (V::Triplet { 7, 7, 7 }));
    EXPECT_EQ (theirs, (V::Triplet { 7, 7, 7 }));
}

TEST (FirmwareVersionValues, OrderComparesMajorMinorPatchOfTheCommonGeneration)
{
    struct Case
    {
        V board;
        bool older;
        bool equal;
    };
    // Major decides first, then minor, then patch: 0.99.99 is older than 1.11.82 despite its
    // larger minor, and 1.12.0 is newer despite its smaller patch. An unknown version is neither
    // older than nor equal to the built-in one, so "not older" does not prove that a board is up
    // to date.
    const Case cases[] = {
        { V::of (V::mainGeneration, 1, 11, 81), true, false },
        { V::of (V::mainGeneration, 1, 11, 82), false, true },
        { V::of (V::mainGeneration, 1, 12, 0), false, false },
        { V::of (V::mainGeneration, 0, 99, 99), true, false },
        { V::of (V::mainGeneration, 2, 0, 0), false, false },
        { V::of (V::fw4Generation, 1, 12, 85), true, false },
        { V::of (V::fw4Generation, 1, 12, 86), false, true },
        { V::of (V::fw5Generation, 1, 13, 91), true, false },
        { V::of (V::fw5Generation, 1, 14, 0), false, false },
        { V::unknown(), false, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.board.toString (" "));
        EXPECT_EQ (c.board < V::builtIn(), c.older);
        EXPECT_EQ (c.board == V::builtIn(), c.equal);
    }
    // Two unknown versions are equal, but two known ones without a common generation are not.
    EXPECT_TRUE (V::unknown() == V::unknown());
    EXPECT_FALSE (V::of (V::fw4Generation, 1, 0, 0) == V::of (V::mainGeneration, 1, 0, 0));
}

class Updater : public ::testing::Test
{
protected:
    // Only these three options vary between the tests; the others keep the defaults of the
    // simulator.
    SimulatedBoard::Options boardOptions (uint8_t model, BoardVersion version, BoardMode mode = BoardMode::normal)
    {
        SimulatedBoard::Options o;
        o.modelByte = model;
        o.firmware = version;
        o.mode = mode;
        return o;
    }

    CapturedOutput output;
    ScopedExchangeTimeouts timeouts;
    ScopedVirtualBackend backend;
};

TEST_F (Updater, ReadsModelAndVersionOfEveryGeneration)
{
    struct Case
    {
        uint8_t model;
        BoardVersion version;
        V expected;
        int boardModel;
    };
    // Two model bytes belong to the main generation. They give different board models, 0 and 1,
    // but fill the same version triplet.
    const Case cases[] = {
        { Simulator::modelMainA, { 1, 11, 82 }, V::of (V::mainGeneration, 1, 11, 82), 0 },
        { Simulator::modelMainB, { 1, 10, 3 }, V::of (V::mainGeneration, 1, 10, 3), 1 },
        { Simulator::modelFw4, { 1, 12, 80 }, V::of (V::fw4Generation, 1, 12, 80), 2 },
        { Simulator::modelFw5, { 2, 0, 1 }, V::of (V::fw5Generation, 2, 0, 1), 3 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.boardModel);
        // The board is created first, since the updater's ports are looked up by name on the
        // backend. In normal mode they are found as "MIDIIN2 (Zelo)", in loader mode as "Zelo
        // Bootloader".
        SimulatedBoard board (*backend, boardOptions (c.model, c.version));
        ZeloUpdater updater (findPair (*backend, "MIDIIN2 (Zelo)"));
        ASSERT_TRUE (updater.isOk());
        EXPECT_EQ (updater.readModelReply(), c.model);
        EXPECT_EQ (updater.getBoardModel(), c.boardModel);
        // A board at 1.11.82 answers get00 with 111.
        EXPECT_EQ (updater.readNumber (0), c.version.major * 100 + c.version.minor);
        const auto version = updater.readFirmwareVersion();
        EXPECT_TRUE (updater.isOk());
        EXPECT_EQ (version.values, c.expected.values);
        EXPECT_TRUE (board.getProblems().empty());
    }
}

TEST_F (Updater, BadAnswersClearOkAndGiveNoVersion)
{
    struct Case
    {
        const char* what;
        // Sets one fault in a fresh Faults object, so no fault carries over from one case to the
        // next.
        std::function<void (Simulator::Faults&)> fault;
    };
    // The last two cases break just one of the two version requests. Half an answer must count as
    // no version at all, not as a version with a gap.
    const Case cases[] = {
        { "silence", [] (Simulator::Faults& f) { f.silence = true; } },
        { "version 0", [] (Simulator::Faults& f) { f.versionZero = true; } },
        { "unknown model", [] (Simulator::Faults& f) { f.unknownModel = true; } },
        { "replies of 5 bytes", [] (Simulator::Faults& f) { f.wrongSizeReplies = true; } },
        { "replies in two packets", [] (Simulator::Faults& f) { f.multiPacketReplies = true; } },
        { "nak on get01", [] (Simulator::Faults& f) { f.nak.push_back (Simulator::AnswerTarget::request ("get01")); } },
        { "get00 dropped", [] (Simulator::Faults& f) { f.drop.push_back (Simulator::AnswerTarget::request ("get00")); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        SimulatedBoard board (*backend, boardOptions (Simulator::modelFw4, { 1, 12, 80 }));
        Simulator::Faults faults;
        c.fault (faults);
        board.setFaults (faults);

        ZeloUpdater updater (findPair (*backend, "MIDIIN2 (Zelo)"));
        // Still ok even with a silent board, so creating the updater does not depend on an answer.
        // The flag is cleared by the failing read that follows.
        ASSERT_TRUE (updater.isOk());
        const auto version = updater.readFirmwareVersion();
        EXPECT_FALSE (updater.isOk());
        EXPECT_FALSE (version.isKnown());
    }
}

TEST_F (Updater, NegativeVersionNumbersAreNoVersion)
{
    // get00 = -101 and get01 = -1 would decode to -1.-1.-1, the marks of an
    // unknown version, and a board so taken must not pass for up to date.
    for (const BoardVersion& version : { BoardVersion { -1, -1, -1 }, BoardVersion { -1, 0, 5 }, BoardVersion { 0, -5, 3 },
                                         BoardVersion { 1, 11, -1 }, BoardVersion { -20, 0, 1 } })
    {
        SCOPED_TRACE (fmt::format ("{}.{}.{}", version.major, version.minor, version.patch));
        // Each version makes the number or the patch negative: 0.-5.3 gives 0 * 100 - 5 = -5, and
        // -20.0.1 gives -2000. In 1.11.-1 only the patch is negative, so checking the number alone
        // would not be enough.
        SimulatedBoard board (*backend, boardOptions (Simulator::modelMainA, version));
        ZeloUpdater updater (findPair (*backend, "MIDIIN2 (Zelo)"));
        ASSERT_TRUE (updater.isOk());
        const auto read = updater.readFirmwareVersion();
        EXPECT_FALSE (updater.isOk());
        EXPECT_FALSE (read.isKnown());
    }
}

TEST_F (Updater, NoiseAndSlowAnswersWithinTheLimitStillWork)
{
    SimulatedBoard board (*backend, boardOptions (Simulator::modelMainA, { 1, 11, 82 }));
    Simulator::Faults faults;
    faults.noise = true;
    // Delays the patch answer by 2 ms, which has to stay below the exchange limit set by the
    // fixture's timeouts. Noise is on as well, so the updater must pick its answers out of other
    // traffic.
    faults.slow.push_back (Simulator::AnswerTarget::request ("get01"));
    faults.slowDelay = std::chrono::milliseconds (2);
    board.setFaults (faults);

    ZeloUpdater updater (findPair (*backend, "MIDIIN2 (Zelo)"));
    EXPECT_EQ (updater.readFirmwareVersion().values, V::of (V::mainGeneration, 1, 11, 82).values);
    EXPECT_TRUE (updater.isOk());
}

TEST_F (Updater, UploadsTheImageOfTheBoardsModelThroughTheLoader)
{
    struct Case
    {
        uint8_t model;
        const FirmwareImage& image;
        BoardVersion after;
    };
    // Both main models take the same image. The versions in the last column are those held by the
    // image headers, so they show that the board took over the uploaded version in place of 1.0.1.
    const Case cases[] = {
        { Simulator::modelMainA, firmwareImageMain(), { 1, 11, 82 } },
        { Simulator::modelMainB, firmwareImageMain(), { 1, 11, 82 } },
        { Simulator::modelFw4, firmwareImageFw4(), { 1, 12, 86 } },
        { Simulator::modelFw5, firmwareImageFw5(), { 1, 13, 92 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (static_cast<int> (c.model));
        SimulatedBoard board (*backend, boardOptions (c.model, { 1, 0, 1 }, BoardMode::firmwareLoader));
        {
            // The inner scope ends the updater before the board is examined, so the checks see the
            // state left after its ports were released.
            ZeloUpdater updater (findPair (*backend, "Zelo Bootloader"));
            updater.uploadFirmwareForModel();
            EXPECT_TRUE (updater.isOk());
        }
        // The info sent is the second header block, bytes 8 to 15, and the data is all that
        // follows it. For the main image that is 40104 - 16 = 40088 bytes.
        EXPECT_EQ (board.getFirmwareInfo(), Bytes (c.image.data + 8, c.image.data + 16));
        EXPECT_EQ (board.getFirmwareData(), Bytes (c.image.data + 16, c.image.data + c.image.size));
        EXPECT_EQ (board.getMode(), BoardMode::normal);
        EXPECT_EQ (board.getFirmwareVersion(), c.after);
        // The streamed part is evaluated only when the expectation fails, so front() is not called
        // on an empty list.
        EXPECT_TRUE (board.getProblems().empty()) << board.getProblems().front();
    }
}

TEST_F (Updater, UnrecognisedModelSendsNoFirmware)
{
    // The board is already in its loader and would take an upload, so the missing commands and
    // info come from the updater's refusal of the model.
    SimulatedBoard board (*backend, boardOptions (Simulator::modelUnknown, { 1, 0, 1 }, BoardMode::firmwareLoader));
    ZeloUpdater updater (findPair (*backend, "Zelo Bootloader"));
    updater.uploadFirmwareForModel();
    EXPECT_FALSE (updater.isOk());
    EXPECT_TRUE (board.getCommands().empty());
    EXPECT_TRUE (board.getFirmwareInfo().empty());
}

TEST_F (Updater, TestImagesGoOnlyToPortsInThisProcess)
{
    // The expectations below hold for test images alone; with real ones built in there is nothing
    // to refuse.
    if (! builtInImagesAreTestImages())
        GTEST_SKIP() << "real firmware images are built in";
    EXPECT_TRUE (builtInFirmwareMayBeSent());
    {
        ScopedOutOfProcessBackend realPorts;
        EXPECT_FALSE (builtInFirmwareMayBeSent());
        // Apart from the backend this is a setup whose upload succeeds in the test above: main
        // model, version 1.0.1, loader mode. The refusal therefore comes from the kind of port.
        SimulatedBoard board (*realPorts, boardOptions (Simulator::modelMainA, { 1, 0, 1 }, BoardMode::firmwareLoader));
        {
            ZeloUpdater updater (findPair (*realPorts, "Zelo Bootloader"));
            updater.uploadFirmwareForModel();
            EXPECT_FALSE (updater.isOk());
        }
        EXPECT_TRUE (board.getCommands().empty());
        EXPECT_TRUE (board.getFirmwareInfo().empty());
        EXPECT_TRUE (board.getFirmwareData().empty());
        // The board was left waiting in its loader, as no command reached it to change that.
        EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);
        EXPECT_NE (output.out().find ("No firmware is built in (test images only)"), std::string::npos);
    }
    // The framework's ports reach real boards.
    setMidiBackend (nullptr);
    EXPECT_FALSE (builtInFirmwareMayBeSent());
}

// The image program takes real images from a folder only when each has its
// generation's size and a version in its header, and marks them as real.
TEST (FirmwareImageProgram, TakesSuppliedImagesOnlyWithTheirSizesAndVersions)
{
    const juce::File program (ZELO_MAKE_FIRMWARE_IMAGES);
    ASSERT_TRUE (program.existsAsFile());
    // Supplies only an unused path. The folder is created there by the test.
    juce::TemporaryFile folderFile;
    const auto folder = folderFile.getFile();
    ASSERT_TRUE (folder.createDirectory());

    // Builds an otherwise zero-filled image with the number and patch in both header blocks,
    // lowest byte first: 111 becomes 111, 0, 0, 0. The size check keeps the writes inside images
    // too small for a block.
    const auto image = [] (size_t size, uint32_t number, uint32_t patch) {
        juce::MemoryBlock bytes (size, true);
        for (size_t block : { 0, 8 })
            if (size >= block + 8)
                for (size_t i = 0; i < 4; ++i)
                {
                    bytes[block + i] = static_cast<char> ((number >> (8 * i)) & 0xFF);
                    bytes[block + 4 + i] = static_cast<char> ((patch >> (8 * i)) & 0xFF);
                }
        return bytes;
    };
    // Only the main image varies. The other two are valid, so a refusal must come from the main
    // one. Each call writes all three files again, which also brings back one that was deleted.
    const auto writeAll = [&] (size_t mainSize, uint32_t mainNumber, uint32_t mainPatch) {
        // The temporary image lives until the end of the full statement, so the pointer from
        // getData is still valid during the write.
        folder.getChildFile ("firmware-main.bin").replaceWithData (image (mainSize, mainNumber, mainPatch).getData(), mainSize);
        folder.getChildFile ("firmware-fw4.bin").replaceWithData (image (57104, 112, 87).getData(), 57104);
        folder.getChildFile ("firmware-fw5.bin").replaceWithData (image (49704, 113, 93).getData(), 49704);
    };
    const auto output = folder.getChildFile ("Images.cpp");
    const auto run = [&] (juce::String& errors) {
        // A file left by an earlier run could otherwise pass for the result of this one.
        output.deleteFile();
        juce::ChildProcess child;
        const juce::StringArray arguments { program.getFullPathName(), "--from", folder.getFullPathName(),
                                            output.getFullPathName() };
        // -1 keeps a program that could not be started apart from exit code 1 for refused images
        // and 0 for success.
        if (! child.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
            return -1;
        // The output is read to its end before waiting. A child that fills the pipe while nobody
        // reads would block and not finish.
        errors = child.readAllProcessOutput();
        child.waitForProcessToFinish (10000);
        return static_cast<int> (child.getExitCode());
    };

    struct Case
    {
        const char* what;
        size_t size;
        uint32_t number, patch;
        const char* complaint;
    };
    // Each row changes one value of the accepted set 40104, 111, 83. The sizes miss by a single
    // byte either way, and 0x80000000 has the top bit set, which makes it negative when read as a
    // signed 32-bit number.
    const Case refused[] = {
        { "one byte short", 40103, 111, 83, "too short" },
        { "one byte long", 40105, 111, 83, "too long" },
        { "no version number", 40104, 0, 83, "holds no version" },
        { "no patch", 40104, 111, 0, "holds no version" },
        { "negative version", 40104, 0x80000000u, 83, "holds no version" },
    };
    for (const auto& c : refused)
    {
        SCOPED_TRACE (c.what);
        writeAll (c.size, c.number, c.patch);
        juce::String text;
        EXPECT_EQ (run (text), 1);
        EXPECT_TRUE (text.contains ("firmware-main.bin")) << text;
        EXPECT_TRUE (text.contains (c.complaint)) << text;
        // A refused set of images must leave no source file behind, not even a partial one.
        EXPECT_FALSE (output.exists());
    }

    writeAll (40104, 111, 83);
    // The main image is valid here, so the complaint can only be about the missing file.
    folder.getChildFile ("firmware-fw5.bin").deleteFile();
    juce::String missing;
    EXPECT_EQ (run (missing), 1);
    EXPECT_TRUE (missing.contains ("firmware-fw5.bin: cannot be read")) << missing;

    // Restores the deleted fw5 image, so the full set is valid for the successful run.
    writeAll (40104, 111, 83);
    juce::String text;
    ASSERT_EQ (run (text), 0) << text;
    EXPECT_TRUE (text.contains ("version 1.11.83")) << text;
    const auto source = output.loadFileAsString();
    EXPECT_TRUE (source.contains ("firmwareImagesAreTestImages = false;"));
    EXPECT_TRUE (source.contains ("firmwareImageMainDataSize = 40104;"));
    EXPECT_TRUE (source.contains ("firmwareImageFw4DataSize = 57104;"));
    EXPECT_TRUE (source.contains ("firmwareImageFw5DataSize = 49704;"));
    // The main image's first bytes: 111 and 83 little-endian.
    EXPECT_TRUE (source.contains ("{\n111,0,0,0,83,0,0,0,111,0,0,0,83,0,0,0,0,")) << source.substring (0, 400);
}

TEST_F (Updater, UploadFailuresClearOk)
{
    // The faults strike at different stages: the header of the info, the header of the data, and
    // data packets early and far into the transfer. They cover a refusal, a wrong acknowledgement,
    // a missing answer and a late one.
    const std::function<void (Simulator::Faults&)> faults[] = {
        [] (Simulator::Faults& f) { f.nak.push_back (Simulator::AnswerTarget::header ("fwInfo")); },
        [] (Simulator::Faults& f) { f.nak.push_back (Simulator::AnswerTarget::dataPacket ("fwData", 700)); },
        [] (Simulator::Faults& f) { f.wrongAck.push_back (Simulator::AnswerTarget::dataPacket ("fwData", 3)); },
        [] (Simulator::Faults& f) { f.drop.push_back (Simulator::AnswerTarget::dataPacket ("fwData", 1902)); },
        [] (Simulator::Faults& f) { f.late.push_back (Simulator::AnswerTarget::header ("fwData")); },
    };
    for (const auto& fault : faults)
    {
        SimulatedBoard board (*backend, boardOptions (Simulator::modelFw4, { 1, 0, 1 }, BoardMode::firmwareLoader));
        Simulator::Faults f;
        fault (f);
        board.setFaults (f);
        ZeloUpdater updater (findPair (*backend, "Zelo Bootloader"));
        updater.uploadFirmwareForModel();
        EXPECT_FALSE (updater.isOk());
        // An upload that breaks off must not bring the board back to normal mode, whichever stage
        // failed.
        EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);
    }
}

TEST_F (Updater, UpdateModeRestartsTheBoardIntoItsLoader)
{
    SimulatedBoard board (*backend, boardOptions (Simulator::modelMainA, { 1, 11, 80 }));
    ZeloUpdater updater (findPair (*backend, "MIDIIN2 (Zelo)"));
    updater.requestUpdateMode();
    EXPECT_TRUE (updater.isOk());
    // Asserted rather than expected, because back() on an empty list would be undefined.
    ASSERT_FALSE (board.getCommands().empty());
    EXPECT_EQ (board.getCommands().back().name, "cmd01");
    // The value 1 as four bytes, lowest first.
    EXPECT_EQ (board.getCommands().back().data, (Bytes { 1, 0, 0, 0 }));
    EXPECT_EQ (board.getMode(), BoardMode::firmwareLoader);
    // After the restart the board shows up under its loader name. The updater was made for the
    // normal ports, so an upload needs a new one on this pair, as the upload tests create it.
    EXPECT_FALSE (findPair (*backend, "Zelo Bootloader").input.identifier.isEmpty());
}

TEST_F (Updater, MissingPortsLeaveItNotOkAndSilent)
{
    // An empty pair names no port, so the updater is not ok from the start. Reads then give fixed
    // values, 0 as the reply and unrecognisedModel as the model, and an upload attempt must not
    // set the flag back to ok.
    ZeloUpdater updater (CombinedMidiDeviceInfo {});
    EXPECT_FALSE (updater.isOk());
    EXPECT_EQ (updater.readModelReply(), 0u);
    EXPECT_EQ (updater.getBoardModel(), ZeloUpdater::unrecognisedModel);
    updater.uploadFirmwareForModel();
    EXPECT_FALSE (updater.isOk());
}

} // namespace
