// Writes the pads' base configuration images and diff texts as a C++ source
// (the definitions of PadConfigurationData.h).
//
//     zelo_make_pad_data <output.cpp>
//
// Image layout. The board treats a module configuration as opaque bytes; the
// host only ever touches the bytes that its diff texts name. Those bytes, the
// sizes and the first byte (the module type) are fixed by the board; every
// other byte is laid out the same way in all four images, so that a dump of
// one reads like the others:
//
//   byte 1        module type (22 piano, 23 keys, 24 guitar, 25 drum)
//   byte 2        layout version, 1
//   byte 3        number of key (string, pad) records
//   byte 4        size of one record
//   byte 10       00: the module's own configuration; 01: built by the host
//                 (piano and keys; the others have 00 and no patch for it)
//   byte 11       keys only: CC, C4 with glissando
//   records       piano 25 x 20 bytes from 27, keys 17 x 28 from 27,
//                 guitar 6 x 24 from 29, drum 12 x 16 from 27; within a
//                 record: +0 flags (piano A9, keys 21, drum 21) or open-string
//                 note (guitar), +1 string number (guitar, 02) or 00,
//                 +2 note (piano 48.., keys E major pentatonic from 52,
//                 drum 36..) or fret count (guitar, 08), +3 glissando on
//                 (guitar, 01) or maximum velocity 7F, the rest 00
//   settings      a block of text settings "name=value;" padded with zero
//                 bytes, preceded by its length (one byte) and a 00 byte:
//                 piano 48 bytes at 721, keys 28 at 689, guitar 28 at 337,
//                 drum two blocks of 26 at 273 and 301
//   all others    00
//
// Why this layout: the bytes the board's documentation lists already show a
// record per key (a flags byte every 20 or 28 bytes, the keys' notes two
// bytes after their flags, a string's note, number and glissando bytes) and
// settings text preceded by its length two bytes earlier (keys and guitar).
// The unlisted bytes continue that pattern (the piano's notes beside its
// flags, length bytes before the piano's and drum's settings) rather than
// inventing a second format; the patches never read them, so any consistent
// choice builds the same configuration bytes at every listed position.
//
// Diff texts are generated from the same tables the cursor layouts read
// (PadTables), so a scale or tuning can only be changed in one place.

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "Data/Pads/PadTables.h"

