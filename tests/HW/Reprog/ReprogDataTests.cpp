/*
 * Checks how a ReprogData image is read from bytes or a stream and how text patches change it.
 * Patches are parsed by patchOf and applied to a working image together with the untouched base,
 * and their positions count base bytes from 1, wherever earlier patches have moved those bytes.
 * The tests compare the resulting bytes, the origin kept for them, and the exact text on the error
 * stream. A failed patch leaves the image invalid and empty. Most patch tests are tables of
 * SequenceCase run by runSequence; the last two build whole module configurations.
 */
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReprogTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test::Reprog;
using Origin = ReprogData::ByteOrigin;

// The number is part of the compared text, so a check that reports from another line makes these
// tests fail even when the image is right.
std::string checkLine (int number)
{
    return "src/HW/Reprog/Data:" + std::to_string (number) + ": CHECK failed\n";
}

// Origins hold 0-based base indices, while patch texts count from 1: the byte that a patch calls
// position 10 has origin 9.
std::vector<Origin> identityOrigins (size_t size)
{
    std::vector<Origin> origins;
    for (size_t i = 0; i < size; ++i)
        origins.push_back ({ ReprogData::unchanged, i });
    return origins;
}

TEST (ReprogData, ReadsEveryByteAsAnUnchangedImage)
{
    // Zero, one and both neighbours of 512 are included, so that a reader working in blocks of
    // that size would meet a short, a full and a just overfull block.
    for (size_t size : { 0u, 1u, 364u, 511u, 512u, 513u, 768u, 5000u })
    {
        const auto bytes = patternedBytes (size);
        const auto image = imageOf (bytes);
        EXPECT_TRUE (image.isValid()) << size;
        EXPECT_EQ (image.getBytes(), bytes) << size;
        EXPECT_EQ (image.getOrigins(), identityOrigins (size)) << size;
    }

    // An image without bytes is valid; emptiness alone is no sign of failure, which is why the
    // failure tests look at isValid or at the returned value as well.
    const ReprogData empty;
    EXPECT_TRUE (empty.isValid());
    EXPECT_TRUE (empty.getBytes().empty());

    // An empty vector's data() may be null.
    const std::vector<uint8_t> none;
    const ReprogData fromNothing (none.data(), none.size());
    const ReprogData fromNull (nullptr, 0);
    EXPECT_TRUE (fromNothing.isValid() && fromNull.isValid());
    EXPECT_TRUE (fromNothing.getBytes().empty() && fromNull.getBytes().empty());
}

// A stream buffer that hands out some bytes and then breaks.
class BreakingBuffer : public std::streambuf
{
public:
    explicit BreakingBuffer (std::string bytesBeforeBreaking) : data (std::move (bytesBeforeBreaking))
    {
        // The get area points into the member string, so the bytes must be owned by the buffer and
        // stay unchanged while a stream reads from it.
        setg (data.data(), data.data(), data.data() + data.size());
    }

protected:
    // Called once the get area is used up. The input functions of std::istream catch the exception
    // and set badbit, so a reader using them sees a bad stream and no exception.
    int_type underflow() override { throw std::runtime_error ("device gone"); }

private:
    std::string data;
};

TEST (ReprogData, AFailedOrBreakingStreamIsRefused)
{
    Zelo::Test::CapturedOutput output;
    // Starts with ten bytes, so that the empty results below prove that a failed read drops the
    // old contents.
    ReprogData image = imageOf (patternedBytes (10));

    // The stream has bytes to give but is marked as failed before the first read, and none of them
    // may be taken.
    std::istringstream failed ("abc");
    failed.setstate (std::ios::failbit);
    EXPECT_FALSE (image.read (failed));
    EXPECT_TRUE (image.getBytes().empty());
    EXPECT_EQ (output.err(), checkLine (50));

    output.clear();
    // Some bytes arrive before the break. They must be discarded too: a partly read image is no
    // image.
    BreakingBuffer buffer (std::string (700, 'x'));
    std::istream breaking (&buffer);
    EXPECT_FALSE (image.read (breaking));
    EXPECT_TRUE (image.getBytes().empty());
    EXPECT_TRUE (image.getOrigins().empty());
    EXPECT_EQ (output.err(), checkLine (57));
}

