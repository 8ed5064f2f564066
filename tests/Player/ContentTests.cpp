// Finding content in the preset locations, listing presets for the browser,
// and reading ".preset" files, on real files in the test's temporary HOME.

#include <cstdio>

#include <gtest/gtest.h>

#include "JucePlayerRig.h"
#include "Player/ContentSearchPaths.h"
#include "Player/Dynamics/ProcessorBase.h"
#include "Player/Instrument.h"
#include "Player/MidiFilter.h"
#include "Player/PresetFile.h"
#include "Player/PresetReads.h"

using namespace Zelo::Player;
using namespace Zelo::Player::Test;
using Zelo::Test::CapturedOutput;
using Zelo::Test::makeTemporaryFolder;

namespace
{
std::string pathOf (const juce::File& f) { return f.getFullPathName().toStdString(); }

// The text lives in one static string, so the returned pointer holds only until the next call.
// Write it to a file before calling again, and never use two results in one expression.
const char* options (const char* name, const char* value)
{
    static std::string text;
    text = std::string ("<P><INSTRUMENT type=\"none\"/><OPTION name=\"") + name + "\" value=\"" + value + "\"/></P>";
    return text.c_str();
}
} // namespace

TEST (ContentSearchPaths, FindsTheFirstLocationsFileAndRefusesNamesThatLeaveTheFolders)
{
    const auto first = makeTemporaryFolder ("first");
    const auto second = makeTemporaryFolder ("second");
    // Kit.preset exists in the second folder alone and Kit.samplerpreset in both, which tells a
    // search through all locations from one that prefers the first.
    writeText (second.getChildFile ("Kit.preset"), "<P/>");
    writeText (first.getChildFile ("Kit.samplerpreset"), "{}");
    writeText (second.getChildFile ("Kit.samplerpreset"), "{}");
    second.getChildFile ("Folder.preset").createDirectory();
    // Lies directly above the first folder, so "../Outside" would find a real file if the name
    // were not refused.
    writeText (first.getParentDirectory().getChildFile ("Outside.preset"), "<P/>");

    ContentSearchPaths paths;
    paths.setLocations ({ { "A", pathOf (first) }, { "B", pathOf (second) }, { "Missing", "/no/such/folder" } });

    std::string found;
    EXPECT_TRUE (paths.findFile ("Kit", ".preset", found));
    EXPECT_EQ (found, pathOf (second.getChildFile ("Kit.preset")));
    EXPECT_TRUE (paths.findFile ("Kit", ".samplerpreset", found));
    EXPECT_EQ (found, pathOf (first.getChildFile ("Kit.samplerpreset")));
    // Extensions are tried inside each location before the next location.
    EXPECT_TRUE (paths.findFileWithExtensions ("Kit", { ".aupreset", ".preset", ".samplerpreset" }, found));
    // Location A has no .aupreset or .preset but does have the .samplerpreset, which wins over B's
    // Kit.preset although .preset comes earlier in the extension list.
    EXPECT_EQ (found, pathOf (first.getChildFile ("Kit.samplerpreset")));

    // A marker: a lookup that fails must leave the caller's string as it was, which is checked
    // after all the refused names.
    found = "untouched";
    EXPECT_FALSE (paths.findFile ("Folder", ".preset", found));  // a folder is no file
    for (const auto* name : { "../Outside", "..", "sub/Kit", "sub\\Kit", "/abs/Kit", "" })
    {
        // The names cover a parent step, a bare parent, both kinds of separator, an absolute path
        // and the empty name. Each must be refused by the search and by the name check itself.
        EXPECT_FALSE (paths.findFile (name, ".preset", found)) << name;
        EXPECT_FALSE (isSafeContentName (name)) << name;
    }
    EXPECT_EQ (found, "untouched");
    // A single dot is refused as a whole name, while dots inside a longer name are ordinary
    // characters.
    EXPECT_FALSE (isSafeContentName ("."));
    EXPECT_TRUE (isSafeContentName ("My.Kit"));

    // Two dots inside a name lead nowhere without a separator.
    writeText (first.getChildFile ("Pad..Soft.preset"), "<P/>");
    EXPECT_TRUE (paths.findFile ("Pad..Soft", ".preset", found));
    EXPECT_EQ (found, pathOf (first.getChildFile ("Pad..Soft.preset")));
}

