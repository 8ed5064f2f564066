// Random, truncated and oversized input for both readers and for applying
// patches. Every buffer is an exactly sized heap copy, so the sanitizer build
// catches any read outside it. The seeds are fixed: a failure repeats.

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ReprogTestSupport.h"
#include "TestSupport.h"

namespace
{
using namespace Zelo::Vemo::HW;
using namespace Zelo::Test::Reprog;

std::string randomBytes (std::mt19937& random, size_t size)
{
    std::string text (size, '\0');
    for (auto& c : text)
        c = static_cast<char> (random() & 0xff);
    return text;
}

// Words a patch text is made of, and some that break it.
std::string randomWordSoup (std::mt19937& random, size_t words)
{
    static const char* const vocabulary[] = {
        "conflict_ignore", "conflict_sum", "conflict_or", "conflict_", "d", "a", "x", "d0", "d1", "a0", "d10", "a10",
        "d18446744073709551615", "a18446744073709551615", "d18446744073709551616", "d-1", "a-1", "0", "1", "3", "255",
        "18446744073709551615", "18446744073709551616", "-1", "+2", "ff", "1FF", "FFFF", "10000", "0x1f", "zz", "01",
        "\n", " ", "\t", "\r\n", "\v", "", "\x00", "\xff", "#",
    };
    std::string text;
    for (size_t i = 0; i < words; ++i)
    {
        text += vocabulary[random() % std::size (vocabulary)];
        if (random() % 4 != 0)
            text += (random() % 2) ? " " : "\n";
    }
    return text;
}

// A patch text that parses: mode word and commands at random positions,
// sometimes out of order, past the end or with huge counts.
std::string randomValidPatch (std::mt19937& random, size_t baseSize)
{
    static const char* const modes[] = { "conflict_ignore", "conflict_sum", "conflict_or" };
    std::string text = std::string (modes[random() % 3]) + "\n";
    const auto commands = random() % 6;
    size_t position = 1;
    for (size_t i = 0; i < commands; ++i)
    {
        if (random() % 5 == 0)
            position = 1 + random() % (baseSize + 10); // out of order or past the end
        else
            position += random() % 8;
        const bool huge = random() % 20 == 0;
        const auto count = huge ? std::string ("18446744073709551615") : std::to_string (random() % 6);
        if (random() % 2 == 0)
        {
            text += "d" + std::to_string (position) + " " + count + "\n";
        }
        else
        {
            const auto n = random() % 5;
            text += "a" + std::to_string (position) + " " + std::to_string (n) + "\n";
            for (size_t k = 0; k < n; ++k)
            {
                char hex[8];
                std::snprintf (hex, sizeof (hex), "%X\n", static_cast<unsigned> (random() % 0x200));
                text += hex;
            }
        }
    }
    return text;
}

// A parsed patch is either valid with well-formed hunks, or empty.
void expectWellFormed (const ReprogPatch& patch, const std::string& text)
{
    if (! patch.isValid())
    {
        EXPECT_TRUE (patch.getHunks().empty()) << text;
        EXPECT_EQ (patch.getMode(), ReprogPatch::ConflictMode::conflict_ignore) << text;
        return;
    }
    for (const auto& hunk : patch.getHunks())
        EXPECT_TRUE (hunk.removeCount == 0 || hunk.bytes.empty()) << text;
}

// Applying whatever parsed to an image leaves it consistent or empty.
void expectSoundApplication (const ReprogData& image, const Bytes& base, const ReprogPatch& patch, const std::string& text)
{
    auto working = image;
    Zelo::Test::CapturedOutput output;
    const bool applied = working.applyPatch (image, patch);
    EXPECT_EQ (applied, working.isValid());
    if (applied)
    {
        expectConsistentImage (working, base, text);
        EXPECT_EQ (output.err(), "") << text;
    }
    else
    {
        EXPECT_TRUE (working.getBytes().empty()) << text;
        EXPECT_EQ (output.err().rfind ("src/HW/Reprog/", 0), 0u) << text;
    }
}

TEST (ReprogRandomInput, PatchTextsOfAnyContentParseSafely)
{
    std::mt19937 random (1234567);
    const auto base = patternedBytes (64);
    const auto image = imageOf (base);

    std::vector<std::string> texts;
    for (size_t size = 0; size < 300; ++size)
        texts.push_back (randomBytes (random, size));
    for (int i = 0; i < 1500; ++i)
        texts.push_back (randomWordSoup (random, random() % 24));
    // Valid texts with single bytes changed, dropped or doubled.
    for (int i = 0; i < 600; ++i)
    {
        auto text = randomValidPatch (random, base.size());
        const auto at = random() % text.size();
        switch (random() % 3)
        {
            case 0: text[at] = static_cast<char> (random() & 0xff); break;
            case 1: text.erase (at, 1); break;
            default: text.insert (at, 1, text[at]); break;
        }
        texts.push_back (text);
    }
    // Oversized: a long valid text, and one that claims far more bytes than it has.
    std::string longText = "conflict_ignore\n";
    for (int i = 1; i <= 20000; ++i)
        longText += "d" + std::to_string (i) + " 1\na" + std::to_string (i) + " 1\n" + std::to_string (i % 10) + "\n";
    texts.push_back (longText);
    texts.push_back ("conflict_sum\na1 18446744073709551615\n" + std::string (5000, '1'));

    int valid = 0;
    for (const auto& text : texts)
    {
        Zelo::Test::CapturedOutput output;
        const auto patch = patchOf (text);
        expectWellFormed (patch, text);
        EXPECT_EQ (output.err().empty(), patch.isValid()) << text;
        if (patch.isValid())
        {
            ++valid;
            expectSoundApplication (image, base, patch, text);
        }
    }
    // The table reaches both outcomes in numbers.
    EXPECT_GT (valid, 100);
    EXPECT_LT (valid, static_cast<int> (texts.size()) - 500);
}

TEST (ReprogRandomInput, ImagesOfAnySizeReadExactly)
{
    std::mt19937 random (42);
    for (size_t size : { 0u, 1u, 2u, 511u, 512u, 513u, 1023u, 1024u, 1025u, 4096u, 65536u + 7u })
    {
        const auto text = randomBytes (random, size);
        const Bytes bytes (text.begin(), text.end());
        const auto image = imageOf (bytes);
        EXPECT_TRUE (image.isValid());
        EXPECT_EQ (image.getBytes(), bytes) << size;
        expectConsistentImage (image, bytes, "image of " + std::to_string (size));
    }
}

// Random sequences of valid patches on random bases: every application ends
// consistent or empty, and a failure keeps the image empty from then on.
TEST (ReprogRandomInput, RandomPatchSequencesKeepTheImageSound)
{
    std::mt19937 random (8675309);
    int succeeded = 0, failed = 0;

    for (int round = 0; round < 400; ++round)
    {
        const auto base = patternedBytes (random() % 100, static_cast<unsigned> (round));
        const auto image = imageOf (base);
        auto working = image;
        bool stillValid = true;

        const auto steps = 1 + random() % 6;
        for (size_t step = 0; step < steps; ++step)
        {
            const auto text = randomValidPatch (random, base.size());
            Zelo::Test::CapturedOutput output;
            const auto patch = patchOf (text);
            ASSERT_TRUE (patch.isValid()) << text;
            const bool applied = working.applyPatch (image, patch);
            const std::string context = "round " + std::to_string (round) + " step " + std::to_string (step) + "\n" + text;

            if (! stillValid)
            {
                EXPECT_EQ (output.err(), "src/HW/Reprog/Data:85: CHECK failed\n") << context;
            }
            stillValid = stillValid && applied;
            EXPECT_EQ (applied, stillValid) << context;
            if (applied)
                expectConsistentImage (working, base, context);
            else
                EXPECT_TRUE (working.getBytes().empty()) << context;
        }
        (stillValid ? succeeded : failed)++;
    }
    EXPECT_GT (succeeded, 50);
    EXPECT_GT (failed, 20);

    // Patching against a base other than the image's own never reads outside
    // either of them.
    for (int round = 0; round < 200; ++round)
    {
        const auto own = imageOf (patternedBytes (random() % 80));
        const auto otherBytes = patternedBytes (random() % 80, 5);
        const auto other = imageOf (otherBytes);
        auto working = own;
        Zelo::Test::CapturedOutput output;
        working.applyPatch (other, patchOf (randomValidPatch (random, otherBytes.size())));
        EXPECT_TRUE (working.isValid() || working.getBytes().empty());
    }
}

} // namespace