TEST (ReprogData, ReplacingOneByteChangesOnlyThatByte)
{
    const auto base = imageOf (patternedBytes (768));
    auto working = base;

    Zelo::Test::CapturedOutput output;
    // The removal and the insertion name the same position, so together they replace base byte 10.
    // The new byte keeps the origin 9 and is marked as replaced.
    EXPECT_TRUE (working.applyPatch (base, patchOf ("conflict_ignore\nd10 1\na10 1\n01\n")));
    EXPECT_EQ (output.err(), "");

    auto expectedBytes = base.getBytes();
    expectedBytes[9] = 0x01;
    auto expectedOrigins = identityOrigins (768);
    expectedOrigins[9] = { ReprogData::replaced, 9 };
    EXPECT_EQ (working.getBytes(), expectedBytes);
    EXPECT_EQ (working.getOrigins(), expectedOrigins);
    EXPECT_TRUE (working.isValid());

    // The base image is not touched, and a copy made before is not either.
    EXPECT_EQ (base.getBytes(), patternedBytes (768));
    // The copy is patched after it was made; if the two shared their storage, working would change
    // along with it.
    auto copy = working;
    EXPECT_TRUE (copy.applyPatch (base, patchOf ("conflict_ignore\nd11 1\na11 1\n02\n")));
    EXPECT_EQ (working.getBytes(), expectedBytes);
    EXPECT_NE (copy.getBytes(), expectedBytes);

    // A mode word alone changes nothing.
    for (const char* text : { "conflict_ignore", "conflict_sum\n", "conflict_or\n" })
    {
        // The copy comes from the already patched image, so a mode word must also leave earlier
        // changes and their origins as they are.
        auto unchanged = working;
        EXPECT_TRUE (unchanged.applyPatch (base, patchOf (text))) << text;
        EXPECT_EQ (unchanged.getBytes(), expectedBytes) << text;
        EXPECT_EQ (unchanged.getOrigins(), expectedOrigins) << text;
    }
}

// Patches applied in order to a copy of the base; the result, or the check
// lines of the failure that emptied the image.
struct SequenceCase
{
    const char* name;
    // Serves both as the starting image and as the base passed with each patch.
    Bytes base;
    std::vector<std::string> patches;
    // True only when every patch applies; one failure makes the whole sequence invalid.
    bool valid;
    Bytes bytes;                 // expected when valid
    std::vector<Origin> origins; // checked when not empty
    std::string errors;          // the standard error stream of the whole sequence
};

// Applies a case's patches one after another to the same working image and compares the outcome. A
// valid result must also pass expectConsistentImage; a failed one must have lost both its bytes
// and its origins.
void runSequence (const SequenceCase& c)
{
    SCOPED_TRACE (c.name);
    const auto base = imageOf (c.base);
    auto working = base;

    Zelo::Test::CapturedOutput output;
    bool allApplied = true;
    // The call stands to the left of &&, so the patches after a failure are applied as well. The
    // case with a failed image needs this to see the error of the third patch.
    for (const auto& text : c.patches)
        allApplied = working.applyPatch (base, patchOf (text)) && allApplied;

    EXPECT_EQ (allApplied, c.valid);
    EXPECT_EQ (working.isValid(), c.valid);
    EXPECT_EQ (output.err(), c.errors);
    if (c.valid)
    {
        EXPECT_EQ (working.getBytes(), c.bytes);
        if (! c.origins.empty())
        {
            EXPECT_EQ (working.getOrigins(), c.origins);
        }
        expectConsistentImage (working, c.base, c.name);
    }
    else
    {
        EXPECT_TRUE (working.getBytes().empty());
        EXPECT_TRUE (working.getOrigins().empty());
    }
}