TEST (ContentSearchPaths, OverlongFormsOfParentFoldersFindNothingOutside)
{
    // Two folders above the content folder lies a state the preset must not reach.
    const auto root = makeTemporaryFolder ("overlong");
    // With content at root/Pack/Presets, a name decoded as "../../Evil" would reach
    // root/Evil.aupreset, which exists. A miss therefore comes from the refusal and not from an
    // absent file.
    const auto content = root.getChildFile ("Pack").getChildFile ("Presets");
    content.createDirectory();
    root.getChildFile ("Evil.aupreset").replaceWithText ("x");
    content.getChildFile ("Kit.aupreset").replaceWithText ("x");
    ContentSearchPaths paths;
    paths.setLocations ({ { "A", pathOf (content) } });

    std::string found = "untouched";
    // C0 AE is '.' and C0 AF is '/' to the framework's decoder.
    for (const char* name : { "\xc0\xae\xc0\xae\xc0\xaf\xc0\xae\xc0\xae\xc0\xaf" "Evil", "\xc0\xae\xc0\xae",
                              "\xe0\x80\xae\xe0\x80\xae\xe0\x80\xaf" "Evil", "Kit\xff" })
    {
        // The first and third names spell the parent steps with two-byte and three-byte overlong
        // sequences. The last holds FF, a byte that never occurs in UTF-8. "Evil" is a literal of
        // its own because its E would otherwise be read as part of the hex escape before it.
        EXPECT_FALSE (isSafeContentName (name)) << name;
        EXPECT_FALSE (paths.findFile (name, ".aupreset", found)) << name;
    }
    EXPECT_EQ (found, "untouched");
    // A plain name is still found in the same location, so the misses above are not due to a wrong
    // path.
    EXPECT_TRUE (paths.findFile ("Kit", ".aupreset", found));
}

TEST (ContentSearchPaths, AFileNameThatIsNotUtf8IsLeftOutOfTheListingWithALine)
{
    const auto folder = makeTemporaryFolder ("latin1");
    folder.getChildFile ("Pad.preset").replaceWithText ("x");
    // F0 opens a four-byte UTF-8 sequence, but a plain "r" follows, so the name cannot be decoded.
    // It is built as raw bytes and opened with fopen, since going through the framework's string
    // type could change them.
    const auto latin1 = folder.getFullPathName().toStdString() + "/Gu\xf0r\xfan.preset";
    std::FILE* raw = std::fopen (latin1.c_str(), "w");
    // A file system that refuses such names stops the test here, before the listing is checked.
    ASSERT_NE (raw, nullptr);
    std::fclose (raw);
    ContentSearchPaths paths;
    paths.setLocations ({ { "A", pathOf (folder) } });

    CapturedOutput output;
    std::vector<std::string> names;
    paths.listNames (".preset", "A", names);
    // The undecodable name is skipped without ending the listing: the valid file beside it still
    // appears.
    EXPECT_EQ (names, std::vector<std::string> { "Pad" });
    EXPECT_NE (output.out().find ("not valid UTF-8"), std::string::npos) << output.out();
    std::remove (latin1.c_str()); // the framework cannot list the name to clean it up
}

