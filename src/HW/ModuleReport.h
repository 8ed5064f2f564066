#pragma once

#include <cstddef>
#include <cstdint>

namespace Zelo::Vemo::HW
{

// A module report: the name of a dump header from the board. "IFO2p?" (six
// characters) says position p is empty; "IFO2p?ttffccss" (fourteen) says a
// module of type tt with colour cc sits at position p, with two further
// values ff and ss. The letters may be in either case.
struct ModuleReport
{
    enum class Kind
    {
        notAReport,    // not for us: dropped without a word
        tooShort,      // 4 or 5 characters
        wrongSize,     // neither 6 nor 14 characters
        invalidType,   // type outside 0..25
        invalidColour, // colour outside 0..16
        disappeared,
        appeared
    };

    Kind kind = Kind::notAReport;
    int position = 0;
    int type = 0;
    int firstValue = 0;
    int colour = 0;
    int secondValue = 0;
};

// Reads a report; never reads outside [text, text + size).
ModuleReport parseModuleReport (const uint8_t* text, size_t size);

} // namespace Zelo::Vemo::HW
