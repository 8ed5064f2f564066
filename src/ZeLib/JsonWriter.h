#pragma once

// Writes JSON text byte for byte as the framework's JSON::toString (value,
// false) lays it out: two spaces of indentation per level, CR LF line ends,
// "name": value pairs, empty arrays as [], empty objects over two lines,
// doubles as the framework serialises them, non-finite doubles as null, and
// strings with the framework's escapes (anything outside printable ASCII as
// \uXXXX, in UTF-16 pairs above the basic plane).
//
// Files written before and after are therefore identical, and a model can
// write itself straight into the text without building a value tree first.
// A writer is used by one thread at a time.

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

namespace JsonText
{
// The bytes a string cannot hold as they are: controls, the quote, the
// backslash, DEL and every byte of a character outside ASCII.
struct EscapedBytes
{
    constexpr EscapedBytes() : escaped()
    {
        for (int byte = 0; byte < 256; ++byte)
            escaped[byte] = byte < 32 || byte >= 127 || byte == '"' || byte == '\\';
    }
    bool escaped[256];
};
inline constexpr EscapedBytes escapedBytes;
} // namespace JsonText

class JsonTextWriter final
{
public:
    // Appends to text, which must outlive the writer. The text is written in
    // place, past its end, and holds exactly the written bytes again each time
    // the outermost value is complete (and when the writer goes).
    explicit JsonTextWriter (std::string& text);
    ~JsonTextWriter();
    JsonTextWriter (const JsonTextWriter&) = delete;
    JsonTextWriter& operator= (const JsonTextWriter&) = delete;

    void beginObject();
    void endObject();
    void beginArray();
    void endArray();

    // The name of the next value in the open object.
    void key (std::string_view utf8Name);
    void key (const char* utf8Name) { key (std::string_view (utf8Name)); }
    void key (const std::string& utf8Name) { key (std::string_view (utf8Name)); }
    void key (const juce::Identifier& name) { key (std::string_view (name.toString().toRawUTF8())); }

    void value (int number);
    void value (juce::int64 number);
    void value (double number);
    void value (bool flag);
    void value (std::string_view utf8Text);
    void value (const char* utf8Text) { value (std::string_view (utf8Text)); }
    void value (const std::string& utf8Text) { value (std::string_view (utf8Text)); }
    void value (const juce::String& text);
    void null();

    // A whole tree of the framework's values (objects must be DynamicObjects).
    void value (const juce::var& tree);

private:
    struct Open
    {
        bool isArray;
        int count;
    };

    // The hot steps are inline below, so that a model's loop over its values
    // compiles into plain stores into the text.
    void beforeValue();
    void afterValue();
    void close (char bracket);
    void writeIndent();
    void writeLongIndent();
    void writeString (std::string_view utf8);
    void writeEscaped (std::string_view utf8);
    void writeInteger (juce::int64 number);
    void write (const char* bytes, size_t size);
    template <size_t size>
    void write (const char (&literal)[size])
    {
        write (literal, size - 1);
    }
    // Room for size more bytes at end, the string grown when needed.
    char* room (size_t size);
    void grow (size_t size);

    static constexpr size_t indentSize = 2;
    // Indentation is copied from this block, a fixed length at a time.
    static constexpr char indentSpaces[] = "                                                                ";
    static constexpr size_t indentBlock = sizeof (indentSpaces) - 1;

    std::string& out;
    // The bytes written so far; out is longer while a value is open.
    size_t end;
    std::vector<Open> open;
};

inline char* JsonTextWriter::room (size_t size)
{
    if (out.size() - end < size)
        grow (size);
    return out.data() + end;
}

inline void JsonTextWriter::write (const char* bytes, size_t size)
{
    std::memcpy (room (size), bytes, size);
    end += size;
}

inline void JsonTextWriter::afterValue()
{
    if (open.empty())
        out.resize (end);
}

inline void JsonTextWriter::writeIndent()
{
    const auto count = open.size() * indentSize;
    if (count > indentBlock)
    {
        writeLongIndent();
        return;
    }
    std::memcpy (room (indentBlock), indentSpaces, indentBlock);
    end += count;
}

inline void JsonTextWriter::beforeValue()
{
    if (open.empty() || ! open.back().isArray)
        return; // the top, or after a key
    auto& array = open.back();
    if (array.count == 0)
        write ("\r\n");
    else
        write (",\r\n");
    ++array.count;
    writeIndent();
}

inline void JsonTextWriter::beginObject()
{
    beforeValue();
    write ("{\r\n");
    open.push_back ({ false, 0 });
}

inline void JsonTextWriter::beginArray()
{
    beforeValue();
    write ("[");
    open.push_back ({ true, 0 });
}

inline void JsonTextWriter::close (char bracket)
{
    const auto closed = open.back();
    open.pop_back();
    if (closed.count > 0)
        write ("\r\n");
    // An empty array closes on its line; an empty object on the next.
    if (closed.count > 0 || ! closed.isArray)
        writeIndent();
    *room (1) = bracket;
    ++end;
    afterValue();
}

inline void JsonTextWriter::endObject() { close ('}'); }
inline void JsonTextWriter::endArray() { close (']'); }

inline void JsonTextWriter::writeString (std::string_view utf8)
{
    // Names and most texts are printable ASCII: copied as they are.
    for (const char c : utf8)
    {
        if (JsonText::escapedBytes.escaped[static_cast<unsigned char> (c)])
        {
            writeEscaped (utf8);
            return;
        }
    }
    auto* to = room (utf8.size() + 2);
    *to++ = '"';
    std::memcpy (to, utf8.data(), utf8.size());
    to[utf8.size()] = '"';
    end += utf8.size() + 2;
}

inline void JsonTextWriter::key (std::string_view utf8Name)
{
    auto& object = open.back();
    if (object.count > 0)
        write (",\r\n");
    ++object.count;
    writeIndent();
    writeString (utf8Name);
    write (": ");
}

inline void JsonTextWriter::value (int number)
{
    beforeValue();
    // Bytes of messages and other small counts, digit by digit.
    if (number >= 0 && number < 1000)
    {
        auto* to = room (3);
        const auto digits = number >= 100 ? 3 : (number >= 10 ? 2 : 1);
        for (int i = digits - 1; i >= 0; --i, number /= 10)
            to[i] = static_cast<char> ('0' + number % 10);
        end += static_cast<size_t> (digits);
    }
    else
    {
        writeInteger (number);
    }
    afterValue();
}

// The framework's text of a double in JSON (no quotes; "null" when not finite).
void appendJsonDouble (std::string& text, double number);

// A whole tree as the framework's JSON::toString (tree, false) writes it.
std::string toJsonText (const juce::var& tree);

} // namespace Zelo::ZeLib