TEST (ContentSearchPaths, ListsEachNameOnceWithoutItsLastExtension)
{
    const auto folder = makeTemporaryFolder ("presets");
    for (const auto* name : { "My.Kit.preset", "Bass.preset", "Notes.txt", "Bass.preset.bak" })
        writeText (folder.getChildFile (name), "<P/>");
    // Listing does not go into subfolders, so Deep must not appear.
    folder.getChildFile ("Sub").createDirectory();
    writeText (folder.getChildFile ("Sub").getChildFile ("Deep.preset"), "<P/>");

    ContentSearchPaths paths;
    paths.setLocations ({ { "Mine", pathOf (folder) }, { "Gone", "/no/such/folder" } });

    // The list comes in with Bass already in it. listNames adds to what is there and skips names
    // already present, so results from several locations can be gathered in one list.
    std::vector<std::string> names { "Bass" };
    paths.listNames (".preset", "Mine", names);
    // "My.Kit.preset" loses its last extension alone, and "Bass.preset.bak" does not count as a
    // preset because its last extension is .bak.
    EXPECT_EQ (names, (std::vector<std::string> { "Bass", "My.Kit" }));

    std::vector<std::string> none;
    // A location whose folder is missing and a location name that was never set both add nothing,
    // without an error.
    paths.listNames (".preset", "Gone", none);
    paths.listNames (".preset", "Unknown", none);
    EXPECT_TRUE (none.empty());

    // An unknown category returns false and leaves the list alone; a known one replaces the
    // contents, so "kept" is gone after the second call.
    std::vector<std::string> folders { "kept" };
    EXPECT_FALSE (paths.getCategory ("Samples", folders));
    EXPECT_EQ (folders, (std::vector<std::string> { "kept" }));
    paths.setCategory ("Samples", { "/a", "/b" });
    EXPECT_TRUE (paths.getCategory ("Samples", folders));
    EXPECT_EQ (folders, (std::vector<std::string> { "/a", "/b" }));
}

TEST (PresetListing, EntriesCarryTheOptionsOfTheFirstLocationsFile)
{
    const auto first = makeTemporaryFolder ("first");
    const auto second = makeTemporaryFolder ("second");
    const auto empty = makeTemporaryFolder ("empty");
    // Shared exists in both places with different colours, so the colour in a listing tells which
    // file its options were read from.
    writeText (first.getChildFile ("Shared.preset"), options ("colour", "red"));
    writeText (second.getChildFile ("Shared.preset"), options ("colour", "blue"));
    writeText (second.getChildFile ("Own.preset"), options ("colour", "green"));
    // Ends inside the OPTION tag, so the document cannot be parsed.
    writeText (second.getChildFile ("Broken.preset"), "<P><OPTION name=\"a\"");

    JucePlayerConfig config;
    config.presetLocations = { { "First", pathOf (first) }, { "Empty", pathOf (empty) }, { "Second", pathOf (second) } };
    PlayerRig rig (config);

    CapturedOutput output;
    const auto categories = rig.player.getPresets();
    ASSERT_EQ (categories.size(), 2u);  // a location without presets is left out
    EXPECT_EQ (categories[0].name, "First");
    ASSERT_EQ (categories[0].presets.size(), 1u);
    EXPECT_EQ (categories[0].presets[0].options.at ("colour"), "red");

    // A preset that does not read is left out, with a line naming it.
    EXPECT_EQ (categories[1].name, "Second");
    ASSERT_EQ (categories[1].presets.size(), 2u);
    EXPECT_EQ (categories[1].presets[0].name, "Own");
    EXPECT_EQ (categories[1].presets[0].options.at ("colour"), "green");
    EXPECT_EQ (categories[1].presets[1].name, "Shared");
    // Shared is listed under Second, yet its colour is the one in First's file: the options come
    // from the file that a search by name would find, not from the folder being listed.
    EXPECT_EQ (categories[1].presets[1].options.at ("colour"), "red");
    EXPECT_NE (output.out().find ("Couldn't read preset file " + pathOf (second.getChildFile ("Broken.preset"))),
               std::string::npos);
}

