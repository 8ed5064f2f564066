// Project files on real files in the test's HOME: the document key by key
// and its bounds, the oldest documents, and the data root's file operations.

#include <algorithm>
#include <fstream>
#include <functional>
#include <iostream>
#include <limits>
#include <random>

#include <unistd.h>

#include <gtest/gtest.h>

#include "Data/ContentFolders.h"
#include "ProjectTestSupport.h"
#include "ZeLib/ChunkEnvelope.h"

namespace
{
using namespace Zelo::Vemo::Data;
using namespace Zelo::Vemo::Data::Test;
using ::Zelo::Test::CapturedOutput;
using ::Zelo::Test::makeTemporaryFolder;

bool contains (const std::string& text, const std::string& part) { return text.find (part) != std::string::npos; }

// The good track that the tests below vary by replacing a piece of its text. The pieces are
// searched for literally, so spacing, key order and number formats here must match what the tests
// look for; 1.5 and 1.50 would not be the same. The three events are a note on, a note off and a
// system exclusive message with a 255 inside it.
const std::string validTrack = R"({"object": {"options": {"scale": "minor"},
    "clip": {"length": 16.0, "events": [{"timestamp": 0.0, "message": [144, 60, 100]},
                                        {"timestamp": 1.5, "message": [128, 60, 0]},
                                        {"timestamp": 2.0, "message": [240, 0, 1, 255, 247]}]},
    "quantizationDiv": 4, "quantizationLevel": 0.5, "color": 2, "instrument": "Synth Pluck", "locked": false,
    "name": "Keys0", "type": 22, "volume": 0.8}, "version": 2})";

// Wraps track texts in the envelope of object and version. The tracks are separated by commas but
// come without the brackets, and rest holds the remaining keys of the song, so a test can give a
// bad value there or leave a key out.
std::string document (const std::string& tracks, const std::string& rest = R"("bpm": 100.0, "clipDefaultLength": 2, "parts": [])",
                      int version = 2)
{
    return R"({"object": {"tracks": [)" + tracks + "], " + rest + R"(}, "version": )" + std::to_string (version) + "}";
}

