// Module names, preset prefixes, default instruments, colours, the per-module
// preset lists, invented names and the checks on names that become files.

#include <algorithm>
#include <climits>

#include <gtest/gtest.h>

#include "Data/ModuleNames.h"
#include "Data/SafeNames.h"
#include "TestSupport.h"

namespace Zelo::Vemo::Data
{
namespace
{

// The type is a plain int, so the table can also hold numbers that belong to no module, such as 2
// or -1, and check what each function returns for them.
struct ModuleCase
{
    int type;
    const char* displayName;
    const char* prefix;
    const char* defaultPreset;
    bool effect;
};

// Prefixes cannot be worked out from the display names: 6 and 7 share "Lirado-", and 17 uses
// "KV-". Numbers without a module must give empty strings and count as no effect.
const ModuleCase moduleCases[] = {
    { 0, "", "", "", false },
    { 1, "Area", "Area-", "", true },
    { 2, "", "", "", false },
    { 3, "Orbelle", "Orbelle-", "", true },
    { 5, "Pads", "Pads-", "Hip Hop", false },
    { 6, "Lirado", "Lirado-", "Guitar Clean", false },
    { 7, "Grand Lirado", "Lirado-", "Guitar Clean", false },
    { 9, "Lanetto", "Lanetto-", "", true },
    { 10, "Cirvo", "Cirvo-", "", true },
    { 11, "", "", "", false },
    { 12, "Synth", "Synth-", "Synth Pluck", false },
    { 14, "Tonvex", "Tonvex-", "Synth Wave", false },
    { 17, "Grand Keyvo", "KV-", "Synth Pluck", false },
    { 21, "", "", "", false },
    { 22, "Vemo Keys", "VemoKeys-", "Synth Pluck", false },
    { 23, "Vemo Tonvex", "VemoTonvex-", "Synth Wave", false },
    { 24, "Vemo Lirado", "VemoLirado-", "Guitar Clean", false },
    { 25, "Vemo Pads", "VemoPads-", "Hip Hop", false },
    { 26, "", "", "", false },
    { -1, "", "", "", false },
};

// Turns a shown name back into the form used in preset names, "Hip Hop" into "HipHop", so the
// table needs only one spelling.
std::string withoutSpaces (std::string text)
{
    text.erase (std::remove (text.begin(), text.end(), ' '), text.end());
    return text;
}

// One preset location offering every module's prefix with a given rest.
Player::PresetCategory categoryWith (const std::string& name, const std::vector<std::string>& presetNames)
{
    // The location's name is stored in each preset's options under "from", so a test can tell
    // which location a found preset came from.
    Player::PresetCategory category { name, {} };
    for (const auto& preset : presetNames)
        category.presets.push_back ({ preset, { { "from", name } } });
    return category;
}

TEST (ModuleNames, NamesPrefixesDefaultsAndKinds)
{
    for (const auto& c : moduleCases)
    {
        SCOPED_TRACE (c.type);
        const auto type = static_cast<Module> (c.type);
        EXPECT_EQ (moduleDisplayName (type), c.displayName);
        EXPECT_EQ (modulePresetPrefix (type), c.prefix);
        EXPECT_EQ (isEffectModule (type), c.effect);

        // The default is taken when offered among others that sort after it.
        std::vector<std::string> offered { std::string (c.prefix) + "ZzzLast" };
        // For type 5 the offer is "Pads-ZzzLast" and "Pads-HipHop", and "Hip Hop" must win
        // although it sorts first. Types without a usual preset get the last one, "Zzz Last".
        // Without a prefix, "ZzzLast" belongs to no module and the answer is empty.
        if (*c.defaultPreset != 0)
            offered.push_back (std::string (c.prefix) + withoutSpaces (c.defaultPreset));
        const auto groups = groupPresetsByModule ({ categoryWith ("Factory", offered) });
        const std::string expected = *c.defaultPreset != 0 ? c.defaultPreset : (*c.prefix != 0 ? "Zzz Last" : "");
        EXPECT_EQ (defaultPresetForModule (groups, type), expected);
    }
}

TEST (ModuleNames, ColoursOutsideTheTableAreZero)
{
    // The table covers 0 to 16. The index is signed, so both ends need a check, and INT_MIN and
    // INT_MAX test the extremes. Each colour in the table has full alpha, so 0 cannot be mistaken
    // for one of them.
    const std::pair<int, uint32_t> cases[] = {
        { 0, 0xFFFFFFFF },  { 1, 0xFFBB1E10 },  { 2, 0xFF4189DD },  { 3, 0xFFD7E300 },  { 4, 0xFF903373 },
        { 5, 0xFFD62598 },  { 6, 0xFF28C85A },  { 7, 0xFFFF6C2F },  { 8, 0xFF7F7F7F },  { 9, 0xFF0076CC },
        { 10, 0xFF00B2DE }, { 11, 0xFF36CCDA }, { 12, 0xFF7BDDD8 }, { 13, 0xFFFFCE00 }, { 14, 0xFFFF9F00 },
        { 15, 0xFFFF6900 }, { 16, 0xFFEB4703 }, { 17, 0 },          { -1, 0 },          { INT_MAX, 0 },
        { INT_MIN, 0 },
    };
    for (const auto& [index, argb] : cases)
        EXPECT_EQ (colorFromIndex (index), argb) << index;
}

TEST (ModuleNames, PresetNamesAreSpacedAtWordCapitals)
{
    // A space goes before a capital whose preceding character is not itself a capital. So
    // "808Drums" is split after the 8 and "HipHOP" once, while "DJKit" stays whole. A digit starts
    // no new word.
    const std::pair<const char*, const char*> cases[] = {
        { "HipHop", "Hip Hop" },     { "GuitarClean", "Guitar Clean" }, { "808Drums", "808 Drums" },
        { "DJKit", "DJKit" },        { "HipHOP", "Hip HOP" },           { "", "" },
        { "lower", "lower" },        { "A", "A" },                      { "RockKit2", "Rock Kit2" },
        { "SynthPadsX", "Synth Pads X" },
    };
    for (const auto& [rest, shown] : cases)
        EXPECT_EQ (presetDisplayName (rest), shown) << rest;
}

TEST (ModuleNames, PresetsAreGroupedPerLocationAndModule)
{
    // "Other" has no module prefix and shows up nowhere. "VemoPads-HipHop" contains "Pads-" but
    // does not start with it, so it must not count as a preset of Pads.
    const auto groups = groupPresetsByModule ({
        categoryWith ("Factory", { "Pads-", "Lirado-GuitarClean", "Pads-RockKit", "Pads-FunkKit", "Synth-Pluck", "Other" }),
        categoryWith ("Song", { "Pads-FunkKit", "VemoPads-HipHop" }),
    });
    ASSERT_EQ (groups.size(), 2u);
    EXPECT_EQ (groups[0].name, "Factory");

    // Names are sorted within a location, and locations keep their order. "Funk Kit" therefore
    // appears twice, once for each location, and "Pads-" alone gives the empty name.
    EXPECT_EQ (presetNamesForModule (groups, Module::Pads), (std::vector<std::string> { "", "Funk Kit", "Rock Kit", "Funk Kit" }));
    EXPECT_EQ (presetNamesForModule (groups, Module::Lirado), (std::vector<std::string> { "Guitar Clean" }));
    // Both Lirado modules use the same prefix, so the one preset is listed for each of them.
    EXPECT_EQ (presetNamesForModule (groups, Module::GrandLirado), (std::vector<std::string> { "Guitar Clean" }));
    EXPECT_TRUE (presetNamesForModule (groups, static_cast<Module> (40)).empty());

    PresetEntry entry;
    // The search takes the shown name, while the entry keeps the full preset name and its options.
    ASSERT_TRUE (findPresetForModule (groups, "Funk Kit", Module::Pads, entry));
    EXPECT_EQ (entry.presetName, "Pads-FunkKit");
    EXPECT_EQ (entry.options.at ("from"), "Factory"); // the first location wins
    ASSERT_TRUE (findPresetForModule (groups, "", Module::Pads, entry));
    EXPECT_EQ (entry.presetName, "Pads-");
    EXPECT_FALSE (findPresetForModule (groups, "Hip Hop", Module::Pads, entry));
    // A module number outside the known range finds nothing and must not be used as an index.
    EXPECT_FALSE (findPresetForModule (groups, "Hip Hop", static_cast<Module> (-3), entry));
}

TEST (ModuleNames, DefaultIsTheLastOfferedWhenTheUsualOneIsMissing)
{
    // The kits are given in unsorted order. The last in sorted order is "Rock Kit"; taking the
    // last one given would return "Funk Kit".
    const auto kits = groupPresetsByModule ({ categoryWith ("Factory", { "Pads-RockKit", "Pads-FunkKit" }) });
    EXPECT_EQ (defaultPresetForModule (kits, Module::Pads), "Rock Kit");
    EXPECT_EQ (defaultPresetForModule (groupPresetsByModule ({}), Module::Pads), "");
}

TEST (ModuleNames, PresetNamesThatAreNotPlainFileNamesAreLeftOut)
{
    ::Zelo::Test::CapturedOutput output;
    // Names with a slash or backslash, or with a leading tilde, are dropped. The output is
    // captured before the call because refused names are reported there, and the checks below look
    // for two of them.
    const auto groups = groupPresetsByModule ({ categoryWith (
        "Factory", { "Pads-..\\..\\Evil", "Pads-a/b", "Pads-Ok", "~Pads-Home", "Pads-Dots..", "/Pads-Abs", "Pads-Pad..Soft" }) });
    // Dots without a separator lead nowhere: "Dots.." and "Pad..Soft" are plain names.
    EXPECT_EQ (presetNamesForModule (groups, Module::Pads), (std::vector<std::string> { "Dots..", "Ok", "Pad.. Soft" }));
    EXPECT_NE (output.out().find ("Pads-..\\..\\Evil"), std::string::npos);
    EXPECT_NE (output.out().find ("Pads-a/b"), std::string::npos);
}

TEST (ModuleNames, NewNamesTakeTheFirstFreeNumber)
{
    const std::vector<std::string> tracks { "Synth0", "Synth2", "Pads1" };
    // Stands in for the lookup of names in use. Counting starts at 0 and stops at the first gap,
    // so Synth gets 1 although Synth2 exists.
    auto taken = [&] (const std::string& name) { return std::find (tracks.begin(), tracks.end(), name) != tracks.end(); };
    EXPECT_EQ (makeUniqueModuleName (Module::Synth, taken), "Synth1");
    EXPECT_EQ (makeUniqueModuleName (Module::Pads, taken), "Pads0");
    EXPECT_EQ (makeUniqueModuleName (Module::GrandLirado, taken), "Grand Lirado0");
    // Type 2 has an empty display name, so only the number is left.
    EXPECT_EQ (makeUniqueModuleName (static_cast<Module> (2), taken), "0");
}

TEST (SafeNames, RefuseAnythingThatCouldLeaveItsFolder)
{
    // Separators are refused anywhere and a tilde only at the start. "." and ".." are refused only
    // as whole names, so "..." and "a..b" pass. The empty name passes too, so a caller that needs
    // a name has to check for that itself.
    const std::pair<const char*, bool> cases[] = {
        { "Hip Hop", true },      { "Pads0", true },       { "808 Drums", true },  { "", true },
        { "a.b", true },          { "tilde~inside", true }, { "../up", false },    { "..", false },
        { "a..b", true },         { "Pad..Soft", true },   { ".", false },        { "...", true },        { "a/b", false },        { "a\\b", false },      { "/etc/passwd", false },
        { "~", false },           { "~user", false },      { "C:\\x", false },     { "\\\\server\\share", false },
    };
    for (const auto& [name, safe] : cases)
        EXPECT_EQ (isSafeFileName (name), safe) << name;
}

TEST (SafeNames, NamesAreCheckedOnWhatTheyDecodeTo)
{
    // The framework decodes C0 AE as '.': these would be "../up" and a hidden ".e0".
    for (const char* name : { "\xc0\xae\xc0\xae\xc0\xafup", "\xc0\xae" "e0", "\xe0\x80\xae\xe0\x80\xae", "Gu\xf0r\xfan", "\xff" })
        EXPECT_FALSE (isSafeFileName (name)) << name;
    // Letters outside ASCII are fine when they are well-formed UTF-8. The same name written with
    // single bytes is refused above.
    EXPECT_TRUE (isSafeFileName ("Gu\xc3\xb0r\xc3\xban"));
}

TEST (SafeNames, ProjectFilesAreShownWithoutFolderAndExtension)
{
    // Only the last extension is removed, so "My.Song.v2" keeps its dots. Dots in a folder name do
    // not count, and a name without an extension is shown whole.
    const std::pair<const char*, const char*> cases[] = {
        { "/home/me/Music/Zelo Vemo Projects/My Song.zproj", "My Song" },
        { "/home/me/Music/My.Song.v2.zproj", "My.Song.v2" },
        { "/home/me/Music/no extension", "no extension" },
        { "/home/me/dotted.folder/plain", "plain" },
    };
    for (const auto& [path, shown] : cases)
        EXPECT_EQ (fileDisplayName (juce::File (path)), shown) << path;
}

} // namespace
} // namespace Zelo::Vemo::Data
