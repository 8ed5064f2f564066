#pragma once

// One parsed configuration patch: a byte-level diff in the RCS style, one
// byte per "line" written as a hexadecimal number, preceded by the word that
// says how the patch combines with earlier patches on the same bytes.
//
//     conflict_ignore
//     d10 1          remove 1 base byte at 1-based position 10
//     a10 1          insert 1 byte after 1-based base position 10
//     01
//
// Positions always refer to the base image, never to an already patched one.

#include <cstddef>
#include <cstdint>
#include <istream>
#include <vector>

namespace Zelo::Vemo::HW
{

class ReprogPatch
{
public:
    // How the patch's bytes combine with bytes that earlier patches changed.
    enum class ConflictMode : int32_t
    {
        conflict_ignore = 0, // the patch's value wins
        conflict_sum = 1,    // the changes add up
        conflict_or = 2      // the changed bits combine
    };

    struct Hunk
    {
        std::vector<uint8_t> bytes; // bytes to insert (empty for a removal)
        size_t removeCount = 0;     // base bytes to remove (0 for an insertion)
        size_t index = 0;           // 0-based position in the base image
    };

    // Parses the text; a text that does not parse gives a patch that is not
    // valid (mode conflict_ignore, no hunks), with a "CHECK failed" line on
    // the standard error stream.
    ReprogPatch (const char* text, size_t size);

    // Reads a whole patch text from the stream. Returns false, after its
    // check line, when the text is not a complete patch.
    bool read (std::istream& stream);

    // Not valid also resets the mode and drops the hunks.
    void setValid (bool shouldBeValid);

    bool isValid() const noexcept { return valid; }
    ConflictMode getMode() const noexcept { return mode; }
    const std::vector<Hunk>& getHunks() const noexcept { return hunks; }

private:
    bool valid = false;
    ConflictMode mode = ConflictMode::conflict_ignore;
    std::vector<Hunk> hunks;
};

} // namespace Zelo::Vemo::HW