// In the sum and or modes a patch counts as a change relative to the base, and the changes of
// several patches are combined on the same byte. The ignore mode takes the new value as it is.
TEST (ReprogData, PatchModesCombineWithEarlierChanges)
{
    const Bytes base { 0x10, 0x0f, 0xf0, 0x05, 0x40, 0x00, 0xaa, 0xff };
    // Gives the base with some bytes overwritten. Its indices start at 0, while replacementText
    // takes positions from 1, so the change at position 1 is expected at index 0.
    auto with = [&base] (std::vector<std::pair<size_t, uint8_t>> changes) {
        auto b = base;
        for (auto [i, v] : changes)
            b[i] = v;
        return b;
    };

    // Sum: 0x10 patched to 0x13 and to 0x15 changes by 3 and 5, giving 0x18. Or: 0x0f patched to
    // 0x1f and to 0x07 flips bits 0x10 and 0x08, giving 0x17. A sum must stay within a byte: 240 +
    // 15 + 1 = 256 and 5 - 3 - 5 = -3 both fail. A sum also fails on a byte that another mode has
    // changed or that is gone. Such failures print two lines, the specific check first.
    const SequenceCase cases[] = {
        { "sums add up", base,
          { replacementText ("conflict_sum", { { 1, 0x13 } }), replacementText ("conflict_sum", { { 1, 0x15 } }) },
          true, with ({ { 0, 0x18 } }),
          { { ReprogData::sumMerged, 0 }, { 0, 1 }, { 0, 2 }, { 0, 3 }, { 0, 4 }, { 0, 5 }, { 0, 6 }, { 0, 7 } }, "" },
        { "a sum may lower a byte", base,
          { replacementText ("conflict_sum", { { 4, 0x02 } }), replacementText ("conflict_sum", { { 4, 0x04 } }) },
          true, with ({ { 3, 0x01 } }), {}, "" },
        { "or: a bit changes when either side changed it", base,
          { replacementText ("conflict_or", { { 2, 0x1f } }), replacementText ("conflict_or", { { 2, 0x07 } }) },
          true, with ({ { 1, 0x17 } }), {}, "" },
        { "or on several bytes", base,
          { replacementText ("conflict_or", { { 3, 0xf1 }, { 7, 0xab }, { 8, 0x7f } }),
            replacementText ("conflict_or", { { 3, 0x70 }, { 7, 0xa2 }, { 8, 0xfe } }) },
          true, with ({ { 2, 0x71 }, { 6, 0xa3 }, { 7, 0x7e } }), {}, "" },
        { "ignore: the last patch wins", base,
          { replacementText ("conflict_ignore", { { 5, 0x41 } }), replacementText ("conflict_ignore", { { 5, 0x42 } }) },
          true, with ({ { 4, 0x42 } }), {}, "" },
        { "sums on different bytes after an ignore patch", base,
          { replacementText ("conflict_ignore", { { 1, 0x99 } }), replacementText ("conflict_sum", { { 2, 0x10 } }) },
          true, with ({ { 0, 0x99 }, { 1, 0x10 } }), {}, "" },
        { "sum after ignore on the same byte", base,
          { replacementText ("conflict_ignore", { { 1, 0x11 } }), replacementText ("conflict_sum", { { 1, 0x13 } }) },
          false, {}, {}, checkLine (269) + checkLine (96) },
        { "sum after or on the same byte", base,
          { replacementText ("conflict_or", { { 1, 0x11 } }), replacementText ("conflict_sum", { { 1, 0x13 } }) },
          false, {}, {}, checkLine (269) + checkLine (96) },
        { "sum above 255", base,
          { replacementText ("conflict_sum", { { 3, 0xff } }), replacementText ("conflict_sum", { { 3, 0xf1 } }) },
          false, {}, {}, checkLine (284) + checkLine (96) },
        { "sum below 0", base,
          { replacementText ("conflict_sum", { { 4, 0x02 } }), replacementText ("conflict_sum", { { 4, 0x00 } }) },
          false, {}, {}, checkLine (284) + checkLine (96) },
        { "a failed image makes every later patch fail", base,
          { replacementText ("conflict_sum", { { 8, 0x00 } }), replacementText ("conflict_sum", { { 8, 0x01 } }),
            replacementText ("conflict_ignore", { { 1, 0x00 } }) },
          false, {}, {}, checkLine (284) + checkLine (96) + checkLine (85) },
        { "sum on a byte that an earlier patch removed", base,
          { "conflict_ignore\nd5 1\n", replacementText ("conflict_sum", { { 5, 0x41 } }) },
          false, {}, {}, checkLine (263) + checkLine (96) },
        { "a patch that did not parse", base,
          { replacementText ("conflict_ignore", { { 1, 0x11 } }), "conflict_ignore\nd0 1\n" },
          false, {}, {}, "src/HW/Reprog/Patch_:70: CHECK failed\n" + checkLine (86) },
    };

    for (const auto& c : cases)
        runSequence (c);
}

