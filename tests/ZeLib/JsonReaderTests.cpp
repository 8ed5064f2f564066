#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/JsonReader.h"
#include "ZeLib/JsonWriter.h"

namespace
{
using namespace Zelo::ZeLib;

std::string nested (size_t depth, const std::string& inside = {})
{
    return std::string (depth, '[') + inside + std::string (depth, ']');
}

TEST (JsonReader, DeeplyNestedTextIsRefusedWithoutRecursing)
{
    // Depth is counted by the parser itself, so nothing hidden in front of the
    // brackets (a quote of another kind, a sign, bytes that are not UTF-8)
    // gets deep text past the limit; two million levels would overflow a
    // recursive parser's stack.
    for (const auto& text : { nested (JsonLimits::maxDepth + 1), nested (100000), "[\"\\\"\", " + nested (2000000) + "]",
                              "[-" + nested (600) + "]", "[\"\xc3\xa9\", " + nested (600) + "]",
                              "{\"a\": 1, \"a\": " + nested (600) + "}" })
    {
        juce::var result;
        Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (parseJson (juce::String::fromUTF8 (text.data(), (int) text.size()), result));
        EXPECT_TRUE (result.isVoid());
        if (text[1] != '-')
        {
            EXPECT_EQ (output.out(), "ERROR: JSON text is nested deeper than 512 levels\n") << text.substr (0, 20);
        }
    }

    // Brackets inside strings are text, however many.
    juce::var result;
    EXPECT_TRUE (parseJson (juce::String (nested (JsonLimits::maxDepth)), result));
    const auto inString = "[\"" + nested (100000) + "\", \"\\\"[[[\"]";
    ASSERT_TRUE (parseJson (juce::String (inString), result));
    EXPECT_EQ (result[0].toString().length(), 200000);
    EXPECT_EQ (result[1].toString(), "\"[[[");
}

TEST (JsonReader, NumbersKeepTheFrameworksKindsAndOverlongOnesAreRefused)
{
    enum Kind { integer, integer64, floating, refused };
    struct Case
    {
        const char* number;
        Kind kind;
        double value;
    } cases[] = {
        { "0", integer, 0 },
        { "-0", integer, 0 },
        { "2147483647", integer, 2147483647.0 },
        { "-2147483648", integer, -2147483648.0 },
        { "2147483648", integer64, 2147483648.0 },
        { "123456789012345678", integer64, 123456789012345678.0 },
        { "9223372036854775807", integer64, 9223372036854775807.0 },
        { "-9223372036854775808", integer64, -9223372036854775808.0 },
        { "9223372036854775808", refused, 0 },
        { "-9223372036854775809", refused, 0 },
        { "18446744073709551616", refused, 0 },
        { "123456789012345678901234567890", refused, 0 },
        { "2.0", floating, 2.0 },
        { "1e2", floating, 100.0 },
        { "-1.5E-3", floating, -0.0015 },
        { "99999999999999999999.5", floating, 1e20 },  // a point makes a double, however long
        { "0.12345678901234567890123", floating, 0.12345678901234567890123 },
        { "1.5e300", floating, 1.5e300 },
        { "1.5E-1234567890", floating, 0.0 },  // underflows to zero
        { "1e400", refused, 0 },
        { "-2e12345678901", refused, 0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.number);
        const auto text = juce::String ("{\"a\": [") + c.number + "]}";
        juce::var result;
        Zelo::Test::CapturedOutput output;
        ASSERT_EQ (parseJson (text, result), c.kind != refused);
        if (c.kind == refused)
        {
            EXPECT_EQ (output.out(), "ERROR: JSON text holds a number too long to read\n");
            EXPECT_TRUE (result.isVoid());
            continue;
        }

        const auto& value = result["a"][0];
        EXPECT_EQ (value.isInt(), c.kind == integer);
        EXPECT_EQ (value.isInt64(), c.kind == integer64);
        EXPECT_EQ (value.isDouble(), c.kind == floating);
        if (c.kind == integer64)
            EXPECT_EQ ((juce::int64) value, (juce::int64) std::stoll (c.number));
        else
            EXPECT_DOUBLE_EQ ((double) value, c.value);
    }

    // Digits inside strings are text.
    juce::var result;
    ASSERT_TRUE (parseJson (R"({"a": "123456789012345678901234567890", "b\"99999999999999999999": 1})", result));
    EXPECT_EQ (result["a"].toString(), "123456789012345678901234567890");
}

TEST (JsonReader, OversizedTextIsRefused)
{
    juce::String text = "\"" + juce::String::repeatedString ("a", static_cast<int> (JsonLimits::maxBytes)) + "\"";
    juce::var result;
    Zelo::Test::CapturedOutput output;
    EXPECT_FALSE (parseJson (text, result));
    EXPECT_EQ (output.out().rfind ("ERROR: ", 0), 0u);
}

TEST (JsonReader, AnythingButStandardJsonReturnsFalseWithTheParserMessage)
{
    const std::string texts[] = {
        "", " \n\t", "{", "{\"a\": }", "[1, 2", "nul", "{\"a\" 1}",
        // What the framework's own parser would have taken.
        "['a']", "{'a': 1}", "[1,]", "{\"a\": 1,}", "[-'1']", "[-x]", "[01]", "[.5]", "[+1]", "[1.]", "[NaN]",
        "[Infinity]", "[\"\\a\"]", "[\"\\'\"]", "// note\n[]", "[] x", "[][]",
        // Not a document: a bare value at the top.
        "\"text\"", "42", "null",
        // Control characters in strings, and names the framework cannot hold.
        "[\"a\tb\"]", "{\"\": 1}", "{\"a\\u0000b\": 1}",
        // Bytes that are not UTF-8, in strings and outside, and cut-off sequences at the end.
        "[\"\xff\"]", "[\"\xc3\"]", "[\"\xed\xa0\x80\"]", "[\xf0", "[\"\xf0\x9f", "\xf0", "[\"\\ud800\"]",
        // Deep nesting and a long number behind a single-quoted string.
        "['\"', " + nested (2000000) + ", '\"']", "['\"', 123456789012345678901234567890, '\"']",
    };
    for (const auto& text : texts)
    {
        SCOPED_TRACE (text.substr (0, 40));
        juce::var result;
        juce::String error;
        Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (parseJson (juce::String::fromUTF8 (text.data(), (int) text.size()), result, &error));
        EXPECT_TRUE (result.isVoid());
        EXPECT_FALSE (error.isEmpty());
        EXPECT_EQ (output.out(), "") << "callers word syntax errors themselves";
    }
}

TEST (JsonReader, BuildsTheFrameworksValues)
{
    juce::var result;
    ASSERT_TRUE (parseJson (juce::String::fromUTF8 (R"( {"a": [1, 2.5, "x", true, false, null, [], {}],
                                 "b": {"c": {"d": [[-3]]}},
                                 "text": "caf\u00e9 \ud83c\udfb9 \"q\" \\ \/ \n",
                                 "raw": "café",
                                 "same": 1, "same": "last"} )"),
                            result));

