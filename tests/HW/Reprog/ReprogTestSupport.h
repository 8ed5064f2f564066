#pragma once

// Shared helpers of the configuration-image tests: images and patches from
// plain values, and the consistency every successfully patched image keeps.

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "HW/Reprog/Data/ReprogData.h"
#include "HW/Reprog/Patch_/ReprogPatch.h"

namespace Zelo::Vemo::HW
{
bool operator== (const ReprogPatch::Hunk& a, const ReprogPatch::Hunk& b);
bool operator== (const ReprogData::ByteOrigin& a, const ReprogData::ByteOrigin& b);
void PrintTo (const ReprogPatch::Hunk& hunk, std::ostream* os);
void PrintTo (const ReprogData::ByteOrigin& origin, std::ostream* os);
} // namespace Zelo::Vemo::HW

namespace Zelo::Test::Reprog
{
using Bytes = std::vector<uint8_t>;

// A deterministic image of the given size whose neighbouring bytes differ.
Bytes patternedBytes (size_t size, unsigned salt = 0);

Vemo::HW::ReprogData imageOf (const Bytes& bytes);

// The text is copied into a buffer of exactly its size first, so reading one
// byte past its end is caught by the address sanitizer.
Vemo::HW::ReprogPatch patchOf (const std::string& text);

// The text of a patch that replaces single base bytes, in the form the pads
// write: "d<p> 1", "a<p> 1" and the new value, for each 1-based position p.
std::string replacementText (const std::string& modeWord, const std::vector<std::pair<size_t, uint8_t>>& positionsAndValues);

// An edit of a byte image: removeCount bytes at 0-based offset at replaced by insert.
struct Edit
{
    size_t at = 0;
    size_t removeCount = 0;
    Bytes insert;
};

// The bytes with the edits applied (edits given by base offsets, not overlapping).
Bytes applyEdits (Bytes bytes, std::vector<Edit> edits);

// Checks what every valid patched image keeps: one origin per byte, no
// pending or just-inserted states, origins of base bytes strictly rising and
// inside the base, and unchanged bytes equal to their base byte.
void expectConsistentImage (const Vemo::HW::ReprogData& image, const Bytes& base, const std::string& context);

} // namespace Zelo::Test::Reprog