// Edits are given as a 0-based base index, a number of bytes removed and the bytes put there
// instead; applyEdits builds the expected bytes from the base alone, without the image under test.
TEST (ReprogData, RemovalsAndInsertionsKeepTheOriginOfEveryByte)
{
    const auto base = patternedBytes (20);
    auto edited = [&base] (std::vector<Edit> edits) { return applyEdits (base, std::move (edits)); };
    constexpr auto r = ReprogData::replaced;
    constexpr auto beyond = ReprogData::beyondRange;

    // Three bytes replace base byte 5. The first takes over its origin, index 4; the other two
    // have no base byte to stand for and are marked beyondRange with index 0, which makes 22
    // origins in all.
    std::vector<Origin> grown = identityOrigins (20);
    grown[4] = { r, 4 };
    grown.insert (grown.begin() + 5, { { beyond, 0 }, { beyond, 0 } });

    // In the case with three patches, four bytes go in after position 3 and then base bytes 7 and
    // 8 go out. Base byte 12, index 11, now sits at index 11 + 4 - 2 = 13, and the sum patch must
    // find it there. The last case fails because its removal of positions 4 to 6 meets the two
    // extra bytes that the first patch put behind position 5.
    const SequenceCase cases[] = {
        { "growing replacement", base, { "conflict_ignore\nd5 1\na5 3\naa\nbb\ncc\n" },
          true, edited ({ { 4, 1, { 0xaa, 0xbb, 0xcc } } }), grown, "" },
        { "shrinking replacement", base, { "conflict_ignore\nd5 3\na7 1\naa\n" },
          true, edited ({ { 4, 3, { 0xaa } } }), {}, "" },
        { "insertion at the start and at the end stand for no base byte", base, { "conflict_ignore\na0 2\n01\n02\na20 1\n03\n" },
          true, edited ({ { 0, 0, { 1, 2 } }, { 20, 0, { 3 } } }), {}, "" },
        { "removal of the first and the last bytes", base, { "conflict_ignore\nd1 2\nd19 2\n" },
          true, edited ({ { 0, 2, {} }, { 18, 2, {} } }), {}, "" },
        { "later patches find their bytes after earlier ones moved them", base,
          { "conflict_ignore\na3 4\n01\n02\n03\n04\n", "conflict_ignore\nd7 2\n", replacementText ("conflict_sum", { { 12, 0x07 } }) },
          true, edited ({ { 3, 0, { 1, 2, 3, 4 } }, { 6, 2, {} }, { 11, 1, { 0x07 } } }), {}, "" },
        { "removing bytes that stand for no base byte", base,
          { "conflict_ignore\nd5 1\na5 3\naa\nbb\ncc\n", "conflict_ignore\nd4 3\na6 3\n11\n22\n33\n" },
          false, {}, {}, checkLine (136) + checkLine (92) },
    };

    for (const auto& c : cases)
        runSequence (c);
}

