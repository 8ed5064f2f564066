#pragma once

// One part of a song: a name and a length in bars; parts follow one another
// from bar 0.

#include <cstdint>
#include <string>

namespace Zelo::Vemo::Data
{

struct Part
{
    std::string name;
    int32_t bars = 1; // always above 0
};

} // namespace Zelo::Vemo::Data
