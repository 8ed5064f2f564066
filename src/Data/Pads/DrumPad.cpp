/*
 * Describes the drum pad: its option list, its control areas, its configuration and its cursors.
 * The instrument data is ignored, so every instrument gets the same configuration and zones.
 */
#include "Data/Pads/ConfigurationBuilder.h"
#include "Data/Pads/LayoutZones.h"
#include "Data/Pads/PadConfigurationData.h"
#include "Data/Pads/PadKinds.h"

namespace Zelo::Vemo::Data
{

const std::vector<PadOption>& DrumPad::getOptions() const { return drumPadOptions(); }
std::pair<int, int> DrumPad::getOctaveRange() const { return { 0, 0 }; }
juce::Point<float> DrumPad::getOctaveLabelPosition() const { return { 0.09485f, 0.93625f }; }
juce::Rectangle<float> DrumPad::getOctaveDownArea() const { return { 0.0361f, 0.7352f, 0.0448f, 0.1344f }; }
juce::Rectangle<float> DrumPad::getOctaveUpArea() const { return { 0.109f, 0.7352f, 0.0448f, 0.1344f }; }
juce::Rectangle<float> DrumPad::getPlayArea() const { return { 0.035f, 0.1402f, 0.0448f, 0.1344f }; }
juce::Rectangle<float> DrumPad::getRecordArea() const { return { 0.109f, 0.1402f, 0.0448f, 0.1344f }; }

std::vector<uint8_t> DrumPad::buildConfiguration (const InstrumentData&) const
{
    // Read once, on the first call, and kept for the life of the program; the builder holds only a
    // reference to it.
    static const auto base = ConfigurationBuilder::readBase (PadData::drumPadBaseImage);
    ConfigurationBuilder builder (base);
    builder.apply (PadData::drumPatch);
    return builder.result();
}

MidiCursors DrumPad::createMidiCursors (const InstrumentData&, float marginX, float marginY) const
{
    using namespace LayoutZones;
    MidiCursors cursors;
    // Both zones go in one call so that they can drive a single cursor, each leaving the other's
    // coordinate unset.
    cursors.addZones ({ fixedController (12, false, { 0.6579f + marginX / 2, unset }, { 0.9319f - marginX / 2, unset }),
                        fixedController (13, true, { unset, 0.9155f - marginY / 2 }, { unset, 0.0937f + marginY / 2 }) });

    // Notes rise from left to right, then row by row with falling y: note 36 sits at (0.23575,
    // 0.81845) and note 47 at (0.552, 0.1842). Each pad is its own group.
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const float x = static_cast<float> (c) / 3.0f * 0.31625f + 0.23575f;
            const float y = (1.0f - static_cast<float> (r) / 2.0f) * 0.63425f + 0.1842f;
            cursors.addZones ({ noteAt (0, 36 + 4 * r + c, false, { x, y }) });
        }
    return cursors;
}

} // namespace Zelo::Vemo::Data
