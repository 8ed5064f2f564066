/*
 * Holds the naming table of the module types and uses it to sort the player's presets by module.
 * groupPresetsByModule matches each preset's name against the prefixes and stores it under a
 * readable display name. The other preset functions search those groups, which the caller keeps
 * and passes in. Apart from the constant tables, no state is shared.
 */
#include "Data/ModuleNames.h"

#include <algorithm>

#include <fmt/format.h>

#include "Data/SafeNames.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
struct ModuleNaming
{
    const char* displayName;
    const char* presetPrefix;
    const char* defaultPreset;
};

// A type without a row gets three empty texts, so callers need no check of their own. Its empty
// prefix also makes groupPresetsByModule skip it.
const ModuleNaming& namingOf (Module type)
{
    static const ModuleNaming none { "", "", "" };
    // Types 6 and 7 share the prefix "Lirado-", so a preset named that way is listed for both.
    // "VemoLirado-" does not match it, because prefixes are compared from the first character.
    static const std::map<int32_t, ModuleNaming> table {
        { 1, { "Area", "Area-", "" } },
        { 3, { "Orbelle", "Orbelle-", "" } },
        { 5, { "Pads", "Pads-", "Hip Hop" } },
        { 6, { "Lirado", "Lirado-", "Guitar Clean" } },
        { 7, { "Grand Lirado", "Lirado-", "Guitar Clean" } },
        { 9, { "Lanetto", "Lanetto-", "" } },
        { 10, { "Cirvo", "Cirvo-", "" } },
        { 12, { "Synth", "Synth-", "Synth Pluck" } },
        { 14, { "Tonvex", "Tonvex-", "Synth Wave" } },
        { 17, { "Grand Keyvo", "KV-", "Synth Pluck" } },
        { 22, { "Vemo Keys", "VemoKeys-", "Synth Pluck" } },
        { 23, { "Vemo Tonvex", "VemoTonvex-", "Synth Wave" } },
        { 24, { "Vemo Lirado", "VemoLirado-", "Guitar Clean" } },
        { 25, { "Vemo Pads", "VemoPads-", "Hip Hop" } },
    };
    const auto found = table.find (static_cast<int32_t> (type));
    return found != table.end() ? found->second : none;
}

bool isCapital (char c)
{
    return c >= 'A' && c <= 'Z';
}

// Guards the use of a type as an index into presetsByModule.
bool isModuleIndex (int32_t value)
{
    return value >= firstModuleValue && value <= lastModuleValue;
}
} // namespace

std::string moduleDisplayName (Module type)
{
    return namingOf (type).displayName;
}

std::string modulePresetPrefix (Module type)
{
    return namingOf (type).presetPrefix;
}

bool isEffectModule (Module type)
{
    switch (static_cast<int32_t> (type))
    {
        case 1: case 3: case 9: case 10: return true;
        default: return false;
    }
}

const std::array<uint32_t, 17>& moduleColourTable()
{
    static const std::array<uint32_t, 17> table {
        0xFFFFFFFF, 0xFFBB1E10, 0xFF4189DD, 0xFFD7E300, 0xFF903373, 0xFFD62598, 0xFF28C85A, 0xFFFF6C2F, 0xFF7F7F7F,
        0xFF0076CC, 0xFF00B2DE, 0xFF36CCDA, 0xFF7BDDD8, 0xFFFFCE00, 0xFFFF9F00, 0xFFFF6900, 0xFFEB4703,
    };
    return table;
}

uint32_t colorFromIndex (int index)
{
    const auto& table = moduleColourTable();
    // The negative test comes first, since the cast would turn a negative index into a huge one.
    if (index < 0 || static_cast<size_t> (index) >= table.size())
        return 0;
    return table[static_cast<size_t> (index)];
}

