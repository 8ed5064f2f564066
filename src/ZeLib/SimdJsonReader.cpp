// parseJson's fast path: simdjson's DOM parser validates the text whole (its
// UTF-8, its grammar, each number), then the parsed tree is walked into the
// framework's values and the captured arrays' tokens, with the reference
// reader's limits checked along the way. Whatever the walk cannot take
// exactly as the reference would (an integer past 64 bits, a name the
// framework cannot hold, a string whose escapes make no UTF-8, too deep a
// nesting, a bare value at the top) makes it give up, and the reference
// reads the text again, to the same refusal in the same words.

#include <algorithm>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#if defined(__x86_64__)
#include <immintrin.h>
#elif defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "ZeLib/JsonKeyCache.h"
#include "ZeLib/JsonParsers.h"
#include "ZeLib/Utilities/Utf8.h"

namespace Zelo::ZeLib::JsonParsers
{

namespace
{
namespace dom = simdjson::dom;
using simdjson::internal::tape_type;

// An open container of the tree being walked.
struct Open
{
    bool isObject = false;
    // The framework's container being filled; both null inside a captured array.
    juce::Array<juce::var>* array = nullptr;
    juce::DynamicObject* object = nullptr;
};

// The open containers, innermost last: a plain stack that grows only past
// its largest depth so far.
class OpenContainers
{
public:
    bool empty() const { return count == 0; }
    size_t size() const { return count; }
    Open& back() { return items[count - 1]; }
    void push (bool isObject, juce::Array<juce::var>* array, juce::DynamicObject* object)
    {
        if (count == items.size())
            items.resize (std::max<size_t> (64, 2 * count));
        auto& opened = items[count++];
        opened.isObject = isObject;
        opened.array = array;
        opened.object = object;
    }
    void pop() { --count; }

private:
    std::vector<Open> items;
    size_t count = 0;
};

// Walks the parsed document's tape (the flat record of the text that the DOM
// parser writes: one word per bracket, string and literal, two per number)
// from start to end, as a stream of events: the same walk as the DOM's own
// iterators, without their per-element bookkeeping.
class TreeWalker final
{
public:
    explicit TreeWalker (const JsonReadOptions& options)
        : arrayKey (options.arrayReader != nullptr ? options.arrayKey : juce::Identifier()), arrayReader (options.arrayReader)
    {
    }

    bool walk (const dom::document& document, juce::var& result)
    {
        const uint64_t* const tape = document.tape.get();
        strings = document.string_buf.get();
        // The root word holds the index just past the closing root word.
        const size_t end = size_t (tape[0] & simdjson::internal::JSON_VALUE_MASK);

        // A bare value at the top is no document: only an object or an array.
        const auto topType = typeOf (tape[1]);
        if (topType != tape_type::START_OBJECT && topType != tape_type::START_ARRAY)
            return false;
        result = makeContainer (topType);
        push (topType, result);

        const juce::Identifier* key = nullptr;
        for (size_t i = 2; i < end && ! open.empty(); ++i)
        {
            const auto word = tape[i];
            const auto type = typeOf (word);
            if (type == tape_type::END_OBJECT || type == tape_type::END_ARRAY)
            {
                close();
                continue;
            }
            // In an object, a name comes before each value.
            if (open.back().isObject && key == nullptr)
            {
                key = identifierFor (stringAt (word));
                if (key == nullptr)
                    return false;
                continue;
            }
            bool added = true;
            switch (type)
            {
                case tape_type::START_OBJECT:
                case tape_type::START_ARRAY:
                    added = capturedDepth > 0 ? openInCaptured (key, type) : openContainer (key, type, word);
                    break;
                case tape_type::INT64:
                {
                    juce::int64 value;
                    std::memcpy (&value, &tape[++i], sizeof (value));
                    added = addInteger (key, value);
                    break;
                }
                case tape_type::DOUBLE:
                {
                    double value;
                    std::memcpy (&value, &tape[++i], sizeof (value));
                    added = addFloating (key, value);
                    break;
                }
                case tape_type::STRING:
                {
                    // simdjson checks the text's bytes, not what escapes make:
                    // a lone "\udc00" would make a surrogate's bytes.
                    const auto text = stringAt (word);
                    added = Utilities::isValidUtf8 (text) && addScalar (key, juce::String::fromUTF8 (text.data(), (int) text.size()));
                    break;
                }
                case tape_type::TRUE_VALUE:
                    added = addScalar (key, true);
                    break;
                case tape_type::FALSE_VALUE:
                    added = addScalar (key, false);
                    break;
                case tape_type::NULL_VALUE:
                    added = addScalar (key, juce::var());
                    break;
                // Beyond 64 signed bits (the reference refuses it), or a word
                // this walk does not know.
                case tape_type::UINT64:
                case tape_type::ROOT:
                case tape_type::END_OBJECT:
                case tape_type::END_ARRAY:
                default:
                    added = false;
                    break;
            }
            if (! added)
                return false;
            key = nullptr;
        }
        return open.empty();
    }

private:
    static tape_type typeOf (uint64_t word) { return static_cast<tape_type> (word >> 56); }

