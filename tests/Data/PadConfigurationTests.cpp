// The module configurations the pads build, checked byte by byte at the
// positions the board reads, for every option value the pads offer.

#include <gtest/gtest.h>

#include "Data/Pads/ConfigurationBuilder.h"
#include "Data/Pads/PadConfigurationData.h"
#include "Data/Pads/PadKinds.h"
#include "PadTestSupport.h"
#include "TestSupport.h"

namespace Zelo::Vemo::Data
{
namespace
{
using namespace PadTest;
using ::Zelo::Test::CapturedOutput;

// The zero bytes at the end are added as std::string parts, since a zero inside a literal would
// end the text early. They pad the block to a multiple of four: 47 characters and one zero make 48
// here, 25 and three make 28 in the next two.
const std::string pianoSettings = std::string ("l{2,3}.5=1024;l{2,3}.3=74;l{2,3}.12=64;c14.4=1;") + '\0';
const std::string keysSettings = std::string ("l3.5=1024;l3.2=1;c14.4=0;") + std::string (3, '\0');
const std::string guitarSettings = std::string ("c6.11=48;c6.6=800;c6.3=1;") + std::string (3, '\0');

// E, F sharp, G sharp, B and C sharp, repeated upwards from 52. These are the notes already in the
// keys base image, so they also serve wherever no known scale is chosen.
const std::vector<int> pentaMajorNotes { 52, 54, 56, 59, 61, 64, 66, 68, 71, 73, 76, 78, 80, 83, 85, 88, 90 };

TEST (PadBaseImages, HaveTheBoardsSizesTypesAndListedBytes)
{
    // Positions passed to byteAt and textAt count from 1, while indexing the vector counts from 0.
    // Position 29 is therefore base[28] in the tests below.
    const auto piano = toVector (PadData::pianoPadBaseImage);
    const auto keys = toVector (PadData::keysPadBaseImage);
    const auto guitar = toVector (PadData::guitarPadBaseImage);
    const auto drum = toVector (PadData::drumPadBaseImage);

    EXPECT_EQ (piano.size(), 768u);
    EXPECT_EQ (keys.size(), 716u);
    EXPECT_EQ (guitar.size(), 364u);
    EXPECT_EQ (drum.size(), 460u);
    EXPECT_EQ (byteAt (piano, 1), 22);
    EXPECT_EQ (byteAt (keys, 1), 23);
    EXPECT_EQ (byteAt (guitar, 1), 24);
    EXPECT_EQ (byteAt (drum, 1), 25);

    EXPECT_EQ (byteAt (piano, 10), 0x00);
    // The 25 keys have records of 20 bytes, so the last one's flag is at 27 + 20 * 24 = 507, well
    // before the settings text at 721.
    for (size_t k = 0; k < 25; ++k)
        EXPECT_EQ (byteAt (piano, 27 + 20 * k), 0xA9) << "key " << k;
    EXPECT_EQ (textAt (piano, 721, 768), pianoSettings);

    EXPECT_EQ (byteAt (keys, 10), 0x00);
    EXPECT_EQ (byteAt (keys, 11), 0xCC);
    for (size_t k = 0; k < 17; ++k)
    {
        EXPECT_EQ (byteAt (keys, 27 + 28 * k), 0x21) << "key " << k;
        EXPECT_EQ (byteAt (keys, 29 + 28 * k), pentaMajorNotes[k]) << "key " << k;
    }
    // 0x1C is 28, the length of the settings text from 689 to 716 with its padding. It has to
    // change whenever the text gets longer or shorter.
    EXPECT_EQ (byteAt (keys, 687), 0x1C);
    EXPECT_EQ (textAt (keys, 689, 716), keysSettings);

    const int strings[] = { 40, 45, 50, 55, 59, 64 };
    // Six records of 24 bytes hold the open strings from low E to high E. Position 30 is the same
    // 0x02 in each of them until the pad's patch numbers the strings.
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_EQ (byteAt (guitar, 29 + 24 * k), strings[k]);
        EXPECT_EQ (byteAt (guitar, 30 + 24 * k), 0x02);
        EXPECT_EQ (byteAt (guitar, 32 + 24 * k), 0x01);
    }
    EXPECT_EQ (byteAt (guitar, 335), 0x1C);
    EXPECT_EQ (textAt (guitar, 337, 364), guitarSettings);

