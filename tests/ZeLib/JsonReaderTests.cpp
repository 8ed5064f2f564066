#include <string>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/JsonReader.h"

namespace
{
using namespace Zelo::ZeLib;

TEST (JsonReader, NestingDepthIgnoresBracketsInsideStrings)
{
    struct Case
    {
        const char* text;
        int depth;
    } cases[] = {
        { "1", 0 },
        { "[]", 1 },
        { R"({"a": [ {"b": []} ]})", 4 },
        { R"(["[[[[", "{{{"])", 1 },
        { R"(["\"[[[", "\\", [1]])", 2 },
        { "]]]][[", 2 },
    };
    for (const auto& c : cases)
        EXPECT_EQ (jsonNestingDepth (c.text), c.depth) << c.text;
}

TEST (JsonReader, DeeplyNestedTextIsRefusedBeforeParsing)
{
    for (int depth : { JsonLimits::maxDepth + 1, 100000 })
    {
        const std::string text = std::string (static_cast<size_t> (depth), '[') + std::string (static_cast<size_t> (depth), ']');
        juce::var result;
        Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (parseJson (juce::String (text), result));
        EXPECT_TRUE (result.isVoid());
        EXPECT_EQ (output.out().rfind ("ERROR: ", 0), 0u) << output.out();
    }

    const std::string fits = std::string (JsonLimits::maxDepth, '[') + std::string (JsonLimits::maxDepth, ']');
    juce::var result;
    EXPECT_TRUE (parseJson (juce::String (fits), result));
}

TEST (JsonReader, NumbersTooLongForTheFrameworkAreRefused)
{
    struct Case
    {
        const char* text;
        int integerDigits, exponentDigits;
        bool parses;
    } cases[] = {
        { R"({"a": 123456789012345678})", 18, 0, true },
        { R"({"a": -123456789012345678})", 18, 0, true },
        { R"({"a": 1234567890123456789})", 19, 0, false },
        { R"({"a": [0, 99999999999999999999.5]})", 20, 0, false },
        { R"({"a": 0.12345678901234567890123})", 1, 0, true },  // long fractions are read as doubles
        { R"({"a": 1.5e+123456789})", 1, 9, true },
        { R"({"a": 1.5E-1234567890})", 1, 10, false },
        { R"({"a": 2e12345678901})", 1, 11, false },
        { R"({"a": "12345678901234567890123"})", 0, 0, true },  // digits in strings do not count
        { R"({"a\"12345678901234567890": 1})", 1, 0, true },
    };
    for (const auto& c : cases)
    {
        const auto digits = jsonLongestNumberDigits (c.text);
        EXPECT_EQ (digits.integerPart, c.integerDigits) << c.text;
        EXPECT_EQ (digits.exponent, c.exponentDigits) << c.text;
        juce::var result;
        Zelo::Test::CapturedOutput output;
        EXPECT_EQ (parseJson (c.text, result), c.parses) << c.text;
        if (! c.parses)
        {
            EXPECT_EQ (output.out(), "ERROR: JSON text holds a number too long to read\n");
        }
    }
}

TEST (JsonReader, OversizedTextIsRefused)
{
    juce::String text = "\"" + juce::String::repeatedString ("a", static_cast<int> (JsonLimits::maxBytes)) + "\"";
    juce::var result;
    Zelo::Test::CapturedOutput output;
    EXPECT_FALSE (parseJson (text, result));
    EXPECT_EQ (output.out().rfind ("ERROR: ", 0), 0u);
}

TEST (JsonReader, SyntaxErrorsReturnFalseWithTheParserMessage)
{
    for (const char* text : { "", "{", "{\"a\": }", "[1, 2", "nul", "{\"a\" 1}" })
    {
        juce::var result;
        juce::String error;
        Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (parseJson (text, result, &error)) << text;
        EXPECT_TRUE (result.isVoid());
        EXPECT_EQ (output.out(), "") << "callers word syntax errors themselves";
    }

    juce::var result;
    EXPECT_TRUE (parseJson (R"({"a": [1, 2.5, "x", true, null]})", result));
    EXPECT_EQ (result["a"].size(), 5);
}

} // namespace