    const auto& a = result["a"];
    ASSERT_TRUE (a.isArray());
    ASSERT_EQ (a.size(), 8);
    EXPECT_TRUE (a[0].isInt());
    EXPECT_TRUE (a[1].isDouble());
    EXPECT_EQ (a[2].toString(), "x");
    EXPECT_TRUE (a[3].isBool() && (bool) a[3]);
    EXPECT_TRUE (a[4].isBool() && ! (bool) a[4]);
    EXPECT_TRUE (a[5].isVoid());
    EXPECT_TRUE (a[6].isArray() && a[6].size() == 0);
    EXPECT_TRUE (a[7].isObject() && ! a[7].isArray());
    EXPECT_EQ ((int) result["b"]["c"]["d"][0][0], -3);
    EXPECT_EQ (result["text"].toString(), juce::String::fromUTF8 ("caf\xc3\xa9 \xf0\x9f\x8e\xb9 \"q\" \\ / \n"));
    EXPECT_EQ (result["raw"].toString(), juce::String::fromUTF8 ("caf\xc3\xa9"));
    // A repeated key keeps its last value, as the framework's own reader does.
    EXPECT_EQ (result["same"].toString(), "last");
    EXPECT_EQ (result.getDynamicObject()->getProperties().size(), 5);

    // What the framework writes reads back the same.
    const auto written = juce::JSON::toString (result);
    juce::var again;
    ASSERT_TRUE (parseJson (written, again));
    EXPECT_EQ (juce::JSON::toString (again), written);
}

// Stands each captured array in as an array of its elements' own values, as
// makeJsonValue makes them, and counts what it was handed.
class RebuildingArrayReader final : public JsonArrayReader
{
public:
    void beginArray() override
    {
        elements = juce::var (juce::Array<juce::var>{});
        ++arrays;
    }
    void addElement (const JsonTokens& element) override { elements.getArray()->add (makeJsonValue (element)); }
    juce::var endArray() override { return elements; }

    juce::var elements;
    int arrays = 0;
};