// Presets from a pack that the framework's own parser could not survive: each
// is left out of the listing with one line naming it, and the rest is listed.
TEST (PresetListing, LeavesOutPresetsThatDoNotReadAndListsTheRest)
{
    const auto folder = makeTemporaryFolder ("pack");
    writeText (folder.getChildFile ("Good.preset"), options ("colour", "red"));

    // 30000 nested tags with no end tags, which would take a recursive parser 30000 calls deep.
    std::string unclosed;
    for (int i = 0; i < 30000; ++i)
        unclosed += "<R>";
    const std::pair<const char*, std::string> bad[] = {
        { "Truncated", std::string ("<R\xec", 3) },  // over-read past the end
        { "InstructionInAttribute",
          "<PRESET><INSTRUMENT type=\"zelosampler\" name=<?x ?>\"Kit\"/><OPTION name=\"a\" value=<? \"b\"/></PRESET>" },
        { "Unclosed", unclosed },  // one framework call per open tag
        { "Latin1", "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><P><OPTION name=\"a\" value=\"\xe9\"/></P>" },
        { "Entities", "<!DOCTYPE P [<!ENTITY a \"aaaa\">]><P><OPTION name=\"a\" value=\"&a;\"/></P>" },
        { "Blank", " \n" },
    };
    // Written as raw bytes with an explicit size, because several of the texts are not valid UTF-8
    // and must reach the disk unchanged.
    for (const auto& [name, text] : bad)
        ASSERT_TRUE (folder.getChildFile (juce::String (name) + ".preset").replaceWithData (text.data(), text.size()));

    JucePlayerConfig config;
    config.presetLocations = { { "Pack", pathOf (folder) } };
    PlayerRig rig (config);

    CapturedOutput output;
    const auto categories = rig.player.getPresets();
    ASSERT_EQ (categories.size(), 1u);
    ASSERT_EQ (categories[0].presets.size(), 1u);
    EXPECT_EQ (categories[0].presets[0].name, "Good");
    EXPECT_EQ (categories[0].presets[0].options.at ("colour"), "red");

    const auto text = output.out();
    for (const auto& [name, ignored] : bad)
    {
        const auto line = "Couldn't read preset file " + pathOf (folder.getChildFile (juce::String (name) + ".preset"));
        const auto at = text.find (line);
        EXPECT_NE (at, std::string::npos) << name;
        // Searches again from just behind the first hit, so a second line about the same file
        // fails the test.
        EXPECT_EQ (text.find (line, at + 1), std::string::npos) << name << " named more than once";
    }
}

TEST (PresetFile, OptionReaderKeepsTheLastValueAndLeavesTheMapAloneOnABrokenFile)
{
    const auto folder = makeTemporaryFolder();
    const auto good = folder.getChildFile ("Good.txt");  // the option reader does not look at the extension
    writeText (good, "<Any><OPTION name=\"a\" value=\"1\"/><OPTION name=\"a\" value=\"2\"/>"
                     "<OPTION name=\"b\"/><option name=\"c\" value=\"3\"/><X><OPTION name=\"d\" value=\"4\"/></X></Any>");
    std::map<std::string, std::string> read;
    EXPECT_TRUE (readPresetOptions (pathOf (good), read));
    // Only "a" remains, with its later value. "b" has no value, "c" sits in a lower-case tag, and
    // "d" is nested one level too deep, as only direct children of the root count.
    EXPECT_EQ (read, (std::map<std::string, std::string> { { "a", "2" } }));

    const auto broken = folder.getChildFile ("Broken.preset");
    // The OPTION tag is never closed, so the end tag does not match. Although "a" could be read
    // before that point, nothing of it may reach the map.
    writeText (broken, "<Any><OPTION name=\"a\" value=\"1\"></Any>");
    std::map<std::string, std::string> kept { { "x", "y" } };
    CapturedOutput output;
    EXPECT_FALSE (readPresetOptions (pathOf (broken), kept));
    EXPECT_FALSE (readPresetOptions (pathOf (folder.getChildFile ("Missing.preset")), kept));
    EXPECT_EQ (kept, (std::map<std::string, std::string> { { "x", "y" } }));
    const auto text = output.out();
    EXPECT_NE (text.find ("Couldn't read preset file " + pathOf (broken)), std::string::npos);
    EXPECT_NE (text.find ("File doesn't exist\n"), std::string::npos);
}

