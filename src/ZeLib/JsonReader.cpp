#include "ZeLib/JsonReader.h"

#include <algorithm>
#include <charconv>
#include <deque>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <string>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// No RAPIDJSON_SSE2: its whitespace skipping loads whole aligned blocks up to
// 15 bytes past the end of the text; the text is read strictly within it.
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>

#include "ZeLib/JsonKeyCache.h"
#include "ZeLib/JsonParsers.h"
#include "ZeLib/Log.h"
#include "ZeLib/Utilities/Utf8.h"

namespace Zelo::ZeLib
{

namespace
{
// The text, NUL-terminated at end. Pretty-printed documents are mostly
// indentation: the parser's whitespace skipping (found for this stream by
// argument-dependent lookup, in place of RapidJSON's byte-by-byte one) takes
// sixteen bytes at a time, reading strictly within the text (RapidJSON's own
// vector steps read whole aligned blocks past its end).
struct TextStream : rapidjson::StringStream
{
    TextStream (const char* text, size_t size) : rapidjson::StringStream (text), end (text + size) {}
    // The parser's UTF-8 check takes every byte a lead byte announces, even
    // past a NUL that cuts the sequence short: past the end, bytes read as NUL
    // (the stream still advances, as the parser counts on).
    Ch Peek() const { return src_ < end ? *src_ : '\0'; }
    Ch Take()
    {
        const Ch c = Peek();
        ++src_;
        return c;
    }
    const char* const end;
};

bool isJsonSpace (char c) { return c == ' ' || c == '\n' || c == '\r' || c == '\t'; }

[[maybe_unused]] void SkipWhitespace (TextStream& stream)
{
    const char* position = stream.src_;
#if defined(__SSE2__)
    const auto space = _mm_set1_epi8 (' ');
    const auto newLine = _mm_set1_epi8 ('\n');
    const auto carriageReturn = _mm_set1_epi8 ('\r');
    const auto tab = _mm_set1_epi8 ('\t');
    while (stream.end - position >= 16)
    {
        const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (position));
        const auto spaces = _mm_or_si128 (_mm_or_si128 (_mm_cmpeq_epi8 (bytes, space), _mm_cmpeq_epi8 (bytes, newLine)),
                                          _mm_or_si128 (_mm_cmpeq_epi8 (bytes, carriageReturn), _mm_cmpeq_epi8 (bytes, tab)));
        const auto mask = static_cast<unsigned> (_mm_movemask_epi8 (spaces));
        if (mask != 0xffffu)
        {
            stream.src_ = position + __builtin_ctz (~mask);
            return;
        }
        position += 16;
    }
#endif
    while (isJsonSpace (*position))
        ++position;
    stream.src_ = position;
}

// Why a parse stopped, when it was not a plain syntax error.
enum class Refusal
{
    none,
    tooDeep,
    numberTooLong,
    syntax
};

// Standard JSON only: no comments, NaN, trailing commas or single quotes
// (none of RapidJSON's relaxed flags), UTF-8 checked, and numbers handed
// over as text, converted to the last bit below, so that what the framework
// writes reads back unchanged. The iterative parser keeps its state on the
// heap: nesting costs no call stack.
constexpr unsigned parseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag
                              | rapidjson::kParseNumbersAsStringsFlag;

// Builds the framework's values from the parser's events. The containers
// being filled are kept on an explicit stack, so depth costs heap, not the
// call stack; the depth limit is enforced as each container opens.
class VarBuilder final
{
public:
    explicit VarBuilder (const JsonReadOptions& optionsToUse)
        : arrayKey (optionsToUse.arrayReader != nullptr ? optionsToUse.arrayKey : juce::Identifier()),
          arrayReader (optionsToUse.arrayReader)
    {
    }

    juce::var result;
    Refusal refusal = Refusal::none;
    juce::String message;

    bool Null() { return add (juce::var()); }
    bool Bool (bool value) { return add (juce::var (value)); }

