#pragma once

// The fixed vocabulary of the module types and colours: display names, the
// prefixes by which preset files declare their module, default instruments,
// the colour table, the grouping of the player's preset list per module, and
// the names invented for new tracks and effects.

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "HW/ModuleTypes.h"
#include "Player/PlayerTypes.h"

namespace Zelo::Vemo::Data
{

constexpr size_t moduleTypeCount = 26;

std::string moduleDisplayName (Module type);
std::string modulePresetPrefix (Module type);
bool isEffectModule (Module type);

// The 17 module colours, 32-bit ARGB.
const std::array<uint32_t, 17>& moduleColourTable();

// ARGB of a colour index; 0 for an index outside the table.
uint32_t colorFromIndex (int index);

// "HipHop" -> "Hip Hop", "808Drums" -> "808 Drums"; runs of single capitals
// stay together ("DJKit").
std::string presetDisplayName (const std::string& rest);

struct PresetEntry
{
    std::string presetName; // the preset's name in the player
    std::map<std::string, std::string> options;
};

// The presets of one location of the player, per module type, by display name.
struct PresetGroup
{
    std::string name;
    std::array<std::map<std::string, PresetEntry>, moduleTypeCount> presetsByModule;
};

// Presets whose name is not a plain file name are left out, with a line.
std::vector<PresetGroup> groupPresetsByModule (const std::vector<Player::PresetCategory>& categories);

std::vector<std::string> presetNamesForModule (const std::vector<PresetGroup>& groups, Module type);

// The type's default instrument when offered, else the last name offered,
// else the empty text (no track or effect is made then).
std::string defaultPresetForModule (const std::vector<PresetGroup>& groups, Module type);

// The first group that offers the display name for the type.
bool findPresetForModule (const std::vector<PresetGroup>& groups, const std::string& displayName, Module type,
                          PresetEntry& found);

// The first of "<display name>0", "<display name>1", ... that isTaken refuses.
std::string makeUniqueModuleName (Module type, const std::function<bool (const std::string&)>& isTaken);

} // namespace Zelo::Vemo::Data
