#pragma once

// What the rest of the system needs to know about each of the four playing
// surfaces: the options the module offers, its octave range, where the octave
// indicator and its four buttons sit on the module's picture, how its board
// configuration is built from the track's instrument data, and its cursor
// layout.
//
// A pad holds no state: make one with createPad, call it, drop it. Pads and
// their tables are immutable, so any thread may use them.

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <juce_graphics/juce_graphics.h>

#include "Data/MidiCursors.h"
#include "HW/ModuleTypes.h"

namespace Zelo::Vemo::Data
{

// One option of a pad: the key under which the chosen value is stored in the
// track's user options, and the (value, label) pairs in display order. The
// label may hold a line break.
struct PadOption
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> values;
};

using InstrumentData = std::map<std::string, std::string>;

class Pad
{
public:
    virtual ~Pad() = default;

    virtual const std::vector<PadOption>& getOptions() const = 0;

    // (lowest, highest) octave shift.
    virtual std::pair<int, int> getOctaveRange() const = 0;

    // Positions and areas as fractions of the module picture's width and
    // height from its top-left corner.
    virtual juce::Point<float> getOctaveLabelPosition() const = 0;
    virtual juce::Rectangle<float> getOctaveDownArea() const = 0;
    virtual juce::Rectangle<float> getOctaveUpArea() const = 0;
    virtual juce::Rectangle<float> getPlayArea() const = 0;
    virtual juce::Rectangle<float> getRecordArea() const = 0;

    // The module's configuration bytes for this instrument data (the preset's
    // options with the track's options laid over them); empty when building
    // failed.
    virtual std::vector<uint8_t> buildConfiguration (const InstrumentData& instrumentData) const = 0;

    virtual MidiCursors createMidiCursors (const InstrumentData& options, float marginX, float marginY) const = 0;
};

// A pad for the four playing-surface modules (22 to 25); null for any other.
std::unique_ptr<Pad> createPad (Module type);

// The stored value of an option; an absent key reads as the empty text.
std::string readOption (const InstrumentData& data, const std::string& key);

// Only the exact text "true" is true.
bool isOptionTrue (const InstrumentData& data, const std::string& key);

} // namespace Zelo::Vemo::Data
