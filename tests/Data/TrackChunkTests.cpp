// The track, clip and event payloads of project files, both directions.

#include <functional>

#include <gtest/gtest.h>

#include "Data/LegacyPitchBend.h"
#include "Data/Track.h"
#include "TestSupport.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonReader.h"

namespace Zelo::Vemo::Data
{
namespace
{
using ::Zelo::Test::CapturedOutput;

// A version 2 payload with all ten keys, and the base that the other tests alter by a key or two.
// ReadsEveryStoredMember checks these very values, so a change here has to be made there too.
// Number forms matter: 16.0 and 0.8 are written as doubles, 8, 3 and 25 as integers, and the
// reader tells the two kinds apart.
const char* const validTrack = R"({
  "options": { "scale": "chromatic", "rootNote": "a" },
  "clip": { "length": 16.0, "events": [ { "timestamp": 0.5, "message": [144, 60, 100] },
                                        { "timestamp": 1.25, "message": [128, 60, 0] } ] },
  "quantizationDiv": 8,
  "quantizationLevel": 0.5,
  "color": 3,
  "instrument": "Hip Hop",
  "locked": true,
  "name": "Pads0",
  "type": 25,
  "volume": 0.8
})";

// Builds a new object tree on each call, so a test may change its payload in place without
// touching what another test reads.
juce::var parse (const char* text)
{
    return juce::JSON::parse (juce::String (text));
}

// One altered payload and whether it should still read. The version is handed to readChunk beside
// the payload, since the payload itself holds no version key.
struct ReadCase
{
    const char* name;
    int version;
    std::function<void (juce::DynamicObject&)> change;
    bool reads;
};

// GoogleTest finds this by argument lookup when it prints a parameter; without it a failing case
// would be shown as raw bytes instead of its name.
void PrintTo (const ReadCase& c, std::ostream* os)
{
    *os << c.name;
}

// Taking a juce::var keeps the kind of number the caller wrote: 1 arrives as an integer and 1.0 as
// a double. The cases volumeInteger and volume1 differ in nothing else.
void set (juce::DynamicObject& o, const char* key, const juce::var& value)
{
    o.setProperty (key, value);
}

// Each row starts from a fresh validTrack. The key set has to fit the version exactly: version 2
// needs all ten keys, version 1 refuses the two quantization keys, and an unknown key is refused
// as well. Bounds are tested from both sides, such as colour 16 against 17 and volume 1.0 against
// 1.5. Names and instruments that could lead to another folder are refused, whether by separator,
// parent step, home sign or absolute path.
const ReadCase readCases[] = {
    { "valid", 2, [] (auto&) {}, true },
    { "withoutQuantizationLevel", 2, [] (auto& o) { o.removeProperty ("quantizationLevel"); }, false },
    { "extraKey", 2, [] (auto& o) { set (o, "parts", juce::Array<juce::var>()); }, false },
    { "version1WithQuantization", 1, [] (auto&) {}, false },
    { "version1", 1, [] (auto& o) { o.removeProperty ("quantizationDiv"); o.removeProperty ("quantizationLevel"); }, true },
    { "version0",
      0,
      [] (auto& o) {
          // Version 0 has no options either, which leaves seven keys: clip, color, instrument,
          // locked, name, type and volume.
          o.removeProperty ("options");
          o.removeProperty ("quantizationDiv");
          o.removeProperty ("quantizationLevel");
      },
      true },
    { "colour16", 2, [] (auto& o) { set (o, "color", 16); }, true },
    { "colour17", 2, [] (auto& o) { set (o, "color", 17); }, false },
    { "colourNegative", 2, [] (auto& o) { set (o, "color", -1); }, false },
    { "type0", 2, [] (auto& o) { set (o, "type", 0); }, true },
    { "type26", 2, [] (auto& o) { set (o, "type", 26); }, false },
    { "volume1", 2, [] (auto& o) { set (o, "volume", 1.0); }, true },
    { "volume0", 2, [] (auto& o) { set (o, "volume", 0.0); }, true },
    { "volume1point5", 2, [] (auto& o) { set (o, "volume", 1.5); }, false },
    { "volumeNegative", 2, [] (auto& o) { set (o, "volume", -0.1); }, false },
    { "volumeInteger", 2, [] (auto& o) { set (o, "volume", 1); }, false },
    { "divisionAsDouble", 2, [] (auto& o) { set (o, "quantizationDiv", 8.0); }, false },
    { "optionNotText", 2, [] (auto& o) { o.getProperty ("options").getDynamicObject()->setProperty ("scale", 3); }, false },
    { "nameWithParent", 2, [] (auto& o) { set (o, "name", "../../outside"); }, false },
    { "nameWithSeparator", 2, [] (auto& o) { set (o, "name", "a\\b"); }, false },
    { "nameFromHome", 2, [] (auto& o) { set (o, "name", "~x"); }, false },
    { "instrumentAbsolute", 2, [] (auto& o) { set (o, "instrument", "/etc/passwd"); }, false },
    { "eventByteNotInteger", 2,
      [] (auto& o) { o.getProperty ("clip")["events"][0].getDynamicObject()->setProperty ("message", parse ("[144, \"x\"]")); },
      false },
    { "eventWithExtraKey", 2, [] (auto& o) { o.getProperty ("clip")["events"][0].getDynamicObject()->setProperty ("x", 1); }, false },
    { "clipLengthInteger", 2, [] (auto& o) { o.getProperty ("clip").getDynamicObject()->setProperty ("length", 16); }, false },
};

