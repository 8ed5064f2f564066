/*
 * Builds, compares and prints firmware versions held as nine numbers. Equality, ordering and the
 * change text all rest on commonVersions, which picks the newest generation known on both sides.
 * The built-in version is filled from all three image headers, while one made by of() knows a
 * single generation, so comparing the two looks at that generation alone.
 */
#include "HW/FirmwareVersion.h"

#include <fmt/format.h>

#include "HW/Firmware/FirmwareImageLayout.h"
#include "HW/Firmware/FirmwareImages.h"

namespace Zelo::Vemo::HW
{

namespace
{
constexpr FirmwareVersion::Generation newestFirst[] = { FirmwareVersion::fw5Generation, FirmwareVersion::fw4Generation,
                                                        FirmwareVersion::mainGeneration };

void readImageVersion (FirmwareVersion& version, FirmwareVersion::Generation generation, const FirmwareImage& image)
{
    // An image too short for a header leaves its generation at -1, not known.
    if (image.size < FirmwareLayout::blockSize)
        return;
    const auto header = image.data + FirmwareLayout::versionHeaderOffset;
    const auto number = static_cast<int32_t> (FirmwareLayout::readLittleEndian32 (header));
    const auto patch = static_cast<int32_t> (FirmwareLayout::readLittleEndian32 (header + 4));
    // Each generation takes three slots: FW4 is 1, so its patch, minor and major go to 3, 4 and 5.
    const auto base = static_cast<size_t> (3 * generation);
    version.values[base] = patch;
    // The header packs major x 100 + minor: 112 gives minor 12 and major 1.
    version.values[base + 1] = number % 100;
    version.values[base + 2] = number / 100;
}
} // namespace

FirmwareVersion FirmwareVersion::of (Generation generation, int32_t major, int32_t minor, int32_t patch)
{
    FirmwareVersion version;
    const auto base = static_cast<size_t> (3 * generation);
    version.values[base] = patch;
    version.values[base + 1] = minor;
    version.values[base + 2] = major;
    return version;
}

const FirmwareVersion& FirmwareVersion::builtIn()
{
    // The headers are read once, on the first call; C++ makes this initialisation safe across
    // threads.
    static const FirmwareVersion version = [] {
        FirmwareVersion v;
        readImageVersion (v, mainGeneration, firmwareImageMain());
        readImageVersion (v, fw4Generation, firmwareImageFw4());
        readImageVersion (v, fw5Generation, firmwareImageFw5());
        return v;
    }();
    return version;
}

bool FirmwareVersion::isKnown() const
{
    for (auto value : values)
        if (value != -1)
            return true;
    return false;
}

// One known number out of the three is enough.
bool FirmwareVersion::isKnown (Generation g) const
{
    return patch (g) != -1 || minor (g) != -1 || major (g) != -1;
}

bool FirmwareVersion::newestKnownGeneration (Generation& out) const
{
    for (auto g : newestFirst)
        if (isKnown (g))
        {
            out = g;
            return true;
        }
    return false;
}

bool FirmwareVersion::commonVersions (const FirmwareVersion& other, Triplet& mine, Triplet& theirs) const
{
    for (auto g : newestFirst)
        if (isKnown (g) && other.isKnown (g))
        {
            mine = triplet (g);
            theirs = other.triplet (g);
            return true;
        }
    return false;
}

// Generations outside the common one are ignored, so a board that knows only FW4 1.12.86 equals a
// built-in version with the same FW4 numbers. Without a common generation, two wholly unknown
// versions are equal, but FW4 only and FW5 only are not.
bool FirmwareVersion::operator== (const FirmwareVersion& other) const
{
    Triplet mine {}, theirs {};
    if (! commonVersions (other, mine, theirs))
        return values == other.values;
    return mine == theirs;
}

// The first differing number decides: 1.12.86 is older than 1.13.5 because 12 < 13, and the patch
// is not looked at. False in both directions can also mean that there is no common generation, not
// just equality.
bool FirmwareVersion::operator< (const FirmwareVersion& other) const
{
    Triplet mine {}, theirs {};
    if (! commonVersions (other, mine, theirs))
        return false;
    // Triplets are (patch, minor, major): compare from the back.
    for (int i = 2; i >= 0; --i)
        if (mine[static_cast<size_t> (i)] != theirs[static_cast<size_t> (i)])
            return mine[static_cast<size_t> (i)] < theirs[static_cast<size_t> (i)];
    return false;
}

// This version is the "from" side and other the "to" side.
std::string FirmwareVersion::describeChange (const FirmwareVersion& other) const
{
    Triplet mine {}, theirs {};
    if (! commonVersions (other, mine, theirs))
        return {};
    return fmt::format ("from {}.{}.{} to {}.{}.{}", mine[2], mine[1], mine[0], theirs[2], theirs[1], theirs[0]);
}

std::string FirmwareVersion::toString (const std::string& separator) const
{
    static const char* const prefixes[] = { "FW", "FW4", "FW5" };
    std::string text;
    for (auto g : { mainGeneration, fw4Generation, fw5Generation })
    {
        if (! isKnown (g))
            continue;
        if (! text.empty())
            text += separator;
        // The enum value is the index into prefixes, so the two must keep the same order.
        text += fmt::format ("{} {}.{}.{}", prefixes[g], major (g), minor (g), patch (g));
    }
    return text;
}

} // namespace Zelo::Vemo::HW
