#pragma once

// A module's configuration image, built by applying diff patches to a fixed
// base image. Every byte remembers which base byte it stands for and how it
// was last changed, so that a later patch, whose positions refer to the base,
// still finds its bytes after earlier patches inserted or removed some, and
// so that patches of the sum and or kinds combine with earlier changes
// instead of overwriting them.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

#include "HW/Reprog/Patch_/ReprogPatch.h"

namespace Zelo::Vemo::HW
{

class ReprogData
{
public:
    struct ByteOrigin
    {
        int32_t state = 0;
        size_t origin = 0; // index of the base byte this byte stands for
    };

    // The values of ByteOrigin::state.
    static constexpr int32_t unchanged = 0;     // a base byte as it was
    static constexpr int32_t orMerged = 1;      // replaced by a conflict_or patch
    static constexpr int32_t orPending = 2;     // the same, before merging (inside one application)
    static constexpr int32_t sumMerged = 3;     // replaced by a conflict_sum patch
    static constexpr int32_t sumPending = 4;    // the same, before merging (inside one application)
    static constexpr int32_t replaced = 5;      // replaced by a conflict_ignore patch
    static constexpr int32_t beyondRange = 6;   // inserted past the range its patch replaced: no base byte
    static constexpr int32_t justInserted = 7;  // inserted by the patch being applied (inside one application)

    // A valid empty image.
    ReprogData();

    // The image of these bytes, each standing for itself.
    ReprogData (const uint8_t* data, size_t size);

    // Reads every byte up to the end of the stream as an unchanged image.
    bool read (std::istream& stream);

    // Applies the patch to this image. base must be the image this one was
    // first copied from, for every patch applied to it. On failure the image
    // becomes empty and not valid, so every later patch fails as well.
    bool applyPatch (const ReprogData& base, const ReprogPatch& patch);

    // This image with the patch applied, into out (which is replaced).
    bool patched (const ReprogData& base, const ReprogPatch& patch, ReprogData& out) const;

    const std::vector<uint8_t>& getBytes() const noexcept { return bytes; }
    const std::vector<ByteOrigin>& getOrigins() const noexcept { return origins; }
    bool isValid() const noexcept { return valid; }

    // Not valid also empties the image.
    void setValid (bool shouldBeValid);

private:
    bool applyHunks (const ReprogPatch& patch, ReprogData& out) const;
    static bool assignOrigins (size_t baseSize, ReprogPatch::ConflictMode mode, ReprogData& out);
    bool mergeConflicts (ReprogPatch::ConflictMode mode, const ReprogData& base, ReprogData& out) const;
    static bool findOrigin (const ReprogData& image, size_t origin, size_t& searchPosition);

    void append (uint8_t byte, ByteOrigin origin);

    bool valid = true;
    std::vector<uint8_t> bytes;
    std::vector<ByteOrigin> origins;
};

} // namespace Zelo::Vemo::HW