    // Numbers arrive as their text (the parser has checked its grammar) and
    // are converted here, to the last bit: the parser's own conversion reads
    // some zeros with large exponents ("0e53") as huge numbers.
    bool RawNumber (const char* text, rapidjson::SizeType length, bool)
    {
        const char* const end = text + length;

        // Most numbers are short integers (message bytes): up to 18 digits
        // cannot overflow, and are read here in one pass.
        const char* const digits = text + (*text == '-' ? 1 : 0);
        if (end - digits <= 18)
        {
            juce::int64 value = 0;
            const char* next = digits;
            while (next != end && static_cast<unsigned> (*next - '0') < 10u)
                value = value * 10 + (*next++ - '0');
            if (next == end && next != digits)
                return addInteger (digits != text ? -value : value);
        }

        const bool integer = std::find_if (text, end, [] (char c) { return c == '.' || c == 'e' || c == 'E'; }) == end;
        if (integer)
        {
            juce::int64 value = 0;
            const auto [stop, error] = std::from_chars (text, end, value);
            if (error == std::errc::result_out_of_range)
                return refuse (Refusal::numberTooLong, "integer beyond 64 bits");
            if (error != std::errc() || stop != end)
                return refuse (Refusal::syntax, "invalid number");
            return addInteger (value);
        }

        double value = 0.0;
        const auto [stop, error] = std::from_chars (text, end, value);
        if (error == std::errc::result_out_of_range)
        {
            // Too small for a double reads as zero, as a C library reads it;
            // too large is refused. The grammar allows no more than about 308
            // digits before the point, so a negative exponent means too small.
            if (! hasNegativeExponent (text, end))
                return refuse (Refusal::numberTooLong, "number too large for a double");
            return addFloating (*text == '-' ? -0.0 : 0.0);
        }
        if (error != std::errc() || stop != end || ! std::isfinite (value))
            return refuse (Refusal::numberTooLong, "number too large for a double");
        return addFloating (value);
    }

    // Only numbers as text are asked for; the parser's own kinds never come.
    bool Int (int) { return unexpectedNumber(); }
    bool Uint (unsigned) { return unexpectedNumber(); }
    bool Int64 (int64_t) { return unexpectedNumber(); }
    bool Uint64 (uint64_t) { return unexpectedNumber(); }
    bool Double (double) { return unexpectedNumber(); }

    bool String (const char* value, rapidjson::SizeType length, bool)
    {
        // The parser checks the bytes of the text, not what escapes make: a
        // lone "\udc00" would become a surrogate's bytes, which are no UTF-8.
        if (! Utilities::isValidUtf8 ({ value, length }))
            return refuse (Refusal::syntax, "invalid UTF-8 in a string");
        return add (juce::var (juce::String::fromUTF8 (value, (int) length)));
    }

    bool StartObject()
    {
        if (capturedDepth > 0)
            return openCaptured (JsonToken::Kind::startObject);
        return open (juce::var (new juce::DynamicObject()));
    }
    bool StartArray()
    {
        if (capturedDepth > 0)
            return openCaptured (JsonToken::Kind::startArray);
        if (startsCapturedArray())
            return openCapturedArray();
        return open (juce::var (juce::Array<juce::var>()));
    }
    bool EndObject (rapidjson::SizeType)
    {
        if (capturedDepth > 0)
            return closeCaptured (JsonToken::Kind::endObject);
        return close();
    }
    bool EndArray (rapidjson::SizeType)
    {
        if (capturedDepth > 0)
            return closeCaptured (JsonToken::Kind::endArray);
        return close();
    }

    bool Key (const char* name, rapidjson::SizeType length, bool)
    {
        // A name met just before passed the checks below then.
        const auto* identifier = keys.recent ({ name, length });
        if (identifier == nullptr)
        {
            // The framework cannot name a property with an empty name (or one
            // cut short by a NUL character).
            if (length == 0 || std::memchr (name, '\0', length) != nullptr)
                return refuse (Refusal::syntax, "invalid property name");
            if (! Utilities::isValidUtf8 ({ name, length }))
                return refuse (Refusal::syntax, "invalid UTF-8 in a property name");
            identifier = &keys.identifierFor ({ name, length }, capturedDepth > 0);
        }
        if (capturedDepth > 0)
            captured.push_back ({ JsonToken::Kind::key, identifier, {} });
        else
            pendingKey = *identifier;
        return true;
    }

private:
    static bool hasNegativeExponent (const char* text, const char* end)
    {
        const auto exponent = std::find_if (text, end, [] (char c) { return c == 'e' || c == 'E'; });
        return exponent != end && exponent + 1 != end && exponent[1] == '-';
    }

    bool unexpectedNumber() { return refuse (Refusal::syntax, "number not read as text"); }

    // An array under the captured property name, opened where the framework's
    // values are being built (not inside another captured array).
    bool startsCapturedArray() const
    {
        return arrayReader != nullptr && ! open_.empty() && open_.back().object != nullptr && pendingKey == arrayKey;
    }

    bool openCapturedArray()
    {
        if ((int) open_.size() >= JsonLimits::maxDepth)
            return refuse (Refusal::tooDeep, "nested too deeply");
        capturedKey = pendingKey;
        capturedDepth = 1;
        captured.clear();
        arrayReader->beginArray();
        return true;
    }

    bool openCaptured (JsonToken::Kind kind)
    {
        // The captured array and what it holds count towards the depth as
        // the framework's values would.
        if ((int) open_.size() + capturedDepth >= JsonLimits::maxDepth)
            return refuse (Refusal::tooDeep, "nested too deeply");
        captured.push_back ({ kind, nullptr, {} });
        ++capturedDepth;
        return true;
    }

