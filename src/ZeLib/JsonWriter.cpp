#include "ZeLib/JsonWriter.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iterator>

#include <fmt/format.h>

namespace Zelo::ZeLib
{

namespace
{
constexpr size_t indentSize = 2;
constexpr std::string_view newLine = "\r\n";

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

void appendEscape (std::string& out, uint16_t unit)
{
    // The framework's hexadecimal: lower case, at least four digits.
    fmt::format_to (std::back_inserter (out), "\\u{:04x}", unit);
}
} // namespace

void appendJsonDouble (std::string& text, double number)
{
    if (! std::isfinite (number))
    {
        text += "null";
        return;
    }

    const auto magnitude = std::abs (number);
    if (magnitude >= 1.0e6 || magnitude <= 1.0e-5)
    {
        // Scientific notation, trimmed in the framework's own way: rare in
        // this system's files, so it is left to the framework itself.
        text += juce::var (number).toString().toStdString();
        return;
    }

    if (static_cast<double> (static_cast<int> (number)) == number)
    {
        fmt::format_to (std::back_inserter (text), "{:.1f}", number);
        return;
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

    char digits[32];
    int length = 0;
    for (auto left = rounded; left != 0 || length <= places; left /= 10)
        digits[length++] = static_cast<char> ('0' + left % 10);
    // digits holds the number backwards, with at least one digit before the point.
    int firstKept = 0;
    while (firstKept < places - 1 && digits[firstKept] == '0')
        ++firstKept;
    // Laid out forwards, then appended at once.
    char written[40];
    int size = 0;
    if (std::signbit (number))
        written[size++] = '-';
    for (int i = length - 1; i >= places; --i)
        written[size++] = digits[i];
    written[size++] = '.';
    for (int i = places - 1; i >= firstKept; --i)
        written[size++] = digits[i];
    text.append (written, static_cast<size_t> (size));
}

JsonTextWriter::JsonTextWriter (std::string& text) : out (text) {}

void JsonTextWriter::beforeValue()
{
    if (open.empty() || ! open.back().isArray)
        return; // the top, or after a key
    auto& array = open.back();
    out += array.count == 0 ? "\r\n" : ",\r\n";
    ++array.count;
    writeSpaces (open.size() * indentSize);
}

void JsonTextWriter::writeSpaces (size_t count)
{
    static const std::string spaces (256, ' ');
    while (count > spaces.size())
    {
        out += spaces;
        count -= spaces.size();
    }
    out.append (spaces.data(), count);
}

void JsonTextWriter::beginObject()
{
    beforeValue();
    out += '{';
    out += newLine;
    open.push_back ({ false, 0 });
}

void JsonTextWriter::beginArray()
{
    beforeValue();
    out += '[';
    open.push_back ({ true, 0 });
}

void JsonTextWriter::close (char bracket)
{
    const auto closed = open.back();
    open.pop_back();
    if (closed.count > 0)
        out += newLine;
    // An empty array closes on its line; an empty object on the next.
    if (closed.count > 0 || ! closed.isArray)
        writeSpaces (open.size() * indentSize);
    out += bracket;
}

void JsonTextWriter::endObject() { close ('}'); }
void JsonTextWriter::endArray() { close (']'); }

void JsonTextWriter::key (std::string_view utf8Name)
{
    auto& object = open.back();
    if (object.count > 0)
        out += ",\r\n";
    ++object.count;
    writeSpaces (open.size() * indentSize);
    writeString (utf8Name);
    out += ": ";
}

void JsonTextWriter::value (int number)
{
    beforeValue();
    const fmt::format_int digits (number);
    out.append (digits.data(), digits.size());
}

void JsonTextWriter::value (juce::int64 number)
{
    beforeValue();
    const fmt::format_int digits (number);
    out.append (digits.data(), digits.size());
}

void JsonTextWriter::value (double number)
{
    beforeValue();
    appendJsonDouble (out, number);
}

void JsonTextWriter::value (bool flag)
{
    beforeValue();
    out += flag ? "true" : "false";
}

void JsonTextWriter::value (std::string_view utf8Text)
{
    beforeValue();
    writeString (utf8Text);
}

void JsonTextWriter::value (const juce::String& text) { value (std::string_view (text.toRawUTF8())); }

void JsonTextWriter::null()
{
    beforeValue();
    out += "null";
}

void JsonTextWriter::writeString (std::string_view utf8)
{
    out += '"';
    // Names and most texts are printable ASCII: copied as they are.
    const auto plain = std::find_if (utf8.begin(), utf8.end(), [] (char c) {
        const auto byte = static_cast<unsigned char> (c);
        return byte < 32 || byte >= 127 || c == '"' || c == '\\';
    });
    if (plain == utf8.end())
    {
        out.append (utf8.data(), utf8.size());
        out += '"';
        return;
    }
    auto* data = reinterpret_cast<const unsigned char*> (utf8.data());
    const auto* const end = data + utf8.size();
    while (data != end)
    {
        const auto character = nextCharacter (data, end);
        switch (character)
        {
            case 0:
                // The framework's strings end at their first NUL.
                out += '"';
                return;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\a': out += "\\a"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\n': out += "\\n"; break;
            default:
                if (character >= 32 && character < 127)
                {
                    out += static_cast<char> (character);
                }
                else if (character >= 0x10000)
                {
                    const auto above = character - 0x10000;
                    appendEscape (out, static_cast<uint16_t> (0xd800 + (above >> 10)));
                    appendEscape (out, static_cast<uint16_t> (0xdc00 + (above & 0x3ff)));
                }
                else
                {
                    appendEscape (out, static_cast<uint16_t> (character));
                }
                break;
        }
    }
    out += '"';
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
        out += "undefined";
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
    }
    else
    {
        // What the framework writes for kinds JSON has no form for.
        beforeValue();
        out += tree.toString().toStdString();
    }
}

std::string toJsonText (const juce::var& tree)
{
    std::string text;
    JsonTextWriter writer (text);
    writer.value (tree);
    return text;
}

} // namespace Zelo::ZeLib
