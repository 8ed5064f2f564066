/*
 * Declares one stateless class per playing surface, each filling in the Pad interface, together
 * with the option lists they offer. Callers get an instance through createPad and work with it as
 * a Pad. For one set of options, buildConfiguration gives the bytes for the board and
 * createMidiCursors the zones that follow its MIDI, so a change to notes, channels or bends in one
 * has to be matched in the other.
 */
#pragma once

// The four playing-surface pads.

#include "Data/Pads/Pad.h"

namespace Zelo::Vemo::Data
{

// These four return references to tables built on first use and kept until the program ends, so
// callers may hold on to them. The piano and drum lists are empty.
const std::vector<PadOption>& pianoPadOptions();
const std::vector<PadOption>& keysPadOptions();
const std::vector<PadOption>& guitarPadOptions();
const std::vector<PadOption>& drumPadOptions();

// Twenty-five keys with a touch strip (module 22).
class PianoPad final : public Pad
{
public:
    const std::vector<PadOption>& getOptions() const override;
    std::pair<int, int> getOctaveRange() const override;
    juce::Point<float> getOctaveLabelPosition() const override;
    juce::Rectangle<float> getOctaveDownArea() const override;
    juce::Rectangle<float> getOctaveUpArea() const override;
    juce::Rectangle<float> getPlayArea() const override;
    juce::Rectangle<float> getRecordArea() const override;
    std::vector<uint8_t> buildConfiguration (const InstrumentData& instrumentData) const override;
    MidiCursors createMidiCursors (const InstrumentData& options, float marginX, float marginY) const override;
};

// Seventeen keys on a chosen scale and root (module 23).
class KeysPad final : public Pad
{
public:
    const std::vector<PadOption>& getOptions() const override;
    std::pair<int, int> getOctaveRange() const override;
    juce::Point<float> getOctaveLabelPosition() const override;
    juce::Rectangle<float> getOctaveDownArea() const override;
    juce::Rectangle<float> getOctaveUpArea() const override;
    juce::Rectangle<float> getPlayArea() const override;
    juce::Rectangle<float> getRecordArea() const override;
    // Reads "glissando", "scale" and "rootNote". The last two adjust the same note bytes and are
    // summed, so neither replaces the other.
    std::vector<uint8_t> buildConfiguration (const InstrumentData& instrumentData) const override;
    // Half of each margin is taken off both ends of the controller zones; the key positions ignore
    // the margins.
    MidiCursors createMidiCursors (const InstrumentData& options, float marginX, float marginY) const override;
};

// Six strings of eight frets, one MIDI channel per string (module 24).
class GuitarPad final : public Pad
{
public:
    const std::vector<PadOption>& getOptions() const override;
    std::pair<int, int> getOctaveRange() const override;
    juce::Point<float> getOctaveLabelPosition() const override;
    juce::Rectangle<float> getOctaveDownArea() const override;
    juce::Rectangle<float> getOctaveUpArea() const override;
    juce::Rectangle<float> getPlayArea() const override;
    juce::Rectangle<float> getRecordArea() const override;
    // Reads "glissando", "bending" and "tuning". The bending amount is written even when glissando
    // is on, although the layout then ignores it.
    std::vector<uint8_t> buildConfiguration (const InstrumentData& instrumentData) const override;
    // Makes one zone group per string on channels 1 to 6, so a bend on one string's channel is
    // kept apart from the others.
    MidiCursors createMidiCursors (const InstrumentData& options, float marginX, float marginY) const override;
};

// Twelve pads with an XY area, one octave only (module 25).
class DrumPad final : public Pad
{
public:
    const std::vector<PadOption>& getOptions() const override;
    std::pair<int, int> getOctaveRange() const override;
    juce::Point<float> getOctaveLabelPosition() const override;
    juce::Rectangle<float> getOctaveDownArea() const override;
    juce::Rectangle<float> getOctaveUpArea() const override;
    juce::Rectangle<float> getPlayArea() const override;
    juce::Rectangle<float> getRecordArea() const override;
    std::vector<uint8_t> buildConfiguration (const InstrumentData& instrumentData) const override;
    MidiCursors createMidiCursors (const InstrumentData& options, float marginX, float marginY) const override;
};

} // namespace Zelo::Vemo::Data