// Changes the first occurrence only, which matters when the text holds more than one track. If the
// piece is missing the test is marked as failed, but the text comes back unchanged and the test
// runs on.
std::string replaced (std::string text, const std::string& from, const std::string& to)
{
    const auto at = text.find (from);
    EXPECT_NE (at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace (at, from.size(), to);
    return text;
}

class ProjectFiles : public DataRootFixture
{
protected:
    juce::File userFolder() { return Zelo::Vemo::App::getUserProjectsFolder(); }
    // The name matters beyond the disk: a loaded project takes its own name from it, Song.zproj
    // becoming Song. The text passes through a juce::String, so bytes that are not UTF-8 need
    // replaceWithData instead.
    juce::File writeText (const juce::String& name, const std::string& text, juce::File folder = {})
    {
        if (folder == juce::File())
            folder = makeTemporaryFolder ("files");
        auto file = folder.getChildFile (name);
        file.replaceWithText (juce::String::fromUTF8 (text.c_str()));
        return file;
    }
    // Returns what loadProject answered for the file itself. Whether the instruments were loaded
    // comes later through the callback, and drain lets it arrive before this returns, so the
    // caller can check the vector at once. An empty vector then means that the callback was not
    // called.
    bool load (const juce::File& file, std::vector<bool>* loaded = nullptr)
    {
        const bool ok = root->loadProject (file, false, [loaded] (bool all) {
            if (loaded != nullptr)
                loaded->push_back (all);
        });
        drain();
        return ok;
    }
};

TEST_F (ProjectFiles, WritingThenReadingKeepsTracksClipsOptionsTempoAndClipLength)
{
    std::vector<bool> loaded;
    // The second track needs a name of its own, or the reader would rename it and the copy would
    // no longer match the source.
    const auto second = replaced (replaced (validTrack, "Keys0", "Keys1"), "\"color\": 2", "\"color\": 3");
    const bool read = load (writeText ("Song.zproj", document (validTrack + ", " + second)), &loaded);
    ASSERT_TRUE (read);
    EXPECT_EQ (loaded, std::vector<bool> { true });
    ASSERT_EQ (project().getTrackCount(), 2u);
    EXPECT_EQ (project().name, "Song");
    EXPECT_FALSE (project().isNewProject);
    EXPECT_EQ (project().getBpm(), 100.0f);
    EXPECT_EQ (project().storedBpm, 100.0f);
    EXPECT_EQ (project().getPlayer()->getClipDefaultLength(), 2);
    const auto& keys = *project().getTrack (0);
    EXPECT_EQ (keys.userOptions.at ("scale"), "minor");
    EXPECT_EQ (keys.clip->events.size(), 3u);
    EXPECT_EQ (keys.volume, 0.8f);
    EXPECT_EQ (keys.quantizationLevel, 0.5f);

    const auto keysClip = keys.clip; // the track goes with the new project
    const auto copy = makeTemporaryFolder ("out").getChildFile ("Copy.zproj");
    // Taken before the write, as the reference for both the bytes on disk and the project read
    // back. Writing gives the project the name of the file, which the next check shows.
    const auto tracksBefore = project().writeChunk();
    ASSERT_TRUE (root->writeProject (copy));
    EXPECT_EQ (project().name, "Copy");
    // The file is the framework's JSON text of the project, byte for byte.
    const auto frameworkText = juce::JSON::toString (Zelo::ZeLib::makeChunk (tracksBefore, Project::chunkVersion), false, 15);
    juce::MemoryBlock savedBytes;
    ASSERT_TRUE (copy.loadFileAsData (savedBytes));
    EXPECT_EQ (savedBytes.toString().toStdString(), frameworkText.toStdString());
    // Empties the project first, so that the tracks and the 100 bpm found after the load must have
    // come from the file and are not left over.
    root->newProject();
    EXPECT_EQ (project().getTrackCount(), 0u);
    EXPECT_EQ (project().getBpm(), 120.0f);

    ASSERT_TRUE (load (copy));
    ASSERT_EQ (project().getTrackCount(), 2u);
    EXPECT_EQ (juce::JSON::toString (project().writeChunk()), juce::JSON::toString (tracksBefore));
    EXPECT_EQ (*project().getTrack (0)->clip, *keysClip);
}

// The saved text is written straight from the model, in place and in parts:
// a song of the benchmark's size, with recorded times, odd option texts and
// long system messages, is still the framework's text byte for byte.
TEST_F (ProjectFiles, ALargeSongIsSavedAsTheFrameworksTextByteForByte)
{
    // A fixed seed gives the same song on every run, so a mismatch can be repeated.
    std::mt19937 random (5);
    for (int t = 0; t < 16; ++t)
    {
        auto track = addTrack (t % 2 == 0 ? Module::VemoKeys : Module::VemoPads, "Synth Pluck", t % 4);
        // Two tracks out of three get an option with a two-byte and a four-byte character,
        // quotation marks and a tab, which the writer must escape exactly as the framework does.
        track->userOptions["scale"] = t % 3 == 0 ? "minor" : "caf\xc3\xa9 \"\xf0\x9f\x8e\xb9\"\t";
        auto clip = std::make_shared<Clip> (256);
        for (int n = 0; n < 1000; ++n)
        {
            // The time lies from 0 to just under 255, so the matching note off a quarter beat
            // later still falls inside the 256 beats. The times come unsorted, and most are
            // fractions with many digits, which puts the number formatting to the test.
            const auto at = static_cast<double> (random() % 1000000) / 1000000.0 * 255.0;
            clip->addEvent (at, { 0x90, static_cast<uint8_t> (random() % 128), static_cast<uint8_t> (random() % 128) });
            clip->addEvent (at + 0.25, { 0x80, static_cast<uint8_t> (random() % 128), 0 });
        }
        // A message of 300 bytes, far longer than the three-byte notes around it. With it a track
        // holds 2 * 1000 + 1 events, 32016 in the whole song.
        clip->addEvent (1.0, std::vector<uint8_t> (300, 0x7f));
        track->setClip (clip);
    }
    const auto file = makeTemporaryFolder ("large").getChildFile ("Large.zproj");
    ASSERT_TRUE (root->writeProject (file));
    const auto frameworkText = juce::JSON::toString (Zelo::ZeLib::makeChunk (project().writeChunk(), Project::chunkVersion), false, 15);
    juce::MemoryBlock savedBytes;
    ASSERT_TRUE (file.loadFileAsData (savedBytes));
    // Guards the test itself: if the song came out small, the comparison below would no longer
    // cover a text of several megabytes.
    ASSERT_GT (savedBytes.getSize(), 4000000u);
    // Compared inside EXPECT_TRUE so that a failure does not print both texts of over four million
    // bytes.
    EXPECT_TRUE (savedBytes.toString().toStdString() == frameworkText.toStdString());
}

TEST_F (ProjectFiles, EveryKeyIsCheckedAndEveryValueBoundedAndAFailedReadLeavesANewProject)
{
    struct Case
    {
        const char* what;
        std::string text;
        const char* line; // a line the read must write, or empty
    };
    const auto withTrack = [] (const std::string& from, const std::string& to) { return document (replaced (validTrack, from, to)); };
    // Each text differs from a good one in one point, so the refusal can be put down to that
    // point. Number types count as well: 60.0 is no event byte and 120 is no bpm, since one needs
    // an integer and the other a decimal number. Parts are refused in version 1 though they are
    // needed in version 2. An empty third field means that the wording of the output is not
    // checked.
    const std::vector<Case> cases {
        { "missing quantizationLevel", withTrack (R"("quantizationLevel": 0.5, )", ""), "" },
        { "extra key", withTrack (R"("locked": false,)", R"("locked": false, "extra": 1,)"), "" },
        { "colour 17", withTrack (R"("color": 2)", R"("color": 17)"), "\"color\"" },
        { "type 26", withTrack (R"("type": 22)", R"("type": 26)"), "\"type\"" },
        { "volume 1.5", withTrack (R"("volume": 0.8)", R"("volume": 1.5)"), "\"volume\"" },
        { "volume below 0", withTrack (R"("volume": 0.8)", R"("volume": -0.1)"), "\"volume\"" },
        { "event byte not an integer", withTrack ("[144, 60, 100]", "[144, 60.0, 100]"), "" },
        { "bpm as an integer", document (validTrack, R"("bpm": 120, "clipDefaultLength": 2, "parts": [])"), "" },
        { "part of 0 bars", document (validTrack, R"("bpm": 100.0, "clipDefaultLength": 2, "parts": [{"name": "A", "bars": 0}])"),
          "\"bars\"" },
        { "parts in version 1", document (validTrack, R"("bpm": 100.0, "clipDefaultLength": 2, "parts": [])", 1), "" },
        { "newer version", document (validTrack, R"("bpm": 100.0, "clipDefaultLength": 2, "parts": [])", 3),
          "ERROR: Trying to load chunk with invalid or newer version" },
        { "track name with a path", withTrack (R"("name": "Keys0")", R"("name": "../Keys0")"), "" },
        { "no JSON", "this is no project", "" },
    };
    for (const auto& c : cases)
    {
        // Made anew for each case, so a line written for an earlier one cannot satisfy the check.
        CapturedOutput output;
        std::vector<bool> loaded;
        EXPECT_FALSE (load (writeText ("Bad.zproj", c.text), &loaded)) << c.what;
        EXPECT_EQ (project().getTrackCount(), 0u) << c.what;
        EXPECT_EQ (project().name, "My Project") << c.what;
        EXPECT_TRUE (project().isNewProject) << c.what;
        EXPECT_EQ (project().file, juce::File()) << c.what;
        EXPECT_TRUE (loaded.empty()) << c.what; // a failed load never calls back, not even later
        if (*c.line != 0)
        {
            EXPECT_TRUE (contains (output.out(), c.line)) << c.what << "\n" << output.out();
        }
    }
}

// What the format itself allows reads: event bytes are kept as the file holds
// them (the low 8 bits of each element), events after the clip's end too.
TEST_F (ProjectFiles, EventsAfterTheClipsEndAndAnyBytesRead)
{
    struct Case
    {
        const char* what;
        std::string from, to;
        std::vector<uint8_t> message; // of the second event
        double timestamp;
    };
    // Only the low 8 bits of an element count: 400 - 256 = 144, and 4294967440 - 4294967296 = 144
    // as well. The second needs a reader that takes integers wider than 32 bits. Incomplete
    // messages and a data byte of 200 are kept too, since the reader does not judge whether a
    // message makes sense.
    const std::vector<Case> cases {
        { "event after the clip", R"("timestamp": 1.5)", R"("timestamp": 17.5)", { 128, 60, 0 }, 17.5 },
        { "event long after the clip", R"("timestamp": 1.5)", R"("timestamp": 1.0e9)", { 128, 60, 0 }, 1.0e9 },
        { "byte above 255", "[128, 60, 0]", "[400, 60, 100]", { 144, 60, 100 }, 1.5 },
        { "byte far above 255", "[128, 60, 0]", "[4294967440, 60, 100]", { 144, 60, 100 }, 1.5 },
        { "short note", "[128, 60, 0]", "[144, 60]", { 144, 60 }, 1.5 },
        { "data byte with its top bit", "[128, 60, 0]", "[144, 200, 100]", { 144, 200, 100 }, 1.5 },
        { "lone data byte", "[128, 60, 0]", "[60]", { 60 }, 1.5 },
        { "unended system exclusive", "[128, 60, 0]", "[240, 0, 1, 255]", { 240, 0, 1, 255 }, 1.5 },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (load (writeText ("Any.zproj", document (replaced (validTrack, c.from, c.to))))) << c.what;
        ASSERT_EQ (project().getTrackCount(), 1u) << c.what;
        // The clip the track holds is the player's copy, in time order.
        const auto& clip = *project().getTrack (0)->clip;
        ASSERT_EQ (clip.events.size(), 3u) << c.what;
        // Searched by content, because the place changes with the time: moved to 17.5 the event
        // sorts behind the one at 2.0, while at 1.5 it stays second.
        EXPECT_NE (std::find (clip.events.begin(), clip.events.end(), ClipEvent (c.timestamp, c.message)), clip.events.end())
            << c.what;
        // An event past the end must not stretch the clip, even one at 1.0e9.
        EXPECT_EQ (clip.length, 16.0) << c.what;
    }
    // An empty message reads too (the player has nothing to keep of it).
    EXPECT_TRUE (load (writeText ("Empty.zproj", document (replaced (validTrack, "[128, 60, 0]", "[]")))));
}

// Values this program bounds (the format does not) are clamped with a line
// naming the key; the song reads.
TEST_F (ProjectFiles, ValuesOutOfThisProgramsBoundsAreClampedWithALineNamingTheKey)
{
    const auto withTrack = [] (const std::string& from, const std::string& to) { return document (replaced (validTrack, from, to)); };
    const auto withSong = [] (const std::string& rest) { return document (validTrack, rest); };
    struct Case
    {
        const char* what;
        std::string text;
        const char* key;
        // Looks at the loaded project, where the clamped value has to appear; the line in the
        // output alone would not show that it was used.
        std::function<void (Project&)> check;
    };
    auto track = [] (Project& p) -> Track& { return *p.getTrack (0); };
    // Each value lies beyond one end of its range, and the check names the limit it must land on:
    // 10 to 1000 for bpm, 1 to 256 for the default clip length, 1 to 64 for the division, 1 to
    // 1024 beats for a clip. The level is cut to 1, and a time before the clip moves to 0, where
    // it joins the event already there; that is why index 1 is checked. A volume outside its range
    // is different: it refuses the file.
    const std::vector<Case> cases {
        { "bpm too slow", withSong (R"("bpm": 5.0, "clipDefaultLength": 2, "parts": [])"), "\"bpm\"",
          [] (Project& p) { EXPECT_EQ (p.getBpm(), 10.0f); } },
        { "bpm too fast", withSong (R"("bpm": 2000.0, "clipDefaultLength": 2, "parts": [])"), "\"bpm\"",
          [] (Project& p) {
              // The player's tempo and the stored one must both be clamped, or the next save could
              // bring the old value back.
              EXPECT_EQ (p.getBpm(), 1000.0f);
              EXPECT_EQ (p.storedBpm, 1000.0f);
          } },
        { "clip default 0", withSong (R"("bpm": 100.0, "clipDefaultLength": 0, "parts": [])"), "\"clipDefaultLength\"",
          [] (Project& p) { EXPECT_EQ (p.getPlayer()->getClipDefaultLength(), 1); } },
        { "clip default huge", withSong (R"("bpm": 100.0, "clipDefaultLength": 100000, "parts": [])"), "\"clipDefaultLength\"",
          [] (Project& p) { EXPECT_EQ (p.getPlayer()->getClipDefaultLength(), 256); } },
        { "level 2", withTrack (R"("quantizationLevel": 0.5)", R"("quantizationLevel": 2.0)"), "\"quantizationLevel\"",
          [track] (Project& p) { EXPECT_EQ (track (p).quantizationLevel, 1.0f); } },
        { "division 0", withTrack (R"("quantizationDiv": 4)", R"("quantizationDiv": 0)"), "\"quantizationDiv\"",
          [track] (Project& p) { EXPECT_EQ (track (p).quantizationDiv, 1); } },
        { "division 1000", withTrack (R"("quantizationDiv": 4)", R"("quantizationDiv": 1000)"), "\"quantizationDiv\"",
          [track] (Project& p) { EXPECT_EQ (track (p).quantizationDiv, 64); } },
        { "clip length 0", withTrack (R"("length": 16.0)", R"("length": 0.0)"), "\"length\"",
          [track] (Project& p) { EXPECT_EQ (track (p).clip->length, 1.0); } },
        { "clip length huge", withTrack (R"("length": 16.0)", R"("length": 1.0e9)"), "\"length\"",
          [track] (Project& p) { EXPECT_EQ (track (p).clip->length, 1024.0); } },
        { "event before the clip", withTrack (R"("timestamp": 1.5)", R"("timestamp": -1.5)"), "\"timestamp\"",
          [track] (Project& p) { EXPECT_EQ (track (p).clip->events.at (1).timestamp, 0.0); } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        CapturedOutput output;
        ASSERT_TRUE (load (writeText ("Clamped.zproj", c.text)));
        ASSERT_EQ (project().getTrackCount(), 1u);
        // Clamping a value must not cost events. With the length raised from 0 to 1, those at 1.5
        // and 2.0 lie past the end and still count.
        EXPECT_EQ (project().getTrack (0)->clip->events.size(), 3u);
        EXPECT_TRUE (contains (output.out(), "Project file: ") && contains (output.out(), c.key)) << output.out();
        c.check (project());
    }
}

// The player plays whole beats: a length between them is rounded up, so
// that no event moves or goes.
TEST_F (ProjectFiles, ClipLengthsBetweenWholeBeatsAreRoundedUpKeepingEveryEvent)
{
    // Moves the last event to 4.25, between the whole beats on either side of 4.5. Rounding that
    // length down to 4 would put the event outside the clip, rounding up to 5 keeps it inside.
    const auto clipWith = [] (const std::string& length) {
        return document (replaced (replaced (validTrack, R"("length": 16.0)", R"("length": )" + length),
                                   R"("timestamp": 2.0)", R"("timestamp": 4.25)"));
    };
    for (const auto& [length, beats] : std::vector<std::pair<std::string, double>> { { "4.5", 5.0 }, { "0.5", 1.0 } })
    {
        SCOPED_TRACE (length);
        CapturedOutput output;
        ASSERT_TRUE (load (writeText ("Half.zproj", clipWith (length))));
        auto& track = *project().getTrack (0);
        EXPECT_EQ (track.clip->length, beats);
        ASSERT_EQ (track.clip->events.size(), 3u);
        EXPECT_EQ (track.clip->events[2].timestamp, 4.25);
        // The line gives the length as it stood in the file, not the rounded one, so a user can
        // find it there.
        EXPECT_TRUE (contains (output.out(), "\"length\" " + length)) << output.out();
        Zelo::Player::TrackSequence played;
        // Asks the player for its own copy, because the track could show the rounded length while
        // the player holds another. With a length of 1 the event at 4.25 lies far past the end and
        // has to reach the player all the same.
        ASSERT_TRUE (project().getPlayer()->getTrackSequence (track.name, &played, false));
        EXPECT_EQ (played.length, (uint32_t) beats);
        ASSERT_EQ (played.events.size(), 3u);
        EXPECT_EQ (played.events[2].time, 4.25);
    }
}

TEST_F (ProjectFiles, AFileThatIsNotUtf8TextIsRefusedBeforeItsNamesAreDecoded)
{
    // The framework decodes C0 AE as '.': the track would be named ".e0".
    for (const std::string& name : { std::string ("\xc0\xae" "e0"), std::string ("Gu\xf0r\xfan") })
    {
        // Both names hold bytes that are not valid UTF-8: the first is an overlong form of a
        // character that fits in one byte, the second has high bytes without the continuation
        // bytes they call for. The refusal must come from the raw bytes, since after decoding the
        // difference is gone.
        const auto text = document (replaced (validTrack, R"("name": "Keys0")", "\"name\": \"" + name + "\""));
        auto file = makeTemporaryFolder ("raw").getChildFile ("Raw.zproj");
        // Written as raw data, because writeText would decode the bytes on the way and the file
        // would no longer hold them.
        ASSERT_TRUE (file.replaceWithData (text.data(), text.size()));
        CapturedOutput output;
        std::vector<bool> loaded;
        EXPECT_FALSE (load (file, &loaded));
        EXPECT_EQ (project().getTrackCount(), 0u);
        EXPECT_TRUE (contains (output.out(), "is not UTF-8 text")) << output.out();
    }
}

TEST_F (ProjectFiles, BoundaryValuesThatAreInsideTheBoundsRead)
{
    // The limits themselves are allowed: volume 0 and 1, an event exactly at the clip's end of 16,
    // and the slowest tempo, 10. A check written with the wrong comparison would fail here and
    // nowhere else.
    for (const auto& text : { document (replaced (validTrack, R"("volume": 0.8)", R"("volume": 1.0)")),
                              document (replaced (validTrack, R"("volume": 0.8)", R"("volume": 0.0)")),
                              document (replaced (validTrack, R"("timestamp": 1.5)", R"("timestamp": 16.0)")),
                              document (validTrack, R"("bpm": 10.0, "clipDefaultLength": 2, "parts": [{"name": "A", "bars": 2}])") })
    {
        EXPECT_TRUE (load (writeText ("Good.zproj", text))) << text;
        EXPECT_EQ (project().getTrackCount(), 1u);
    }
    // Only the last text has a part, so this looks at the project that the final round of the loop
    // left behind.
    EXPECT_EQ (project().getParts().size(), 1u);
}

TEST_F (ProjectFiles, TheOldestDocumentsRescaleTheBendsOfTheirInstrumentsOnly)
{
    // Version 0: no envelope, and no options or quantisation keys.
    const auto track = [] (const std::string& instrument, int type) {
        // Two pitch bends, low seven bits first: 127, 127 is 127 * 128 + 127 = 16383, the upper
        // end, and 0, 64 is 64 * 128 = 8192, the centre. The track has no envelope of its own,
        // just as the document around it has none.
        return R"({"clip": {"length": 16.0, "events": [{"timestamp": 0.0, "message": [224, 127, 127]},
                                                       {"timestamp": 1.0, "message": [224, 0, 64]}]},
                   "color": 1, "instrument": ")" + instrument + R"(", "locked": true, "name": ")" + instrument
             + R"(", "type": )" + std::to_string (type) + R"(, "volume": 1.0})";
    };
    const auto text = R"({"tracks": [)" + track ("Guitar Clean", 24) + ", " + track ("Synth Pluck", 22)
                    + R"(], "bpm": 120.0, "clipDefaultLength": 4})";
    ASSERT_TRUE (load (writeText ("Old.zproj", text)));
    ASSERT_EQ (project().getTrackCount(), 2u);
    const auto& guitar = project().getTrack (0)->clip->events;
    // The distance from the centre is scaled, not the value itself. 8191 * 300 / 4800 is 511.9 and
    // is cut to 511, and 8703 = 67 * 128 + 127 splits into 0x7F and 0x43.
    EXPECT_EQ (guitar[0].message, (Bytes { 0xE0, 0x7F, 0x43 })); // 8192 + 8191 * 300 / 4800 = 8703
    EXPECT_EQ (guitar[1].message, (Bytes { 0xE0, 0x00, 0x40 })); // the centre stays
    // The same bytes in a track of another instrument stay untouched, so the instrument takes part
    // in the decision and not the age of the file alone.
    EXPECT_EQ (project().getTrack (1)->clip->events[0].message, (Bytes { 0xE0, 0x7F, 0x7F }));

    // The same bends in a current document are read as they are.
    ASSERT_TRUE (load (writeText ("New.zproj", document (R"({"object": )" + replaced (track ("Guitar Clean", 24), R"("color": 1,)",
                                                                                        R"("options": {}, "quantizationDiv": 4, "quantizationLevel": 0.0, "color": 1,)")
                                                         + R"(, "version": 2})"))));
    // The instrument and the bytes are those of the rescaled track above, now inside envelopes of
    // version 2. Rescaling here would shrink the bends again at every save and load.
    EXPECT_EQ (project().getTrack (0)->clip->events[0].message, (Bytes { 0xE0, 0x7F, 0x7F }));
}

