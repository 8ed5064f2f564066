#pragma once

// Project files written before the envelope existed (version 0) stored the
// pitch bends of some instruments for a wider bend range than the instruments
// now have. Reading such a file scales those bends back around the centre.

#include <map>
#include <string>
#include <utility>

#include "Data/Clip.h"

namespace Zelo::Vemo::Data
{

// Instrument display name -> (numerator, denominator) of the bend scaling.
const std::map<std::string, std::pair<int, int>>& pitchBendRangeTable();

// Rescales every pitch bend of the clip when the instrument has an entry;
// other instruments' clips are left as they are.
void rescaleLegacyPitchBends (Clip& clip, const std::string& instrument);

} // namespace Zelo::Vemo::Data
