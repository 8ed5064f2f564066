#pragma once

// The musical tables of the playing-surface pads: root notes, scales, guitar
// tunings and bending amounts. The configuration patches are generated from
// them at build time and the cursor layouts read them at run time, so the two
// can never disagree. Plain standard-library code: the build-time generator
// compiles this file too.

#include <array>
#include <map>
#include <string>
#include <vector>

namespace Zelo::Vemo::Data
{

// The lowest key's note in the keys pad's own configuration (E).
constexpr int baseRootNote = 52;

using GuitarTuning = std::array<int, 6>;

// Root-note option value -> MIDI note of the lowest key ("e" and the empty
// value have no entry: the base image is in E).
const std::map<std::string, int>& rootNoteNumbers();

// Scale option value -> the scale's steps in semitones (the empty value, the
// major pentatonic, has no entry).
const std::map<std::string, std::vector<int>>& scaleIntervals();
const std::vector<int>& pentaMajorIntervals();

// Tuning option value -> open-string notes, low to high (E standard has no
// entry).
const std::map<std::string, GuitarTuning>& guitarTuningNotes();
const GuitarTuning& standardTuningNotes();

// Bending option value -> pitch-bend range used by the guitar pad.
const std::map<std::string, int>& bendingAmounts();

// White (0), black (1) and missing (2) keys of the piano, two octaves' worth.
const std::array<int, 14>& pianoKeyPattern();

// Lookups with the defaults that stand for an absent option or a value no
// table holds.
int rootNoteFor (const std::string& value);
const std::vector<int>& scaleIntervalsFor (const std::string& value);
const GuitarTuning& guitarTuningFor (const std::string& value);
int bendingAmountFor (const std::string& value);

// Offsets of the keys pad's 17 keys from its root: offset(0) = 0, each next
// key one step of the scale higher, cycling through the steps.
std::array<int, 17> keysPadOffsets (const std::vector<int>& intervals);

} // namespace Zelo::Vemo::Data