TEST_F (ProjectFiles, ATrackWhoseInstrumentIsMissingStaysSilentIsWrittenBackAndTheCallbackStillRuns)
{
    std::vector<bool> loaded;
    CapturedOutput output;
    const auto source = writeText ("Missing.zproj", document (validTrack + ", " + replaced (replaced (validTrack, "Keys0", "Keys1"),
                                                                                           "Synth Pluck", "Bagpipes")));
    // A missing instrument is no reason to refuse the file: the load succeeds, and the loss is
    // told through the output and the callback.
    ASSERT_TRUE (load (source, &loaded));
    EXPECT_TRUE (contains (output.out(), "Bagpipes"));
    EXPECT_EQ (loaded, std::vector<bool> { false }); // once, and not "all loaded"
    ASSERT_EQ (project().getTrackCount(), 2u);
    const auto& missing = *project().getTrack (1);
    EXPECT_TRUE (project().isMissingInstrument (missing));
    EXPECT_FALSE (project().isMissingInstrument (*project().getTrack (0)));
    EXPECT_EQ (missing.instrument, "Bagpipes");

    // The round trip shows that the track is saved with the name it asked for and with its events,
    // so the song is whole again on a system that has the instrument.
    const auto copy = makeTemporaryFolder ("out").getChildFile ("Missing.zproj");
    ASSERT_TRUE (root->writeProject (copy));
    ASSERT_TRUE (load (copy));
    ASSERT_EQ (project().getTrackCount(), 2u);
    EXPECT_EQ (project().getTrack (1)->instrument, "Bagpipes");
    EXPECT_EQ (project().getTrack (1)->clip->events.size(), 3u);
}