// The instrument chain reading preset documents: each refusal with its line.
class PresetReading : public ::testing::Test
{
protected:
    // Sets up a player with one track, "T", that already has a sampler from Base.preset. The tests
    // can then load further documents into its instrument and see what a refusal leaves in place.
    PresetReading() : folder (makeTemporaryFolder ("presets"))
    {
        JucePlayerConfig config;
        config.presetLocations = { { "Test", pathOf (folder) } };
        rig = std::make_unique<PlayerRig> (config);
        // Must be written before createTrack, which looks up "Base" in the configured location.
        writeText (folder.getChildFile ("Base.preset"), "<P><INSTRUMENT type=\"zelosampler\"/></P>");
        int32_t status = -1;
        rig->player.createTrack ("T", "", "Base", -1, &status);
        instrument = rig->player.findInstrument ("T");
    }

    // Loads a document written to the given file name; returns what it printed.
    std::string load (const std::string& fileName, const std::string& text, bool expected, int32_t* status = nullptr)
    {
        const auto file = folder.getChildFile (fileName);
        writeText (file, text);
        int32_t ignored = -1;
        CapturedOutput output;
        // The full path goes straight to the instrument, so the document itself is not searched
        // for; only names inside it go through the preset locations. Callers that pass no status
        // have it dropped.
        EXPECT_EQ (instrument->loadPreset (pathOf (file), status != nullptr ? status : &ignored), expected) << fileName;
        // Joins both streams, so a check need not know which one a message was printed to.
        return output.out() + output.err();
    }

    // Declared before the rig, so the path is there when the player is configured with it.
    juce::File folder;
    std::unique_ptr<PlayerRig> rig;
    // Borrowed from the player inside rig and not to be deleted here.
    Instrument* instrument = nullptr;
};

TEST_F (PresetReading, RefusesWrongFilesWithTheirMessages)
{
    // The file name matters as much as the text: the extension is checked before the content and
    // must be lower case, so the first two valid documents are refused by name alone. Tag names
    // are case-sensitive too.
    const struct
    {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        { "Upper.PRESET", "<P><INSTRUMENT type=\"zelosampler\"/></P>", "Unknown preset format\n" },
        { "NoExtension", "<P><INSTRUMENT type=\"zelosampler\"/></P>", "Unknown preset format\n" },
        { "Nested.preset", "<P><X><INSTRUMENT type=\"zelosampler\"/></X></P>", "Missing INSTRUMENT tag\n" },
        { "Lower.preset", "<P><instrument type=\"zelosampler\"/></P>", "Missing INSTRUMENT tag\n" },
        { "NoType.preset", "<P><INSTRUMENT name=\"x\"/></P>", "Missing \"type\" attribute\n" },
        { "NoName.preset", "<P><INSTRUMENT type=\"sampler\"/></P>", "Missing \"name\" attribute\n" },
        { "NoAu.preset", "<P><INSTRUMENT type=\"sampler\" name=\"Piano\"/></P>", "Couldn't find Piano aupreset file\n" },
        { "NoState.preset", "<P><INSTRUMENT type=\"zelosampler\" name=\"Gone\"/></P>", "Couldn't find Gone samplerpreset file\n" },
        { "Escape.preset", "<P><INSTRUMENT type=\"zelosampler\" name=\"../../x\"/></P>", "Refused name \"../../x\"" },
        { "Absolute.preset", "<P><INSTRUMENT type=\"zelosampler\" name=\"/etc/x\"/></P>", "Refused name \"/etc/x\"" },
        { "NoPlugin.preset", "<P><INSTRUMENT type=\"plugin\"/></P>", "Missing PLUGIN tag\n" },
        { "Unknown.preset", "<P><INSTRUMENT type=\"plugin\"><PLUGIN name=\"Synth\"/></INSTRUMENT></P>",
          "No plugin found matching \"Synth\"\nCouldn't parse plugin" },
        { "TypeOnly.preset", "<P><INSTRUMENT type=\"plugin\"><PLUGIN type=\"reverb\"/></INSTRUMENT></P>",
          "No plugin found for type \"reverb\"\n" },
        { "Nothing.preset", "<P><INSTRUMENT type=\"plugin\"><PLUGIN/></INSTRUMENT></P>",
          "No \"name\" or \"id\" attribute for plugin\n" },
        { "Broken.preset", "<P><INSTRUMENT type=\"zelosampler\">", "Couldn't read preset file " },
    };
    for (const auto& c : cases)
    {
        // The cases share one instrument, so each load also shows that the refusal before it left
        // the instrument able to take another.
        const auto printed = load (c.file, c.text, false);
        // A message needs only to occur somewhere in the output. The one for Unknown.preset spans
        // a line break, which also fixes the order of its two lines.
        EXPECT_NE (printed.find (c.message), std::string::npos) << c.file << " printed: " << printed;
    }
    // None of the refusals took the sampler of the earlier load away before its own replacement.
    EXPECT_NE (instrument->getSampler(), nullptr);
}

