// What the views read of the pads: kinds, options, octave ranges and the
// areas they hit-test.

#include <gtest/gtest.h>

#include "Data/Pads/PadKinds.h"

namespace Zelo::Vemo::Data
{
namespace
{

// The loop casts plain numbers on both sides of the four pad types, so createPad must answer null
// for a value that names no pad instead of assuming a valid enumerator. Types 21 and 26 are the
// nearest misses. The casts below then pin which class goes with which number.
TEST (CreatePad, GivesAPadOnlyForThePlayingSurfaces)
{
    for (int type = -1; type <= 30; ++type)
    {
        auto pad = createPad (static_cast<Module> (type));
        EXPECT_EQ (pad != nullptr, type >= 22 && type <= 25) << "type " << type;
    }
    // The pad is a temporary that lives until the end of the full expression, so the pointer from
    // get() may be compared here but not kept for a later line.
    EXPECT_NE (dynamic_cast<PianoPad*> (createPad (static_cast<Module> (22)).get()), nullptr);
    EXPECT_NE (dynamic_cast<KeysPad*> (createPad (static_cast<Module> (23)).get()), nullptr);
    EXPECT_NE (dynamic_cast<GuitarPad*> (createPad (static_cast<Module> (24)).get()), nullptr);
    EXPECT_NE (dynamic_cast<DrumPad*> (createPad (static_cast<Module> (25)).get()), nullptr);
}

TEST (PadOptions, OfferTheStoredValuesWithTheirLabelsInDisplayOrder)
{
    using Values = std::vector<std::pair<std::string, std::string>>;
    // The pad made here is gone at the end of the statement while the reference is used further
    // down, so the list must not be a member of the pad. The address check at the end of the test
    // holds that rule.
    const auto& keys = createPad (Module::VemoTonvex)->getOptions();
    ASSERT_EQ (keys.size(), 2u);
    EXPECT_EQ (keys[0].name, "rootNote");
    // Vectors compare element by element, so a changed order fails as well as a changed text. The
    // first of a pair is the stored value and the second the label, which may hold a line break.
    EXPECT_EQ (keys[0].values,
               (Values { { "c", "C" }, { "f", "F" }, { "asharp", "A#\n(Bb)" }, { "dsharp", "D#\n(Eb)" }, { "gsharp", "G#\n(Ab)" },
                         { "csharp", "C#\n(Db)" }, { "fsharp", "F#\n(Gb)" }, { "b", "B" }, { "", "E" }, { "a", "A" },
                         { "d", "D" }, { "g", "G" } }));
    EXPECT_EQ (keys[1].name, "scale");
    EXPECT_EQ (keys[1].values, (Values { { "chromatic", "Chromatic" }, { "minoraeolien", "Minor\n(aeolien)" },
                                         { "majorionien", "Major\n(ionien)" }, { "pentaminor", "Penta\nMinor" },
                                         { "", "Penta\nMajor" } }));

    const auto& guitar = createPad (Module::VemoLirado)->getOptions();
    ASSERT_EQ (guitar.size(), 1u);
    EXPECT_EQ (guitar[0].name, "tuning");
    EXPECT_EQ (guitar[0].values, (Values { { "", "E Standard" }, { "opend", "Open D" }, { "fifths", "Fifths" },
                                           { "dropc", "Drop C" }, { "dropd", "Drop D" }, { "ebstandard", "Eb Standard" } }));

    EXPECT_TRUE (createPad (Module::VemoKeys)->getOptions().empty());
    EXPECT_TRUE (createPad (Module::VemoPads)->getOptions().empty());
    // One shared list per kind.
    EXPECT_EQ (&createPad (Module::VemoTonvex)->getOptions(), &keys);
}

TEST (PadOctaves, DrumsHaveOneOctaveTheOthersSevenShifts)
{
    // Both ends belong to the range: -2 to 4 is seven shifts, while 0 to 0 for the drums leaves
    // one.
    EXPECT_EQ (createPad (Module::VemoKeys)->getOctaveRange(), std::make_pair (-2, 4));
    EXPECT_EQ (createPad (Module::VemoTonvex)->getOctaveRange(), std::make_pair (-2, 4));
    EXPECT_EQ (createPad (Module::VemoLirado)->getOctaveRange(), std::make_pair (-2, 4));
    EXPECT_EQ (createPad (Module::VemoPads)->getOctaveRange(), std::make_pair (0, 0));
}

// Rectangles are x, y, width and height. For type 22 the label's x lies midway between the outer
// edges of down and up, (0.149 + 0.2219 + 0.0444) / 2 = 0.20765, and its y half a button above
// them, 0.0448 - 0.1333 / 2 = -0.02185. For types 24 and 25 it lies below the two buttons.
struct AreaCase
{
    int type;
    juce::Point<float> label;
    juce::Rectangle<float> down, up, play, record;
};

TEST (PadAreas, SitWhereTheModulePicturesHaveTheirButtons)
{
    const AreaCase cases[] = {
        { 22, { 0.20765f, -0.02185f }, { 0.149f, 0.0448f, 0.0444f, 0.1333f }, { 0.2219f, 0.0448f, 0.0444f, 0.1333f },
          { 0.7927f, 0.0448f, 0.0444f, 0.1333f }, { 0.867f, 0.0448f, 0.0444f, 0.1333f } },
        { 23, { 0.20765f, -0.00535f }, { 0.149f, 0.0613f, 0.0444f, 0.1335f }, { 0.2219f, 0.0613f, 0.0444f, 0.1335f },
          { 0.7905f, 0.0613f, 0.0444f, 0.1335f }, { 0.8645f, 0.0613f, 0.0444f, 0.1335f } },
        { 24, { 0.08265f, 0.93205f }, { 0.024f, 0.7319f, 0.0448f, 0.1335f }, { 0.0969f, 0.7319f, 0.0448f, 0.1335f },
          { 0.023f, 0.1357f, 0.0448f, 0.1335f }, { 0.0969f, 0.1357f, 0.0448f, 0.1335f } },
        { 25, { 0.09485f, 0.93625f }, { 0.0361f, 0.7352f, 0.0448f, 0.1344f }, { 0.109f, 0.7352f, 0.0448f, 0.1344f },
          { 0.035f, 0.1402f, 0.0448f, 0.1344f }, { 0.109f, 0.1402f, 0.0448f, 0.1344f } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.type);
        const auto pad = createPad (static_cast<Module> (c.type));
        // These comparisons have no tolerance, so a pad must yield the same floats as the table.
        EXPECT_EQ (pad->getOctaveLabelPosition(), c.label);
        EXPECT_EQ (pad->getOctaveDownArea(), c.down);
        EXPECT_EQ (pad->getOctaveUpArea(), c.up);
        EXPECT_EQ (pad->getPlayArea(), c.play);
        EXPECT_EQ (pad->getRecordArea(), c.record);

        // The four buttons never overlap, so a click hits at most one, and an
        // area holds its top-left corner but not its far edges.
        const juce::Rectangle<float> areas[] = { c.down, c.up, c.play, c.record };
        for (size_t i = 0; i < 4; ++i)
        {
            EXPECT_TRUE (areas[i].contains (areas[i].getTopLeft()));
            EXPECT_FALSE (areas[i].contains (areas[i].getBottomRight()));
            // Starting at i + 1 tests each of the six pairs once and never an area against itself.
            for (size_t j = i + 1; j < 4; ++j)
                EXPECT_FALSE (areas[i].intersects (areas[j])) << i << " and " << j;
        }
    }
}

} // namespace
} // namespace Zelo::Vemo::Data
