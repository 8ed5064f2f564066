/*
 * Holds the project's JSON writing to the framework's: numbers, whole trees and streamed calls
 * must give the same bytes as juce::JSON::toString. No expected text is stored; each test computes
 * it at run time through frameworkText or frameworkDouble. Some trees are built in code and others
 * come from parseJson, so those tests also rely on the reader keeping member order and number
 * kinds. The random generators have fixed seeds, so a failing input comes up again on the next
 * run.
 */
#include <cmath>
#include <cstring>
#include <limits>
#include <random>
#include <string>

#include <gtest/gtest.h>

#include "ZeLib/JsonReader.h"
#include "ZeLib/JsonWriter.h"

namespace
{
using namespace Zelo::ZeLib;

// Passing false asks for the multi-line, indented layout, which frameworkDouble's fixed offsets
// also count on.
std::string frameworkText (const juce::var& tree) { return juce::JSON::toString (tree, false).toStdString(); }

std::string frameworkDouble (double number)
{
    // The number alone, as the framework writes it inside an array.
    const auto text = frameworkText (juce::Array<juce::var> { number });
    // For 0.5 the text has 11 characters: 5 before the number and 3 after it, so 11 - 8 = 3 are
    // kept.
    return text.substr (5, text.size() - 8); // "[\r\n  " ... "\r\n]"
}

TEST (JsonWriter, DoublesAreWrittenAsTheFrameworkWritesThem)
{
    const double table[] = {
        static_cast<double> (0.8f), 0.1, 1e-7, 123456.789, 4.0, -3.0, 0.0, -0.0, 1.0, 0.25, 0.2, 2.5e-5, 1e-5, 1.0000001e-5,
        999999.99999, 1e6, -1e6, 1234567.25, 1e300, -1e-300, 5e-324, std::numeric_limits<double>::max(), 2147483647.0,
        2147483648.5, -2147483649.0, 0.125, 0.0625, 1.0 / 3.0, 0.1 + 0.2, 96.0f, 120.5,
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity(),
    };
    for (const auto number : table)
    {
        SCOPED_TRACE (juce::String (number, 20).toStdString());
        // The number is appended, so each one needs an empty string of its own. Comparing texts
        // rather than values also lets NaN match itself and tells -0.0 from 0.0.
        std::string written;
        appendJsonDouble (written, number);
        EXPECT_EQ (written, frameworkDouble (number));
    }

    // Any bit pattern, and the kinds of number this system's files hold:
    // beat positions, levels from floats, tempos.
    std::mt19937_64 random (7);
    for (int i = 0; i < 100000; ++i)
    {
        const auto bits = random();
        double numbers[4];
        // Copying the bits can give any double, including NaNs, infinities and subnormals.
        std::memcpy (&numbers[0], &bits, sizeof (double));
        numbers[1] = static_cast<double> (random() % 4000000) / 1000.0;
        // Rounding to float and widening again leaves a double with a long decimal tail, as 0.8f
        // does in the table.
        numbers[2] = static_cast<double> (static_cast<float> (static_cast<double> (random() % 100000) / 99991.0));
        numbers[3] = std::ldexp (static_cast<double> (random() % 100000000), -static_cast<int> (random() % 64));
        for (const auto number : numbers)
        {
            std::string written;
            appendJsonDouble (written, number);
            // Stops at the first mismatch, where the table above reports each one.
            ASSERT_EQ (written, frameworkDouble (number)) << juce::String (number, 20);
        }
    }
}

TEST (JsonWriter, TreesAreLaidOutAsTheFrameworkLaysThemOut)
{
    juce::var tree;
    ASSERT_TRUE (parseJson (juce::String::fromUTF8 (R"({"tracks": [{"name": "Keys \"0\" \\ \/ caf\u00e9 \ud83c\udfb9 \u0001\t\r\n\b\f",
        "clip": {"length": 16.0, "events": [{"timestamp": 0.25, "message": [144, 60, 100]}, {"timestamp": 1.0, "message": []}]},
        "options": {}, "locked": false, "on": true, "none": null, "big": 123456789012, "neg": -7}],
        "empty": [], "nested": [[[]], [{}], [1, [2, [3]]]], "bpm": 96.5})"),
                            tree));
    EXPECT_EQ (toJsonText (tree), frameworkText (tree));

    // Text that is not valid UTF-8 is escaped as the framework decodes it.
    auto* object = new juce::DynamicObject();
    // The literal is split because a hex escape takes in every hex digit after it, and b, c, d and
    // e are hex digits. It holds a stray byte, sequences cut off after one, two and three bytes,
    // and an encoded surrogate.
    const char broken[] = "a\xff" "b\xc3" "c\xe2\x82" "d\xf0\x9f\x8e" "e\xed\xa0\x80\x7f";
    object->setProperty ("text", juce::String (juce::CharPointer_UTF8 (broken)));
    object->setProperty (juce::String::fromUTF8 ("n\xc3\xa4me"), juce::var (juce::Array<juce::var> { juce::var(), 1.5, true }));
    object->setProperty ("undefined", juce::var::undefined());
    // The var takes shared ownership of the raw object, which is freed with the last var that
    // refers to it.
    const juce::var withOddText (object);
    EXPECT_EQ (toJsonText (withOddText), frameworkText (withOddText));

    // Top-level arrays and empty documents.
    for (const auto* text : { "[]", "{}", "[{}]", "[[], {}, \"\"]" })
    {
        juce::var small;
        ASSERT_TRUE (parseJson (text, small));
        EXPECT_EQ (toJsonText (small), frameworkText (small)) << text;
    }
}

