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

#include <string>
#include <string_view>
#include <vector>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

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

    void beforeValue();
    void afterValue();
    void close (char bracket);
    void writeIndent();
    void writeString (std::string_view utf8);
    void writeEscaped (std::string_view utf8);
    void write (const char* bytes, size_t size);
    template <size_t size>
    void write (const char (&literal)[size])
    {
        write (literal, size - 1);
    }
    // Room for size more bytes at end, the string grown when needed.
    char* room (size_t size);
    void grow (size_t size);

    std::string& out;
    // The bytes written so far; out is longer while a value is open.
    size_t end;
    std::vector<Open> open;
};

// The framework's text of a double in JSON (no quotes; "null" when not finite).
void appendJsonDouble (std::string& text, double number);

// A whole tree as the framework's JSON::toString (tree, false) writes it.
std::string toJsonText (const juce::var& tree);

} // namespace Zelo::ZeLib