class TrackChunkRead : public ::testing::TestWithParam<ReadCase>
{
};

// Runs once for each row of readCases and checks only the returned flag; the tests further down
// look at what a read leaves in the track.
TEST_P (TrackChunkRead, ChecksEveryKeyTypeAndBound)
{
    CapturedOutput output;
    auto payload = parse (validTrack);
    // A juce::var refers to its object rather than copying it, so the change made through this
    // pointer is what readChunk sees in payload.
    GetParam().change (*payload.getDynamicObject());
    Track track (4);
    EXPECT_EQ (track.readChunk (payload, GetParam().version), GetParam().reads);
}

// GoogleTest accepts only letters, digits and underscores in these names and wants each to be
// unique, so a new row needs a name such as volume1point5, not volume1.5.
INSTANTIATE_TEST_SUITE_P (Cases, TrackChunkRead, ::testing::ValuesIn (readCases),
                          [] (const auto& info) { return std::string (info.param.name); });

TEST (TrackChunk, ReadsEveryStoredMember)
{
    Track track (4);
    // An assertion rather than an expectation, because the lines below go through clip and index
    // its events.
    ASSERT_TRUE (track.readChunk (parse (validTrack), 2));
    // std::map sorts its keys, so rootNote comes before scale here although the text has them the
    // other way round.
    EXPECT_EQ (track.userOptions, (std::map<std::string, std::string> { { "rootNote", "a" }, { "scale", "chromatic" } }));
    EXPECT_EQ (track.clip->length, 16.0);
    ASSERT_EQ (track.clip->events.size(), 2u);
    EXPECT_EQ (track.clip->events[1].timestamp, 1.25);
    // 128 in the text is 0x80; each number of the message array becomes one byte.
    EXPECT_EQ (track.clip->events[1].message, (std::vector<uint8_t> { 0x80, 60, 0 }));
    EXPECT_EQ (track.quantizationDiv, 8);
    EXPECT_EQ (track.quantizationLevel, 0.5f);
    EXPECT_EQ (static_cast<int> (track.colour), 3);
    EXPECT_EQ (track.instrument, "Hip Hop");
    EXPECT_TRUE (track.locked);
    EXPECT_EQ (track.name, "Pads0");
    // The stored type 25 is VemoPads. It is also the highest number that reads, as type26 in
    // readCases is refused.
    EXPECT_EQ (track.moduleType, Module::VemoPads);
    EXPECT_EQ (track.volume, 0.8f);
}

