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

// True when the build generated its own test images (right size and version,
// made-up firmware data) instead of taking real ones from a folder: the
// simulated board accepts them, a real board must never receive them.
bool builtInImagesAreTestImages();

// Whether the built-in images may be offered and sent to the boards that the
// hardware layer's MIDI backend reaches now: real images always, test images
// only to in-process (simulated) ports.
bool builtInFirmwareMayBeSent();

} // namespace Zelo::Vemo::HW