// The reports of one song's loading never answer the next song's callback,
// even when the next song is loaded before they have run.
TEST_F (ProjectFiles, ASongLoadedRightAfterAnotherHearsOnlyItsOwnTracksLoad)
{
    const auto missing = writeText ("Missing.zproj", document (replaced (validTrack, "Synth Pluck", "Bagpipes")));
    const auto good = writeText ("Good.zproj", document (validTrack));
    std::vector<bool> first, second;
    // Calls the root directly, because the fixture's load would drain the messages in between and
    // the two loads would never overlap. The first song lacks its instrument and would report
    // false, the second reports true, so a report that went to the wrong callback shows in the
    // value.
    ASSERT_TRUE (root->loadProject (missing, false, [&first] (bool all) { first.push_back (all); }));
    ASSERT_TRUE (root->loadProject (good, false, [&second] (bool all) { second.push_back (all); }));
    drain();
    EXPECT_TRUE (first.empty());
    EXPECT_EQ (second, std::vector<bool> { true });
}

TEST_F (ProjectFiles, AFailedWriteLeavesTheOldFileAsItWasAndNoTemporaryFileBehind)
{
    addTrack (Module::VemoKeys, "Synth Pluck");
    const auto folder = makeTemporaryFolder ("long");
    // The name is legal, but the temporary name beside it is one character
    // too long for the file system, so the write fails before the rename.
    const auto target = folder.getChildFile (juce::String::repeatedString ("a", 249) + ".zproj");
    {
        // The name is 249 + 6 = 255 characters long. The old text is written through a stream on
        // the target itself, since replaceWithText would use a temporary file beside it and meet
        // the same limit. The block closes the stream before the project is written.
        juce::FileOutputStream stream (target);
        ASSERT_TRUE (stream.openedOk());
        stream.writeText ("old contents", false, false, nullptr);
    }
    const auto oldName = project().name;

    CapturedOutput output;
    EXPECT_FALSE (root->writeProject (target));
    EXPECT_TRUE (contains (output.out(), "Failed to open file for write"));
    EXPECT_EQ (target.loadFileAsString(), "old contents");
    // Counted twice, without and with hidden files, so that a leftover is found whichever kind it
    // is. The one file is the target.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories | juce::File::ignoreHiddenFiles, "*"), 1);
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFilesAndDirectories, "*"), 1);
    // A failed write must not claim the new file: were name and file changed first, the project
    // would point at contents it never wrote.
    EXPECT_EQ (project().name, oldName);
    EXPECT_EQ (project().file, juce::File());

    EXPECT_FALSE (root->writeProject (folder)); // a folder is no file
    EXPECT_FALSE (root->writeProject (folder.getChildFile ("missing").getChildFile ("x.zproj")));
}