    // A string's word points at its length (four bytes, little-endian) and
    // its bytes in the parser's string buffer.
    std::string_view stringAt (uint64_t word) const
    {
        const auto* at = strings + (word & simdjson::internal::JSON_VALUE_MASK);
        uint32_t length;
        std::memcpy (&length, at, sizeof (length));
        return { reinterpret_cast<const char*> (at + sizeof (length)), length };
    }

    static juce::var makeContainer (tape_type type)
    {
        if (type == tape_type::START_OBJECT)
            return juce::var (new juce::DynamicObject());
        return juce::var (juce::Array<juce::var>());
    }

    // The reference counts every open container towards the depth, captured
    // ones too.
    bool canOpen() const { return (int) open.size() < JsonLimits::maxDepth; }

    void push (tape_type type, const juce::var& container)
    {
        open.push (type == tape_type::START_OBJECT, container.getArray(), container.getDynamicObject());
    }

    static void setIn (Open& parent, const juce::Identifier* key, const juce::var& value)
    {
        if (parent.array != nullptr)
            parent.array->add (value);
        else
            setJsonProperty (*parent.object, *key, value);
    }

    bool openContainer (const juce::Identifier* key, tape_type type, uint64_t word)
    {
        if (! canOpen())
            return false;
        if (type == tape_type::START_ARRAY && key != nullptr && arrayReader != nullptr && *key == arrayKey)
        {
            open.push (false, nullptr, nullptr);
            capturedKey = *key;
            capturedDepth = 1;
            captured.clear();
            arrayReader->beginArray();
            // An opening bracket's word holds how many elements follow
            // (saturated at JSON_COUNT_MASK).
            arrayReader->expectElements (size_t ((word >> 32) & simdjson::internal::JSON_COUNT_MASK));
            return true;
        }
        const auto container = makeContainer (type);
        setIn (open.back(), key, container);
        push (type, container);
        return true;
    }

    bool addScalar (const juce::Identifier* key, juce::var&& value)
    {
        if (capturedDepth > 0)
            return addToken ({ JsonToken::Kind::value, key, &capturedValues.emplace_back (std::move (value)) });
        setIn (open.back(), key, value);
        return true;
    }

    bool addInteger (const juce::Identifier* key, juce::int64 value)
    {
        if (capturedDepth > 0)
            return addToken ({ JsonToken::Kind::integer, key, nullptr, value });
        setIn (open.back(), key, integerValue (value));
        return true;
    }

    bool addFloating (const juce::Identifier* key, double value)
    {
        if (capturedDepth > 0)
            return addToken ({ JsonToken::Kind::floating, key, nullptr, 0, value });
        setIn (open.back(), key, value);
        return true;
    }

    // ---- captured arrays, handed to the array reader element by element

    // A scalar token of a captured element, after its name's token in an
    // object (the token's key, cleared here).
    bool addToken (const JsonToken& token)
    {
        if (token.key != nullptr)
            addCapturedToken (JsonToken::Kind::key).key = token.key;
        auto& added = addCapturedToken (token.kind);
        added.value = token.value;
        added.integer = token.integer;
        added.floating = token.floating;
        if (capturedDepth == 1)
            takeCapturedElement();
        return true;
    }

    // Made in place, field by field: a token built whole and copied in is
    // read back before its parts are stored, which stalls the processor.
    JsonToken& addCapturedToken (JsonToken::Kind kind)
    {
        auto& token = captured.emplace_back();
        token.kind = kind;
        return token;
    }