    bool closeCaptured (JsonToken::Kind kind)
    {
        if (--capturedDepth == 0)
        {
            const auto value = arrayReader->endArray();
            captured.clear();
            pendingKey = capturedKey;
            return add (value);
        }
        captured.push_back ({ kind, nullptr, {} });
        if (capturedDepth == 1)
            takeCapturedElement();
        return true;
    }

    // Numbers of a captured element are handed on as numbers, without
    // making a framework value of each.
    bool addInteger (juce::int64 value)
    {
        if (capturedDepth > 0)
            return addCapturedToken ({ JsonToken::Kind::integer, nullptr, {}, value });
        return add (JsonParsers::integerValue (value));
    }

    bool addFloating (double value)
    {
        if (capturedDepth > 0)
            return addCapturedToken ({ JsonToken::Kind::floating, nullptr, {}, 0, value });
        return add (juce::var (value));
    }

    bool addCapturedToken (JsonToken&& token)
    {
        captured.push_back (std::move (token));
        if (capturedDepth == 1)
            takeCapturedElement();
        return true;
    }

    bool addCaptured (juce::var&& value)
    {
        captured.push_back ({ JsonToken::Kind::value, nullptr, &capturedValues.emplace_back (std::move (value)) });
        if (capturedDepth == 1)
            takeCapturedElement();
        return true;
    }

    void takeCapturedElement()
    {
        arrayReader->addElement (captured);
        captured.clear();
        if (! capturedValues.empty())
            capturedValues.clear();
        keys.releaseKept();
    }

    bool open (juce::var container)
    {
        if ((int) open_.size() >= JsonLimits::maxDepth)
            return refuse (Refusal::tooDeep, "nested too deeply");
        // A bare value at the top is no document: only an object or an array.
        if (! add (container))
            return false;
        open_.push_back ({ container, container.getArray(), container.getDynamicObject() });
        return true;
    }

    bool close()
    {
        open_.pop_back();
        return true;
    }

    // Scalars come as temporaries: moved, not copied, into a captured element.
    bool add (juce::var&& value)
    {
        if (capturedDepth > 0)
            return addCaptured (std::move (value));
        return add (static_cast<const juce::var&> (value));
    }

    bool add (const juce::var& value)
    {
        if (capturedDepth > 0)
            return addCaptured (juce::var (value));
        if (open_.empty())
        {
            if (! value.isObject() && ! value.isArray())
                return refuse (Refusal::syntax, "expected '{' or '[' at the top");
            result = value;
            return true;
        }

        auto& parent = open_.back();
        if (parent.array != nullptr)
            parent.array->add (value);
        else
            JsonParsers::setJsonProperty (*parent.object, pendingKey, value);
        return true;
    }

    bool refuse (Refusal why, juce::String reason)
    {
        if (refusal == Refusal::none)
        {
            refusal = why;
            message = std::move (reason);
        }
        return false;
    }

    // An open container, with what it is looked up once.
    struct Open
    {
        juce::var container;
        juce::Array<juce::var>* array;
        juce::DynamicObject* object;
    };

    std::vector<Open> open_;
    juce::Identifier pendingKey;
    // The captured array being read: its property's name, how deep the
    // parser is inside it (0: none is open), the element read so far.
    const juce::Identifier arrayKey;
    JsonArrayReader* const arrayReader;
    juce::Identifier capturedKey;
    int capturedDepth = 0;
    JsonTokens captured;
    std::deque<juce::var> capturedValues;  // the scalars of captured tokens, which never move
    JsonParsers::JsonKeyCache keys;
};

bool fail (juce::var& result, juce::String* error, const juce::String& message)
{
    result = juce::var();
    if (error != nullptr)
        *error = message;
    return false;
}

// bytes ends at its first NUL, at size; paddedBytes are readable from bytes on.
bool parseText (const char* const bytes, const size_t size, const size_t paddedBytes, juce::var& result, juce::String* error,
                const JsonReadOptions& options)
{
    result = juce::var();

    if (size > JsonLimits::maxBytes)
    {
        log ("ERROR: JSON text of {} bytes is larger than the {} bytes allowed", size, JsonLimits::maxBytes);
        return fail (result, error, "too large");
    }

    if (std::all_of (bytes, bytes + size, isJsonSpace))
        return fail (result, error, "empty document");

    try
    {
        return JsonParsers::readWithSimdjson (bytes, size, paddedBytes, result, options)
            || JsonParsers::readWithRapidJson (bytes, size, result, error, options);
    }
    catch (const std::bad_alloc&)
    {
        log ("ERROR: JSON text of {} bytes does not fit in memory", size);
        return fail (result, error, "out of memory");
    }
}
} // namespace