TEST_F (ProjectFiles, SavingUsesTheUserFolderATakenNameGetsItsSiblingAndExternalProjectsAreNotWritten)
{
    CapturedOutput output;
    EXPECT_FALSE (root->saveProject());
    EXPECT_TRUE (contains (output.out(), "Trying to save an empty project"));

    addTrack (Module::VemoKeys, "Synth Pluck");
    const auto taken = userFolder().getChildFile ("My Project.zproj");
    // Occupies the name that a new project saves under, so the first save has to step aside to My
    // Project(2).
    ASSERT_TRUE (taken.replaceWithText ("someone else's"));
    ASSERT_TRUE (root->saveProject());
    EXPECT_EQ (project().file, userFolder().getChildFile ("My Project(2).zproj"));
    EXPECT_EQ (project().name, "My Project(2)");
    EXPECT_EQ (taken.loadFileAsString(), "someone else's");
    EXPECT_FALSE (project().isExternalProject());
    // Once the project has a file, that file is not a taken name but its own: the second save
    // overwrites it and makes no third one.
    ASSERT_TRUE (root->saveProject()); // again, in place
    EXPECT_EQ (project().file, userFolder().getChildFile ("My Project(2).zproj"));

    // A project opened from elsewhere (factory, artist pack) is never saved.
    const auto factory = writeText ("Factory Song.zproj", document (validTrack));
    const auto before = factory.loadFileAsString();
    ASSERT_TRUE (load (factory));
    EXPECT_TRUE (project().isExternalProject());
    // A change to the song, so that a save which did go through would alter the file and fail the
    // comparison.
    project().setTrackVolume (0.1f, 0);
    EXPECT_FALSE (root->saveProject());
    EXPECT_EQ (factory.loadFileAsString(), before);
}

TEST_F (ProjectFiles, RenamingMovesTheFileNeverOverAnotherAndAFailedMoveKeepsTheOldName)
{
    root->renameProject ("Draft");
    EXPECT_EQ (project().name, "Draft"); // no file yet: only the name
    addTrack (Module::VemoKeys, "Synth Pluck");
    ASSERT_TRUE (root->saveProject());
    const auto saved = userFolder().getChildFile ("Draft.zproj");
    EXPECT_EQ (project().file, saved);

    // The search for a free name makes no exception for the project's own file. Draft.zproj
    // exists, so the file moves to Draft(2).zproj, and the old one must be gone, which tells a
    // move from a copy.
    root->renameProject ("Draft"); // its own name is taken by itself
    EXPECT_EQ (project().file, userFolder().getChildFile ("Draft(2).zproj"));
    EXPECT_EQ (project().name, "Draft(2)");
    EXPECT_FALSE (saved.exists());

    const auto other = userFolder().getChildFile ("Other.zproj");
    ASSERT_TRUE (other.replaceWithText ("keep me"));
    // The taken name belongs to a foreign file here. It must keep its contents, and the project
    // goes to the next free sibling.
    root->renameProject ("Other");
    EXPECT_EQ (other.loadFileAsString(), "keep me");
    EXPECT_EQ (project().name, "Other(2)");

    // Names that would lead out of the folder or into another one are turned down without touching
    // the current name, which is still the one from the step before.
    for (const char* unsafe : { "../Escape", "a/b", "" })
    {
        root->renameProject (unsafe);
        EXPECT_EQ (project().name, "Other(2)") << unsafe;
    }

    // The file went away behind the project's back: the move fails and the
    // project keeps its file and name.
    const auto current = project().file;
    // With the file gone there is nothing to move. The name may change only after the move has
    // worked, otherwise project and disk would disagree.
    ASSERT_TRUE (current.deleteFile());
    CapturedOutput output;
    root->renameProject ("Final");
    EXPECT_EQ (project().file, current);
    EXPECT_EQ (project().name, "Other(2)");
    EXPECT_FALSE (userFolder().getChildFile ("Final.zproj").exists());
}