// Removals that meet earlier holes or the end of the image remove exactly the
// bytes whose origin lies in their range, and never one more.
TEST (ReprogData, RemovalTakesOnlyTheBytesOfItsRange)
{
    const auto base = patternedBytes (20);
    auto edited = [&base] (std::vector<Edit> edits) { return applyEdits (base, std::move (edits)); };
    // As long as the range it replaces, so the image gets its full 20 bytes back even when an
    // earlier patch had left a hole in that range.
    const Bytes five { 0xa0, 0xa1, 0xa2, 0xa3, 0xa4 };

    // With byte 5 already gone, removing five bytes from position 3 takes only 3, 4, 6 and 7;
    // counting five bytes present would also take byte 8. Ranges that pass the end stop there: 18
    // with count 10 removes 18, 19 and 20. In the last case 20 + 18446744073709551615 would wrap
    // to 19 in 64 bits, so an end computed by plain addition would lie before the start.
    const SequenceCase cases[] = {
        { "an earlier hole inside the removed range", base,
          { "conflict_ignore\nd5 1\n", "conflict_ignore\nd3 5\na7 5\na0\na1\na2\na3\na4\n" },
          true, edited ({ { 2, 5, five } }), {}, "" },
        { "several earlier holes inside the range", base,
          { "conflict_ignore\nd4 1\nd6 2\n", "conflict_ignore\nd3 6\n" },
          true, edited ({ { 2, 6, {} } }), {}, "" },
        { "an earlier hole at the start of the range", base,
          { "conflict_ignore\nd3 1\n", "conflict_ignore\nd3 5\na7 5\na0\na1\na2\na3\na4\n" },
          true, edited ({ { 2, 5, five } }), {}, "" },
        { "a range that an earlier removal already emptied", base,
          { "conflict_ignore\nd3 5\n", "conflict_ignore\nd3 5\n" }, true, edited ({ { 2, 5, {} } }), {}, "" },
        { "a range passing the end", base, { "conflict_ignore\nd18 10\n" }, true, edited ({ { 17, 3, {} } }), {}, "" },
        { "a range passing the end after a hole", base,
          { "conflict_ignore\nd19 1\n", "conflict_ignore\nd17 50\na17 1\n5a\n" }, true, edited ({ { 16, 4, { 0x5a } } }), {}, "" },
        { "a range wholly after the end", base, { "conflict_ignore\nd21 2\nd40 1\n" }, true, base, identityOrigins (20), "" },
        { "the largest position and count", base,
          { "conflict_ignore\nd20 18446744073709551615\n", "conflict_ignore\nd18446744073709551615 18446744073709551615\n" },
          true, edited ({ { 19, 1, {} } }), {}, "" },
    };

    for (const auto& c : cases)
        runSequence (c);
}

TEST (ReprogData, EveryInsertedByteOfARunGetsAnOrigin)
{
    // The first patch leaves an extra byte after base byte 5; the second puts
    // new bytes on both sides of it in one run.
    const auto base = patternedBytes (10);
    // Kept unchanged as the base for both patches, so position 6 in the second one still means the
    // base byte at index 5.
    const auto image = imageOf (base);
    auto working = image;
    Zelo::Test::CapturedOutput output;
    ASSERT_TRUE (working.applyPatch (image, patchOf ("conflict_ignore\nd6 1\na6 2\naa\nbb\n")));
    // Removing position 6 takes aa, which stands for that base byte, but not bb, which stands for
    // none. The new 11 lands before bb and 22 after it.
    ASSERT_TRUE (working.applyPatch (image, patchOf ("conflict_ignore\na5 1\n11\nd6 1\na6 1\n22\n")));

    auto expected = base;
    expected[5] = 0x11;
    expected.insert (expected.begin() + 6, { 0xbb, 0x22 });
    EXPECT_EQ (working.getBytes(), expected);
    expectConsistentImage (working, base, "run with an earlier extra byte inside");
    // The first new byte takes over the freed origin 5. For 22 nothing is left, so it is marked as
    // beyond the range.
    EXPECT_EQ (working.getOrigins()[5], (Origin { ReprogData::replaced, 5 }));
    EXPECT_EQ (working.getOrigins()[7].state, ReprogData::beyondRange);
    EXPECT_EQ (output.err(), "");
}

