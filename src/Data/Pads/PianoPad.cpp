/*
 * Builds the piano pad's two halves from the same options: the configuration bytes, made by
 * patching a base image, and the cursor zones that lay the keys out on screen. Both read the
 * glissando option, so a change to one side needs its match in the other.
 */
#include "Data/Pads/ConfigurationBuilder.h"
#include "Data/Pads/LayoutZones.h"
#include "Data/Pads/PadConfigurationData.h"
#include "Data/Pads/PadKinds.h"
#include "Data/Pads/PadTables.h"

namespace Zelo::Vemo::Data
{

const std::vector<PadOption>& PianoPad::getOptions() const { return pianoPadOptions(); }
std::pair<int, int> PianoPad::getOctaveRange() const { return { -2, 4 }; }
juce::Point<float> PianoPad::getOctaveLabelPosition() const { return { 0.20765f, -0.02185f }; }
juce::Rectangle<float> PianoPad::getOctaveDownArea() const { return { 0.149f, 0.0448f, 0.0444f, 0.1333f }; }
juce::Rectangle<float> PianoPad::getOctaveUpArea() const { return { 0.2219f, 0.0448f, 0.0444f, 0.1333f }; }
juce::Rectangle<float> PianoPad::getPlayArea() const { return { 0.7927f, 0.0448f, 0.0444f, 0.1333f }; }
juce::Rectangle<float> PianoPad::getRecordArea() const { return { 0.867f, 0.0448f, 0.0444f, 0.1333f }; }

std::vector<uint8_t> PianoPad::buildConfiguration (const InstrumentData& instrumentData) const
{
    // Read once, on the first call, and kept for later ones.
    static const auto base = ConfigurationBuilder::readBase (PadData::pianoPadBaseImage);
    ConfigurationBuilder builder (base);
    builder.apply (PadData::hostConfigurationPatch);
    builder.apply (PadData::pianoFlagsPatch);
    if (! isOptionTrue (instrumentData, "glissando"))
        builder.apply (PadData::pianoNoGlissandoPatch);
    return builder.result();
}

MidiCursors PianoPad::createMidiCursors (const InstrumentData& options, float marginX, float marginY) const
{
    using namespace LayoutZones;
    MidiCursors cursors;
    // Each end moves in by half of marginX: 0.02 gives 0.3384 to 0.7183.
    cursors.addZones ({ fixedController (12, false, { 0.3284f + marginX / 2, 0.11255f }, { 0.7283f - marginX / 2, 0.11255f }) });

    // The bend values lie 4100 either side of 8192, the MIDI pitch-bend centre, and the travel
    // equals the keyboard's width below.
    if (isOptionTrue (options, "glissando"))
        cursors.addZones ({ fingerBend (0, 4092, 12292, { -0.9295f, unset }, { 0.9295f, unset }) });

    const auto& pattern = pianoKeyPattern();
    int note = 48;
    for (int i = 0; i <= 28; ++i)
    {
        const auto kind = pattern[static_cast<size_t> (i % 14)];
        // A gap still takes up its column but uses no note, so the notes stay consecutive.
        if (kind == 2)
            continue;
        const bool black = kind == 1;
        // Column 0 lies at 0.0354, column 14 at 0.50015 and column 28 at 0.9649.
        const float x = static_cast<float> (i) / 28.0f * 0.9295f + 0.0354f;
        const float y = black ? 0.41135f : 0.6093f;
        const float depth = (black ? 0.1772f : 0.3741f) - marginY / 2;
        cursors.addZones ({ noteAt (0, note, true, { x, y }) });
        cursors.addZones ({ makeZone (MidiCursors::controllerKind, 0, 74, note, true, true, 0, 127, { unset, depth },
                                      { unset, -depth }) });
        ++note;
    }
    return cursors;
}

} // namespace Zelo::Vemo::Data
