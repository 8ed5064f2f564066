/*
 * Holds the note, scale, tuning and bending tables, with lookups that replace an unknown value by
 * the default. The cursor layouts and the generator of the patch texts both read them, so an edit
 * here changes both. Adding or removing a root, scale, tuning or bending entry also means changing
 * the matching array size in PadConfigurationData.h.
 */
#include "Data/Pads/PadTables.h"

namespace Zelo::Vemo::Data
{

const std::map<std::string, int>& rootNoteNumbers()
{
    // "asharp" and "b" lie below "c", which keeps the roots within 46 to 57. E has no entry and
    // comes from baseRootNote.
    static const std::map<std::string, int> table {
        { "c", 48 }, { "csharp", 49 }, { "d", 50 }, { "dsharp", 51 }, { "f", 53 }, { "fsharp", 54 },
        { "g", 55 }, { "gsharp", 56 }, { "a", 57 }, { "asharp", 46 }, { "b", 47 },
    };
    return table;
}

const std::map<std::string, std::vector<int>>& scaleIntervals()
{
    // Each list holds the steps between neighbouring notes and adds up to 12, one octave.
    static const std::map<std::string, std::vector<int>> table {
        { "chromatic", { 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1 } },
        { "majorionien", { 2, 2, 1, 2, 2, 2, 1 } },
        { "minoraeolien", { 2, 1, 2, 2, 1, 2, 2 } },
        { "pentaminor", { 3, 2, 2, 3, 2 } },
    };
    return table;
}

const std::vector<int>& pentaMajorIntervals()
{
    static const std::vector<int> steps { 2, 2, 3, 2, 3 };
    return steps;
}

const std::map<std::string, GuitarTuning>& guitarTuningNotes()
{
    static const std::map<std::string, GuitarTuning> table {
        { "dropc", { 36, 43, 48, 53, 57, 62 } },
        { "dropd", { 38, 45, 50, 55, 59, 64 } },
        { "ebstandard", { 39, 44, 49, 54, 58, 63 } },
        { "fifths", { 36, 43, 50, 57, 64, 67 } },
        { "opend", { 38, 45, 50, 54, 57, 62 } },
    };
    return table;
}

const GuitarTuning& standardTuningNotes()
{
    static const GuitarTuning notes { 40, 45, 50, 55, 59, 64 };
    return notes;
}

const std::map<std::string, int>& bendingAmounts()
{
    // Amounts must fit three digits, since the patch overwrites exactly three characters: 50 is
    // written as 050.
    static const std::map<std::string, int> table { { "soft", 50 }, { "medium", 150 }, { "high", 300 } };
    return table;
}

const std::array<int, 14>& pianoKeyPattern()
{
    static const std::array<int, 14> pattern { 0, 1, 0, 1, 0, 2, 0, 1, 0, 1, 0, 1, 0, 2 };
    return pattern;
}

int rootNoteFor (const std::string& value)
{
    const auto found = rootNoteNumbers().find (value);
    return found != rootNoteNumbers().end() ? found->second : baseRootNote;
}

const std::vector<int>& scaleIntervalsFor (const std::string& value)
{
    const auto found = scaleIntervals().find (value);
    return found != scaleIntervals().end() ? found->second : pentaMajorIntervals();
}

const GuitarTuning& guitarTuningFor (const std::string& value)
{
    const auto found = guitarTuningNotes().find (value);
    return found != guitarTuningNotes().end() ? found->second : standardTuningNotes();
}

int bendingAmountFor (const std::string& value)
{
    const auto found = bendingAmounts().find (value);
    return found != bendingAmounts().end() ? found->second : 0;
}

std::array<int, 17> keysPadOffsets (const std::vector<int>& intervals)
{
    std::array<int, 17> offsets {};
    // Running sum that repeats the steps: 2, 2, 3, 2, 3 gives 0, 2, 4, 7, 9, 12, 14 and so on up
    // to 38. The empty check avoids a modulo by zero and leaves all offsets at 0.
    for (size_t i = 1; i < offsets.size(); ++i)
        offsets[i] = offsets[i - 1] + (intervals.empty() ? 0 : intervals[(i - 1) % intervals.size()]);
    return offsets;
}

} // namespace Zelo::Vemo::Data