namespace JsonParsers
{
void setJsonProperty (juce::DynamicObject& object, const juce::Identifier& name, const juce::var& value)
{
    auto& properties = object.getProperties();
    if (auto* existing = properties.getVarPointer (name))
        *existing = value;
    else
        properties.set (name, value);
}

juce::var integerValue (juce::int64 value)
{
    if (value >= std::numeric_limits<int>::min() && value <= std::numeric_limits<int>::max())
        return juce::var ((int) value);
    return juce::var (value);
}

bool readWithRapidJson (const char* const bytes, const size_t size, juce::var& result, juce::String* error, const JsonReadOptions& options)
{
    result = juce::var();
    VarBuilder builder (options);
    // The stream ends at the text's NUL.
    TextStream stream (bytes, size);
    rapidjson::Reader reader;
    // Text checked whole as UTF-8 passes the parser's check of each string.
    const auto parsed = options.textIsValidUtf8 ? reader.Parse<parseFlags & ~rapidjson::kParseValidateEncodingFlag> (stream, builder)
                                                : reader.Parse<parseFlags> (stream, builder);
    if (! parsed.IsError() && builder.refusal == Refusal::none)
    {
        result = builder.result;
        return true;
    }

    if (builder.refusal == Refusal::none && parsed.Code() == rapidjson::kParseErrorNumberTooBig)
        builder.refusal = Refusal::numberTooLong;

    switch (builder.refusal)
    {
        case Refusal::tooDeep:
            log ("ERROR: JSON text is nested deeper than {} levels", JsonLimits::maxDepth);
            break;
        case Refusal::numberTooLong:
            log ("ERROR: JSON text holds a number too long to read");
            break;
        case Refusal::none:
        case Refusal::syntax:
            break;
    }
    if (builder.message.isNotEmpty())
        return fail (result, error, builder.message);
    return fail (result, error,
                 juce::String (rapidjson::GetParseError_En (parsed.Code())) + " at byte " + juce::String ((juce::int64) parsed.Offset()));
}
} // namespace JsonParsers

bool parseJson (const juce::String& text, juce::var& result, juce::String* error)
{
    // The framework keeps its text as NUL-terminated UTF-8 (not necessarily
    // valid UTF-8): take its bytes as they are, the parser validates them.
    const char* const bytes = text.toRawUTF8();
    const auto size = std::strlen (bytes);
    return parseText (bytes, size, size + 1, result, error, {});
}

bool parseJson (const std::string& text, juce::var& result, juce::String* error, const JsonReadOptions& options)
{
    // The string's spare capacity is padding enough for simdjson when the
    // caller has reserved it: the text is then not copied.
    return parseText (text.c_str(), std::strlen (text.c_str()), text.capacity() + 1, result, error, options);
}

juce::var JsonToken::toVar() const
{
    switch (kind)
    {
        case Kind::integer:
            return JsonParsers::integerValue (integer);
        case Kind::floating:
            return juce::var (floating);
        case Kind::value:
            return value != nullptr ? *value : juce::var();
        case Kind::startObject:
        case Kind::endObject:
        case Kind::startArray:
        case Kind::endArray:
        case Kind::key:
            break;
    }
    return {};
}

juce::var makeJsonValue (const JsonTokens& element)
{
    struct Open
    {
        juce::Array<juce::var>* array;
        juce::DynamicObject* object;
    };
    juce::var top;
    std::vector<Open> open;
    juce::Identifier key;
    const auto add = [&] (const juce::var& value) {
        if (open.empty())
            top = value;
        else if (open.back().array != nullptr)
            open.back().array->add (value);
        else
            JsonParsers::setJsonProperty (*open.back().object, key, value);
    };
    for (const auto& token : element)
    {
        switch (token.kind)
        {
            case JsonToken::Kind::startObject:
            {
                const juce::var container (new juce::DynamicObject());
                add (container);
                open.push_back ({ nullptr, container.getDynamicObject() });
                break;
            }
            case JsonToken::Kind::startArray:
            {
                const juce::var container (juce::Array<juce::var>{});
                add (container);
                open.push_back ({ container.getArray(), nullptr });
                break;
            }
            case JsonToken::Kind::endObject:
            case JsonToken::Kind::endArray:
                if (! open.empty())
                    open.pop_back();
                break;
            case JsonToken::Kind::key:
                key = *token.key;
                break;
            case JsonToken::Kind::value:
            case JsonToken::Kind::integer:
            case JsonToken::Kind::floating:
                add (token.toVar());
                break;
        }
    }
    return top;
}

} // namespace Zelo::ZeLib