TEST_F (ProjectFiles, ExportsAskTheDialogAndADismissedDialogChangesNothing)
{
    std::vector<SaveDialogRequest> asked;
    juce::File answer;
    // The chooser captures answer by reference, so assigning to it later decides what the next
    // dialog returns. An empty juce::File stands for a dismissed dialog. The requests are kept to
    // check what the dialog was asked to show.
    root->setSaveFileChooser ([&] (const SaveDialogRequest& request) {
        asked.push_back (request);
        return answer;
    });
    const auto source = writeText ("Song.zproj", document (validTrack));

    EXPECT_FALSE (root->exportProject (source));
    ASSERT_EQ (asked.size(), 1u);
    EXPECT_EQ (asked[0].title, "Export project");
    EXPECT_EQ (asked[0].filePattern, "*.zproj");
    EXPECT_EQ (asked[0].startFolder, juce::File::getSpecialLocation (juce::File::userHomeDirectory));

    answer = makeTemporaryFolder ("export").getChildFile ("Exported.zproj");
    EXPECT_TRUE (root->exportProject (source));
    EXPECT_EQ (answer.loadFileAsString(), source.loadFileAsString());

    std::vector<bool> done;
    answer = juce::File();
    // A dismissed dialog is handled differently from exportProject: the call returns true and the
    // callback gets false. It comes before exportAudio returns, as no messages are pumped before
    // the check.
    EXPECT_TRUE (root->exportAudio ([&] (bool ok) { done.push_back (ok); }));
    EXPECT_EQ (done, std::vector<bool> { false });
    EXPECT_EQ (asked.back().title, "Save audio recording");
    EXPECT_EQ (asked.back().filePattern, "*.wav");
}

TEST_F (ProjectFiles, AnExportedFileGetsItsExtensionWhenTheTypedNameHasNone)
{
    const auto folder = makeTemporaryFolder ("export");
    struct Case
    {
        const char* typed;
        const char* written;
    };
    // An extension is added only to a name without one. Other.json keeps the one that was typed
    // and does not become Other.json.zproj.
    const Case cases[] = {
        { "Exported", "Exported.zproj" },
        { "With.zproj", "With.zproj" },
        { "Other.json", "Other.json" },
    };
    const auto source = writeText ("Song.zproj", document (validTrack));
    juce::File answer;
    root->setSaveFileChooser ([&] (const SaveDialogRequest& request) {
        // The default extension is the file pattern without its star, *.zproj giving .zproj, so
        // the two cannot drift apart unseen.
        EXPECT_EQ (request.defaultExtension, request.filePattern.substring (1));
        return answer;
    });
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        answer = folder.getChildFile (c.typed);
        EXPECT_TRUE (root->exportProject (source));
        EXPECT_EQ (folder.getChildFile (c.written).loadFileAsString(), source.loadFileAsString());
    }
    // The name as typed must not exist beside the completed one, or the export would have left two
    // files.
    EXPECT_FALSE (folder.getChildFile ("Exported").exists());

    // At 600 bpm a beat takes 0.1 s and the 16 beats of the clip 1.6 s, which leaves the bounce
    // little to render.
    ASSERT_TRUE (load (writeText ("Short.zproj", document (validTrack, R"("bpm": 600.0, "clipDefaultLength": 1, "parts": [])"))));
    answer = folder.getChildFile ("Mix");
    std::vector<bool> done;
    ASSERT_TRUE (root->exportAudio ([&] (bool ok) { done.push_back (ok); }));
    // The bounce goes on after exportAudio has returned, and its result arrives through the
    // message loop, so the loop must run until the callback has been called. The limit keeps a
    // bounce that never ends from hanging the test.
    EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return ! done.empty(); }, 60000));
    EXPECT_EQ (done, std::vector<bool> { true });
    EXPECT_GT (folder.getChildFile ("Mix.wav").getSize(), 44);
    EXPECT_FALSE (folder.getChildFile ("Mix").exists());
}

// Here the chosen name already has its extension, so the song must land in exactly that file. The
// callback writes to done without a lock, which is fine because it runs in the message loop that
// this same thread pumps.
TEST_F (ProjectFiles, AnAudioExportBouncesTheSongIntoTheChosenFileAndReportsOnTheMessageThread)
{
    ASSERT_TRUE (load (writeText ("Song.zproj", document (validTrack, R"("bpm": 600.0, "clipDefaultLength": 1, "parts": [])"))));
    const auto wav = makeTemporaryFolder ("audio").getChildFile ("Song.wav");
    root->setSaveFileChooser ([&] (const SaveDialogRequest&) { return wav; });
    std::vector<bool> done;
    ASSERT_TRUE (root->exportAudio ([&] (bool ok) { done.push_back (ok); }));
    EXPECT_TRUE (::Zelo::Test::pumpMessagesUntil ([&] { return ! done.empty(); }, 60000));
    EXPECT_EQ (done, std::vector<bool> { true });
    EXPECT_GT (wav.getSize(), 44);
}

TEST_F (ProjectFiles, ClipLengthOfATrackAndItsUndoCopy)
{
    auto track = addTrack (Module::VemoKeys, "Synth Pluck");
    track->previousClip = std::make_shared<Clip> (16);
    // One unit of the length is four beats: 2 gives 8.0, and 4 in the next test gives 16.0. The
    // undo copy must follow, or undoing a recording would bring back the old length.
    root->setTrackClipLength (track.get(), 2);
    EXPECT_EQ (track->clip->length, 8.0);
    EXPECT_EQ (track->previousClip->length, 8.0);
}

