#pragma once

// Every reader of this system's JSON goes through here. Text from files and
// hosts is outside input: it is read by strict, non-recursive parsers that
// take only standard JSON, with limits on size, depth and numbers, and the
// framework's values are built from what they read. (The framework's own
// parser recurses per bracket and accepts a looser dialect.) simdjson reads
// first, RapidJSON's reader whatever simdjson would read otherwise than it
// (see JsonParsers.h): both give the same values and refusals.

#include <string>
#include <vector>

#include <juce_core/juce_core.h>

namespace Zelo::ZeLib
{

struct JsonLimits
{
    static constexpr int maxDepth = 512;
    static constexpr size_t maxBytes = 64u * 1024u * 1024u;
};

// Parses a JSON document (an object or an array at the top) into result,
// the way the framework represents it: objects as DynamicObjects (a repeated
// key keeps its last value), arrays as arrays, a number with a point or an
// exponent as a double, any other number as an int when it fits one and as
// an int64 otherwise.
//
// Text that is too large, nested deeper than maxDepth, or holds an integer
// beyond 64 bits or a number too large for a double is refused with an
// "ERROR: " line. Anything else that is not standard JSON (and an empty
// text) returns false with the parser's message in error and writes no line:
// callers report in their own words. result is void whenever false is returned.
bool parseJson (const juce::String& text, juce::var& result, juce::String* error = nullptr);

// One step of what the parser read, within an element of a captured array
// (see JsonArrayReader): a bracket, a property name, a number (an integer or
// a double, as above), or another scalar value.
struct JsonToken
{
    enum class Kind
    {
        startObject,
        endObject,
        startArray,
        endArray,
        key,
        integer,
        floating,
        value
    };
    // Plain data, so that an element's tokens are made and dropped without a
    // call per token: what they point at is the reader's own, valid while it
    // reads the element.
    Kind kind;
    const juce::Identifier* key = nullptr;  // key
    const juce::var* value = nullptr;       // value: a string, a bool or null
    juce::int64 integer = 0;                // integer
    double floating = 0.0;                  // floating

    // The framework's value of a number or another scalar (void for the rest).
    juce::var toVar() const;
};
using JsonTokens = std::vector<JsonToken>;

// The framework's value of one whole element: what parseJson would have made.
juce::var makeJsonValue (const JsonTokens& element);

// Reads the arrays that are the value of a property of one name in a form of
// its own, for documents whose bulk is one kind of array (a song's events):
// making a framework value for each of their elements costs several
// allocations that the caller's form does without. Every limit and check of
// parseJson applies to what it is handed. A read that simdjson gives up part
// way is read again from the start by the other parser: beginArray then
// begins afresh, and only a read that succeeds says what the arrays hold.
class JsonArrayReader
{
public:
    virtual ~JsonArrayReader() = default;
    // An array opens as the value of the property.
    virtual void beginArray() = 0;
    // How many elements the array just begun holds, when the parser knows it
    // ahead (simdjson does; RapidJSON's reader does not): room can be made
    // for them at once.
    virtual void expectElements (size_t count) { juce::ignoreUnused (count); }
    // One of its elements, whole (its own brackets included). The tokens are
    // only valid during the call.
    virtual void addElement (const JsonTokens& element) = 0;
    // The array closed: the value that stands for it in the document.
    virtual juce::var endArray() = 0;
};

struct JsonReadOptions
{
    juce::Identifier arrayKey;
    JsonArrayReader* arrayReader = nullptr;
    // The caller has found the whole text valid UTF-8 (Utilities::isValidUtf8,
    // as strict as the parser's own check): the strings are not checked again.
    bool textIsValidUtf8 = false;
};

// The same as above, for text held as bytes (which, as in a framework string,
// end at the first NUL), with the arrays under options.arrayKey handed to
// options.arrayReader (when both are set).
bool parseJson (const std::string& text, juce::var& result, juce::String* error, const JsonReadOptions& options);

} // namespace Zelo::ZeLib