    EXPECT_EQ (textAt (drum, 273, 280), "c2.4-12;");
    EXPECT_EQ (textAt (drum, 301, 308), "c2.4+12;");
}

// ---- piano

struct PianoCase
{
    const char* name;
    InstrumentData data;
    bool glissando;
};

// GoogleTest finds this by argument lookup and prints the case's name on a failure instead of its
// raw bytes.
void PrintTo (const PianoCase& c, std::ostream* os)
{
    *os << c.name;
}

class PianoConfiguration : public ::testing::TestWithParam<PianoCase>
{
};

TEST_P (PianoConfiguration, ChangesOnlyTheModeFlagsAndGlissandoSetting)
{
    const auto& c = GetParam();
    const auto base = toVector (PadData::pianoPadBaseImage);
    const auto built = configurationOf (22, c.data);
    ASSERT_EQ (built.size(), 768u);

    // Maps a position to its new byte. Position 10 becomes 0x01 in every case. The key flag loses
    // 0x08 of its 0xA9 in every case too, and keeps 0x80 only with glissando: 0xA1 against 0x21.
    std::map<size_t, int> expected { { 10, 0x01 } };
    for (size_t k = 0; k < 25; ++k)
        expected[27 + 20 * k] = c.glissando ? 0xA1 : 0x21;
    // Position 766 is the digit in "c14.4=1;", the 46th character of the text that starts at 721.
    if (! c.glissando)
        expected[766] = '0';
    // Compares the whole image, so a changed byte that is not in the map fails the test as well.
    EXPECT_EQ (differences (base, built), expected);
}

// Only the exact text "true" switches glissando on; other spellings, an empty value and a missing
// option leave it off. The case names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P (GlissandoValues, PianoConfiguration,
                          ::testing::Values (PianoCase { "true", { { "glissando", "true" } }, true },
                                             PianoCase { "absent", {}, false },
                                             PianoCase { "false", { { "glissando", "false" } }, false },
                                             PianoCase { "capitals", { { "glissando", "TRUE" } }, false },
                                             PianoCase { "capitalised", { { "glissando", "True" } }, false },
                                             PianoCase { "empty", { { "glissando", "" } }, false },
                                             PianoCase { "otherOptions", { { "scale", "chromatic" }, { "tuning", "dropd" } }, false }),
                          [] (const auto& info) { return std::string (info.param.name); });

// ---- keys

// Each scale's 17 notes on E, as the board's keys read them.
const std::map<std::string, std::vector<int>> scaleNotesOnE {
    { "chromatic", { 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63, 64, 65, 66, 67, 68 } },
    { "majorionien", { 52, 54, 56, 57, 59, 61, 63, 64, 66, 68, 69, 71, 73, 75, 76, 78, 80 } },
    { "minoraeolien", { 52, 54, 55, 57, 59, 60, 62, 64, 66, 67, 69, 71, 72, 74, 76, 78, 79 } },
    { "pentaminor", { 52, 55, 57, 59, 62, 64, 67, 69, 71, 74, 76, 79, 81, 83, 86, 88, 91 } },
    { "", pentaMajorNotes },
    { "lydian", pentaMajorNotes }, // not a scale the pad knows: nothing applied
};

// Semitones from E to the nearest root, from -6 to 5. A sharp is six away in both directions and
// goes down. An unknown root such as "h" shifts nothing.
const std::map<std::string, int> rootShifts {
    { "c", -4 }, { "csharp", -3 }, { "d", -2 }, { "dsharp", -1 }, { "f", 1 }, { "fsharp", 2 }, { "g", 3 },
    { "gsharp", 4 }, { "a", 5 }, { "asharp", -6 }, { "b", -5 }, { "", 0 }, { "e", 0 }, { "h", 0 },
};

