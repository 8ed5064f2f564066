#include "ReprogTestSupport.h"

#include <algorithm>
#include <cstdio>

#include <gtest/gtest.h>

namespace Zelo::Vemo::HW
{
bool operator== (const ReprogPatch::Hunk& a, const ReprogPatch::Hunk& b)
{
    return a.bytes == b.bytes && a.removeCount == b.removeCount && a.index == b.index;
}

bool operator== (const ReprogData::ByteOrigin& a, const ReprogData::ByteOrigin& b)
{
    return a.state == b.state && a.origin == b.origin;
}

void PrintTo (const ReprogPatch::Hunk& hunk, std::ostream* os)
{
    *os << "{index " << hunk.index << ", remove " << hunk.removeCount << ", bytes";
    for (auto b : hunk.bytes)
        *os << ' ' << static_cast<int> (b);
    *os << '}';
}

void PrintTo (const ReprogData::ByteOrigin& origin, std::ostream* os)
{
    *os << "{state " << origin.state << ", origin " << origin.origin << '}';
}
} // namespace Zelo::Vemo::HW

namespace Zelo::Test::Reprog
{
using namespace Vemo::HW;

Bytes patternedBytes (size_t size, unsigned salt)
{
    Bytes bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t> ((i * 37u + salt * 11u + (i >> 8) * 5u + 3u) & 0xffu);
    return bytes;
}

ReprogData imageOf (const Bytes& bytes)
{
    // An exactly sized heap copy, so that an over-read is caught.
    std::unique_ptr<uint8_t[]> copy (new uint8_t[std::max<size_t> (bytes.size(), 1)]);
    std::copy (bytes.begin(), bytes.end(), copy.get());
    return ReprogData (copy.get(), bytes.size());
}

ReprogPatch patchOf (const std::string& text)
{
    std::unique_ptr<char[]> copy (new char[std::max<size_t> (text.size(), 1)]);
    std::copy (text.begin(), text.end(), copy.get());
    return ReprogPatch (copy.get(), text.size());
}

std::string replacementText (const std::string& modeWord, const std::vector<std::pair<size_t, uint8_t>>& positionsAndValues)
{
    std::string text = modeWord + "\n";
    for (const auto& [position, value] : positionsAndValues)
    {
        char hex[8];
        std::snprintf (hex, sizeof (hex), "%02X", value);
        text += "d" + std::to_string (position) + " 1\na" + std::to_string (position) + " 1\n" + hex + "\n";
    }
    return text;
}

Bytes applyEdits (Bytes bytes, std::vector<Edit> edits)
{
    std::sort (edits.begin(), edits.end(), [] (const Edit& a, const Edit& b) { return a.at > b.at; });
    for (const auto& e : edits)
    {
        const auto begin = bytes.begin() + static_cast<std::ptrdiff_t> (e.at);
        bytes.erase (begin, begin + static_cast<std::ptrdiff_t> (e.removeCount));
        bytes.insert (bytes.begin() + static_cast<std::ptrdiff_t> (e.at), e.insert.begin(), e.insert.end());
    }
    return bytes;
}

void expectConsistentImage (const ReprogData& image, const Bytes& base, const std::string& context)
{
    const auto& bytes = image.getBytes();
    const auto& origins = image.getOrigins();
    ASSERT_EQ (bytes.size(), origins.size()) << context;

    bool haveLast = false;
    size_t lastOrigin = 0;
    for (size_t i = 0; i < origins.size(); ++i)
    {
        const auto& o = origins[i];
        ASSERT_TRUE (o.state == ReprogData::unchanged || o.state == ReprogData::orMerged || o.state == ReprogData::sumMerged
                     || o.state == ReprogData::replaced || o.state == ReprogData::beyondRange)
            << context << ": byte " << i << " has state " << o.state;
        if (o.state == ReprogData::beyondRange)
            continue;
        ASSERT_LT (o.origin, base.size()) << context << ": byte " << i;
        if (haveLast)
        {
            ASSERT_GT (o.origin, lastOrigin) << context << ": byte " << i;
        }
        haveLast = true;
        lastOrigin = o.origin;
        if (o.state == ReprogData::unchanged)
        {
            ASSERT_EQ (bytes[i], base[o.origin]) << context << ": byte " << i;
        }
    }
}

} // namespace Zelo::Test::Reprog
