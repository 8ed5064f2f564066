#pragma once

// The layout of a firmware image, shared by the image generator and the
// updater. Bytes 0-7 are the image's version header (kept by the host, not
// sent); bytes 8-15 the firmware information that the loader receives with
// "fwInfo"; the rest is the firmware data, sent with "fwData".
//
// Both 8-byte blocks hold the version as the board reports it afterwards:
// a little-endian uint32 of major x 100 + minor (what get00 answers) and a
// little-endian uint32 of the patch number (what get01 answers).

#include <cstddef>
#include <cstdint>

namespace Zelo::Vemo::HW::FirmwareLayout
{

constexpr size_t versionHeaderOffset = 0;
constexpr size_t informationOffset = 8;
constexpr size_t dataOffset = 16;
constexpr size_t blockSize = 8;

constexpr size_t mainImageSize = 40104;
constexpr size_t fw4ImageSize = 57104;
constexpr size_t fw5ImageSize = 49704;

inline uint32_t readLittleEndian32 (const uint8_t* at)
{
    return static_cast<uint32_t> (at[0]) | (static_cast<uint32_t> (at[1]) << 8)
           | (static_cast<uint32_t> (at[2]) << 16) | (static_cast<uint32_t> (at[3]) << 24);
}

} // namespace Zelo::Vemo::HW::FirmwareLayout
