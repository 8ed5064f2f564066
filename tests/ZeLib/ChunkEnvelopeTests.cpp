/*
 * Checks a chunk envelope, a JSON object holding a payload under "object" and an int under
 * "version", in both reading and writing. JSON text is parsed into a value and passed to
 * loadChunk, which gives payload and version to a recording target; the tests then compare the
 * result, what the target recorded and the captured output. Further down, the property checks are
 * called directly on parsed objects. The last test holds the chunk writer's text against the
 * framework's own formatter.
 */
#include <limits>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TestSupport.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"

namespace
{
using namespace Zelo::ZeLib;

// A payload type that accepts versions up to 3 and records what it was given.
struct RecordingTarget
{
    // The upper bound the table below is built around: version 3 loads, and 4 is refused before
    // readChunk is reached.
    static constexpr int chunkVersion = 3;

    // Counts the call even when it then reports failure, so a test can tell a payload the reader
    // turned down from an envelope refused earlier.
    bool readChunk (const juce::var& payload, int version)
    {
        ++calls;
        receivedVersion = version;
        receivedPayload = payload;
        return accept;
    }

    bool accept = true;
    int calls = 0;
    // Differs from the versions the tests expect to receive, 0 and 3, so a target that was never
    // called cannot match by its default.
    int receivedVersion = -100;
    juce::var receivedPayload;
};

// Any JSON value, documents and bare values alike.
juce::var parse (const std::string& text)
{
    // fromString also takes a bare value at the top level, so the cases 17 and "text" reach
    // loadChunk as an int and a string.
    return juce::JSON::fromString (juce::String (text));
}

struct EnvelopeCase
{
    const char* json;
    bool loads;
    // Rows that do not load put 0 here, and the test does not look at it.
    int version;          // the version the payload reader sees when it loads
    // Given without its line end, which the test adds before comparing.
    const char* message;  // the line written, or "" for none
};

// Found by GoogleTest through argument-dependent lookup, so it has to stay in the namespace of
// EnvelopeCase; a failing case then shows its JSON instead of raw bytes.
void PrintTo (const EnvelopeCase& c, std::ostream* os) { *os << c.json; }

class ChunkEnvelopeCases : public ::testing::TestWithParam<EnvelopeCase>
{
};

TEST_P (ChunkEnvelopeCases, ReadsOrRefusesTheEnvelope)
{
    const auto& c = GetParam();
    const auto value = parse (c.json);

    RecordingTarget target;
    // Must be in place before loadChunk runs, or the line it writes would not be caught.
    Zelo::Test::CapturedOutput output;
    const bool loaded = loadChunk (value, target);
    const auto text = output.out();

    EXPECT_EQ (loaded, c.loads) << c.json;
    // A refused envelope must not reach the payload reader at all: the checks come first, so a
    // target is never left half loaded by a bad version.
    EXPECT_EQ (target.calls, c.loads ? 1 : 0);
    if (c.loads)
    {
        EXPECT_EQ (target.receivedVersion, c.version);
        EXPECT_TRUE (target.receivedPayload.isObject());
    }
    const std::string expected = std::string (c.message).empty() ? "" : std::string (c.message) + "\n";
    EXPECT_EQ (text, expected) << c.json;
}

// The members may come in either order, but an extra one is refused without a message. 2.0 parses
// as a double and 4294967296, which is 2 to the 32nd, as a 64-bit integer, so both fail on type;
// cut down to 32 bits the latter would be 0, a version that loads.
INSTANTIATE_TEST_SUITE_P (
    Table,
    ChunkEnvelopeCases,
    ::testing::ValuesIn (std::vector<EnvelopeCase> {
        EnvelopeCase { R"({"object": {"a": 1}, "version": 3})", true, 3, "" },
        EnvelopeCase { R"({"version": 0, "object": {}})", true, 0, "" },
        EnvelopeCase { R"({"object": {}, "version": 4})", false, 0, "ERROR: Trying to load chunk with invalid or newer version" },
        EnvelopeCase { R"({"object": {}, "version": -1})", false, 0, "ERROR: Trying to load chunk with invalid or newer version" },
        EnvelopeCase { R"({"object": {}, "version": 2.0})", false, 0, "Property: version has inconsistent type" },
        EnvelopeCase { R"({"object": {}, "version": "3"})", false, 0, "Property: version has inconsistent type" },
        EnvelopeCase { R"({"object": {}, "version": 4294967296})", false, 0, "Property: version has inconsistent type" },
        EnvelopeCase { R"({"object": {}, "version": 3, "name": "x"})", false, 0, "" },
        EnvelopeCase { R"({"version": 3})", false, 0, "Property: object was expected but not found" },
        EnvelopeCase { R"({"object": {}})", false, 0, "Property: version was expected but not found" },
        EnvelopeCase { R"({"object": [1, 2], "version": 3})", false, 0, "Property: object has inconsistent type" },
        EnvelopeCase { R"({"object": 5, "version": 3})", false, 0, "Property: object has inconsistent type" },
        EnvelopeCase { R"([1, 2, 3])", false, 0, "" },
        EnvelopeCase { R"(17)", false, 0, "" },
        EnvelopeCase { R"("text")", false, 0, "" } }),
    [] (const auto& info) { return std::to_string (info.index); });

TEST (ChunkEnvelope, AVersionHeldAsAnythingButAnIntIsRefusedWithoutConverting)
{
    // Values no JSON text gives but other code might build: the version is
    // read only from an int, never converted from another kind.
    const juce::var versions[] = {
        std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity(), -1e300, 3.0, 2.5,
        juce::var ((juce::int64) 3), juce::var ((juce::int64) 1 << 40), juce::var (-((juce::int64) 1 << 40)),
        "3", "three", true, juce::var(), juce::var (juce::Array<juce::var> { 3 }), juce::var (new juce::DynamicObject()),
    };
    // Conversion would let many of these through: 3.0, the 64-bit 3 and "3" would all become the
    // accepted version 3, true would become 1 and a void value 0.
    for (const auto& version : versions)
    {
        SCOPED_TRACE (version.toString().toStdString());
        auto* envelope = new juce::DynamicObject();
        // The value shares ownership of the reference-counted object, so the raw pointer stays
        // valid while it lives, and properties set through the pointer afterwards show up in it.
        const juce::var value (envelope);
        envelope->setProperty (chunkObjectKey, juce::var (new juce::DynamicObject()));
        envelope->setProperty (chunkVersionKey, version);

        RecordingTarget target;
        Zelo::Test::CapturedOutput output;
        EXPECT_FALSE (loadChunk (value, target));
        EXPECT_EQ (target.calls, 0);
        EXPECT_EQ (output.out(), "Property: version has inconsistent type\n");
    }
}

TEST (ChunkEnvelope, PayloadReaderFailureIsTheResult)
{
    RecordingTarget target;
    // The envelope itself is valid here, so false can only come from the payload reader, after its
    // single call.
    target.accept = false;
    EXPECT_FALSE (loadChunk (parse (R"({"object": {}, "version": 1})"), target));
    EXPECT_EQ (target.calls, 1);
}

TEST (ChunkEnvelope, WrittenChunkReadsBackThroughItsText)
{
    auto payload = std::make_unique<juce::DynamicObject>();
    payload->setProperty ("gain", 0.5);
    payload->setProperty ("name", "lead");
    // The var takes over the released object, whose reference count then decides its lifetime.
    const auto chunk = makeChunk (juce::var (payload.release()), 3);

    const auto text = chunkToJsonText (chunk);
    EXPECT_TRUE (text.contains ("\n")) << "the text form is indented, not one line";
    EXPECT_LT (text.indexOf ("\"object\""), text.indexOf ("\"version\"")) << "object comes before version";

    RecordingTarget target;
    ASSERT_TRUE (loadChunk (parse (text.toStdString()), target));
    EXPECT_EQ (target.receivedVersion, 3);
    EXPECT_EQ (target.receivedPayload["name"].toString(), "lead");
    EXPECT_DOUBLE_EQ (static_cast<double> (target.receivedPayload["gain"]), 0.5);
}

TEST (PropertyChecks, EveryKindMatchesExactlyOneKindOfValue)
{
    const auto object = parse (R"({"array": [1], "bool": true, "double": 1.5, "int": 3,
                                   "object": {}, "string": "s", "int64": 8589934592})");
    // A reference into the parsed object, so that object has to outlive every check below.
    const auto& properties = object.getDynamicObject()->getProperties();