// Shortening changes the length only: the notes after the new end stay in
// the clip, its undo copy and the file, and are back when it is lengthened.
TEST_F (ProjectFiles, ASongShortenedSavedLoadedAndLengthenedAgainHasAllItsNotes)
{
    auto track = addTrack (Module::VemoKeys, "Synth Pluck");
    auto clip = std::make_shared<Clip> (16);
    clip->addEvent (1.0, noteOn (60));
    clip->addEvent (2.0, noteOff (60));
    clip->addEvent (7.5, noteOn (64));
    clip->addEvent (9.0, noteOff (64)); // sounds past the shortened end
    clip->addEvent (12.0, noteOn (62));
    clip->addEvent (13.0, noteOff (62));
    track->setClip (clip);
    // A clip of its own, not a second pointer to the same one; otherwise the check of the undo
    // copy would only look at the track's clip again.
    track->previousClip = std::make_shared<Clip> (*clip);
    // Copied by value as the reference for the rest of the test, so later changes to the clip
    // cannot alter what it is compared with.
    const auto events = clip->events;
    // Gives the player the notes before the length changes. Without them its reports would concern
    // an empty track, and the test could not show that shortening spares the notes.
    loadClipIntoPlayer (*project().getPlayer(), *track);
    drain();

    root->setTrackClipLength (track.get(), 2); // 8 beats
    drain();
    EXPECT_EQ (track->clip->length, 8.0);
    EXPECT_EQ (track->clip->events, events);
    EXPECT_EQ (track->previousClip->events, events);

    const auto file = makeTemporaryFolder ("short").getChildFile ("Short.zproj");
    ASSERT_TRUE (root->writeProject (file));
    ASSERT_TRUE (load (file));
    ASSERT_EQ (project().getTrackCount(), 1u);
    // The load has replaced the project, and track still points at the one from before it. From
    // here on the new project's track has to be used.
    auto* loaded = project().getTrack (0);
    EXPECT_EQ (loaded->clip->length, 8.0);
    EXPECT_EQ (loaded->clip->events, events);

    root->setTrackClipLength (loaded, 4);
    drain();
    EXPECT_EQ (loaded->clip->length, 16.0);
    EXPECT_EQ (loaded->clip->events, events);
    // The player holds every note again at its own beat.
    Zelo::Player::TrackSequence played;
    ASSERT_TRUE (project().getPlayer()->getTrackSequence (loaded->name, &played, false));
    EXPECT_EQ (played.length, 16u);
    ASSERT_EQ (played.events.size(), events.size());
    for (size_t i = 0; i < events.size(); ++i)
    {
        // Exact comparison is fair here: 1.0, 7.5 and the other times have exact binary forms and
        // survive the decimal text unchanged.
        EXPECT_EQ (played.events[i].time, events[i].timestamp);
        EXPECT_EQ (played.events[i].bytes, events[i].message);
    }
}

} // namespace

// What the song holds after recording, erasing and mixing must read back:
// a save that the reader then refuses would lose the whole song.
TEST_F (ProjectFiles, ASongRecordedErasedAndMixedWithOutOfRangeValuesReadsBackAfterItsSave)
{
    project().setBpm (600.0f); // one bar is 0.4 s: 75 blocks
    auto track = addTrack (Module::VemoKeys, "Synth Pluck");
    drain();
    // The test plays the audio thread's part itself: renderBlocks drives this callback, and time
    // moves on only through it.
    auto& callback = *root->getPlayProcessing();
    project().toggleRecord();
    // The count-in takes one bar, 75 blocks, so recording has been running for 17 blocks when the
    // note arrives.
    renderBlocks (callback, 92); // past the count-in
    const auto on = noteOn (60);
    const auto off = noteOff (60);
    project().onPlayDeviceData ("Zelo", on.data(), on.size());
    // The note is held for 10 of the 75 blocks of a bar, a little over half a beat, so that its
    // two events get different times.
    renderBlocks (callback, 10);
    project().onPlayDeviceData ("Zelo", off.data(), off.size());
    renderBlocks (callback, 10);
    project().toggleRecord();
    // The player needs blocks to act on the stop, and its reports then need the message loop to
    // reach the track. Without both steps the clip would still be the one from before the
    // recording.
    renderBlocks (callback, 4);
    drain();
    ASSERT_GE (track->clip->events.size(), 2u);

    project().setTrackVolume (1.5f, 0);
    // NaN fails every comparison with a bound, so an ordinary clamp lets it through, and JSON has
    // no number for it. It must become 0 before a save. The division of 0 is raised to at least 1,
    // as the reader would do.
    project().setTrackQuantization (0, std::numeric_limits<float>::quiet_NaN(), 0);
    EXPECT_EQ (track->volume, 1.0f);
    EXPECT_GE (track->quantizationDiv, 1);
    EXPECT_EQ (track->quantizationLevel, 0.0f);
    project().setTrackVolume (-0.5f, 0);
    EXPECT_EQ (track->volume, 0.0f);

    const auto recorded = makeTemporaryFolder ("rec").getChildFile ("Recorded.zproj");
    ASSERT_TRUE (root->writeProject (recorded));
    // A copy of the clip itself, as the load below replaces the project and its tracks.
    const auto clipBefore = *project().getTrack (0)->clip;
    ASSERT_TRUE (load (recorded));
    ASSERT_EQ (project().getTrackCount(), 1u);
    // The writer keeps 15 decimal places: a recorded time comes back within
    // a hair of itself, not always to its last bit.
    const auto& clipAfter = *project().getTrack (0)->clip;
    EXPECT_EQ (clipAfter.length, clipBefore.length);
    ASSERT_EQ (clipAfter.events.size(), clipBefore.events.size());
    for (size_t i = 0; i < clipAfter.events.size(); ++i)
    {
        // Only the time gets a tolerance. The bytes of a message are integers and must come back
        // exactly.
        EXPECT_NEAR (clipAfter.events[i].timestamp, clipBefore.events[i].timestamp, 1.0e-12);
        EXPECT_EQ (clipAfter.events[i].message, clipBefore.events[i].message);
    }

    // Erased: the player's report leaves the track an empty clip.
    root->eraseTrackRecording (project().getTrack (0));
    // Erasing is finished by the player, so blocks have to run before its report can be drained.
    renderBlocks (callback, 2);
    drain();
    EXPECT_TRUE (project().getTrack (0)->clip->events.empty());
    const auto erased = makeTemporaryFolder ("erased").getChildFile ("Erased.zproj");
    // A clip without events has to be accepted by the writer and by the reader, or erasing the
    // only track would make the song unreadable.
    ASSERT_TRUE (root->writeProject (erased));
    ASSERT_TRUE (load (erased));
    EXPECT_EQ (project().getTrackCount(), 1u);
}