    bool openInCaptured (const juce::Identifier* key, tape_type type)
    {
        if (! canOpen())
            return false;
        if (key != nullptr)
            addCapturedToken (JsonToken::Kind::key).key = key;
        addCapturedToken (type == tape_type::START_OBJECT ? JsonToken::Kind::startObject : JsonToken::Kind::startArray);
        open.push (type == tape_type::START_OBJECT, nullptr, nullptr);
        ++capturedDepth;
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

    void close()
    {
        const bool wasObject = open.back().isObject;
        open.pop();
        if (capturedDepth == 0)
            return;
        if (--capturedDepth == 0)
        {
            setIn (open.back(), &capturedKey, arrayReader->endArray());
            return;
        }
        addCapturedToken (wasObject ? JsonToken::Kind::endObject : JsonToken::Kind::endArray);
        if (capturedDepth == 1)
            takeCapturedElement();
    }

    // ---- property names

    // Null for a name the framework cannot hold (empty, cut short by a NUL
    // character, or no UTF-8): a name met just before passed these checks.
    const juce::Identifier* identifierFor (std::string_view name)
    {
        if (const auto* recent = keys.recent (name))
            return recent;
        if (name.empty() || std::memchr (name.data(), '\0', name.size()) != nullptr || ! Utilities::isValidUtf8 (name))
            return nullptr;
        return &keys.identifierFor (name, capturedDepth > 0);
    }

    const juce::Identifier arrayKey;
    JsonArrayReader* const arrayReader;
    const uint8_t* strings = nullptr;
    OpenContainers open;
    // The captured array being read: its property's name, how many of the
    // open containers are it and what is inside it (0: none is open), the
    // element read so far.
    juce::Identifier capturedKey;
    int capturedDepth = 0;
    JsonTokens captured;
    std::deque<juce::var> capturedValues;  // the scalars of captured tokens, which never move
    JsonKeyCache keys;
};
// A thread's parser, marked in use while a read has it.
struct ThreadParser
{
    // Below this, a parser is not made smaller for a smaller text.
    static constexpr size_t smallCapacity = 1u << 20;

    struct Use
    {
        explicit Use (ThreadParser& used) : parser (used.parser), inUse (used.inUse) { inUse = true; }
        ~Use() { inUse = false; }
        Use (const Use&) = delete;
        Use& operator= (const Use&) = delete;
        dom::parser& parser;
        bool& inUse;
    };

    dom::parser parser;
    bool inUse = false;
};

// RapidJSON's reader refuses some numbers that simdjson reads to a finite
// value: one with an integer part of more than about 308 digits, or with a
// positive exponent past 308 less its fraction's digits ("0e400" is zero to
// simdjson). The parsed tree no longer shows how a number was written, so
// the text is searched for either form, 32 or 16 bytes at a time (strings
// included: a false alarm only hands the text to the reference): an exponent
// of 309 or more after a digit, or a run of 256 or more digits.

// After an 'e' or 'E' at e: a positive exponent of 309 or more.
bool bigExponentAt (const char* const text, const size_t size, size_t e)
{
    size_t i = e + 1;
    if (i < size && text[i] == '-')
        return false;
    if (i < size && text[i] == '+')
        ++i;
    while (i < size && text[i] == '0')
        ++i;
    size_t digits = 0;
    int value = 0;
    for (; i < size && text[i] >= '0' && text[i] <= '9' && digits < 4; ++i, ++digits)
        value = value * 10 + (text[i] - '0');
    return value >= 309;
}

constexpr size_t longRun = 256;

// Where a block scan stopped: the next byte to look at, the digits that ran
// on to it (counted by whole blocks), and whether the byte before is a digit.
struct ScanState
{
    size_t next = 0;
    size_t run = 0;
    bool digitBefore = false;
};

// One block's masks of digits and of 'e' or 'E': true when the block holds
// a big exponent after a digit, or ends a long enough run of whole blocks.
template <typename Mask>
bool blockRaisesAlarm (const char* const text, const size_t size, ScanState& state, Mask digits, Mask exponents)
{
    constexpr auto width = sizeof (Mask) * 8;
    constexpr Mask all = static_cast<Mask> (~Mask (0));
    uint64_t afterDigits = exponents & static_cast<Mask> ((digits << 1) | (state.digitBefore ? 1u : 0u));
    while (afterDigits != 0)
    {
        if (bigExponentAt (text, size, state.next + (size_t) __builtin_ctzll (afterDigits)))
            return true;
        afterDigits &= afterDigits - 1;
    }
    state.digitBefore = ((digits >> (width - 1)) & 1u) != 0;
    // A run of 303 digits or more holds at least 17 whole blocks of sixteen
    // (8 of 32), even where it ends in the rest.
    state.run = digits == all ? state.run + width : 0;
    state.next += width;
    return state.run >= longRun;
}

#if defined(__x86_64__)
__attribute__ ((target ("avx2"))) bool scanBlocksAvx2 (const char* const text, const size_t size, ScanState& state)
{
    const auto zero = _mm256_set1_epi8 ('0');
    const auto nine = _mm256_set1_epi8 (9);
    const auto lowerCase = _mm256_set1_epi8 (0x20);
    const auto e = _mm256_set1_epi8 ('e');
    while (size - state.next >= 32)
    {
        const auto bytes = _mm256_loadu_si256 (reinterpret_cast<const __m256i*> (text + state.next));
        const auto offset = _mm256_sub_epi8 (bytes, zero);
        const auto digits = static_cast<uint32_t> (_mm256_movemask_epi8 (_mm256_cmpeq_epi8 (_mm256_min_epu8 (offset, nine), offset)));
        const auto exponents = static_cast<uint32_t> (_mm256_movemask_epi8 (_mm256_cmpeq_epi8 (_mm256_or_si256 (bytes, lowerCase), e)));
        if (blockRaisesAlarm (text, size, state, digits, exponents))
            return true;
    }
    return false;
}
#endif

#if defined(__SSE2__)
bool scanBlocksSse2 (const char* const text, const size_t size, ScanState& state)
{
    const auto zero = _mm_set1_epi8 ('0');
    const auto nine = _mm_set1_epi8 (9);
    const auto lowerCase = _mm_set1_epi8 (0x20);
    const auto e = _mm_set1_epi8 ('e');
    while (size - state.next >= 16)
    {
        const auto bytes = _mm_loadu_si128 (reinterpret_cast<const __m128i*> (text + state.next));
        const auto offset = _mm_sub_epi8 (bytes, zero);
        const auto digits = static_cast<uint16_t> (_mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_min_epu8 (offset, nine), offset)));
        const auto exponents = static_cast<uint16_t> (_mm_movemask_epi8 (_mm_cmpeq_epi8 (_mm_or_si128 (bytes, lowerCase), e)));
        if (blockRaisesAlarm (text, size, state, digits, exponents))
            return true;
    }
    return false;
}
#endif

bool mayHoldNumbersOnlySimdjsonReads (const char* const text, const size_t size)
{
    ScanState state;
#if defined(__x86_64__)
    static const bool hasAvx2 = __builtin_cpu_supports ("avx2");
    if (hasAvx2 && scanBlocksAvx2 (text, size, state))
        return true;
#endif
#if defined(__SSE2__)
    if (scanBlocksSse2 (text, size, state))
        return true;
#endif
    // The rest byte by byte, a run carried on only from a last block of digits.
    const auto isDigit = [] (char c) { return c >= '0' && c <= '9'; };
    for (size_t i = state.next; i < size; ++i)
    {
        if ((text[i] == 'e' || text[i] == 'E') && i > 0 && isDigit (text[i - 1]) && bigExponentAt (text, size, i))
            return true;
        state.run = isDigit (text[i]) ? state.run + 1 : 0;
        if (state.run >= longRun)
            return true;
    }
    return false;
}
} // namespace