TEST_F (PresetReading, PluginElementsAndParametersReadAsWritten)
{
    auto parse = [this] (const std::string& xml, Instrument::PluginInfo& info, Instrument::PluginPreset& preset,
                         std::vector<Instrument::PluginParam>& params)
    {
        const auto element = juce::parseXML (juce::String (xml));
        CapturedOutput output;
        // The numbers 1 and 3 are not in the XML; they are handed through and come back as
        // info.kind and info.effectSlot below.
        return instrument->parsePlugin (*element, 1, 3, info, preset, params);
    };

    Instrument::PluginInfo info;
    Instrument::PluginPreset preset;
    std::vector<Instrument::PluginParam> params;
    // Three bytes without a terminating zero. The framework's base64 form differs from the
    // standard one and carries the size, so the state has to be written with its own encoder.
    juce::MemoryBlock state ("abc", 3);
    ASSERT_TRUE (parse ("<PLUGIN id=\"VST3:x\"><STATE>" + state.toBase64Encoding().toStdString() + "</STATE>"
                            "<PARAM name=\"Cut\" min=\"0.2\" max=\"0.8\"/>"
                            "<PARAM name=\"Res\" cc=\"74\" is14bit=\"True\" min=\"0.2\" max=\"0.8\" default=\"0.5\"/>"
                            "<PARAM name=\"Wide\" cc=\"75\" is14bit=\"true\"/></PLUGIN>",
                        info, preset, params));
    EXPECT_EQ (info.identifier, "VST3:x");
    EXPECT_EQ (info.kind, 1);
    EXPECT_EQ (info.effectSlot, 3u);
    EXPECT_EQ (preset.source, 0);
    EXPECT_EQ (preset.state, state);
    ASSERT_EQ (params.size(), 3u);
    // "Cut" names no controller, so its 0.2 and 0.8 are ignored and the range stays 0 to 1. "Res"
    // has the same numbers with a controller, and there they are used.
    EXPECT_FALSE (params[0].hasCc);
    EXPECT_EQ (params[0].min, 0.0f);  // min and max count only with a controller
    EXPECT_EQ (params[0].max, 1.0f);
    EXPECT_TRUE (params[1].hasCc);
    EXPECT_EQ (params[1].cc, 74);
    EXPECT_FALSE (params[1].is14bit);  // only "true" exactly
    EXPECT_FLOAT_EQ (params[1].min, 0.2f);
    EXPECT_TRUE (params[1].hasDefault);
    EXPECT_FLOAT_EQ (params[1].defaultValue, 0.5f);
    EXPECT_TRUE (params[2].is14bit);
}

