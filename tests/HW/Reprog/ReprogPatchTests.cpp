#include <limits>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReprogTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test::Reprog;
using Mode = ReprogPatch::ConflictMode;
using Hunk = ReprogPatch::Hunk;

constexpr auto maxSize = std::numeric_limits<size_t>::max();

std::string checkLine (int number)
{
    return "src/HW/Reprog/Patch_:" + std::to_string (number) + ": CHECK failed\n";
}

TEST (ReprogPatch, ValidTextsGiveTheirModeAndHunksInTextOrder)
{
    struct Case
    {
        std::string text;
        Mode mode;
        std::vector<Hunk> hunks;
    } cases[] = {
        { "conflict_ignore", Mode::conflict_ignore, {} },
        { "conflict_sum\n", Mode::conflict_sum, {} },
        { "  \n conflict_or \t\n\n", Mode::conflict_or, {} },
        { "conflict_ignore\nd10 1\na10 1\n01\n", Mode::conflict_ignore, { { {}, 1, 9 }, { { 0x01 }, 0, 10 } } },
        { "conflict_ignore\nd351 3\na353 3\n31\n35\n30\n", Mode::conflict_ignore, { { {}, 3, 350 }, { { 0x31, 0x35, 0x30 }, 0, 353 } } },
        // Words may be separated by any white space; characters after the
        // position inside a command word are ignored; hex in either case; the
        // low byte of a 16-bit value is used.
        { "conflict_sum d10x 1 a10;zz 4 1ff 0a Ab 0\r\n", Mode::conflict_sum, { { {}, 1, 9 }, { { 0xff, 0x0a, 0xab, 0x00 }, 0, 10 } } },
        { "conflict_or\na0 0\nd1 0\n", Mode::conflict_or, { { {}, 0, 0 }, { {}, 0, 0 } } },
        { "conflict_ignore\na5 1\nFFFF", Mode::conflict_ignore, { { { 0xff }, 0, 5 } } },
        // Positions and counts are unsigned 64-bit numbers; huge ones parse and
        // are bounded when applied.
        { "conflict_ignore\nd18446744073709551615 18446744073709551615\n", Mode::conflict_ignore, { { {}, maxSize, maxSize - 1 } } },
        { "conflict_ignore\na18446744073709551615 0\n", Mode::conflict_ignore, { { {}, 0, maxSize } } },
    };

    for (const auto& c : cases)
    {
        Zelo::Test::CapturedOutput output;
        const auto patch = patchOf (c.text);
        EXPECT_TRUE (patch.isValid()) << c.text;
        EXPECT_EQ (patch.getMode(), c.mode) << c.text;
        EXPECT_EQ (patch.getHunks(), c.hunks) << c.text;
        EXPECT_EQ (output.err(), "") << c.text;
    }
}

TEST (ReprogPatch, BrokenTextsAreRefusedWithTheirCheckLine)
{
    struct Case
    {
        std::string text;
        int check;
    } cases[] = {
        { "", 42 },
        { " \n\t ", 42 },
        { "conflict_xor\nd10 1\n", 54 },
        { "Conflict_ignore\n", 54 },
        { "d10 1\na10 1\n01\n", 54 },
        { "conflict_sum\nd 1\n", 66 },
        { "conflict_sum\ndx 1\n", 66 },
        { "conflict_sum\nd18446744073709551616 1\n", 66 },
        { "conflict_ignore\nd0 1\n", 70 },
        { "conflict_ignore\nd10 1\nd0 3\n", 70 },
        { "conflict_ignore\na1 1\nzz\n", 79 },
        { "conflict_ignore\na1 1\n10000\n", 79 },
        { "conflict_ignore\na1 3\n01\n02\n", 79 },
        { "conflict_ignore\na1 18446744073709551615\n01\n", 79 },
        { "conflict_ignore\nx1 1\n", 84 },
        { "conflict_ignore\nD10 1\n", 84 },
        // A command cut off after its word, or whose count is not a number.
        { "conflict_ignore\nd10", 90 },
        { "conflict_ignore\nd10\n", 90 },
        { "conflict_ignore\nd10 1\na10", 90 },
        { "conflict_ignore\nd10 1\na10 1\n01\nd12", 90 },
        { "conflict_ignore\nd10 1 trailing", 90 },
        { "conflict_ignore\nd10 x\n", 90 },
        { "conflict_ignore\nd10 -\n", 90 },
        { "conflict_ignore\nd10 18446744073709551616\n", 90 },
        { "conflict_ignore\nd10 18446744073709551616 d11 1\n", 90 },
    };

    for (const auto& c : cases)
    {
        Zelo::Test::CapturedOutput output;
        const auto patch = patchOf (c.text);
        EXPECT_FALSE (patch.isValid()) << c.text;
        EXPECT_EQ (patch.getMode(), Mode::conflict_ignore) << c.text;
        EXPECT_TRUE (patch.getHunks().empty()) << c.text;
        EXPECT_EQ (output.err(), checkLine (c.check)) << c.text;
        EXPECT_EQ (output.out(), "") << c.text;
    }
}

