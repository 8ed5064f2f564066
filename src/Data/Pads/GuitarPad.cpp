/*
 * Turns the guitar options into board configuration bytes and into the matching cursor layout. The
 * configuration starts from the base image and takes texts for string numbers, glissando, bending
 * and tuning; the layout reads the tables those texts are generated from. Pass both methods the
 * same options, or the cursors will sit on other notes than the board is configured for.
 */
#include "Data/Pads/ConfigurationBuilder.h"
#include "Data/Pads/LayoutZones.h"
#include "Data/Pads/PadConfigurationData.h"
#include "Data/Pads/PadKinds.h"
#include "Data/Pads/PadPatches.h"
#include "Data/Pads/PadTables.h"

namespace Zelo::Vemo::Data
{

const std::vector<PadOption>& GuitarPad::getOptions() const { return guitarPadOptions(); }
std::pair<int, int> GuitarPad::getOctaveRange() const { return { -2, 4 }; }
juce::Point<float> GuitarPad::getOctaveLabelPosition() const { return { 0.08265f, 0.93205f }; }
juce::Rectangle<float> GuitarPad::getOctaveDownArea() const { return { 0.024f, 0.7319f, 0.0448f, 0.1335f }; }
juce::Rectangle<float> GuitarPad::getOctaveUpArea() const { return { 0.0969f, 0.7319f, 0.0448f, 0.1335f }; }
juce::Rectangle<float> GuitarPad::getPlayArea() const { return { 0.023f, 0.1357f, 0.0448f, 0.1335f }; }
juce::Rectangle<float> GuitarPad::getRecordArea() const { return { 0.0969f, 0.1357f, 0.0448f, 0.1335f }; }

std::vector<uint8_t> GuitarPad::buildConfiguration (const InstrumentData& instrumentData) const
{
    static const auto base = ConfigurationBuilder::readBase (PadData::guitarPadBaseImage);
    ConfigurationBuilder builder (base);
    builder.apply (PadData::guitarStringNumbersPatch);
    // The base image has glissando on for each string, so the text is needed to switch it off, and
    // an absent key switches it off too.
    if (! isOptionTrue (instrumentData, "glissando"))
        builder.apply (PadData::guitarNoGlissandoPatch);

    // The bending setting is always written: its default is no bending.
    const auto bending = bendingPatches().find (readOption (instrumentData, "bending"));
    builder.apply (bending != bendingPatches().end() ? bending->second.c_str() : PadData::guitarDefaultBendingPatch);

    // A tuning text holds just the strings that differ from standard: "dropd" rewrites the first
    // string from 40 to 38 and leaves the other five.
    builder.applyChosen (guitarTuningPatches(), readOption (instrumentData, "tuning"));
    return builder.result();
}

MidiCursors GuitarPad::createMidiCursors (const InstrumentData& options, float marginX, float marginY) const
{
    using namespace LayoutZones;
    const auto& tuning = guitarTuningFor (readOption (options, "tuning"));

    MidiCursors cursors;
    cursors.addZones ({ fixedController (12, false, { 0.8066f + marginX / 2, unset }, { 0.9326f - marginX / 2, unset }),
                        fixedController (13, true, { unset, 0.9113f - marginY / 2 }, { unset, 0.0882f + marginY / 2 }) });

    // With no bending the bend zone's range is a single value; MidiCursors
    // then maps every bend onto the zone's start, so the zone stays inert.
    const bool glissando = isOptionTrue (options, "glissando");
    const int bending = bendingAmountFor (readOption (options, "bending"));

    for (int j = 0; j < 6; ++j)
    {
        const int channel = j + 1;
        std::vector<MidiCursors::Zone> group;
        // Glissando replaces bending in the layout. Its range is 8192 plus or minus 1330, 190 for
        // each of the seven fret steps, spread over the same 0.5048 width the frets span.
        if (glissando)
            group.push_back (fingerBend (channel, 6862, 9522, { -0.5048f, unset }, { 0.5048f, unset }));
        else
            group.push_back (fingerBend (channel, 8192, 8192 + bending, { unset, 0.0f }, { unset, -0.02f }));

        // The first string lies lowest on the picture: j = 0 gives y 0.83515, j = 5 gives 0.16965.
        const float y = (1.0f - static_cast<float> (j) / 5.0f) * 0.6655f + 0.16965f;
        for (int f = 0; f < 8; ++f)
        {
            const float x = static_cast<float> (f) / 7.0f * 0.5048f + 0.2121f;
            // The first column is the open note: standard string 0 runs from 40 at x 0.2121 to 47
            // at x 0.7169.
            group.push_back (noteAt (channel, tuning[static_cast<size_t> (j)] + f, true, { x, y }));
        }
        cursors.addZones (std::move (group));
    }
    return cursors;
}

} // namespace Zelo::Vemo::Data