// Writes a track, checks the order of the keys in the text, then reads the text into a second
// track and compares the members. The values differ from a new track's, apart from locked, so a
// key that was written but not read back would show.
TEST (TrackChunk, WritesWhatItReadsInItsKeyOrder)
{
    Track track (4);
    track.userOptions = { { "tuning", "dropd" } };
    track.clip->addEvent (0.25, { 0xE0, 0x7F, 0x7F });
    track.clip->addEvent (3.0, { 0xF0, 0x01, 0xF7 });
    track.quantizationDiv = 16;
    // 0.3f has no exact binary form, so the equality further down also shows that the text carries
    // enough digits to give back the same float.
    track.quantizationLevel = 0.3f;
    track.colour = static_cast<ModuleColor> (16);
    track.instrument = "Guitar Clean";
    track.name = "Vemo Lirado0";
    track.moduleType = Module::VemoLirado;
    track.volume = 0.8f;

    const auto text = juce::JSON::toString (track.writeChunk());
    const char* keys[] = { "options", "clip", "quantizationDiv", "quantizationLevel", "color",
                           "instrument", "locked", "name", "type", "volume" };
    // indexOf gives -1 for a missing key, which is never greater than last, so a missing key fails
    // just as one out of order does.
    int last = -1;
    for (const auto* key : keys)
    {
        // The quotes make the search match a whole string only. None of the names, options or
        // instruments set above equals a key, so the first match is the key itself.
        const int at = text.indexOf (juce::String ("\"") + key + "\"");
        EXPECT_GT (at, last) << key;
        last = at;
    }

    Track back (4);
    // Reads with the version the class declares as its own, so the keys that writeChunk produces
    // must be the set which readChunk demands for that version.
    ASSERT_TRUE (back.readChunk (juce::JSON::parse (text), Track::chunkVersion));
    EXPECT_EQ (back.userOptions, track.userOptions);
    EXPECT_TRUE (*back.clip == *track.clip);
    EXPECT_EQ (back.quantizationDiv, 16);
    EXPECT_EQ (back.quantizationLevel, 0.3f);
    EXPECT_EQ (back.colour, track.colour);
    EXPECT_EQ (back.instrument, track.instrument);
    EXPECT_EQ (back.name, track.name);
    EXPECT_EQ (back.moduleType, track.moduleType);
    EXPECT_EQ (back.volume, 0.8f);
    EXPECT_FALSE (back.locked);

    // Also inside the envelope that project files put around each track.
    Track enveloped (4);
    // Here the version 2 is given to makeChunk, and loadChunk is passed no version of its own. The
    // path is payload, envelope, text, parsed text, track.
    EXPECT_TRUE (ZeLib::loadChunk (juce::JSON::parse (ZeLib::chunkToJsonText (ZeLib::makeChunk (track.writeChunk(), 2))), enveloped));
    EXPECT_EQ (enveloped.name, track.name);
}

// A failed readChunk does not put the whole track back: keys are applied one after the other, and
// only the clip is held back until it has been read in full. A caller that gets false must not
// take the track for unchanged.
TEST (TrackChunk, AClipThatFailsHalfwayLeavesTheTracksClip)
{
    CapturedOutput output;
    auto payload = parse (validTrack);
    // The first event stays valid and the second loses its timestamp, so the failure comes after
    // one event has already been read.
    payload["clip"]["events"][1].getDynamicObject()->removeProperty ("timestamp");
    Track track (4);
    // A second pointer to the same clip. Comparing pointers afterwards shows that the clip was not
    // replaced, and the check for no events shows that it was not filled in place.
    const auto before = track.clip;
    EXPECT_FALSE (track.readChunk (payload, 2));
    EXPECT_EQ (track.clip, before);
    EXPECT_TRUE (track.clip->events.empty());
    // The options stood before the clip and stay applied.
    EXPECT_EQ (track.userOptions.size(), 2u);
}

TEST (TrackChunk, ARefusedNameIsNamedInALine)
{
    CapturedOutput output;
    auto payload = parse (validTrack);
    // The doubled backslashes are C++ escapes; the name is two parent steps and a word, parted by
    // single backslashes. The refusal must leave the name empty and quote the refused text in the
    // output.
    payload.getDynamicObject()->setProperty ("name", "..\\..\\escape");
    Track track (4);
    EXPECT_FALSE (track.readChunk (payload, 2));
    EXPECT_EQ (track.name, "");
    EXPECT_NE (output.out().find ("..\\..\\escape"), std::string::npos);
}

// Numbers outside a byte are cut down, not refused: 400 is 0x190 and keeps 0x90, -1 becomes 0xFF,
// and 127 stays 0x7F.
TEST (TrackChunk, EventBytesKeepTheirLowEightBits)
{
    ClipEvent event;
    ASSERT_TRUE (event.readChunk (parse (R"({ "timestamp": 2.0, "message": [400, -1, 127] })")));
    EXPECT_EQ (event.message, (std::vector<uint8_t> { 0x90, 0xFF, 0x7F }));
    // A payload that is an array or a text instead of an object is refused by the return value.
    EXPECT_FALSE (event.readChunk (parse ("[1, 2]")));
    EXPECT_FALSE (event.readChunk (parse ("\"text\"")));
}

