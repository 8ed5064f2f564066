// Real patches: GNU "diff -n" between two configuration texts, one byte per
// line as a hexadecimal number, prints RCS commands against the first text's
// line numbers, which is exactly the patch form the engine reads.

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <juce_core/juce_core.h>

#include "ReprogTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test::Reprog;

juce::File findOnPath (const juce::String& name)
{
    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", "/usr/bin:/bin");
    for (const auto& folder : juce::StringArray::fromTokens (path, ":", ""))
    {
        if (! juce::File::isAbsolutePath (folder))
            continue;
        const auto candidate = juce::File (folder).getChildFile (name);
        if (candidate.existsAsFile() && candidate.hasReadAccess())
            return candidate;
    }
    return {};
}

std::string configurationText (const Bytes& bytes)
{
    std::string text;
    for (auto b : bytes)
    {
        char line[4];
        std::snprintf (line, sizeof (line), "%02X\n", b);
        text += line;
    }
    return text;
}

// A base image in the manner of the board's module configurations: a module
// type byte, binary tables and a settings text block at the end.
Bytes configurationBase (size_t size, uint8_t moduleType)
{
    auto bytes = patternedBytes (size, moduleType);
    bytes[0] = moduleType;
    const std::string settings = "l{2,3}.5=1024;l{2,3}.3=74;c14.4=1;";
    if (size > settings.size() + 8)
    {
        const auto at = size - settings.size() - 1;
        std::copy (settings.begin(), settings.end(), bytes.begin() + static_cast<std::ptrdiff_t> (at));
        bytes.back() = 0;
    }
    return bytes;
}

class DiffPatches : public ::testing::Test
{
protected:
    void SetUp() override
    {
        diff = findOnPath ("diff");
        if (diff == juce::File())
            GTEST_SKIP() << "diff is not installed";
        folder = Zelo::Test::makeTemporaryFolder ("diffs");
    }

    // The text of a patch in the given mode that turns from into to.
    std::string patchText (const Bytes& from, const Bytes& to, const std::string& modeWord = "conflict_ignore")
    {
        const auto oldFile = folder.getChildFile ("old.txt");
        const auto newFile = folder.getChildFile ("new.txt");
        const auto oldText = configurationText (from);
        const auto newText = configurationText (to);
        writeFile (oldFile, oldText);
        writeFile (newFile, newText);

        juce::ChildProcess process;
        const juce::StringArray arguments { diff.getFullPathName(), "-n", oldFile.getFullPathName(), newFile.getFullPathName() };
        if (! process.start (arguments, juce::ChildProcess::wantStdOut))
        {
            ADD_FAILURE() << "diff did not start";
            return {};
        }
        const auto output = process.readAllProcessOutput().toStdString();
        EXPECT_TRUE (process.waitForProcessToFinish (10000));
        // 0: same, 1: different, anything else: trouble.
        EXPECT_LE (process.getExitCode(), 1u) << output;
        return modeWord + "\n" + output;
    }

    static void writeFile (const juce::File& file, const std::string& text)
    {
        // replaceWithData deletes the file for empty data; diff needs it there.
        ASSERT_TRUE (file.deleteFile());
        ASSERT_TRUE (file.create());
        if (! text.empty())
        {
            ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        }
    }

    juce::File diff, folder;
};

// Bytes that differ from every base byte in the range, so that diff cannot
// line any of them up with the old ones.
Bytes changedBytes (const Bytes& base, size_t at, size_t count)
{
    Bytes bytes;
    for (size_t i = 0; i < count; ++i)
        bytes.push_back (static_cast<uint8_t> (base[std::min (at + i, base.size() - 1)] ^ 0x80));
    return bytes;
}

// Random edits that keep several bytes between each other.
std::vector<Edit> randomDisjointEdits (std::mt19937& random, const Bytes& base, size_t count)
{
    std::vector<Edit> edits;
    size_t at = 0;
    for (size_t i = 0; i < count; ++i)
    {
        at += 6 + random() % (base.size() / (count + 1));
        if (at + 12 >= base.size())
            break;
        Edit e;
        e.at = at;
        e.removeCount = random() % 5;
        e.insert = changedBytes (base, at, random() % 6);
        for (auto& b : e.insert)
            b = static_cast<uint8_t> (b ^ (random() % 0x7f));
        if (e.removeCount == 0 && e.insert.empty())
            e.removeCount = 1;
        at += e.removeCount;
        edits.push_back (e);
    }
    return edits;
}