// Every prefix of a patch text either ends where a complete patch ends or is
// refused: a cut-off patch must never pass for a shorter valid one.
TEST (ReprogPatch, EveryTruncationIsCompleteOrRefused)
{
    enum class Token
    {
        mode,
        command,
        count,
        data
    };
    struct Word
    {
        std::string text;
        Token kind;
        bool lastOfCommand; // a complete patch may end right after this word
    };

    const std::vector<std::vector<Word>> patches = {
        { { "conflict_ignore", Token::mode, true },
          { "d10", Token::command, false }, { "1", Token::count, true },
          { "a10", Token::command, false }, { "1", Token::count, false }, { "01", Token::data, true } },
        { { "conflict_sum", Token::mode, true },
          { "d351", Token::command, false }, { "3", Token::count, true },
          { "a353", Token::command, false }, { "3", Token::count, false },
          { "31", Token::data, false }, { "35", Token::data, false }, { "30", Token::data, true },
          { "a700", Token::command, false }, { "0", Token::count, true },
          { "d762", Token::command, false }, { "2", Token::count, true } },
    };

    for (const auto& words : patches)
    {
        std::string text;
        std::vector<std::pair<size_t, const Word*>> starts;
        for (const auto& w : words)
        {
            starts.push_back ({ text.size(), &w });
            text += w.text + "\n";
        }

        for (size_t length = 0; length <= text.size(); ++length)
        {
            // The last word that has at least begun within the prefix.
            const Word* last = nullptr;
            bool lastIsWhole = false;
            for (const auto& [start, word] : starts)
            {
                if (start < length)
                {
                    last = word;
                    lastIsWhole = start + word->text.size() <= length;
                }
            }

            // A cut mode word is no mode; cut positions, counts and hex values
            // are still numbers, so only where the word stands matters.
            const bool expectValid = last != nullptr && last->lastOfCommand && (last->kind != Token::mode || lastIsWhole);

            const auto prefix = text.substr (0, length);
            Zelo::Test::CapturedOutput output;
            const auto patch = patchOf (prefix);
            EXPECT_EQ (patch.isValid(), expectValid) << '"' << prefix << '"';
            EXPECT_EQ (output.err().empty(), expectValid) << '"' << prefix << '"';
        }
    }
}

TEST (ReprogPatch, ReadingAFailedStreamIsRefusedAndTheStreamKeepsItsNumberFormat)
{
    Zelo::Test::CapturedOutput output;
    auto patch = patchOf ("conflict_ignore\n");
    ASSERT_TRUE (patch.isValid());

    std::istringstream failed ("conflict_ignore\nd10 1\n");
    failed.setstate (std::ios::failbit);
    EXPECT_FALSE (patch.read (failed));
    EXPECT_EQ (output.err(), checkLine (39));

    // read() switches to hexadecimal for the inserted bytes; the caller's
    // stream must come back in the format it had, whether reading succeeded or not.
    for (const std::string text : { "conflict_ignore\na1 2\n0a\n0b\n", "conflict_ignore\na1 2\n0a\nzz\n" })
    {
        std::istringstream stream (text);
        stream >> std::dec;
        patch.read (stream);
        EXPECT_EQ (stream.flags() & std::ios::basefield, std::ios::dec) << text;
    }

    output.clear();
    const ReprogPatch fromNull (nullptr, 0);
    EXPECT_FALSE (fromNull.isValid());
    EXPECT_EQ (output.err(), checkLine (42));

    // A patch that fails to parse after a valid one keeps nothing of it.
    patch.setValid (true);
    std::istringstream broken ("conflict_sum\nd10 1\nx");
    EXPECT_FALSE (patch.read (broken));
    patch.setValid (false);
    EXPECT_FALSE (patch.isValid());
    EXPECT_EQ (patch.getMode(), Mode::conflict_ignore);
    EXPECT_TRUE (patch.getHunks().empty());
}

} // namespace
