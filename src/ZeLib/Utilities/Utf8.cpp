/*
 * Checks and escapes text byte by byte. decodesToItself runs isValidUtf8 first, so the framework
 * decodes only well-formed bytes, and then compares what comes back. The control character test
 * and the escaping look at single bytes and so work on invalid text too.
 */
#include "ZeLib/Utilities/Utf8.h"

#include <cstdint>
#include <cstring>

#include <fmt/format.h>
#include <juce_core/juce_core.h>
#include <simdjson.h>

namespace Zelo::ZeLib::Utilities
{

bool isValidUtf8 (std::string_view text)
{
    // Long texts (whole files) through simdjson's vector check, as strict as
    // the loop below and several times faster; short ones, most of them
    // names, cost less in the loop.
    if (text.size() >= 256)
        return simdjson::validate_utf8 (text.data(), text.size());

    const auto* bytes = reinterpret_cast<const std::uint8_t*> (text.data());
    const std::size_t size = text.size();
    std::size_t i = 0;
    while (i < size)
    {
        // Text is mostly ASCII: eight bytes at a time while none has its high bit.
        while (size - i >= 8)
        {
            std::uint64_t word;
            // memcpy, because the position need not be aligned for a 64-bit read.
            std::memcpy (&word, bytes + i, sizeof (word));
            if ((word & 0x8080808080808080ull) != 0)
                break;
            i += 8;
        }
        // The steps of eight can end exactly at the end, as with 16 ASCII bytes.
        if (i >= size)
            break;
        const std::uint8_t lead = bytes[i];
        if (lead < 0x80)
        {
            ++i;
            continue;
        }
        // Example: E2 82 AC starts with 0x2, becomes 0x82 and then 0x20AC, which is above the
        // smallest value for three bytes, 0x800.
        std::size_t length = 0;
        std::uint32_t codePoint = 0, smallest = 0;
        if (lead >= 0xC2 && lead <= 0xDF)
            length = 2, codePoint = lead & 0x1Fu, smallest = 0x80;
        else if (lead >= 0xE0 && lead <= 0xEF)
            length = 3, codePoint = lead & 0x0Fu, smallest = 0x800;
        else if (lead >= 0xF0 && lead <= 0xF4)
            length = 4, codePoint = lead & 0x07u, smallest = 0x10000;
        else
            return false; // a continuation byte, C0/C1 (always overlong) or F5..FF

        if (size - i < length)
            return false;
        for (std::size_t k = 1; k < length; ++k)
        {
            const std::uint8_t next = bytes[i + k];
            if ((next & 0xC0u) != 0x80u)
                return false;
            codePoint = (codePoint << 6) | (next & 0x3Fu);
        }
        // smallest catches overlong forms: E0 80 AF decodes to 0x2F, below 0x800.
        if (codePoint < smallest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

// The cast keeps bytes from 0x80 up, negative where char is signed, from counting as below 0x20.
bool hasControlCharacters (std::string_view text)
{
    for (const char c : text)
        if (static_cast<unsigned char> (c) < 0x20 || c == 0x7F)
            return true;
    return false;
}

bool decodesToItself (std::string_view text)
{
    if (! isValidUtf8 (text))
        return false;
    if (text.empty())
        return true;
    const auto decoded = juce::String::fromUTF8 (text.data(), static_cast<int> (text.size()));
    return decoded.toStdString() == text;
}

// The backslash is escaped too, so a name that really contains "\x41" shows as "\x5cx41" and
// cannot be mistaken for an escaped byte.
std::string escapedForLog (std::string_view text)
{
    std::string escaped;
    escaped.reserve (text.size());
    for (const char c : text)
    {
        const auto byte = static_cast<unsigned char> (c);
        if (byte >= 0x20 && byte < 0x7F && byte != '\\')
            escaped.push_back (c);
        else
            escaped += fmt::format ("\\x{:02x}", byte);
    }
    return escaped;
}

} // namespace Zelo::ZeLib::Utilities
