#pragma once

#include <array>
#include <cstdint>
#include <string>

namespace Zelo::Vemo::HW
{

// Versions of the three firmware generations (main, FW4, FW5): nine numbers,
// three per generation stored as patch, minor, major; -1 marks a number that
// is not known. A board reports only the generation of its model.
struct FirmwareVersion
{
    enum Generation
    {
        mainGeneration = 0,
        fw4Generation = 1,
        fw5Generation = 2
    };

    using Triplet = std::array<int32_t, 3>; // patch, minor, major

    std::array<int32_t, 9> values { -1, -1, -1, -1, -1, -1, -1, -1, -1 };

    // Nothing known.
    static FirmwareVersion unknown() { return {}; }
    // One generation known.
    static FirmwareVersion of (Generation generation, int32_t major, int32_t minor, int32_t patch);
    // The versions of the built-in images, read from their headers.
    static const FirmwareVersion& builtIn();

    int32_t patch (Generation g) const { return values[static_cast<size_t> (3 * g)]; }
    int32_t minor (Generation g) const { return values[static_cast<size_t> (3 * g + 1)]; }
    int32_t major (Generation g) const { return values[static_cast<size_t> (3 * g + 2)]; }
    Triplet triplet (Generation g) const { return { patch (g), minor (g), major (g) }; }

    bool isKnown() const;
    bool isKnown (Generation g) const;

    // The newest generation known here (FW5, then FW4, then main); false when
    // none is.
    bool newestKnownGeneration (Generation& out) const;

    // The newest generation known in both this and other: writes this
    // version's and other's (patch, minor, major). Leaves the outputs as they
    // are and returns false when no generation is known in both.
    bool commonVersions (const FirmwareVersion& other, Triplet& mine, Triplet& theirs) const;

    // Equal triplets of the common generation; without a common generation,
    // all nine numbers equal.
    bool operator== (const FirmwareVersion& other) const;
    bool operator!= (const FirmwareVersion& other) const { return ! (*this == other); }
    // This version of the common generation is older (major, minor, patch);
    // false without a common generation.
    bool operator< (const FirmwareVersion& other) const;

    // "from a.b.c to x.y.z" over the common generation; empty when there is
    // none.
    std::string describeChange (const FirmwareVersion& other) const;

    // "FW a.b.c", "FW4 a.b.c", "FW5 a.b.c" for each known generation, joined
    // by the separator.
    std::string toString (const std::string& separator) const;
};

} // namespace Zelo::Vemo::HW
