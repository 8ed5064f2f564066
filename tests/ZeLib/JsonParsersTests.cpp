// The fast parser against the reference: over a table of documents that
// stress what the two could read differently, parseJson (simdjson first)
// accepts and refuses what RapidJSON's reader alone does, to the same values
// and kinds, the same error text and the same log lines, captured arrays
// included; and simdjson takes the plain documents itself, so the fast path
// is what is tested.

#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JsonDescription.h"
#include "TestSupport.h"
#include "ZeLib/JsonParsers.h"
#include "ZeLib/JsonReader.h"

namespace
{
using namespace Zelo::ZeLib;
using Zelo::Test::describeJson;
using Zelo::Test::DescribingArrayReader;

std::string nested (size_t depth, const std::string& inside = {})
{
    return std::string (depth, '[') + inside + std::string (depth, ']');
}

std::string nestedObjects (size_t depth)
{
    std::string text;
    for (size_t i = 1; i < depth; ++i)
        text += "{\"a\":";
    text += "{}";
    return text + std::string (depth - 1, '}');
}

// What one read gave: accepted or not, the values (kinds included), the
// error text, the log lines, and what a captured array's reader was handed.
struct Read
{
    bool accepted = false;
    std::string values, error, log, elements;
};

enum class Parser
{
    reference,  // RapidJSON's reader alone
    simdjson,   // simdjson alone, the text padded by its NUL
    both        // parseJson: simdjson first, the reference for the rest
};

// The key "events" is captured when captureEvents is set.
Read readWith (Parser parser, const std::string& text, bool captureEvents)
{
    Read read;
    juce::var result;
    juce::String error;
    DescribingArrayReader reader;
    JsonReadOptions options;
    if (captureEvents)
        options = { "events", &reader };
    Zelo::Test::CapturedOutput output;
    const auto size = std::strlen (text.c_str());
    switch (parser)
    {
        case Parser::reference: read.accepted = JsonParsers::readWithRapidJson (text.c_str(), size, result, &error, options); break;
        case Parser::simdjson: read.accepted = JsonParsers::readWithSimdjson (text.c_str(), size, size + 1, result, options); break;
        case Parser::both: read.accepted = parseJson (text, result, &error, options); break;
    }
    read.values = describeJson (result);
    read.error = error.toStdString();
    read.log = output.out();
    read.elements = reader.handed;
    return read;
}

enum class Fast
{
    takes,  // simdjson reads it itself
    leaves  // left to the reference (refused, or read only by it)
};

struct Case
{
    std::string text;
    Fast fast;
};

std::vector<Case> trickyDocuments()
{
    const auto takes = Fast::takes, leaves = Fast::leaves;
    std::vector<Case> cases = {
        // Integers at and past 64 bits, the framework's int and int64 kinds.
        { "[0, -0, 1, -1, 2147483647, -2147483648, 2147483648, -2147483649]", takes },
        { "[9223372036854775807, -9223372036854775808]", takes },
        { "[9223372036854775808]", leaves },
        { "[-9223372036854775809]", leaves },
        { "[18446744073709551615]", leaves },
        { "[18446744073709551616]", leaves },
        { "[123456789012345678901234567890]", leaves },
        { "[00]", leaves },
        { "[-]", leaves },
        { "[01]", leaves },
        // Doubles: zeros with signs, the largest and smallest, past them, long
        // mantissas, every form of exponent.
        { "[-0.0, 0.0, -0e5, 0e-5, -0E+0, 0.000]", takes },
        { "[1e308, 1.7976931348623157e308, 1.7976931348623158e308, -1.7976931348623157E308]", takes },
        { "[1e309]", leaves },
        { "[-1e309]", leaves },
        { "[1.7976931348623159e308]", leaves },
        { "[2e308]", leaves },
        { "[4.9e-324, 5e-324, 2.4703282292062328e-324, 2.2250738585072014e-308, 2.2250738585072011e-308]", takes },
        { "[1e-324, 2.4703282292062327e-324, 1e-400, -1e-400, 1.5E-1234567890, -1e-99999999999999999999]", takes },
        // What RapidJSON's reader refuses for its own limits, finite or not.
        { "[0e999999999999999999999]", leaves },
        { "[0e309]", leaves },
        { "[0e308, 1e-309, 0.5e308]", takes },
        { "[0.0e310]", leaves },
        { "[0.000001e312]", leaves },
        { "[1e0000000000000000000309]", leaves },
        { "[1" + std::string (309, '0') + ".5e-300]", leaves },
        { "[1" + std::string (320, '0') + "e-310]", leaves },
        { "[0." + std::string (320, '0') + "1e320]", leaves },
        { "[1" + std::string (200, '0') + ".5e-300, 1e299, 1E+0299]", takes },
        { "[1E2, 1e+2, 1e-2, 1.5e0, 1e0000000000000000000001, 123.456e-2, 0.1, 0.2, 0.3]", takes },
        { "[0.1234567890123456789012345, 99999999999999999999.5, 3.1415926535897932384626433832795028841971693993751]", takes },
        { "[10000000000000000000000000000000000000000000e+264, 0.00000000000000000000000000000000000000001e-290]", takes },
        { "[9007199254740993.0, 9007199254740993e0, 1.00000000000000011102230246251565404236316680908203125]", takes },
        { "[1e400000000000000000000000]", leaves },
        { "[-2e12345678901]", leaves },
        { "[1.]", leaves },
        { "[.5]", leaves },
        { "[1e]", leaves },
        { "[1e+]", leaves },
        { "[+1]", leaves },
        { "[1.5x]", leaves },
        { "[NaN]", leaves },
        { "[Infinity]", leaves },
        // Escapes, surrogate pairs and lone surrogates.
        { R"(["\"\\\/\b\f\n\r\t", "\u00e9\u20ac\uFFFF", "\ud83c\udfb9", "a\u0000b"])", takes },
        { R"({"\u00e9": 1, "caf\u00e9": "\u0041"})", takes },
        { R"(["\ud800"])", leaves },
        { R"(["\udc00"])", leaves },
        { R"(["\ud800\u0041"])", leaves },
        { R"(["\ud800x"])", leaves },
        { R"(["\udbff\udfff", "\ud800\udc00"])", takes },
        { R"(["\u12"])", leaves },
        { R"(["\x41"])", leaves },
        { R"(["\a"])", leaves },
        { R"(["\'"])", leaves },
        { "[\"a\tb\"]", leaves },
        { "[\"a\nb\"]", leaves },
        { "[\"\x7f\"]", takes },
        { R"({"": 1})", leaves },
        { R"({"a\u0000b": 1})", leaves },
        { R"({"\udc00": 1})", leaves },
        // Raw UTF-8: valid of every length, and invalid, overlong, surrogate,
        // past U+10FFFF, cut short.
        { "[\"\xc3\xa9\xe2\x82\xac\xf0\x9f\x8e\xb9\xf4\x8f\xbf\xbf\"]", takes },
        { "{\"\xc3\xa9\": \"\xef\xbf\xbf\"}", takes },
        { "[\"\xff\"]", leaves },
        { "[\"\xc0\xae\"]", leaves },
        { "[\"\xe0\x80\xaf\"]", leaves },
        { "[\"\xed\xa0\x80\"]", leaves },
        { "[\"\xf4\x90\x80\x80\"]", leaves },
        { "[\"\xc3\"]", leaves },
        { "[\"\xf0\x9f\x8e\"]", leaves },
        { "[\xf0", leaves },
        { "{\"\xff\": 1}", leaves },
        { "[1] \xff", leaves },
        // Nesting at and past the limit, of arrays and objects.
        { nested (JsonLimits::maxDepth - 1), takes },
        { nested (JsonLimits::maxDepth), takes },
        { nested (JsonLimits::maxDepth + 1), leaves },
        { nested (JsonLimits::maxDepth + 2), leaves },
        { nested (100000), leaves },
        { nestedObjects (JsonLimits::maxDepth), takes },
        { nestedObjects (JsonLimits::maxDepth + 1), leaves },
        { "[" + nested (JsonLimits::maxDepth - 1, "1") + ", " + nested (JsonLimits::maxDepth) + "]", leaves },
        // Trailing commas, comments, single quotes, what follows the document.
        { "[1,]", leaves },
        { R"({"a": 1,})", leaves },
        { "[,1]", leaves },
        { "[1,,2]", leaves },
        { "[1 2]", leaves },
        { R"({"a" 1})", leaves },
        { R"({"a": 1 "b": 2})", leaves },
        { R"({"a"})", leaves },
        { R"({1: 2})", leaves },
        { "// note\n[]", leaves },
        { "[/* note */]", leaves },
        { "['a']", leaves },
        { "[] x", leaves },
        { "[][]", leaves },
        { "[] []", leaves },
        { "{}}", leaves },
        { "[1]]", leaves },
        { "[", leaves },
        { "{", leaves },
        { "[1, 2", leaves },
        { R"({"a": )", leaves },
        { "[tru]", leaves },
        { "[truex]", leaves },
        { "[nul]", leaves },
        { "[True]", leaves },
        // Duplicate keys: the last value stays, in the first one's place.
        { R"({"a": 1, "b": 2, "a": [3], "a": {"c": 4}})", takes },
        // A repeated name whose new container starts out equal to the old value.
        { R"({"a": [], "a": [1, [2]], "b": [[]], "b": [[3]], "c": {}, "c": {"d": 5}})", takes },
        { R"({"events": [{"m": [], "m": [1]}, {"m": [], "m": [], "m": [2]}], "x": [{"m": [], "m": [3]}]})", takes },
        // A byte-order mark, and whitespace of every kind JSON has and has not.
        { "\xef\xbb\xbf[1]", leaves },
        { " \t\r\n[ \t\r\n1 \t\r\n, \t\r\n{ \t\r\n\"a\" \t\r\n: \t\r\n2 \t\r\n} \t\r\n] \t\r\n", takes },
        { "[1,\f2]", leaves },
        { "[1,\v2]", leaves },
        { "[1,\xc2\xa0 2]", leaves },
        { "\f[]", leaves },
        // Empty, blank, and not a document: a bare value at the top.
        { "", leaves },
        { " \n\t\r ", leaves },
        { "\"text\"", leaves },
        { "42", leaves },
        { "-0", leaves },
        { "true", leaves },
        { "null", leaves },
        // Plain documents of every kind of value.
        { "[]", takes },
        { "{}", takes },
        { R"({"a": [1, 2.5, "x", true, false, null, [], {}], "b": {"c": {"d": [[-3]]}}})", takes },
        // The text ends at its first NUL.
        { std::string ("[1, 2]\0garbage", 14), takes },
        { std::string ("\0[1]", 4), leaves },
        // Captured arrays: plain events, elements of other forms, nested and
        // repeated arrays of the captured name, and the limits inside them.
        { R"({"events": [{"timestamp": 0.5, "message": [144, 60, 100]}, {"timestamp": 1.0, "message": []}]})", takes },
        { R"({"events": [1, "x", null, true, [1, [2]], {"timestamp": 1, "message": [1.5]}, {"a": {"b": [{}]}}]})", takes },
        { R"({"events": [{"events": [{"events": []}]}], "b": [{"events": [5]}], "events": [7], "events": 6})", takes },
        { R"([{"events": [[[[]]]], "other": [1]}, {"events": {"events": [2]}}])", takes },
        { R"({"events": []})", takes },
        { R"({"events": [1e400]})", leaves },
        { R"({"events": [{"a": 18446744073709551616}]})", leaves },
        { R"({"events": [{"": 1}]})", leaves },
        { R"({"events": ["\udc00"]})", leaves },
        { R"({"events": [1,]})", leaves },
        { R"({"events": )" + nested (JsonLimits::maxDepth - 1) + "}", takes },
        { R"({"events": )" + nested (JsonLimits::maxDepth) + "}", leaves },
    };
    // More property names than the reader keeps known, inside and outside
    // captured elements.
    std::string manyNames = "{";
    std::string manyCapturedNames = "{\"events\": [{";
    for (int i = 0; i < 600; ++i)
    {
        const auto name = "\"name" + std::to_string (i) + "\": " + std::to_string (i);
        manyNames += (i > 0 ? ", " : "") + name;
        manyCapturedNames += (i > 0 ? ", " : "") + name;
    }
    cases.push_back ({ manyNames + ", \"name3\": \"again\"}", takes });
    cases.push_back ({ manyCapturedNames + "}, {\"name599\": 1, \"name1\": 2}]}", takes });
    return cases;
}

TEST (JsonParsers, SimdjsonFirstReadsEveryDocumentAsTheReferenceDoes)
{
    for (const auto& c : trickyDocuments())
    {
        for (const bool captureEvents : { false, true })
        {
            SCOPED_TRACE (testing::Message() << (captureEvents ? "captured: " : "") << c.text.substr (0, 80));
            const auto reference = readWith (Parser::reference, c.text, captureEvents);
            if (c.text.find_first_not_of (" \t\r\n") == std::string::npos || c.text[0] == '\0')
            {
                // parseJson refuses empty text before either parser.
                EXPECT_FALSE (readWith (Parser::both, c.text, captureEvents).accepted);
                continue;
            }
            const auto combined = readWith (Parser::both, c.text, captureEvents);
            EXPECT_EQ (combined.accepted, reference.accepted);
            EXPECT_EQ (combined.values, reference.values);
            EXPECT_EQ (combined.error, reference.error);
            EXPECT_EQ (combined.log, reference.log);
            // What the array reader was handed, in the arrays that ended (a
            // read simdjson gives up is read again from the start).
            if (reference.accepted)
            {
                EXPECT_EQ (combined.elements, reference.elements);
            }

            const auto fast = readWith (Parser::simdjson, c.text, captureEvents);
            EXPECT_EQ (fast.log, "") << "simdjson leaves every message to the reference";
            EXPECT_EQ (fast.accepted, c.fast == Fast::takes);
            if (fast.accepted)
            {
                EXPECT_TRUE (reference.accepted) << "simdjson took a text the reference refuses";
                EXPECT_EQ (fast.values, reference.values);
                EXPECT_EQ (fast.elements, reference.elements);
            }
            else
            {
                EXPECT_EQ (fast.values, describeJson (juce::var())) << "a text simdjson leaves has no result";
            }
        }
    }
}

// The numbers RapidJSON's reader refuses and simdjson would read are found
// wherever they stand: across every block boundary of the text's search, and
// in the bytes past the last whole block.
TEST (JsonParsers, NumbersOnlySimdjsonWouldReadAreLeftToTheReferenceAtAnyOffset)
{
    const std::string longInteger = "1" + std::string (309, '0') + ".5e-300";
    for (size_t gap = 0; gap < 80; ++gap)
    {
        SCOPED_TRACE (gap);
        const std::string spaces (gap, ' ');
        for (const auto& [number, taken] : { std::pair<std::string, bool> { "0e309", false }, { "0E+00309", false },
                                             { longInteger, false }, { "0e308", true }, { "0e-309", true },
                                             { "1" + std::string (250, '0') + ".5e-300", true } })
        {
            for (const auto& text : { "[" + spaces + number + "]", "[" + spaces + number + "," + std::string (40, ' ') + "1]" })
            {
                juce::var result;
                EXPECT_EQ (JsonParsers::readWithSimdjson (text.c_str(), text.size(), text.size(), result, {}), taken) << text;
            }
        }
    }
}

// The text as simdjson sees it without a copy: with padding past its end, and
// exactly as long as it is (the parser then copies it).
TEST (JsonParsers, SimdjsonReadsTextWithAndWithoutPaddingAlike)
{
    const std::string document = R"({"events": [{"timestamp": 0.25, "message": [144, 60, 100]}], "name": "caf\u00e9"})";
    std::string padded;
    padded.reserve (document.size() + 4096);
    padded = document;
    juce::var withPadding, withoutPadding;
    ASSERT_TRUE (JsonParsers::readWithSimdjson (padded.c_str(), padded.size(), padded.capacity() + 1, withPadding, {}));
    ASSERT_TRUE (JsonParsers::readWithSimdjson (document.c_str(), document.size(), document.size(), withoutPadding, {}));
    EXPECT_EQ (describeJson (withPadding), describeJson (withoutPadding));
}

// The last value of a repeated name stays, even when the new container is,
// as it opens, equal to the old value (an empty array): by each parser, and
// in captured elements rebuilt by makeJsonValue.
TEST (JsonParsers, ARepeatedNameKeepsItsLastValueWhenItsContainerOpensEqualToTheOld)
{
    const std::string text = R"({"a": [], "a": [1, [2]], "events": [{"m": [], "m": [3]}]})";
    const std::string expected = "{1:a=[i1,[i2,],],6:events=s15:<{1:m=[i3,],};>,}";
    juce::var reference, fast;
    DescribingArrayReader referenceReader, fastReader;
    ASSERT_TRUE (JsonParsers::readWithRapidJson (text.c_str(), text.size(), reference, nullptr, { "events", &referenceReader }));
    ASSERT_TRUE (JsonParsers::readWithSimdjson (text.c_str(), text.size(), text.size(), fast, { "events", &fastReader }));
    EXPECT_EQ (describeJson (reference), expected);
    EXPECT_EQ (describeJson (fast), expected);
}

// A reader of captured arrays that reads JSON itself, in the middle of the
// outer read: the inner read must not take the outer one's parser.
class ReadingArrayReader final : public JsonArrayReader
{
public:
    void beginArray() override { inner.clear(); }
    void addElement (const JsonTokens& element) override
    {
        juce::var read;
        const std::string text = R"({"inner": [)" + std::to_string (inner.size()) + R"(, "x", {"y": 2.5}], "pad": ")" + std::string (300, 'p') + "\"}";
        if (parseJson (text, read, nullptr, {}))
            inner.push_back (describeJson (read));
        elements.push_back (describeJson (makeJsonValue (element)));
    }
    juce::var endArray() override { return (int) elements.size(); }

    std::vector<std::string> inner, elements;
};

TEST (JsonParsers, AReadInsideAnotherLeavesTheOuterReadWhole)
{
    std::string text = R"({"events": [)";
    for (int i = 0; i < 50; ++i)
        text += (i > 0 ? ", " : "") + std::string (R"({"timestamp": )") + std::to_string (i) + R"(.5, "message": [144, 60, 100]})";
    text += R"(], "after": ["text", 7]})";

    ReadingArrayReader reader;
    juce::var result;
    ASSERT_TRUE (parseJson (text, result, nullptr, { "events", &reader }));
    ASSERT_EQ (reader.elements.size(), 50u);
    ASSERT_EQ (reader.inner.size(), 50u);
    EXPECT_EQ (reader.elements[49], "{9:timestamp=d4048c00000000000,7:message=[i144,i60,i100,],}");
    EXPECT_EQ (reader.inner[49].substr (0, 42), "{5:inner=[i49,s1:x,{1:y=d4004000000000000,");
    EXPECT_EQ (describeJson (result), "{6:events=i50,5:after=[s4:text,i7,],}");
}

} // namespace