TEST_F (PresetReading, TransformsAreReadInOrderAndCompleteOnesOnly)
{
    int32_t status = -1;
    // Three transforms: "Ceil" with a capital is not the keyword, so the first only renumbers; the
    // second also raises the value to full; the third has no dst_cc and is dropped without failing
    // the load.
    load ("Transforms.preset",
          "<P><INSTRUMENT type=\"zelosampler\"/>"
          "<TRANSFORM src_cc=\"300\" dst_cc=\"1\" value=\"Ceil\"/>"
          "<TRANSFORM src_cc=\"20\" dst_cc=\"74\" value=\"ceil\"/>"
          "<TRANSFORM src_cc=\"21\"/></P>",
          true, &status);
    EXPECT_EQ (status, TrackStatus::connected);

    // What the filter hands its instrument, seen by a probe on its MIDI output:
    // controller 44 (300 & 0xff) becomes 1, 20 becomes 74 at full value.
    struct MidiProbe : ProcessorBase
    {
        // Has no audio buses, as it takes part in the graph through MIDI alone.
        MidiProbe() : ProcessorBase (BusesProperties()) {}
        const juce::String getName() const override { return "Probe"; }
        // The graph refuses a MIDI connection to a processor that does not accept MIDI, so
        // addConnection below depends on this.
        bool acceptsMidi() const override { return true; }
        void prepareToPlay (double, int) override {}
        void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
        {
            for (const auto meta : midi)
                if (meta.getMessage().isController())
                    seen.emplace_back (meta.getMessage().getControllerNumber(), meta.getMessage().getControllerValue());
        }
        std::vector<std::pair<int, int>> seen;
    };
    auto& graph = rig->player.getGraph();
    // The probe joins the graph behind the player's own edits, which the rest
    // over a silent graph follows: every block is rendered here.
    rig->player.setRestEnabled (false);
    auto probeOwner = std::make_unique<MidiProbe>();
    // Taken before the graph becomes the owner. It stays valid until the node is removed at the
    // end of the test, after its last use.
    auto* probe = probeOwner.get();
    const auto probeNode = graph.addNode (std::move (probeOwner));
    ASSERT_TRUE (graph.addConnection ({ { instrument->getMidiFilterNode()->nodeID, juce::AudioProcessorGraph::midiChannelIndex },
                                        { probeNode->nodeID, juce::AudioProcessorGraph::midiChannelIndex } }));
    rig->render();  // a new filter's first block ends every note instead of playing

    // Two controller messages on channel 1: controller 44 with value 5 and controller 20 with
    // value 1.
    const uint8_t bytes[] = { 0xB0, 44, 5, 0xB0, 20, 1 };
    rig->player.processMidiInput ("", bytes, sizeof (bytes));
    // The input is only queued until a block is rendered; the probe sees nothing before this.
    rig->render();
    // 300 & 0xff is 44, so the first message becomes controller 1 and keeps its 5. The second
    // becomes controller 74, and "ceil" lifts its 1 to 127.
    EXPECT_EQ (probe->seen, (std::vector<std::pair<int, int>> { { 1, 5 }, { 74, 127 } }));

    // A preset that is not well-formed leaves the chain as it plays, rewrites included.
    const auto printed = load ("Broken.preset", "<P><TRANSFORM src_cc=\"20\" dst_cc=\"75\"/>", false);
    EXPECT_NE (printed.find ("Couldn't read preset file " + pathOf (folder.getChildFile ("Broken.preset"))), std::string::npos);
    // Emptied so that the next check sees the second round alone. Had the broken preset been
    // applied, controller 20 would now arrive as 75.
    probe->seen.clear();
    rig->player.processMidiInput ("", bytes, sizeof (bytes));
    rig->render();
    EXPECT_EQ (probe->seen, (std::vector<std::pair<int, int>> { { 1, 5 }, { 74, 127 } }));
    EXPECT_NE (instrument->getSampler(), nullptr);
    // Takes out and frees the probe; its pointer must not be used after this.
    graph.removeNode (probeNode->nodeID);
}