TEST (JsonWriter, StreamedTextEqualsTheTreesText)
{
    std::string streamed;
    JsonTextWriter writer (streamed);
    writer.beginObject();
    writer.key ("object");
    writer.beginObject();
    writer.key ("list");
    writer.beginArray();
    writer.value (1);
    // The cast comes before the shift because 1 << 40 does not fit an int. The value,
    // 1099511627776, is read back as a 64-bit integer.
    writer.value (static_cast<juce::int64> (1) << 40);
    writer.value (0.5);
    writer.value ("x");
    writer.null();
    writer.beginArray();
    writer.endArray();
    writer.beginObject();
    writer.endObject();
    writer.endArray();
    writer.endObject();
    writer.key ("version");
    writer.value (3);
    writer.endObject();

    juce::var tree;
    // Reading the streamed text back gives the framework the same tree to lay out, so commas, line
    // breaks and indentation are all compared.
    ASSERT_TRUE (parseJson (juce::String (streamed), tree));
    EXPECT_EQ (streamed, frameworkText (tree));
}

// The writer writes in place past the text's end: texts much longer than
// the space reserved, after text already there, deep and wide, come out as
// the framework's, and the text holds exactly them once each is complete.
TEST (JsonWriter, LongTextsWrittenInPlaceEqualTheFrameworksText)
{
    std::mt19937 random (11);
    // Names and texts with escapes, two- and four-byte characters.
    const char* texts[] = { "timestamp", "caf\xc3\xa9", "\"quoted\" \\ \x01", "tab\there", "\xf0\x9f\x8e\xb9 keys" };
    juce::Array<juce::var> events;
    for (int i = 0; i < 20000; ++i)
    {
        auto* event = new juce::DynamicObject();
        event->setProperty ("timestamp", static_cast<double> (random() % 4000000) / 997.0);
        // The remainder becomes an int before 1000 is taken off, as unsigned arithmetic would wrap
        // below zero. The range is -1000 to 999, held as doubles without a fraction.
        event->setProperty ("whole", static_cast<double> (static_cast<int> (random() % 2000) - 1000));
        event->setProperty ("message", juce::Array<juce::var> { static_cast<int> (random() % 256),
                                                                -static_cast<int> (random() % 100000),
                                                                static_cast<juce::int64> (random()) << 20 });
        // Names and texts rotate out of step. When i % 5 is 0 the name is "timestamp", so the
        // number set above is replaced by the text "café".
        event->setProperty (juce::String::fromUTF8 (texts[i % 5]), juce::String::fromUTF8 (texts[(i + 1) % 5]));
        event->setProperty ("empty", i % 2 == 0 ? juce::var (juce::Array<juce::var>()) : juce::var (new juce::DynamicObject()));
        event->setProperty ("flags", juce::Array<juce::var> { true, false, juce::var(), 1.0e-7, 2.5e6 });
        events.add (juce::var (event));
    }
    // Nested deeper than the block the indentation is copied from.
    juce::var nested = juce::Array<juce::var> { 1 };
    // Each pass wraps the last result in one more array, ending 81 arrays deep.
    for (int depth = 0; depth < 80; ++depth)
        nested = juce::Array<juce::var> { nested, depth };
    auto* top = new juce::DynamicObject();
    top->setProperty ("events", events);
    top->setProperty ("nested", nested);
    const juce::var tree (top);
    const auto expected = frameworkText (tree);
    // Makes sure the text stays long enough to test growth, at over 200 characters an event.
    ASSERT_GT (expected.size(), 4000000u);

    // The first two sizes make the string grow during the first write. The last holds "before" and
    // the whole first tree with 94 characters to spare.
    for (const size_t reserved : { size_t { 0 }, size_t { 1000 }, expected.size() + 100 })
    {
        SCOPED_TRACE (reserved);
        std::string text = "before";
        text.reserve (reserved);
        JsonTextWriter writer (text);
        writer.value (tree);
        // Comparing inside EXPECT_TRUE keeps a mismatch from printing millions of characters.
        EXPECT_TRUE (text == "before" + expected);
        // A second top-level value from the same writer follows directly, with no separator and
        // with its indentation back at zero.
        writer.value (nested);
        EXPECT_TRUE (text == "before" + expected + frameworkText (nested));
    }
}

} // namespace