namespace
{
using namespace Zelo::Vemo::Data;
using Image = std::vector<uint8_t>;

// Positions are 1-based, as in the diff texts.
void put (Image& image, size_t position, uint8_t value)
{
    image.at (position - 1) = value;
}

void putText (Image& image, size_t position, const char* text)
{
    for (size_t i = 0; text[i] != 0; ++i)
        put (image, position + i, static_cast<uint8_t> (text[i]));
}

Image makeHeader (size_t size, uint8_t type, uint8_t records, uint8_t recordSize)
{
    Image image (size, 0);
    put (image, 1, type);
    put (image, 2, 1);
    put (image, 3, records);
    put (image, 4, recordSize);
    return image;
}

void putSettingsBlock (Image& image, size_t textPosition, uint8_t length, const char* text)
{
    put (image, textPosition - 2, length);
    putText (image, textPosition, text);
}

Image pianoImage()
{
    auto image = makeHeader (768, 22, 25, 20);
    for (size_t k = 0; k < 25; ++k)
    {
        const auto record = 27 + 20 * k;
        put (image, record, 0xA9);
        put (image, record + 2, static_cast<uint8_t> (48 + k));
        put (image, record + 3, 0x7F);
    }
    putSettingsBlock (image, 721, 48, "l{2,3}.5=1024;l{2,3}.3=74;l{2,3}.12=64;c14.4=1;");
    return image;
}

std::array<int, 17> baseKeysNotes()
{
    auto notes = keysPadOffsets (pentaMajorIntervals());
    for (auto& n : notes)
        n += baseRootNote;
    return notes;
}

Image keysImage()
{
    auto image = makeHeader (716, 23, 17, 28);
    put (image, 11, 0xCC);
    const auto notes = baseKeysNotes();
    for (size_t k = 0; k < 17; ++k)
    {
        const auto record = 27 + 28 * k;
        put (image, record, 0x21);
        put (image, record + 2, static_cast<uint8_t> (notes[k]));
        put (image, record + 3, 0x7F);
    }
    putSettingsBlock (image, 689, 28, "l3.5=1024;l3.2=1;c14.4=0;");
    return image;
}

Image guitarImage()
{
    auto image = makeHeader (364, 24, 6, 24);
    for (size_t k = 0; k < 6; ++k)
    {
        const auto record = 29 + 24 * k;
        put (image, record, static_cast<uint8_t> (standardTuningNotes()[k]));
        put (image, record + 1, 0x02);
        put (image, record + 2, 0x08);
        put (image, record + 3, 0x01);
    }
    putSettingsBlock (image, 337, 28, "c6.11=48;c6.6=800;c6.3=1;");
    return image;
}

Image drumImage()
{
    auto image = makeHeader (460, 25, 12, 16);
    for (size_t k = 0; k < 12; ++k)
    {
        const auto record = 27 + 16 * k;
        put (image, record, 0x21);
        put (image, record + 2, static_cast<uint8_t> (36 + k));
        put (image, record + 3, 0x7F);
    }
    putSettingsBlock (image, 273, 26, "c2.4-12;");
    putSettingsBlock (image, 301, 26, "c2.4+12;");
    return image;
}

using Replacements = std::vector<std::pair<size_t, int>>;

std::string replacementText (const char* mode, const Replacements& replacements)
{
    std::string text = std::string (mode) + "\n";
    char line[64];
    for (const auto& [position, value] : replacements)
    {
        std::snprintf (line, sizeof (line), "d%zu 1\na%zu 1\n%02X\n", position, position, static_cast<unsigned> (value));
        text += line;
    }
    return text;
}

Replacements sameValueAt (size_t first, size_t step, size_t count, int value)
{
    Replacements replacements;
    for (size_t k = 0; k < count; ++k)
        replacements.emplace_back (first + step * k, value);
    return replacements;
}

std::string pianoFlagsPatch()
{
    return replacementText ("conflict_or", sameValueAt (27, 20, 25, 0xA1));
}

std::string pianoNoGlissandoPatch()
{
    auto replacements = sameValueAt (27, 20, 25, 0x29);
    replacements.emplace_back (766, 0x30);
    return replacementText ("conflict_or", replacements);
}

std::string keysGlissandoPatch()
{
    Replacements replacements { { 11, 0xC4 } };
    for (const auto& r : sameValueAt (27, 28, 17, 0xA1))
        replacements.push_back (r);
    replacements.emplace_back (687, 0x14);
    return replacementText ("conflict_ignore", replacements) + "d699 7\nd712 1\na712 1\n31\nd714 1\n";
}

std::string keysScalePatch (const std::vector<int>& intervals)
{
    const auto base = baseKeysNotes();
    const auto offsets = keysPadOffsets (intervals);
    Replacements replacements;
    for (size_t k = 0; k < 17; ++k)
        if (baseRootNote + offsets[k] != base[k])
            replacements.emplace_back (29 + 28 * k, baseRootNote + offsets[k]);
    return replacementText ("conflict_sum", replacements);
}

std::string keysRootNotePatch (int rootNote)
{
    const auto base = baseKeysNotes();
    Replacements replacements;
    for (size_t k = 0; k < 17; ++k)
        replacements.emplace_back (29 + 28 * k, base[k] + rootNote - baseRootNote);
    return replacementText ("conflict_sum", replacements);
}

std::string guitarStringNumbersPatch()
{
    Replacements replacements;
    for (size_t k = 0; k < 6; ++k)
        if (k != 1) // the second string's byte already holds its number
            replacements.emplace_back (30 + 24 * k, static_cast<int> (k + 1));
    return replacementText ("conflict_ignore", replacements);
}

std::string guitarNoGlissandoPatch()
{
    // Clears each string's glissando byte and turns "c6.11=48;" into
    // "c6.11=1024;", dropping two padding bytes so the size stays the same.
    return replacementText ("conflict_ignore", sameValueAt (32, 24, 6, 0x00)) + "a342 3\n31\n30\n32\nd344 1\nd362 2\n";
}

// The three digits of "c6.6=800;" become the bending amount.
std::string guitarBendingPatch (int amount)
{
    char digits[8];
    std::snprintf (digits, sizeof (digits), "%03d", amount);
    std::string text = "conflict_ignore\nd351 3\na353 3\n";
    char line[8];
    for (size_t i = 0; i < 3; ++i)
    {
        std::snprintf (line, sizeof (line), "%02X\n", static_cast<unsigned> (digits[i]));
        text += line;
    }
    return text;
}

std::string guitarTuningPatch (const GuitarTuning& tuning)
{
    Replacements replacements;
    for (size_t k = 0; k < 6; ++k)
        if (tuning[k] != standardTuningNotes()[k])
            replacements.emplace_back (29 + 24 * k, tuning[k]);
    return replacementText ("conflict_ignore", replacements);
}

// ---- writing the source

std::string quoted (const std::string& text)
{
    std::string out = "\"";
    for (char c : text)
    {
        if (c == '\n')
            out += "\\n";
        else if (c == '"' || c == '\\')
            out += std::string ("\\") + c;
        else
            out += c;
    }
    return out + "\"";
}

void writeImage (FILE* out, const char* symbol, const Image& image)
{
    std::fprintf (out, "const std::array<uint8_t, %zu> %s {", image.size(), symbol);
    for (size_t i = 0; i < image.size(); ++i)
        std::fprintf (out, "%s0x%02X,", i % 16 == 0 ? "\n    " : " ", image[i]);
    std::fprintf (out, "\n};\n\n");
}

void writeText (FILE* out, const char* symbol, const std::string& text)
{
    std::fprintf (out, "const char* const %s = %s;\n\n", symbol, quoted (text).c_str());
}

template <typename Table, typename MakeText>
void writeTable (FILE* out, const char* symbol, const Table& table, MakeText makeText)
{
    std::fprintf (out, "const std::array<PatchText, %zu> %s {{\n", table.size(), symbol);
    for (const auto& [value, entry] : table)
        std::fprintf (out, "    { %s, %s },\n", quoted (value).c_str(), quoted (makeText (entry)).c_str());
    std::fprintf (out, "}};\n\n");
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output.cpp>\n", argv[0]);
        return 2;
    }
    FILE* out = std::fopen (argv[1], "w");
    if (out == nullptr)
    {
        std::fprintf (stderr, "cannot write %s\n", argv[1]);
        return 1;
    }