bool readWithSimdjson (const char* bytes, size_t size, size_t paddedBytes, juce::var& result, const JsonReadOptions& options)
{
    result = juce::var();
    // A byte-order mark is no JSON: the reference refuses it.
    if (size >= 3 && std::memcmp (bytes, "\xef\xbb\xbf", 3) == 0)
        return false;
    if (mayHoldNumbersOnlySimdjsonReads (bytes, size))
        return false;

    // Each thread keeps its parser: a large text's buffers, made anew for
    // each read, cost more in first touches of their pages than the parse.
    // A read from inside another (an array reader that reads JSON) has one
    // of its own.
    thread_local ThreadParser threadParser;
    std::optional<dom::parser> ownParser;
    std::optional<ThreadParser::Use> threadParserUse;
    dom::parser* parser = nullptr;
    if (threadParser.inUse)
        parser = &ownParser.emplace();
    else
        parser = &threadParserUse.emplace (threadParser).parser;

    // One level past the limit, so that the walk, not the parser, tells a
    // text nested just too deeply. A parser much larger than the text is
    // made smaller, so that one large read does not keep its memory for good.
    constexpr size_t parserDepth = JsonLimits::maxDepth + 1;
    const bool tooSmall = parser->capacity() < size || parser->max_depth() != parserDepth;
    const bool tooLarge = parser->capacity() > 4 * size + ThreadParser::smallCapacity;
    if ((tooSmall || tooLarge) && parser->allocate (size, parserDepth) != simdjson::SUCCESS)
        return false;
    if (parser->parse (bytes, size, paddedBytes < size + simdjson::SIMDJSON_PADDING).error() != simdjson::SUCCESS)
        return false;

    TreeWalker walker (options);
    if (! walker.walk (parser->doc, result))
    {
        result = juce::var();
        return false;
    }
    return true;
}

} // namespace Zelo::ZeLib::JsonParsers
