#pragma once

#include <cstdint>
#include <memory>

#include "HW/CombinedMidiDeviceInfo.h"
#include "HW/FirmwareVersion.h"
#include "HW/MidiDevice.h"

namespace Zelo::Vemo::HW
{

// A short-lived link to one board (or its loader) for the firmware check and
// the firmware update. Every failed step clears ok and every step does
// nothing once ok is false, so a sequence of steps needs no checks between
// them: read isOk() at the end.
class ZeloUpdater
{
public:
    using FirmwareVersion = HW::FirmwareVersion;

    // Board models and the generation each runs.
    static constexpr int unrecognisedModel = 4;
    static FirmwareVersion::Generation generationOfModel (int model);

    explicit ZeloUpdater (const CombinedMidiDeviceInfo& pair);
    // On the given device (a plain MidiDevice when null), which it connects;
    // whoever else holds the device keeps it connected after this goes.
    ZeloUpdater (const CombinedMidiDeviceInfo& pair, std::shared_ptr<MidiDevice> linkDevice);
    ~ZeloUpdater();

    ZeloUpdater (const ZeloUpdater&) = delete;
    ZeloUpdater& operator= (const ZeloUpdater&) = delete;

    bool isOk() const { return ok; }
    const std::shared_ptr<MidiDevice>& getDevice() const { return device; }

    // The 4-byte answer to get08, little-endian.
    uint32_t readModelReply();
    // 0..3 from the model reply; unrecognisedModel (and not ok) otherwise.
    int getBoardModel();
    // The 4-byte answer to "getNN", little-endian.
    int32_t readNumber (int index);
    // major = get00 div 100, minor = get00 mod 100, patch = get01, in the
    // generation of the board's model; all -1 (and not ok) when a number is 0
    // or negative.
    FirmwareVersion readFirmwareVersion();
    // cmd01: the board restarts into its loader.
    void requestUpdateMode();
    // "fwInfo" with bytes 8-15, then "fwData" with bytes 16 to the end.
    void uploadFirmware (const uint8_t* image, size_t size);
    // Uploads the built-in image for the board's model.
    void uploadFirmwareForModel();

private:
    bool ok = false;
    std::shared_ptr<MidiDevice> device;
};

} // namespace Zelo::Vemo::HW