TEST (JsonReader, CapturedArraysReadAsTheFrameworksValuesWithEveryLimit)
{
    // Rebuilt from its tokens, every document reads as without capture.
    for (const std::string text : {
             R"({"items": []})",
             R"({"items": [1, -2, 3.5, 9223372036854775807, "text", "\u00e9", true, false, null, [], {}]})",
             R"({"a": {"items": [{"x": [1, {"y": [[2]]}], "x": 3, "items": [4]}]}, "b": [{"items": [5]}], "items": 6})",
             R"([{"items": [[[[]]]], "other": [1]}, {"items": [{"b": 1}]}])",
             R"({"item": [1], "Items": [2], "items": [{"z": 1, "a": 2, "m": 3}]})",
         })
    {
        SCOPED_TRACE (text);
        juce::var plain, captured;
        RebuildingArrayReader reader;
        ASSERT_TRUE (parseJson (juce::String::fromUTF8 (text.data(), (int) text.size()), plain));
        ASSERT_TRUE (parseJson (text, captured, nullptr, { "items", &reader }));
        EXPECT_GT (reader.arrays, 0);
        EXPECT_EQ (toJsonText (captured), toJsonText (plain));
    }

    // Arrays inside a captured one are handed on whole, not captured again.
    {
        juce::var result;
        RebuildingArrayReader reader;
        ASSERT_TRUE (parseJson (std::string (R"({"items": [{"items": [{"items": []}]}]})"), result, nullptr, { "items", &reader }));
        EXPECT_EQ (reader.arrays, 1);
    }

    // The limits hold inside captured arrays: depth counts from the top of the
    // document, numbers and names are checked.
    const auto deep = [] (size_t depth) { return R"({"items": )" + nested (depth) + "}"; };
    const struct
    {
        std::string text;
        const char* line;
    } refusals[] = {
        { deep (JsonLimits::maxDepth), "ERROR: JSON text is nested deeper than 512 levels\n" },
        { deep (100000), "ERROR: JSON text is nested deeper than 512 levels\n" },
        { R"({"items": [1e400]})", "ERROR: JSON text holds a number too long to read\n" },
        { R"({"items": [{"a": 18446744073709551616}]})", "ERROR: JSON text holds a number too long to read\n" },
        { R"({"items": [{"": 1}]})", "" },
        { "{\"items\": [{\"\\u0000\": 1}]}", "" },
        { "{\"items\": [\"\\udc00\"]}", "" },
        { R"({"items": [1,]})", "" },
    };
    for (const auto& refusal : refusals)
    {
        SCOPED_TRACE (refusal.text.substr (0, 40));
        juce::var plain, captured;
        RebuildingArrayReader reader;
        Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (parseJson (juce::String::fromUTF8 (refusal.text.data(), (int) refusal.text.size()), plain));
        EXPECT_EQ (output.out(), refusal.line);
        output.clear();
        EXPECT_FALSE (parseJson (refusal.text, captured, nullptr, { "items", &reader }));
        EXPECT_EQ (output.out(), refusal.line);
        EXPECT_TRUE (captured.isVoid());
    }
    // One level less than the limit reads, captured or not.
    juce::var result;
    RebuildingArrayReader reader;
    EXPECT_TRUE (parseJson (deep (JsonLimits::maxDepth - 1), result, nullptr, { "items", &reader }));
}

TEST (JsonReader, TextAsBytesEndsAtItsFirstNulAndSkipsAnyWhitespace)
{
    juce::var result;
    const std::string withNul ("[1, 2]\0garbage", 14);
    ASSERT_TRUE (parseJson (withNul, result, nullptr, {}));
    EXPECT_EQ (result.size(), 2);
    EXPECT_FALSE (parseJson (std::string ("\0[1]", 4), result, nullptr, {}));

    // Runs of indentation of every length and mix, up to the text's very end.
    for (size_t spaces = 0; spaces < 40; ++spaces)
    {
        const std::string gap (spaces, ' ');
        const auto text = gap + "{" + gap + "\"a\"" + gap + ":\r\n" + gap + "[" + gap + "1," + gap + "\t 2" + gap + "]\n"
                        + gap + "}" + gap;
        SCOPED_TRACE (spaces);
        ASSERT_TRUE (parseJson (text, result, nullptr, {}));
        EXPECT_EQ (toJsonText (result), toJsonText (juce::JSON::parse ("{\"a\": [1, 2]}")));
        EXPECT_FALSE (parseJson (text + gap + "x", result, nullptr, {}));
    }
}

} // namespace
