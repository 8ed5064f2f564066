/*
 * Builds the configuration bytes and the cursor layout of the seventeen-key pad from its
 * glissando, scale and root note options. The bytes come from the base image plus the texts chosen
 * by option value, the layout from the scale and root tables behind those texts. Unknown scale or
 * root values fall back to the base setting in the layout.
 */
#include "Data/Pads/ConfigurationBuilder.h"
#include "Data/Pads/LayoutZones.h"
#include "Data/Pads/PadConfigurationData.h"
#include "Data/Pads/PadKinds.h"
#include "Data/Pads/PadPatches.h"
#include "Data/Pads/PadTables.h"

namespace Zelo::Vemo::Data
{

const std::vector<PadOption>& KeysPad::getOptions() const { return keysPadOptions(); }
std::pair<int, int> KeysPad::getOctaveRange() const { return { -2, 4 }; }
juce::Point<float> KeysPad::getOctaveLabelPosition() const { return { 0.20765f, -0.00535f }; }
juce::Rectangle<float> KeysPad::getOctaveDownArea() const { return { 0.149f, 0.0613f, 0.0444f, 0.1335f }; }
juce::Rectangle<float> KeysPad::getOctaveUpArea() const { return { 0.2219f, 0.0613f, 0.0444f, 0.1335f }; }
juce::Rectangle<float> KeysPad::getPlayArea() const { return { 0.7905f, 0.0613f, 0.0444f, 0.1335f }; }
juce::Rectangle<float> KeysPad::getRecordArea() const { return { 0.8645f, 0.0613f, 0.0444f, 0.1335f }; }

std::vector<uint8_t> KeysPad::buildConfiguration (const InstrumentData& instrumentData) const
{
    static const auto base = ConfigurationBuilder::readBase (PadData::keysPadBaseImage);
    ConfigurationBuilder builder (base);
    builder.apply (PadData::hostConfigurationPatch);
    if (isOptionTrue (instrumentData, "glissando"))
        builder.apply (PadData::keysGlissandoPatch);
    // Both add to the base notes, so together they give the scale on the root.
    builder.applyChosen (keysScalePatches(), readOption (instrumentData, "scale"));
    // Example for key 1, base note 54: "chromatic" moves it by -1 and root "c" by -4, giving 49,
    // which is one semitone above 48.
    builder.applyChosen (keysRootNotePatches(), readOption (instrumentData, "rootNote"));
    return builder.result();
}

MidiCursors KeysPad::createMidiCursors (const InstrumentData& options, float marginX, float marginY) const
{
    using namespace LayoutZones;
    const int root = rootNoteFor (readOption (options, "rootNote"));
    const auto offsets = keysPadOffsets (scaleIntervalsFor (readOption (options, "scale")));

    MidiCursors cursors;
    cursors.addZones ({ fixedController (12, false, { 0.3284f + marginX / 2, 0.1277f }, { 0.7283f - marginX / 2, 0.1277f }) });
    // Unlike the strip above, this zone is per finger and its ends mirror each other around zero,
    // so no vertical offset falls midway between 0 and 127.
    cursors.addZones ({ makeZone (MidiCursors::controllerKind, 0, 74, 0, true, true, 0, 127, { unset, 0.36335f - marginY / 2 },
                                  { unset, marginY / 2 - 0.36335f }) });

    for (size_t i = 0; i < offsets.size(); ++i)
    {
        // Keys are evenly spaced whatever the scale: i = 0 gives 0.03205 and i = 16 gives 0.96825,
        // 0.9362 apart, the width the glissando zone uses.
        const float x = static_cast<float> (i) * 0.0625f * 0.9362f + 0.03205f;
        cursors.addZones ({ noteAt (0, root + offsets[i], true, { x, 0.61925f }) });
    }

    if (isOptionTrue (options, "glissando"))
    {
        // 170 bend units per semitone between the first and last key. Major pentatonic spans 38
        // semitones, so the range is 1732 to 14652; a scale spanning more than 48 would push the
        // lower end below 0.
        const int span = 170 * offsets.back();
        cursors.addZones ({ fingerBend (0, 8192 - span, 8192 + span, { -0.9362f, unset }, { 0.9362f, unset }) });
    }
    else
    {
        cursors.addZones ({ fingerBend (0, 7168, 9216, { -0.012f, unset }, { 0.012f, unset }) });
    }
    return cursors;
}

} // namespace Zelo::Vemo::Data