TEST_F (DiffPatches, ApplyingADiffGivesTheSecondText)
{
    const auto base = configurationBase (768, 22);
    auto edited = [&base] (std::vector<Edit> edits) { return applyEdits (base, std::move (edits)); };

    Bytes flagged = base;
    for (size_t k = 0; k < 25; ++k)
        flagged[26 + 20 * k] = 0xa1;

    struct Case
    {
        std::string name;
        Bytes from, to;
    };
    std::vector<Case> cases = {
        { "one byte", base, edited ({ { 9, 1, { 0x01 } } }) },
        { "three bytes", base, edited ({ { 350, 3, changedBytes (base, 350, 3) } }) },
        { "a growing replacement", base, edited ({ { 100, 2, changedBytes (base, 100, 5) } }) },
        { "a shrinking replacement", base, edited ({ { 698, 7, changedBytes (base, 698, 1) } }) },
        { "insertions at the start, middle and end", base, edited ({ { 0, 0, { 1, 2 } }, { 400, 0, { 3 } }, { 768, 0, { 4, 5, 6 } } }) },
        { "removals at the start and the end", base, edited ({ { 0, 3, {} }, { 760, 8, {} } }) },
        { "25 scattered flags", base, flagged },
        { "no change", base, base },
        { "everything", base, configurationBase (364, 24) },
        { "to an empty image", base, {} },
        { "from an empty image", {}, configurationBase (40, 25) },
    };

    std::mt19937 random (20240611);
    for (int i = 0; i < 30; ++i)
        cases.push_back ({ "random edits " + std::to_string (i), base, edited (randomDisjointEdits (random, base, 1 + random() % 8)) });

    for (const auto& c : cases)
    {
        const auto text = patchText (c.from, c.to);
        Zelo::Test::CapturedOutput output;
        const auto patch = patchOf (text);
        ASSERT_TRUE (patch.isValid()) << c.name << "\n" << text;

        const auto image = imageOf (c.from);
        auto working = image;
        EXPECT_TRUE (working.applyPatch (image, patch)) << c.name << "\n" << text;
        EXPECT_EQ (working.getBytes(), c.to) << c.name << "\n" << text;
        expectConsistentImage (working, c.from, c.name);
        EXPECT_EQ (output.err(), "") << c.name;
    }
}

// Each patch is a diff against the base alone; applied one after the other,
// in any order, they give every change at once.
TEST_F (DiffPatches, PatchesOfTheSameBaseAppliedInSequenceCombine)
{
    const auto base = configurationBase (716, 23);
    std::mt19937 random (7);

    for (int round = 0; round < 12; ++round)
    {
        const auto edits = randomDisjointEdits (random, base, 2 + random() % 6);
        std::vector<std::string> texts;
        for (const auto& e : edits)
            texts.push_back (patchText (base, applyEdits (base, { e })));
        if (round % 2 == 1)
            std::shuffle (texts.begin(), texts.end(), random);

        const auto image = imageOf (base);
        auto working = image;
        Zelo::Test::CapturedOutput output;
        for (const auto& text : texts)
            EXPECT_TRUE (working.applyPatch (image, patchOf (text))) << "round " << round << "\n" << text;
        EXPECT_EQ (working.getBytes(), applyEdits (base, edits)) << "round " << round;
        expectConsistentImage (working, base, "round " + std::to_string (round));
        EXPECT_EQ (output.err(), "");
    }
}