// A load adds many tracks that share a few presets: within one batch each
// file is parsed once, so a file changed after its first read still gives
// what was first read, until the batch ends.
TEST (PresetReads, ABatchParsesEachFileOnceAndForgetsItsFilesAtItsEnd)
{
    const auto folder = makeTemporaryFolder ("reads");
    const auto preset = folder.getChildFile ("Kit.preset");
    const auto state = folder.getChildFile ("Kit.samplerpreset");
    writeText (preset, "<P><INSTRUMENT type=\"zelosampler\" name=\"Kit\"/></P>");
    writeText (state, "{\"version\": 1}");

    // Reads the preset through the given reader and returns its instrument type, or "none" if
    // there is no document. The type names the version on disk that was parsed.
    auto instrumentType = [&] (PresetReads& reads)
    {
        const auto document = reads.presetDocument (pathOf (preset));
        return document == nullptr ? juce::String ("none")
                                   : firstChildNamed (*document, "INSTRUMENT")->getStringAttribute ("type");
    };
    // Does the same for the sampler state; 0 stands for a state without a version.
    auto stateVersion = [&] (PresetReads& reads)
    {
        juce::var parsed;
        EXPECT_TRUE (reads.samplerState (pathOf (state), parsed));
        return (int) parsed.getProperty ("version", 0);
    };
    // Changes both files on disk together, so the document and the state can each be checked for a
    // stale or a fresh read.
    auto rewrite = [&] (int version)
    {
        writeText (preset, "<P><INSTRUMENT type=\"sampler" + std::to_string (version) + "\"/></P>");
        writeText (state, "{\"version\": " + std::to_string (version) + "}");
    };

    PresetReads reads;
    // Outside a batch, every read sees the file as it is.
    EXPECT_EQ (instrumentType (reads), "zelosampler");
    EXPECT_EQ (stateVersion (reads), 1);
    rewrite (2);
    EXPECT_EQ (instrumentType (reads), "sampler2");
    EXPECT_EQ (stateVersion (reads), 2);

    reads.beginBatch();
    // The first read inside the batch fetches version 2 from disk, and this is what the batch then
    // holds on to.
    EXPECT_EQ (instrumentType (reads), "sampler2");
    EXPECT_EQ (stateVersion (reads), 2);
    rewrite (3);
    // The files now say 3, but the batch answers from what it parsed before.
    EXPECT_EQ (instrumentType (reads), "sampler2");
    EXPECT_EQ (stateVersion (reads), 2);
    reads.endBatch();

    // endBatch dropped the held results, so the same reader goes back to the disk and finds
    // version 3.
    EXPECT_EQ (instrumentType (reads), "sampler3");
    EXPECT_EQ (stateVersion (reads), 3);
}

TEST (PresetReads, FilesThatDoNotReadAreReadAgainForEveryTrack)
{
    const auto folder = makeTemporaryFolder ("reads");
    const auto preset = folder.getChildFile ("Broken.preset");
    const auto state = folder.getChildFile ("Broken.samplerpreset");
    writeText (preset, "<P><INSTRUMENT type=\"zelosampler\">");
    writeText (state, "{ not json");

    PresetReads reads;
    reads.beginBatch();
    // Two passes stand for two tracks sharing the files. The message must be printed on both,
    // which shows that a failed parse is not kept by the batch.
    for (int track = 0; track < 2; ++track)
    {
        CapturedOutput output;
        EXPECT_EQ (reads.presetDocument (pathOf (preset)), nullptr);
        EXPECT_NE (output.out().find ("Couldn't read preset file "), std::string::npos) << "track " << track;
        // Starts with a value, so the void result below must have been set by the call.
        juce::var parsed { 1 };
        // True says that the file was there and could be read, not that it held JSON; unreadable
        // JSON gives a void value. Only the missing file below returns false, so callers have to
        // check both.
        EXPECT_TRUE (reads.samplerState (pathOf (state), parsed));
        EXPECT_TRUE (parsed.isVoid());
    }
    juce::var parsed;
    EXPECT_FALSE (reads.samplerState (pathOf (folder.getChildFile ("Gone.samplerpreset")), parsed));

    // Mended within the batch, they read at once.
    writeText (preset, "<P><INSTRUMENT type=\"zelosampler\"/></P>");
    writeText (state, "{\"version\": 4}");
    // The batch is still open here. A failure kept from the loop above would return null again.
    EXPECT_NE (reads.presetDocument (pathOf (preset)), nullptr);
    EXPECT_TRUE (reads.samplerState (pathOf (state), parsed));
    EXPECT_EQ ((int) parsed.getProperty ("version", 0), 4);
    reads.endBatch();
}