TEST (KeysConfiguration, EveryScaleOnEveryRootWithAndWithoutGlissando)
{
    const auto base = toVector (PadData::keysPadBaseImage);
    for (const bool glissando : { false, true })
        for (const auto& [scale, notes] : scaleNotesOnE)
            for (const auto& [root, shift] : rootShifts)
            {
                SCOPED_TRACE ("scale '" + scale + "' root '" + root + "' glissando " + (glissando ? "on" : "off"));
                InstrumentData data;
                if (! scale.empty())
                    data["scale"] = scale;
                if (! root.empty())
                    data["rootNote"] = root;
                if (glissando)
                    data["glissando"] = "true";

                const auto built = configurationOf (23, data);
                // With glissando the settings text shrinks from 28 bytes to 20, and the whole
                // configuration from 716 to 708.
                ASSERT_EQ (built.size(), glissando ? 708u : 716u);

                std::map<size_t, int> expected { { 10, 0x01 } };
                // Only notes that differ from the base are listed, because differences reports no
                // equal bytes. Minor on E starts with 52 like the base, so its first key has no
                // entry.
                for (size_t k = 0; k < 17; ++k)
                    if (notes[k] + shift != base[28 + 28 * k])
                        expected[29 + 28 * k] = notes[k] + shift;

                if (! glissando)
                {
                    EXPECT_EQ (differences (base, built), expected);
                    continue;
                }

                // Glissando rewrites the settings block, so only the bytes
                // before it compare position for position.
                expected[11] = 0xC4;
                // Glissando adds 0x80 to the base flag 0x21 of each key.
                for (size_t k = 0; k < 17; ++k)
                    expected[27 + 28 * k] = 0xA1;
                auto changed = differences (base, built);
                changed.erase (changed.lower_bound (687), changed.end());
                expected.erase (expected.lower_bound (687), expected.end());
                EXPECT_EQ (changed, expected);
                // 0x14 is 20: the two settings take 10 and 8 characters, and two zeros fill them
                // up to a multiple of four.
                EXPECT_EQ (byteAt (built, 687), 0x14);
                EXPECT_EQ (textAt (built, 689, 708), std::string ("l3.5=1024;c14.4=1;") + std::string (2, '\0'));
            }
}

// The expected notes are written out here, so an error shared by the scale and shift tables above
// would still show. The first is 52 + 5 = 57.
TEST (KeysConfiguration, MinorOnAReadsTheNotesOfAMinor)
{
    const auto built = configurationOf (23, { { "scale", "minoraeolien" }, { "rootNote", "a" } });
    const int expected[] = { 57, 59, 60, 62, 64, 65, 67, 69, 71, 72, 74, 76, 77, 79, 81, 83, 84 };
    for (size_t k = 0; k < 17; ++k)
        EXPECT_EQ (byteAt (built, 29 + 28 * k), expected[k]) << "key " << k;
}

// ---- guitar

const std::map<std::string, std::vector<int>> tuningNotes {
    { "", { 40, 45, 50, 55, 59, 64 } },         { "dropc", { 36, 43, 48, 53, 57, 62 } },
    { "dropd", { 38, 45, 50, 55, 59, 64 } },    { "ebstandard", { 39, 44, 49, 54, 58, 63 } },
    { "fifths", { 36, 43, 50, 57, 64, 67 } },   { "opend", { 38, 45, 50, 54, 57, 62 } },
    { "nashville", { 40, 45, 50, 55, 59, 64 } },
};

// Each value has three digits, so the settings text has the same length for every bending. A
// missing or unknown value gives "000".
const std::map<std::string, std::string> bendingDigits {
    { "soft", "050" }, { "medium", "150" }, { "high", "300" }, { "", "000" }, { "extreme", "000" },
};

