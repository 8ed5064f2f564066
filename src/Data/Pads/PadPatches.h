#pragma once

// The option-chosen diff texts of the pads, by option value. A value with no
// entry applies no text (the bending default excepted, see GuitarPad).

#include <map>
#include <string>

namespace Zelo::Vemo::Data
{

const std::map<std::string, std::string>& keysScalePatches();
const std::map<std::string, std::string>& keysRootNotePatches();
const std::map<std::string, std::string>& guitarTuningPatches();
const std::map<std::string, std::string>& bendingPatches();

} // namespace Zelo::Vemo::Data