// A clip read from text as a project load reads it (its events straight
// into clip events) and as any other reader does (the framework's values):
// whether it reads, what it holds, and every line written.
struct ClipRead
{
    // True only if the text parsed and the clip then accepted the payload.
    bool read = false;
    Clip clip;
    std::string lines;
};

// Runs one text through one of the two paths. With straight set, parseJson is given a reader for
// the array under arrayKey; otherwise the text is parsed into plain values. The same
// Clip::readChunk follows in both, so any difference in the outcome comes from the parsing path.
ClipRead readClipText (const std::string& text, bool straight)
{
    ClipRead outcome;
    CapturedOutput output;
    juce::var payload;
    // Lives in this scope because the parser is given its address and the clip is read from the
    // payload only afterwards.
    ClipEventsReader events;
    const bool parsed = straight ? ZeLib::parseJson (text, payload, nullptr, { ClipEventsReader::arrayKey(), &events })
                                 : ZeLib::parseJson (juce::String::fromUTF8 (text.data(), (int) text.size()), payload);
    // If parsing fails, readChunk is not called and the clip stays as constructed.
    outcome.read = parsed && outcome.clip.readChunk (payload);
    outcome.lines = output.out();
    return outcome;
}

// The framework path supplies the expected result, so a new array can be added without working out
// what it should give. Arrays that fail to read are as useful as those that succeed, since the two
// paths must agree on both.
TEST (ClipEventsReader, ReadsEveryEventArrayAsTheFrameworksValuesRead)
{
    // Events of the plain form, and of every other: names in another order,
    // repeated or missing, numbers of other kinds, other values, nesting.
    const char* const arrays[] = {
        R"([])",
        R"([{"timestamp": 0.5, "message": [144, 60, 100]}, {"timestamp": 1.25, "message": [128, 60, 0]}])",
        R"([{"message": [144, 60, 100], "timestamp": 0.5}])",
        R"([{"timestamp": 0.5, "message": []}])",
        R"([{"timestamp": 0.5, "message": [400, -1, 127, 9223372036854775807, -9223372036854775808]}])",
        R"([{"timestamp": -3.5, "message": [144, 1, 2]}, {"timestamp": 1e300, "message": [144, 1, 2]}])",
        R"([{"timestamp": 0.5, "timestamp": 2.5, "message": [144, 60, 100]}])",
        R"([{"timestamp": 0.5, "message": [1], "message": [144, 60, 100]}])",
        R"([{"timestamp": 1, "message": [144, 60, 100]}])",
        R"([{"timestamp": 0.5, "message": [144, 60.0, 100]}])",
        R"([{"timestamp": 0.5, "message": [144, true, 100]}])",
        R"([{"timestamp": 0.5, "message": [144, [60], 100]}])",
        R"([{"timestamp": 0.5, "message": {"0": 144}}])",
        R"([{"timestamp": 0.5}])",
        R"([{"message": [144]}])",
        R"([{"timestamp": 0.5, "message": [144], "velocity": 3}])",
        R"([{"timestamp": "0.5", "message": [144]}])",
        R"([{"timestamp": 0.5, "message": [144]}, 7, "text", null, [1, 2]])",
        R"([{"timestamp": 0.5, "message": [144]}, {"timestamp": 1.5, "message": [144], "events": [{"timestamp": 1.0, "message": [1]}]}])",
        R"([{}, {"timestamp": 0.5, "message": [144]}])",
        R"([{"timestamp": 0.5, "message": [144, 60, 100]}, {"timestamp": 0.75, "message": [144, 60, 100]}, {"timestamp": 0.5}])",
    };
    for (const auto* events : arrays)
    {
        // Both lengths are written with a decimal point because the clip refuses an integer
        // length, and then no events array could make it read.
        for (const char* length : { "16.0", "2.5" })
        {
            const auto text = std::string (R"({"length": )") + length + R"(, "events": )" + events + "}";
            SCOPED_TRACE (text);
            const auto straight = readClipText (text, true);
            const auto framework = readClipText (text, false);
            EXPECT_EQ (straight.read, framework.read);
            // Compares the messages as well, so a refusal must be reported in the same words
            // whichever path read the events.
            EXPECT_EQ (straight.lines, framework.lines);
            EXPECT_EQ (straight.clip.length, framework.clip.length);
            // Stops the test on a mismatch, as the loop below indexes both vectors with the same
            // i. The clips are compared after failed reads too.
            ASSERT_EQ (straight.clip.events.size(), framework.clip.events.size());
            for (size_t i = 0; i < straight.clip.events.size(); ++i)
            {
                EXPECT_EQ (straight.clip.events[i].timestamp, framework.clip.events[i].timestamp);
                EXPECT_EQ (straight.clip.events[i].message, framework.clip.events[i].message);
            }
        }
    }

    // Under other names, or as another kind of value, "events" is what it
    // always was for the clip's key check.
    for (const char* text : { R"({"length": 4.0, "events": {"timestamp": 0.5}})", R"({"length": 4.0, "event": []})",
                              R"({"events": [{"timestamp": 0.5, "message": [144]}]})",
                              R"({"length": 4.0, "events": [], "extra": []})" })
    {
        SCOPED_TRACE (text);
        const auto straight = readClipText (text, true);
        const auto framework = readClipText (text, false);
        // Agreement alone would not be enough here: each of these texts must also be refused.
        EXPECT_FALSE (straight.read);
        EXPECT_FALSE (framework.read);
        EXPECT_EQ (straight.lines, framework.lines);
    }
}