TEST (GuitarConfiguration, EveryTuningBendingAndGlissando)
{
    const auto base = toVector (PadData::guitarPadBaseImage);
    for (const bool glissando : { false, true })
        for (const auto& [tuning, notes] : tuningNotes)
            for (const auto& [bending, digits] : bendingDigits)
            {
                SCOPED_TRACE ("tuning '" + tuning + "' bending '" + bending + "' glissando " + (glissando ? "on" : "off"));
                InstrumentData data { { "glissando", glissando ? "true" : "false" } };
                if (! tuning.empty())
                    data["tuning"] = tuning;
                if (! bending.empty())
                    data["bending"] = bending;

                const auto built = configurationOf (24, data);
                ASSERT_EQ (built.size(), 364u);

                std::map<size_t, int> expected;
                for (size_t k = 0; k < 6; ++k)
                {
                    if (notes[k] != base[28 + 24 * k])
                        expected[29 + 24 * k] = notes[k];
                    // Each string gets its own number, 1 to 6, in place of the base's 0x02. The
                    // second string already has the right one, so no difference shows there.
                    if (k != 1)
                        expected[30 + 24 * k] = static_cast<int> (k + 1);
                    if (! glissando)
                        expected[32 + 24 * k] = 0x00;
                }
                auto changed = differences (base, built);
                // The settings block from 335 on is left out here and checked as text below, since
                // a longer value shifts the characters after it.
                changed.erase (changed.lower_bound (335), changed.end());
                EXPECT_EQ (changed, expected);

                // Without glissando, 1024 takes two characters more than 48, so the padding drops
                // from three zeros to one. Both texts come to 28 bytes, which is why 0x1C and the
                // size of 364 hold in either case.
                const auto settings = glissando ? "c6.11=48;c6.6=" + digits + ";c6.3=1;" + std::string (3, '\0')
                                                : "c6.11=1024;c6.6=" + digits + ";c6.3=1;" + std::string (1, '\0');
                EXPECT_EQ (byteAt (built, 335), 0x1C);
                EXPECT_EQ (textAt (built, 337, 364), settings);
            }
}

// ---- drum

TEST (DrumConfiguration, IgnoresTheInstrumentData)
{
    const auto base = toVector (PadData::drumPadBaseImage);
    // These are the two digits after the sign in each text: -12 and +12 become -00 and +00,
    // whatever the options say.
    const std::map<size_t, int> expected { { 278, '0' }, { 279, '0' }, { 306, '0' }, { 307, '0' } };
    for (const auto& data : { InstrumentData {}, InstrumentData { { "glissando", "true" }, { "bending", "high" } },
                              InstrumentData { { "scale", "chromatic" }, { "tuning", "dropc" } } })
    {
        const auto built = configurationOf (25, data);
        ASSERT_EQ (built.size(), 460u);
        EXPECT_EQ (differences (base, built), expected);
        EXPECT_EQ (textAt (built, 273, 280), "c2.4-00;");
        EXPECT_EQ (textAt (built, 301, 308), "c2.4+00;");
    }
}

// ---- failures

TEST (ConfigurationBuilder, AFailedTextLeavesAnEmptyConfigurationWhateverFollows)
{
    // Set up before the builder runs, so that the failure message is caught here and can be
    // checked.
    CapturedOutput output;
    const auto base = ConfigurationBuilder::readBase (PadData::drumPadBaseImage);
    ConfigurationBuilder builder (base);
    // This text cannot be applied. The drum patch after it works by itself, but the result must
    // stay empty, or a configuration with one patch missing would pass as complete.
    builder.apply ("conflict_sometimes\nd10 1\n");
    builder.apply (PadData::drumPatch);
    EXPECT_TRUE (builder.result().empty());
    EXPECT_NE (output.err().find ("CHECK failed"), std::string::npos);
}

TEST (ConfigurationBuilder, NoPadTextFailsOnAnyOptionValue)
{
    CapturedOutput output;
    // The same options go to all four pads, including those that do not use them. A failed patch
    // would give an empty configuration and a message, so both are checked.
    for (int type = 22; type <= 25; ++type)
        EXPECT_FALSE (configurationOf (type, { { "glissando", "true" }, { "scale", "chromatic" }, { "rootNote", "asharp" } }).empty());
    EXPECT_EQ (output.err(), "");
}

} // namespace
} // namespace Zelo::Vemo::Data
