/*
 * Presents the byte arrays generated at build time as one FirmwareImage per generation, and
 * decides whether they may go to a board. The images point straight at the static arrays, so they
 * own nothing and stay valid as long as the program runs.
 */
#include "HW/Firmware/FirmwareImages.h"

#include "HW/Midi/MidiBackend.h"

namespace Zelo::Vemo::HW
{

namespace FirmwareData
{
// Generated at build time by zelo_make_firmware_images.
extern const uint8_t firmwareImageMainData[];
extern const size_t firmwareImageMainDataSize;
extern const uint8_t firmwareImageFw4Data[];
extern const size_t firmwareImageFw4DataSize;
extern const uint8_t firmwareImageFw5Data[];
extern const size_t firmwareImageFw5DataSize;
extern const bool firmwareImagesAreTestImages;
} // namespace FirmwareData

const FirmwareImage& firmwareImageMain()
{
    static const FirmwareImage image { FirmwareData::firmwareImageMainData, FirmwareData::firmwareImageMainDataSize };
    return image;
}

const FirmwareImage& firmwareImageFw4()
{
    static const FirmwareImage image { FirmwareData::firmwareImageFw4Data, FirmwareData::firmwareImageFw4DataSize };
    return image;
}

const FirmwareImage& firmwareImageFw5()
{
    static const FirmwareImage image { FirmwareData::firmwareImageFw5Data, FirmwareData::firmwareImageFw5DataSize };
    return image;
}

bool builtInImagesAreTestImages() { return FirmwareData::firmwareImagesAreTestImages; }

// Real images pass without a look at the backend. For test images it is asked on each call, so the
// answer can change after setMidiBackend.
bool builtInFirmwareMayBeSent() { return ! builtInImagesAreTestImages() || getMidiBackend().portsAreInProcess(); }

} // namespace Zelo::Vemo::HW