TEST (ReprogData, NoImageIsPatchedWhenAnInputIsNotValid)
{
    const auto base = imageOf (patternedBytes (16));
    const auto patch = patchOf (replacementText ("conflict_ignore", { { 2, 0x00 } }));

    // Marking an image as invalid also empties it, as the next check shows.
    ReprogData invalidBase = base;
    invalidBase.setValid (false);
    EXPECT_TRUE (invalidBase.getBytes().empty());

    struct Case
    {
        const char* name;
        bool workingValid;
        bool baseValid;
        // The check expected to report: the working image and the base are told apart by the
        // number.
        int check;
    } cases[] = {
        { "working image", false, true, 85 },
        { "base image", true, false, 87 },
    };
    for (const auto& c : cases)
    {
        ReprogData working = base;
        if (! c.workingValid)
            working.setValid (false);
        Zelo::Test::CapturedOutput output;
        // Starts as a valid copy, so the checks below prove that patched clears its result on
        // failure and does not leave old bytes in it.
        ReprogData out = base;
        EXPECT_FALSE (working.patched (c.baseValid ? base : invalidBase, patch, out)) << c.name;
        EXPECT_FALSE (out.isValid()) << c.name;
        EXPECT_TRUE (out.getBytes().empty()) << c.name;
        // With an invalid base the same check must report again. Had patched spoilt the working
        // image, this call would stop at the working image's check instead.
        EXPECT_FALSE (working.applyPatch (c.baseValid ? base : invalidBase, patch)) << c.name;
        EXPECT_FALSE (working.isValid()) << c.name;
        EXPECT_EQ (output.err(), checkLine (c.check) + checkLine (c.check)) << c.name;
    }

    // An image made from a larger base than the one passed with the patch.
    auto large = imageOf (patternedBytes (40));
    Zelo::Test::CapturedOutput output;
    EXPECT_FALSE (large.applyPatch (base, patch));
    EXPECT_EQ (output.err(), checkLine (93));
}

} // namespace

namespace
{
// Writes text into bytes from 1-based position.
void putText (Bytes& bytes, size_t position, const std::string& text)
{
    // Overwrites in place and never grows the vector, so the text must fit between position and
    // the end. Positions count from 1, as in the patch texts.
    std::copy (text.begin(), text.end(), bytes.begin() + static_cast<std::ptrdiff_t> (position - 1));
}

std::string textAt (const Bytes& bytes, size_t position, size_t length)
{
    return std::string (bytes.begin() + static_cast<std::ptrdiff_t> (position - 1),
                        bytes.begin() + static_cast<std::ptrdiff_t> (position - 1 + length));
}

// Applies the texts in order to a copy of the base, as a module's configuration is built.
Bytes buildConfiguration (const Bytes& baseBytes, const std::vector<std::string>& texts)
{
    // The results of applyPatch are not looked at here. A failure shows as an empty return value
    // and as text on the error stream, and the callers check for both.
    const auto base = imageOf (baseBytes);
    auto working = base;
    for (const auto& text : texts)
        working.applyPatch (base, patchOf (text));
    return working.getBytes();
}
} // namespace

// The guitar module's settings text: one patch inserts digits and removes
// bytes around them, a later one rewrites a value behind them by base position.
TEST (ReprogData, SettingsTextPatchesMeetAfterEarlierInsertionsAndRemovals)
{
    Bytes guitar = patternedBytes (364, 24);
    guitar[0] = 24;
    // The text takes 25 characters and three zero bytes, which fill positions 337 to 364 exactly.
    putText (guitar, 337, std::string ("c6.11=48;c6.6=800;c6.3=1;") + std::string (3, '\0'));
    // Inserting 102 behind the equals sign at 342 and removing the 8 at 344 turns 48 into 1024.
    // Two of the zero bytes at the end go as well, so the size stays at 364 + 3 - 1 - 2 = 364.
    const std::string glissandoOff = "conflict_ignore\nd32 1\na32 1\n00\nd56 1\na56 1\n00\na342 3\n31\n30\n32\nd344 1\nd362 2\n";

    struct Case
    {
        const char* name;
        std::vector<std::string> texts;
        std::string settings;
        // Tells whether the bytes at positions 32 and 56 are expected to be zero.
        bool glissandoBytesCleared;
    } cases[] = {
        { "glissando off, no bending", { glissandoOff, "conflict_ignore\nd351 3\na353 3\n30\n30\n30\n" }, "c6.11=1024;c6.6=000;c6.3=1;" + std::string (1, '\0'), true },
        { "glissando on, high bending", { "conflict_ignore\nd351 3\na353 3\n33\n30\n30\n" }, "c6.11=48;c6.6=300;c6.3=1;" + std::string (3, '\0'), false },
        { "bending first, then glissando off", { "conflict_ignore\nd351 3\na353 3\n31\n35\n30\n", glissandoOff }, "c6.11=1024;c6.6=150;c6.3=1;" + std::string (1, '\0'), true },
    };

    Zelo::Test::CapturedOutput output;
    for (const auto& c : cases)
    {
        const auto bytes = buildConfiguration (guitar, c.texts);
        ASSERT_EQ (bytes.size(), 364u) << c.name;
        EXPECT_EQ (textAt (bytes, 337, 28), c.settings) << c.name;
        // Everything before the settings text must equal the base, apart from the two bytes that
        // the glissando patch clears.
        Bytes expectedTables (guitar.begin(), guitar.begin() + 336);
        if (c.glissandoBytesCleared)
            expectedTables[31] = expectedTables[55] = 0;
        EXPECT_EQ (Bytes (bytes.begin(), bytes.begin() + 336), expectedTables) << c.name;
    }
    EXPECT_EQ (output.err(), "");
}