// Starts a new piece at each capital and puts a space only after a piece longer than one
// character. "HipHop" splits into an empty piece, "Hip" and "Hop", so no space leads the name;
// "DJKit" splits into "D", "J" and "Kit" and is joined without spaces.
std::string presetDisplayName (const std::string& rest)
{
    std::vector<std::string> pieces (1);
    for (char c : rest)
    {
        if (isCapital (c))
            pieces.emplace_back();
        pieces.back() += c;
    }

    std::string name = pieces.front();
    for (size_t i = 1; i < pieces.size(); ++i)
    {
        if (pieces[i - 1].size() > 1)
            name += ' ';
        name += pieces[i];
    }
    return name;
}

// Returns one group per category in the same order, even when no preset matched. Two presets of a
// category that end up with the same display name for a module share one entry, and the later one
// wins.
std::vector<PresetGroup> groupPresetsByModule (const std::vector<Player::PresetCategory>& categories)
{
    std::vector<PresetGroup> groups;
    groups.reserve (categories.size());
    for (const auto& category : categories)
    {
        PresetGroup group;
        group.name = category.name;

        // Points into the caller's categories, which outlive this loop; the names and options are
        // copied into the group below.
        std::vector<const Player::PresetInfo*> usable;
        for (const auto& preset : category.presets)
        {
            if (isSafeFileName (preset.name))
                usable.push_back (&preset);
            else
                ZeLib::log ("Ignoring preset \"{}\" of \"{}\": its name is not a plain file name", preset.name, category.name);
        }

        for (int32_t m = firstModuleValue; m <= lastModuleValue; ++m)
        {
            const auto prefix = modulePresetPrefix (static_cast<Module> (m));
            if (prefix.empty())
                continue;
            auto& byName = group.presetsByModule[static_cast<size_t> (m)];
            for (const auto* preset : usable)
                if (preset->name.compare (0, prefix.size(), prefix) == 0)
                    byName[presetDisplayName (preset->name.substr (prefix.size()))] = { preset->name, preset->options };
        }
        groups.push_back (std::move (group));
    }
    return groups;
}

// Names are sorted within each group but not across groups, and a name offered by two groups
// appears twice.
std::vector<std::string> presetNamesForModule (const std::vector<PresetGroup>& groups, Module type)
{
    std::vector<std::string> names;
    const auto m = static_cast<int32_t> (type);
    if (! isModuleIndex (m))
        return names;
    for (const auto& group : groups)
        for (const auto& [name, entry] : group.presetsByModule[static_cast<size_t> (m)])
            names.push_back (name);
    return names;
}

std::string defaultPresetForModule (const std::vector<PresetGroup>& groups, Module type)
{
    const auto names = presetNamesForModule (groups, type);
    const std::string preferred = namingOf (type).defaultPreset;
    if (! preferred.empty() && std::find (names.begin(), names.end(), preferred) != names.end())
        return preferred;
    // The last name belongs to the last group that has presets for this type, not to the
    // alphabetically last of all groups.
    return names.empty() ? std::string() : names.back();
}

// When nothing matches, found is left as it was, so callers must go by the return value.
bool findPresetForModule (const std::vector<PresetGroup>& groups, const std::string& displayName, Module type,
                          PresetEntry& found)
{
    const auto m = static_cast<int32_t> (type);
    if (! isModuleIndex (m))
        return false;
    for (const auto& group : groups)
    {
        const auto& byName = group.presetsByModule[static_cast<size_t> (m)];
        const auto entry = byName.find (displayName);
        if (entry != byName.end())
        {
            found = entry->second;
            return true;
        }
    }
    return false;
}

// Numbers start at 0 for each call: with "Pads0" taken the result is "Pads1". The loop ends only
// once isTaken returns false, so it must not refuse every name.
std::string makeUniqueModuleName (Module type, const std::function<bool (const std::string&)>& isTaken)
{
    const auto base = moduleDisplayName (type);
    for (uint64_t n = 0;; ++n)
    {
        auto candidate = fmt::format ("{}{}", base, n);
        if (! isTaken (candidate))
            return candidate;
    }
}

} // namespace Zelo::Vemo::Data