    // The first six keys stand in the same order as the kinds, so a key matches only where both
    // indexes are equal. The seventh, index 6, has no partner: 8589934592 is too large for an int,
    // and a 64-bit integer must be refused even as Int.
    const char* keys[] = { "array", "bool", "double", "int", "object", "string", "int64" };
    const PropertyKind kinds[] = { PropertyKind::Array, PropertyKind::Bool, PropertyKind::Double,
                                   PropertyKind::Int, PropertyKind::Object, PropertyKind::String };

    Zelo::Test::CapturedOutput output;
    for (int k = 0; k < 7; ++k)
    {
        for (int kind = 0; kind < 6; ++kind)
        {
            // Each check is compared with its own message only, so the text of the previous one
            // has to go.
            output.clear();
            const bool invalid = isPropertyInvalid (properties, { keys[k], kinds[kind] });
            EXPECT_EQ (invalid, k != kind) << keys[k] << " as kind " << kind;
            if (invalid)
            {
                EXPECT_EQ (output.out(), std::string ("Property: ") + keys[k] + " has inconsistent type\n");
            }
        }
    }

    output.clear();
    // A kind outside the six listed matches nothing, not even a property that exists, and is
    // reported as a wrong type.
    EXPECT_TRUE (isPropertyInvalid (properties, { "int", static_cast<PropertyKind> (9) }));
    EXPECT_EQ (output.out(), "Property: int has inconsistent type\n");

