#include "ZeLib/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

namespace Zelo::ZeLib
{

namespace
{
// Decimal places the framework gives a double of this size before it trims
// the trailing zeros (doubles from 1e-5 to 1e6 that are not whole numbers).
int decimalPlacesFor (double magnitude)
{
    if (magnitude < 1.0)
    {
        if (magnitude >= 1.0e-3)
        {
            if (magnitude >= 1.0e-1)
                return 16;
            if (magnitude >= 1.0e-2)
                return 17;
            return 18;
        }
        if (magnitude >= 1.0e-4)
            return 19;
        return 20;
    }
    if (magnitude < 1.0e3)
    {
        if (magnitude < 1.0e1)
            return 15;
        if (magnitude < 1.0e2)
            return 14;
        return 13;
    }
    if (magnitude < 1.0e4)
        return 12;
    if (magnitude < 1.0e5)
        return 11;
    return 10;
}

// The next character of UTF-8 text as the framework's strings decode it,
// invalid sequences included, so that even such text is escaped the same.
uint32_t nextCharacter (const unsigned char*& data, const unsigned char* end)
{
    const auto lead = *data++;
    if (lead < 0x80)
        return lead;

    uint32_t character = lead;
    uint32_t mask = 0x7f, bit = 0x40;
    int extraBytes = 0;
    while ((character & bit) != 0 && bit > 0x8)
    {
        mask >>= 1;
        ++extraBytes;
        bit >>= 1;
    }
    character &= mask;
    for (int i = 0; i < extraBytes && data != end; ++i)
    {
        const uint32_t next = *data;
        if ((next & 0xc0) != 0x80)
            break;
        ++data;
        character = (character << 6) | (next & 0x3f);
    }
    return character;
}


// The framework's hexadecimal: lower case, at least four digits.
char* writeEscape (char* to, uint16_t unit)
{
    static constexpr char hexDigits[] = "0123456789abcdef";
    to[0] = '\\';
    to[1] = 'u';
    to[2] = hexDigits[(unit >> 12) & 0xf];
    to[3] = hexDigits[(unit >> 8) & 0xf];
    to[4] = hexDigits[(unit >> 4) & 0xf];
    to[5] = hexDigits[unit & 0xf];
    return to + 6;
}

// The most a double's text takes when written here: a sign, seven digits
// before the point, twenty after.
constexpr size_t longestDouble = 32;

// Whether the framework writes this double in fixed notation; the rest
// (scientific notation, trimmed in the framework's own way) is rare in this
// system's files and left to the framework itself.
bool isWrittenHere (double number)
{
    const auto magnitude = std::abs (number);
    return magnitude < 1.0e6 && magnitude > 1.0e-5;
}

// The framework's text of a double that isWrittenHere, at to; returns its end.
char* writeFixedDouble (char* to, double number)
{
    const auto magnitude = std::abs (number);
    if (static_cast<double> (static_cast<int> (number)) == number)
    {
        // A whole number: its digits and one zero after the point.
        const fmt::format_int digits (static_cast<int> (number));
        std::memcpy (to, digits.data(), digits.size());
        to += digits.size();
        *to++ = '.';
        *to++ = '0';
        return to;
    }

    // Fixed notation with as many places as the framework asks of the C
    // library, then the trailing zeros trimmed down to one digit after the
    // point. The C library rounds the exact binary value to the nearest, ties
    // to even; so does this, in integers: x = m * 2^e, and x * 10^p =
    // m * 5^p * 2^(e + p) fits 128 bits for every double of this range.
    const int places = decimalPlacesFor (magnitude);
    uint64_t bits = 0;
    std::memcpy (&bits, &number, sizeof bits);
    const auto mantissa = (bits & ((uint64_t { 1 } << 52) - 1)) | (uint64_t { 1 } << 52);
    const int exponent = static_cast<int> ((bits >> 52) & 0x7ff) - 1075;
    // 5^places fits 64 bits for every place count decimalPlacesFor gives.
    static constexpr uint64_t powersOfFive[] = { 1ull,
                                                 5ull,
                                                 25ull,
                                                 125ull,
                                                 625ull,
                                                 3125ull,
                                                 15625ull,
                                                 78125ull,
                                                 390625ull,
                                                 1953125ull,
                                                 9765625ull,
                                                 48828125ull,
                                                 244140625ull,
                                                 1220703125ull,
                                                 6103515625ull,
                                                 30517578125ull,
                                                 152587890625ull,
                                                 762939453125ull,
                                                 3814697265625ull,
                                                 19073486328125ull,
                                                 95367431640625ull };
    const unsigned __int128 scaled = static_cast<unsigned __int128> (mantissa) * powersOfFive[places];
    const int shift = exponent + places;
    uint64_t rounded = 0;
    if (shift >= 0)
    {
        rounded = static_cast<uint64_t> (scaled << shift);
    }
    else
    {
        const unsigned __int128 one = 1;
        const auto kept = scaled >> -shift;
        const auto rest = scaled & ((one << -shift) - 1);
        const auto half = one << (-shift - 1);
        rounded = static_cast<uint64_t> (kept);
        if (rest > half || (rest == half && (rounded & 1) != 0))
            ++rounded;
    }

    // The whole part, and the places after the point without their trailing
    // zeros (one digit always stays). 10^20 is past 64 bits, but with twenty
    // places the number is below 1e-4 and all of it lies after the point.
    static constexpr uint64_t powersOfTen[] = { 1ull,
                                                10ull,
                                                100ull,
                                                1000ull,
                                                10000ull,
                                                100000ull,
                                                1000000ull,
                                                10000000ull,
                                                100000000ull,
                                                1000000000ull,
                                                10000000000ull,
                                                100000000000ull,
                                                1000000000000ull,
                                                10000000000000ull,
                                                100000000000000ull,
                                                1000000000000000ull,
                                                10000000000000000ull,
                                                100000000000000000ull,
                                                1000000000000000000ull,
                                                10000000000000000000ull };
    const auto whole = places < 20 ? rounded / powersOfTen[places] : 0;
    auto fraction = places < 20 ? rounded % powersOfTen[places] : rounded;
    int kept = 1;
    if (fraction != 0)
    {
        kept = places;
        while (fraction % 10000 == 0)
        {
            fraction /= 10000;
            kept -= 4;
        }
        while (fraction % 10 == 0)
        {
            fraction /= 10;
            --kept;
        }
    }

    if (std::signbit (number))
        *to++ = '-';
    const fmt::format_int wholeDigits (whole);
    std::memcpy (to, wholeDigits.data(), wholeDigits.size());
    to += wholeDigits.size();
    *to++ = '.';
    const fmt::format_int fractionDigits (fraction);
    const auto zeros = static_cast<size_t> (kept) - fractionDigits.size();
    std::memset (to, '0', zeros);
    std::memcpy (to + zeros, fractionDigits.data(), fractionDigits.size());
    return to + kept;
}
} // namespace

void appendJsonDouble (std::string& text, double number)
{
    if (! std::isfinite (number))
    {
        text += "null";
    }
    else if (! isWrittenHere (number))
    {
        text += juce::var (number).toString().toStdString();
    }
    else
    {
        char written[longestDouble];
        text.append (written, static_cast<size_t> (writeFixedDouble (written, number) - written));
    }
}

// ---- JsonTextWriter

JsonTextWriter::JsonTextWriter (std::string& text) : out (text), end (text.size()) {}

JsonTextWriter::~JsonTextWriter() { out.resize (end); }

void JsonTextWriter::grow (size_t size)
{
    // A slice at a time (within the reserved capacity, or past it as the
    // string grows), so that the zeros the resize writes are still in the
    // cache when the text overwrites them.
    constexpr size_t slice = 65536;
    out.resize (end + size + slice);
}

void JsonTextWriter::writeLongIndent()
{
    auto count = open.size() * indentSize;
    while (count > 0)
    {
        const auto part = std::min (count, indentBlock);
        write (indentSpaces, part);
        count -= part;
    }
}

void JsonTextWriter::writeInteger (juce::int64 number)
{
    const fmt::format_int digits (number);
    write (digits.data(), digits.size());
}

void JsonTextWriter::value (juce::int64 number)
{
    beforeValue();
    writeInteger (number);
    afterValue();
}

void JsonTextWriter::value (double number)
{
    beforeValue();
    if (! std::isfinite (number))
    {
        write ("null");
    }
    else if (! isWrittenHere (number))
    {
        const auto text = juce::var (number).toString();
        write (text.toRawUTF8(), text.getNumBytesAsUTF8());
    }
    else
    {
        end = static_cast<size_t> (writeFixedDouble (room (longestDouble), number) - out.data());
    }
    afterValue();
}

void JsonTextWriter::value (bool flag)
{
    beforeValue();
    if (flag)
        write ("true");
    else
        write ("false");
    afterValue();
}

void JsonTextWriter::value (std::string_view utf8Text)
{
    beforeValue();
    writeString (utf8Text);
    afterValue();
}

void JsonTextWriter::value (const juce::String& text) { value (std::string_view (text.toRawUTF8())); }

void JsonTextWriter::null()
{
    beforeValue();
    write ("null");
    afterValue();
}

void JsonTextWriter::writeEscaped (std::string_view utf8)
{
    // Each character takes at most twelve bytes (a pair of \uXXXX escapes).
    constexpr size_t longestCharacter = 12;
    *room (1) = '"';
    ++end;
    auto* data = reinterpret_cast<const unsigned char*> (utf8.data());
    const auto* const last = data + utf8.size();
    while (data != last)
    {
        const auto character = nextCharacter (data, last);
        if (character == 0)
            break; // the framework's strings end at their first NUL
        auto* to = room (longestCharacter);
        auto* const from = to;
        switch (character)
        {
            case '"': *to++ = '\\'; *to++ = '"'; break;
            case '\\': *to++ = '\\'; *to++ = '\\'; break;
            case '\a': *to++ = '\\'; *to++ = 'a'; break;
            case '\b': *to++ = '\\'; *to++ = 'b'; break;
            case '\f': *to++ = '\\'; *to++ = 'f'; break;
            case '\t': *to++ = '\\'; *to++ = 't'; break;
            case '\r': *to++ = '\\'; *to++ = 'r'; break;
            case '\n': *to++ = '\\'; *to++ = 'n'; break;
            default:
                if (character >= 32 && character < 127)
                {
                    *to++ = static_cast<char> (character);
                }
                else if (character >= 0x10000)
                {
                    const auto above = character - 0x10000;
                    to = writeEscape (to, static_cast<uint16_t> (0xd800 + (above >> 10)));
                    to = writeEscape (to, static_cast<uint16_t> (0xdc00 + (above & 0x3ff)));
                }
                else
                {
                    to = writeEscape (to, static_cast<uint16_t> (character));
                }
                break;
        }
        end += static_cast<size_t> (to - from);
    }
    *room (1) = '"';
    ++end;
}

void JsonTextWriter::value (const juce::var& tree)
{
    if (tree.isString())
    {
        value (tree.toString());
    }
    else if (tree.isVoid())
    {
        null();
    }
    else if (tree.isUndefined())
    {
        beforeValue();
        write ("undefined");
        afterValue();
    }
    else if (tree.isBool())
    {
        value (static_cast<bool> (tree));
    }
    else if (tree.isDouble())
    {
        value (static_cast<double> (tree));
    }
    else if (tree.isInt())
    {
        value (static_cast<int> (tree));
    }
    else if (tree.isInt64())
    {
        value (static_cast<juce::int64> (tree));
    }
    else if (const auto* array = tree.getArray())
    {
        beginArray();
        for (const auto& element : *array)
            value (element);
        endArray();
    }
    else if (auto* object = tree.getDynamicObject())
    {
        beginObject();
        for (const auto& property : object->getProperties())
        {
            key (property.name.toString().toRawUTF8());
            value (property.value);
        }
        endObject();
    }
    else if (tree.isObject())
    {
        // The framework writes nothing for objects it cannot take apart.
        beforeValue();
        afterValue();
    }
    else
    {
        // What the framework writes for kinds JSON has no form for.
        beforeValue();
        const auto text = tree.toString();
        write (text.toRawUTF8(), text.getNumBytesAsUTF8());
        afterValue();
    }
}

std::string toJsonText (const juce::var& tree)
{
    std::string text;
    {
        JsonTextWriter writer (text);
        writer.value (tree);
    }
    return text;
}

} // namespace Zelo::ZeLib