// The parsed events can be taken over by one clip only. A second clip reading the same payload
// gets false and a line of output, not an empty or partial clip.
TEST (ClipEventsReader, ADocumentsClipIsReadOnce)
{
    juce::var payload;
    ClipEventsReader events;
    ASSERT_TRUE (ZeLib::parseJson (std::string (R"({"length": 4.0, "events": [{"timestamp": 0.5, "message": [144]}]})"), payload,
                                   nullptr, { ClipEventsReader::arrayKey(), &events }));
    Clip first;
    ASSERT_TRUE (first.readChunk (payload));
    EXPECT_EQ (first.events.size(), 1u);
    // Capturing starts after the first read, so the line looked for below can only come from the
    // second.
    CapturedOutput output;
    Clip second;
    EXPECT_FALSE (second.readChunk (payload));
    EXPECT_NE (output.out().find ("read twice"), std::string::npos);
}

} // namespace
} // namespace Zelo::Vemo::Data

namespace Zelo::Vemo::Data
{
namespace
{

// A bend is a 14-bit value, low seven bits in the second byte and high seven in the third, with
// 8192 as the centre. The distance from the centre is scaled and the centre added again: 8703 is
// 67 * 128 + 127, hence 0x7F, 0x43. The division drops the fraction towards zero, so Santoor's
// -8192 / 4800 gives -1 and 8191, stored as 0x7F, 0x3F; rounding down would give 8190.
TEST (LegacyPitchBends, AreScaledAroundTheCentreForListedInstrumentsOnly)
{
    struct Case
    {
        const char* instrument;
        std::vector<uint8_t> before, after;
    };
    const Case cases[] = {
        { "Guitar Clean", { 0xE0, 0x7F, 0x7F }, { 0xE0, 0x7F, 0x43 } }, // 8192 + 8191 * 300 / 4800 = 8703
        { "Guitar Clean", { 0xE3, 0x00, 0x40 }, { 0xE3, 0x00, 0x40 } }, // the centre stays
        { "Guitar Clean", { 0xE0, 0x00, 0x00 }, { 0xE0, 0x00, 0x3C } }, // 8192 - 512 = 7680
        { "Santoor", { 0xE0, 0x7F, 0x7F }, { 0xE0, 0x01, 0x40 } },      // 8191 / 4800 = 1
        { "Santoor", { 0xE0, 0x00, 0x00 }, { 0xE0, 0x7F, 0x3F } },      // -8192 / 4800 = -1
        { "Guitar Clean", { 0x90, 0x7F, 0x7F }, { 0x90, 0x7F, 0x7F } }, // not a bend
        { "Guitar Clean", { 0xE0, 0x7F }, { 0xE0, 0x7F } },             // too short
        { "Hip Hop", { 0xE0, 0x7F, 0x7F }, { 0xE0, 0x7F, 0x7F } },      // not listed
    };
    for (const auto& c : cases)
    {
        Clip clip (16);
        clip.addEvent (1.0, c.before);
        // Changes the events inside the clip itself. The instrument's name decides whether
        // anything is scaled, and other messages and short bends pass through as they are.
        rescaleLegacyPitchBends (clip, c.instrument);
        EXPECT_EQ (clip.events[0].message, c.after) << c.instrument;
    }
}

} // namespace
} // namespace Zelo::Vemo::Data