    output.clear();
    EXPECT_TRUE (isPropertyInvalid (properties, { "missing", PropertyKind::Int }));
    EXPECT_EQ (output.out(), "Property: missing was expected but not found\n");
}

TEST (PropertyChecks, CheckPropertiesReportsTheFirstFaultAndRefusesExtraKeys)
{
    const auto object = parse (R"({"a": 1, "b": "x", "c": true})");
    const auto& properties = object.getDynamicObject()->getProperties();

    Zelo::Test::CapturedOutput output;
    EXPECT_TRUE (checkProperties ({ { "a", PropertyKind::Int }, { "b", PropertyKind::String }, { "c", PropertyKind::Bool } }, properties));
    EXPECT_EQ (output.out(), "");

    // Only the first fault is reported.
    EXPECT_FALSE (checkProperties ({ { "a", PropertyKind::String }, { "zz", PropertyKind::Int } }, properties));
    EXPECT_EQ (output.out(), "Property: a has inconsistent type\n");

    // An extra property fails silently.
    output.clear();
    // The two listed properties are right; "c" is the one not asked for.
    EXPECT_FALSE (checkProperties ({ { "a", PropertyKind::Int }, { "b", PropertyKind::String } }, properties));
    EXPECT_EQ (output.out(), "");
}

} // namespace

// The project file format is the framework's JSON text: the chunk writer must
// give the very bytes the framework's formatter gives, for every kind of value
// a document holds.
TEST (ChunkText, IsByteForByteTheFrameworksJsonText)
{
    auto inner = std::make_unique<juce::DynamicObject>();
    inner->setProperty ("empty object", juce::var (new juce::DynamicObject()));
    inner->setProperty ("empty array", juce::Array<juce::var>());
    inner->setProperty ("nothing", juce::var());
    // Void and undefined are distinct states of a var, so each is written on its own.
    inner->setProperty ("undefined", juce::var::undefined());
    inner->setProperty ("yes", true);
    inner->setProperty ("no", false);

    juce::Array<juce::var> numbers;
    // Mixes whole values, repeating fractions, very large and very small magnitudes, negative zero
    // and the non-finite values, where number formatting is most likely to differ.
    for (const double d : { 0.0, -0.0, 1.0, -3.0, 0.1, 0.25, 1.0 / 3.0, -2.0 / 3.0, 123.456, 99999.99999, 1.0e6, 1.5e7,
                            1.0e-5, 3.0e-7, 1.0e-3, 0.00123, 123456.789, 1.0e300, -1.0e-300, 4294967296.0,
                            std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        numbers.add (d);
    for (const int i : { 0, -1, 7, std::numeric_limits<int>::min(), std::numeric_limits<int>::max() })
        numbers.add (i);
    // These two do not fit an int and so are held as 64-bit integers, another kind of var than the
    // loop above adds.
    numbers.add (juce::int64 (1) << 40);
    numbers.add (std::numeric_limits<juce::int64>::min());
    inner->setProperty ("numbers", numbers);

    // Quotes, backslashes, control characters, DEL, accents, a character
    // beyond 16 bits, and a name that needs escapes too.
    const auto odd = juce::String::fromUTF8 ("a\"b\\c/\a\b\f\t\r\n\x01\x1f\x7f \xc3\xa9 \xe2\x82\xac \xf0\x9f\x8e\xb9 end");
    inner->setProperty ("text", odd);
    inner->setProperty (juce::Identifier (odd), "named oddly");

    juce::Array<juce::var> nested;
    nested.add (juce::var (inner.release()));
    // Arrays inside arrays, next to an object in the same list, bring the indentation of deeper
    // levels into the comparison.
    nested.add (juce::Array<juce::var> { juce::var (1), juce::var (juce::Array<juce::var> { juce::var ("deep") }) });
    auto top = std::make_unique<juce::DynamicObject>();
    top->setProperty ("list", nested);
    top->setProperty ("last", 2.5);
    const auto chunk = makeChunk (juce::var (top.release()), 3);

    const auto written = chunkToJsonText (chunk);
    // False asks for the form spread over several lines and 15 is the limit on decimal places; the
    // chunk writer has to agree with both settings to give the same bytes.
    const auto expected = juce::JSON::toString (chunk, false, 15);
    EXPECT_EQ (written.getNumBytesAsUTF8(), expected.getNumBytesAsUTF8());
    EXPECT_EQ (std::string (written.toRawUTF8()), std::string (expected.toRawUTF8()));
}