namespace
{
// A complete version 2 track whose name and clip can be chosen. The default clip is empty, which
// keeps songs of many tracks small.
std::string trackNamed (const std::string& name, const std::string& clip = R"({"length": 16.0, "events": []})")
{
    return R"({"object": {"options": {}, "clip": )" + clip + R"(, "quantizationDiv": 4, "quantizationLevel": 0.0,
        "color": 2, "instrument": "Synth Pluck", "locked": false, "name": ")" + name + R"(", "type": 22, "volume": 0.8},
        "version": 2})";
}

// A second track of a taken name gets a name of its own: two tracks on one
// player track would lose one recording at the next save.
TEST_F (ProjectFiles, ASecondTrackOfATakenNameIsReadUnderANameOfItsOwn)
{
    // One event here and two in the next track, so the counts checked below tell which recording
    // ended up under which name.
    const auto first = trackNamed ("Keys0", R"({"length": 16.0, "events": [{"timestamp": 1.0, "message": [144, 60, 100]}]})");
    const auto second = trackNamed ("Keys0", R"({"length": 16.0, "events": [{"timestamp": 2.0, "message": [144, 62, 100]},
                                                                           {"timestamp": 3.0, "message": [128, 62, 0]}]})");
    CapturedOutput output;
    ASSERT_TRUE (load (writeText ("Twice.zproj", document (first + ", " + second + ", " + trackNamed ("Keys0 (2)")))));
    ASSERT_EQ (project().getTrackCount(), 3u);
    EXPECT_EQ (project().getTrack (0)->name, "Keys0");
    EXPECT_EQ (project().getTrack (1)->name, "Keys0 (2)");
    // The second track has taken Keys0 (2) by the time the third is read, although the third
    // carries that name in the file. It is the later one, so it gives way and gets a suffix on
    // top.
    EXPECT_EQ (project().getTrack (2)->name, "Keys0 (2) (2)");
    EXPECT_TRUE (contains (output.out(), "a second track named \"Keys0\" is read as \"Keys0 (2)\"")) << output.out();
    for (size_t i = 0; i < 2; ++i)
    {
        Zelo::Player::TrackSequence played;
        ASSERT_TRUE (project().getPlayer()->getTrackSequence (project().getTrack (i)->name, &played, false));
        EXPECT_EQ (played.events.size(), i + 1);
    }

    const auto copy = makeTemporaryFolder ("twice").getChildFile ("Copy.zproj");
    ASSERT_TRUE (root->writeProject (copy));
    // The copy holds three distinct names, and the recordings must still sit under the right ones
    // after another round trip.
    ASSERT_TRUE (load (copy));
    ASSERT_EQ (project().getTrackCount(), 3u);
    EXPECT_EQ (project().getTrack (0)->clip->events.size(), 1u);
    EXPECT_EQ (project().getTrack (1)->clip->events.size(), 2u);
}

// Every track is a chain the player renders in every block: a file holds at
// most 64, and the views hear of the read tracks once.
TEST_F (ProjectFiles, ASongHoldsAtMostSixtyFourTracksAndItsTracksAreAnnouncedOnce)
{
    // The numbers keep the names distinct, so the renaming of second tracks plays no part here.
    const auto tracksOf = [] (int count) {
        std::string tracks;
        for (int i = 0; i < count; ++i)
            tracks += (i > 0 ? ", " : "") + trackNamed ("Keys" + std::to_string (i));
        return document (tracks);
    };
    {
        CapturedOutput output;
        // One track too many refuses the whole file. Cutting the song to 64 would lose the last
        // track at the next save.
        EXPECT_FALSE (load (writeText ("Many.zproj", tracksOf (65))));
        EXPECT_TRUE (contains (output.out(), "Project file: 65 tracks, more than the 64 a song may hold")) << output.out();
        EXPECT_EQ (project().getTrackCount(), 0u);
    }
    // Counts the announcements over the whole load. One per track would give at least 64, so the
    // upper bound of 3 tells the two apart without fixing the exact number.
    int announced = 0;
    nod::scoped_connection connection = project().tracksChanged.connect ([&announced] { ++announced; });
    // The time is only printed. No limit is set on it, as it depends on the machine.
    const auto started = juce::Time::getMillisecondCounterHiRes();
    ASSERT_TRUE (load (writeText ("Full.zproj", tracksOf (64))));
    std::cout << "64 tracks loaded in " << juce::Time::getMillisecondCounterHiRes() - started << " ms\n";
    EXPECT_EQ (project().getTrackCount(), 64u);
    // The clear, the read and the module scan after it.
    EXPECT_LE (announced, 3);
}
} // namespace

namespace
{
// Works where /proc exists, as on Linux. The file counts in pages, hence the factor; if it cannot
// be read, the zeros remain and the result is 0.
size_t residentBytes()
{
    // The second field of statm: resident pages.
    std::ifstream statm ("/proc/self/statm");
    size_t pages = 0, resident = 0;
    statm >> pages >> resident;
    return resident * static_cast<size_t> (::sysconf (_SC_PAGESIZE));
}

// Nothing is kept per load: the same song loaded again and again keeps the
// process's resident size where the first few loads left it. (Without the
// allocator handing back the old song's pages, the new song's reserved event
// room landed on them and 50 loads grew the process from 40 to 137 MB.)
TEST_F (ProjectFiles, LoadingTheSameSongFiftyTimesKeepsTheResidentSizeBounded)
{
    const auto song = Zelo::Vemo::App::FolderRoots::applicationFile().getParentDirectory().getChildFile ("resources")
                          .getChildFile ("Projects").getChildFile ("Demo Groove.zproj");
    // The song has to lie in the resources folder beside the test program. Stopping here gives a
    // clear reason instead of a failed load in the loop.
    ASSERT_TRUE (song.existsAsFile());
    // Taken once for all 50 loads, so the same callback keeps rendering while the song behind it
    // is exchanged.
    auto& callback = *root->getPlayProcessing();
    size_t settled = 0;
    for (int load = 1; load <= 50; ++load)
    {
        // The loop variable load hides the fixture's method of that name, so this-> is needed to
        // reach it.
        ASSERT_TRUE (this->load (song));
        renderBlocks (callback, 4);
        drain();
        // The first loads fill caches and pools that stay, so the size after the fifth is the base
        // and not the size at the start.
        if (load == 5)
            settled = residentBytes();
        if (load % 5 == 0)
            std::cout << "load " << load << ": " << residentBytes() / 1024 << " KiB resident\n";
    }
    // The allowance of 24 MiB covers the 45 loads after the base, a little over 0.5 MiB for each,
    // which leaves room for noise but not for keeping something sizeable per load.
    EXPECT_LT (residentBytes(), settled + 24 * 1024 * 1024);
}
} // namespace
