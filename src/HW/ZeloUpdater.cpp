/*
 * Asks one board for its model and version numbers and sends it firmware through a shared
 * MidiDevice. Connecting gives ok its first real value, and the exchanges that follow run only
 * while it holds. The model decides both the generation a version belongs to and the image that is
 * uploaded.
 */
#include "HW/ZeloUpdater.h"

#include <fmt/format.h>

#include "HW/ExchangeTimeouts.h"
#include "HW/Firmware/FirmwareImageLayout.h"
#include "HW/Firmware/FirmwareImages.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW
{

namespace
{
constexpr size_t numberReplySize = 4;
}

// Takes the model as getBoardModel returns it, not the raw reply byte. Models 0 and 1 run the main
// generation, but unrecognisedModel ends up there too, so a caller must look at ok before using
// the result.
FirmwareVersion::Generation ZeloUpdater::generationOfModel (int model)
{
    if (model == 3)
        return FirmwareVersion::fw5Generation;
    if (model == 2)
        return FirmwareVersion::fw4Generation;
    return FirmwareVersion::mainGeneration;
}

ZeloUpdater::ZeloUpdater (const CombinedMidiDeviceInfo& pair) : device (std::make_shared<MidiDevice>())
{
    ok = device->connect (pair);
}

ZeloUpdater::~ZeloUpdater() = default;

uint32_t ZeloUpdater::readModelReply()
{
    if (! ok)
        return 0;
    std::vector<uint8_t> reply;
    // A reply of another length fails just as a missing one does, which also keeps the four-byte
    // read below inside the vector.
    if (! device->requestWithTimeout (fmt::format ("get{:02d}", 8), reply, getExchangeTimeouts().commandMs)
        || reply.size() != numberReplySize)
    {
        ok = false;
        return 0;
    }
    return FirmwareLayout::readLittleEndian32 (reply.data());
}

int ZeloUpdater::getBoardModel()
{
    // A failed read returns 0 as well, so ok and not the value tells whether there was an answer.
    const auto reply = readModelReply();
    if (! ok)
        return unrecognisedModel;
    // Only the first byte names the model.
    switch (reply & 0xFF)
    {
        // Reply byte 4 becomes model 2 (fw4) and byte 5 becomes model 3 (fw5).
        case 2: return 0;
        case 3: return 1;
        case 4: return 2;
        case 5: return 3;
        default:
            ok = false;
            return unrecognisedModel;
    }
}

int32_t ZeloUpdater::readNumber (int index)
{
    if (! ok)
        return 0;
    std::vector<uint8_t> reply;
    if (! device->requestWithTimeout (fmt::format ("get{:02d}", index), reply, getExchangeTimeouts().commandMs)
        || reply.size() != numberReplySize)
    {
        ok = false;
        return 0;
    }
    return static_cast<int32_t> (FirmwareLayout::readLittleEndian32 (reply.data()));
}

FirmwareVersion ZeloUpdater::readFirmwareVersion()
{
    // If the first exchange fails, the next two return at once without sending.
    const auto number = readNumber (0);
    const auto patch = readNumber (1);
    const auto model = getBoardModel();
    // Version numbers are positive: a negative get00 or get01 (-101 and -1
    // decode to the marks of an unknown version) is no version either.
    if (! ok || number <= 0 || patch <= 0)
    {
        ok = false;
        return FirmwareVersion::unknown();
    }
    // With get00 = 412 and get01 = 7 this is version 4.12, patch 7.
    return FirmwareVersion::of (generationOfModel (model), number / 100, number % 100, patch);
}

void ZeloUpdater::requestUpdateMode()
{
    if (! ok)
        return;
    // Byte 0 asks for the loader; the other bytes carry nothing.
    const std::vector<uint8_t> payload { 0x01, 0x00, 0x00, 0x00 };
    ok = device->sendWithTimeout (fmt::format ("cmd{:02d}", 1), payload, getExchangeTimeouts().commandMs);
}

void ZeloUpdater::uploadFirmware (const uint8_t* image, size_t size)
{
    if (! ok)
        return;
    // The size test keeps the subtraction for the data length below from wrapping round to a huge
    // number.
    if (image == nullptr || size < FirmwareLayout::dataOffset)
    {
        ok = false;
        return;
    }

    const auto timeouts = getExchangeTimeouts();
    ok = device->sendWithTimeout ("fwInfo", image + FirmwareLayout::informationOffset, FirmwareLayout::blockSize,
                                  timeouts.commandMs);
    // The data follows only when the information block went through, and has a timeout of its own.
    if (ok)
        ok = device->sendWithTimeout ("fwData", image + FirmwareLayout::dataOffset, size - FirmwareLayout::dataOffset,
                                      timeouts.firmwareDataMs);
}

void ZeloUpdater::uploadFirmwareForModel()
{
    // Test images carry made-up firmware data: never for a real board.
    if (ok && ! builtInFirmwareMayBeSent())
    {
        Zelo::ZeLib::log ("No firmware is built in (test images only): nothing is sent to the board");
        ok = false;
        return;
    }
    // When ok is already false this sends nothing and yields unrecognisedModel; the main image is
    // then chosen below, but uploadFirmware stops at its own test of ok.
    if (getBoardModel() == 3)
    {
        uploadFirmware (firmwareImageFw5().data, firmwareImageFw5().size);
        return;
    }
    // This asks the board a second time, and a failure here clears ok before the upload. Models 0
    // and 1 share the main image.
    const auto& image = getBoardModel() == 2 ? firmwareImageFw4() : firmwareImageMain();
    uploadFirmware (image.data, image.size);
}

} // namespace Zelo::Vemo::HW
