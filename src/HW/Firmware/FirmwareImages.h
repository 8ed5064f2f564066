#pragma once

#include <cstddef>
#include <cstdint>

namespace Zelo::Vemo::HW
{

// A firmware image built into the application.
struct FirmwareImage
{
    const uint8_t* data;
    size_t size;
};

// For board models 0 and 1 (main generation), model 2 (FW4), model 3 (FW5).
const FirmwareImage& firmwareImageMain();
const FirmwareImage& firmwareImageFw4();
const FirmwareImage& firmwareImageFw5();

} // namespace Zelo::Vemo::HW