// A later patch replacing a range in which an earlier one removed bytes must
// replace exactly that range: the byte after it stays.
TEST_F (DiffPatches, AReplacementOverAnEarlierRemovalKeepsTheNextByte)
{
    const auto base = configurationBase (460, 25);
    struct Case
    {
        const char* name;
        std::vector<Edit> earlier;
        Edit later;
    } cases[] = {
        { "hole inside", { { 11, 1, {} } }, { 9, 6, {} } },
        { "two holes inside, one at its start", { { 9, 1, {} }, { 12, 2, {} } }, { 9, 6, {} } },
        { "hole inside, near the end of the image", { { 455, 2, {} } }, { 450, 10, {} } },
        { "earlier replacement that shrank", { { 20, 5, { 0x11 } } }, { 18, 10, {} } },
    };

    for (auto c : cases)
    {
        c.later.insert = changedBytes (base, c.later.at, c.later.removeCount);
        const auto finalBytes = applyEdits (base, { c.later });

        const auto image = imageOf (base);
        auto working = image;
        Zelo::Test::CapturedOutput output;
        EXPECT_TRUE (working.applyPatch (image, patchOf (patchText (base, applyEdits (base, c.earlier))))) << c.name;
        const auto laterText = patchText (base, finalBytes);
        EXPECT_TRUE (working.applyPatch (image, patchOf (laterText))) << c.name << "\n" << laterText;
        EXPECT_EQ (working.getBytes(), finalBytes) << c.name << "\n" << laterText;
        expectConsistentImage (working, base, c.name);
    }
}

// Sum patches made by diff add their changes; or patches combine their bits.
TEST_F (DiffPatches, SumAndOrPatchesFromDiffCombineTheirChanges)
{
    const auto base = configurationBase (716, 23);
    std::mt19937 random (99);

    // Key note bytes every 28 bytes from offset 28, and a run of adjacent
    // bytes that both patches change, as a block of several bytes.
    std::vector<size_t> offsets;
    for (size_t k = 0; k < 17; ++k)
        offsets.push_back (28 + 28 * k);
    for (size_t i = 600; i < 608; ++i)
        offsets.push_back (i);

    for (int round = 0; round < 6; ++round)
    {
        Bytes first = base, second = base, both = base;
        for (auto at : offsets)
        {
            // Small changes: a sum patch must replace its bytes in place, and
            // diff could line a byte changed by more up with another base byte
            // (the base bytes seven apart differ by 3).
            const int a = static_cast<int> (random() % 5) - 2;
            const int b = static_cast<int> (random() % 5) - 2;
            const auto clamp = [] (int v) { return static_cast<uint8_t> (std::clamp (v, 0, 255)); };
            const int start = std::clamp (static_cast<int> (base[at]), 12, 243);
            // Keep the sums inside 0..255 so that only the combination is tested.
            first[at] = clamp (start + a);
            second[at] = clamp (start + b);
            both[at] = clamp (first[at] + second[at] - base[at]);
        }
        const auto sumFirst = patchText (base, first, "conflict_sum");
        const auto sumSecond = patchText (base, second, "conflict_sum");

        const auto image = imageOf (base);
        for (const auto& order : { std::vector<std::string> { sumFirst, sumSecond }, std::vector<std::string> { sumSecond, sumFirst } })
        {
            auto working = image;
            Zelo::Test::CapturedOutput output;
            for (const auto& text : order)
                EXPECT_TRUE (working.applyPatch (image, patchOf (text))) << text;
            EXPECT_EQ (working.getBytes(), both) << "round " << round;
            expectConsistentImage (working, base, "sum round " + std::to_string (round));
            EXPECT_EQ (output.err(), "");
        }
    }

    // Flags bytes A9: one patch clears bit 08, the other clears bit 80 and
    // sets bit 02; together the bytes read 23.
    Bytes flags = base, clear08 = base, clear80set02 = base, flagsBoth = base;
    for (auto at : offsets)
    {
        flags[at] = 0xa9;
        clear08[at] = 0xa1;
        clear80set02[at] = 0x2b;
        flagsBoth[at] = 0x23;
    }
    const auto flagsImage = imageOf (flags);
    auto working = flagsImage;
    Zelo::Test::CapturedOutput output;
    EXPECT_TRUE (working.applyPatch (flagsImage, patchOf (patchText (flags, clear08, "conflict_or"))));
    EXPECT_TRUE (working.applyPatch (flagsImage, patchOf (patchText (flags, clear80set02, "conflict_or"))));
    EXPECT_EQ (working.getBytes(), flagsBoth);
    expectConsistentImage (working, flags, "or");
    EXPECT_EQ (output.err(), "");
}

} // namespace
