#pragma once

// The pads' base configuration images and the diff texts that adapt them to
// the track's options. The definitions are generated at build time by
// MakePadConfigurationData.cpp (which documents the image layouts); nothing
// here is written by hand.

#include <array>
#include <cstdint>

namespace Zelo::Vemo::Data::PadData
{

struct PatchText
{
    const char* value; // the option value that selects the text
    const char* text;
};

extern const std::array<uint8_t, 768> pianoPadBaseImage;
extern const std::array<uint8_t, 716> keysPadBaseImage;
extern const std::array<uint8_t, 364> guitarPadBaseImage;
extern const std::array<uint8_t, 460> drumPadBaseImage;

// Piano and keys: switches the module to the host-built configuration.
extern const char* const hostConfigurationPatch;

extern const char* const pianoFlagsPatch;
extern const char* const pianoNoGlissandoPatch;

extern const char* const keysGlissandoPatch;
extern const std::array<PatchText, 4> keysScalePatchTexts;
extern const std::array<PatchText, 11> keysRootNotePatchTexts;

extern const char* const guitarStringNumbersPatch;
extern const char* const guitarNoGlissandoPatch;
extern const std::array<PatchText, 3> guitarBendingPatchTexts;
extern const char* const guitarDefaultBendingPatch;
extern const std::array<PatchText, 5> guitarTuningPatchTexts;

extern const char* const drumPatch;

} // namespace Zelo::Vemo::Data::PadData