// The keys module: a settings patch shortens the image behind the notes, then
// a scale and a root patch both change the note bytes and add up.
TEST (ReprogData, SumPatchesOfScaleAndRootAddUpOnTheNotes)
{
    const std::vector<int> pentaMajor { 52, 54, 56, 59, 61, 64, 66, 68, 71, 73, 76, 78, 80, 83, 85, 88, 90 };
    const std::vector<int> minorAeolian { 52, 54, 55, 57, 59, 60, 62, 64, 66, 67, 69, 71, 72, 74, 76, 78, 79 };

    Bytes keys = patternedBytes (716, 23);
    keys[0] = 23;
    // The seventeen notes lie 28 bytes apart, the first at index 28, which patch texts call
    // position 29.
    for (size_t k = 0; k < 17; ++k)
        keys[28 + 28 * k] = static_cast<uint8_t> (pentaMajor[k]);
    keys[686] = 0x1c;
    // The text with its three zero bytes fills positions 689 to 716, the end of the image.
    putText (keys, 689, std::string ("l3.5=1024;l3.2=1;c14.4=0;") + std::string (3, '\0'));

    std::vector<std::pair<size_t, uint8_t>> flags { { 11, 0xc4 } }, scale, root;
    for (size_t k = 0; k < 17; ++k)
    {
        flags.push_back ({ 27 + 28 * k, 0xa1 });
        // Notes that both scales share are left out of the patch: the first two, 52 and 54, are
        // equal, and the third changes from 56 to 55.
        if (minorAeolian[k] != pentaMajor[k])
            scale.push_back ({ 29 + 28 * k, static_cast<uint8_t> (minorAeolian[k]) });
        // Each root value is computed from the base note and not from the new scale, because a sum
        // patch is measured against the base.
        root.push_back ({ 29 + 28 * k, static_cast<uint8_t> (pentaMajor[k] + 5) });
    }
    flags.push_back ({ 687, 0x14 });
    // Removes the seven characters of the middle setting at 699, turns the 0 at 712 into 1 and
    // drops one zero byte, so 716 bytes become 708. As an ignore patch it must keep away from the
    // note bytes; a sum on a byte it had changed would fail.
    const auto glissandoOn = replacementText ("conflict_ignore", flags) + "d699 7\nd712 1\na712 1\n31\nd714 1\n";
    const auto scaleText = replacementText ("conflict_sum", scale);
    const auto rootText = replacementText ("conflict_sum", root);

    Zelo::Test::CapturedOutput output;
    // The scale and root patches come in both orders, since adding up differences must not depend
    // on which is applied first.
    for (const auto& texts : { std::vector<std::string> { "conflict_ignore\nd10 1\na10 1\n01\n", glissandoOn, scaleText, rootText },
                               std::vector<std::string> { rootText, glissandoOn, scaleText } })
    {
        const auto bytes = buildConfiguration (keys, texts);
        ASSERT_EQ (bytes.size(), 708u);
        std::vector<int> notes;
        for (size_t k = 0; k < 17; ++k)
            notes.push_back (bytes[28 + 28 * k]);
        // The third note is 56 in the base; the scale takes 1 away and the root adds 5, giving 60.
        // The last goes from 90 by -11 and +5 to 84.
        EXPECT_EQ (notes, (std::vector<int> { 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 }));
        EXPECT_EQ (bytes[686], 0x14);
        // The ten characters of the first setting now join directly to the eight of the last,
        // followed by the two zero bytes that are left.
        EXPECT_EQ (textAt (bytes, 689, 20), std::string ("l3.5=1024;c14.4=1;") + std::string (2, '\0'));
    }
    EXPECT_EQ (output.err(), "");
}
