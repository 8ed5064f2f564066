/*
 * Picks the pad object for a module number, reads option texts from the instrument data, and holds
 * the lists of choices the pads offer. The stored values in those lists are the lookup keys of the
 * patch and note tables, so they must be spelled alike in both places. A value without a table
 * entry gets the default setting.
 */
#include "Data/Pads/Pad.h"

#include "Data/Pads/PadKinds.h"

namespace Zelo::Vemo::Data
{

std::unique_ptr<Pad> createPad (Module type)
{
    switch (static_cast<int32_t> (type))
    {
        case 22: return std::make_unique<PianoPad>();
        case 23: return std::make_unique<KeysPad>();
        case 24: return std::make_unique<GuitarPad>();
        case 25: return std::make_unique<DrumPad>();
        default: break;
    }
    return nullptr;
}

std::string readOption (const InstrumentData& data, const std::string& key)
{
    // An absent key and a stored empty text give the same result, which is why the default choices
    // can use "" as their value.
    const auto found = data.find (key);
    return found != data.end() ? found->second : std::string();
}

bool isOptionTrue (const InstrumentData& data, const std::string& key)
{
    return readOption (data, key) == "true";
}

const std::vector<PadOption>& pianoPadOptions()
{
    static const std::vector<PadOption> options;
    return options;
}

const std::vector<PadOption>& drumPadOptions()
{
    static const std::vector<PadOption> options;
    return options;
}

// Roots are listed in rising fourths (C, F, A# and so on), not by pitch.
const std::vector<PadOption>& keysPadOptions()
{
    // The empty value is the base configuration's own setting (E, major
    // pentatonic), so choosing it applies no patch.
    static const std::vector<PadOption> options {
        { "rootNote",
          { { "c", "C" }, { "f", "F" }, { "asharp", "A#\n(Bb)" }, { "dsharp", "D#\n(Eb)" }, { "gsharp", "G#\n(Ab)" },
            { "csharp", "C#\n(Db)" }, { "fsharp", "F#\n(Gb)" }, { "b", "B" }, { "", "E" }, { "a", "A" }, { "d", "D" },
            { "g", "G" } } },
        { "scale",
          { { "chromatic", "Chromatic" }, { "minoraeolien", "Minor\n(aeolien)" }, { "majorionien", "Major\n(ionien)" },
            { "pentaminor", "Penta\nMinor" }, { "", "Penta\nMajor" } } },
    };
    return options;
}

// Glissando and bending are read by GuitarPad too, but are not among the choices listed here.
const std::vector<PadOption>& guitarPadOptions()
{
    static const std::vector<PadOption> options {
        { "tuning",
          { { "", "E Standard" }, { "opend", "Open D" }, { "fifths", "Fifths" }, { "dropc", "Drop C" },
            { "dropd", "Drop D" }, { "ebstandard", "Eb Standard" } } },
    };
    return options;
}

} // namespace Zelo::Vemo::Data