    std::fprintf (out, "// Generated by zelo_make_pad_data: do not edit.\n\n");
    std::fprintf (out, "#include \"Data/Pads/PadConfigurationData.h\"\n\n");
    std::fprintf (out, "namespace Zelo::Vemo::Data::PadData\n{\n\n");

    writeImage (out, "pianoPadBaseImage", pianoImage());
    writeImage (out, "keysPadBaseImage", keysImage());
    writeImage (out, "guitarPadBaseImage", guitarImage());
    writeImage (out, "drumPadBaseImage", drumImage());

    writeText (out, "hostConfigurationPatch", replacementText ("conflict_ignore", { { 10, 0x01 } }));
    writeText (out, "pianoFlagsPatch", pianoFlagsPatch());
    writeText (out, "pianoNoGlissandoPatch", pianoNoGlissandoPatch());
    writeText (out, "keysGlissandoPatch", keysGlissandoPatch());
    writeTable (out, "keysScalePatchTexts", scaleIntervals(), keysScalePatch);
    writeTable (out, "keysRootNotePatchTexts", rootNoteNumbers(), keysRootNotePatch);
    writeText (out, "guitarStringNumbersPatch", guitarStringNumbersPatch());
    writeText (out, "guitarNoGlissandoPatch", guitarNoGlissandoPatch());
    writeTable (out, "guitarBendingPatchTexts", bendingAmounts(), guitarBendingPatch);
    writeText (out, "guitarDefaultBendingPatch", guitarBendingPatch (0));
    writeTable (out, "guitarTuningPatchTexts", guitarTuningNotes(), guitarTuningPatch);
    writeText (out, "drumPatch", "conflict_ignore\nd278 2\na279 2\n30\n30\nd306 2\na307 2\n30\n30\n");

    std::fprintf (out, "} // namespace Zelo::Vemo::Data::PadData\n");
    return std::fclose (out) == 0 ? 0 : 1;
}
