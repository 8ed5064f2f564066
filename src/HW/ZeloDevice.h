#pragma once

#include "HW/MidiDevice.h"
#include "HW/ModuleTypes.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::HW
{

// The edit port of a board in normal operation: its commands and requests,
// and its module reports turned into signals.
//
// The module signals fire on the MIDI input thread. Connect their slots
// between connect (pair, false) and startInput(), and call stopInput() before
// disconnecting them; the slots should only post work elsewhere.
class ZeloDevice : public MidiDevice
{
public:
    // The owner is kept for the project model and never read here.
    explicit ZeloDevice (void* owner);
    ~ZeloDevice() override;

    void* getOwner() const { return owner; }

    // Position (1..6), type, first value, colour, second value, this device.
    nod::signal<void (int, Data::Module, int, Data::ModuleColor, int, ZeloDevice*)> moduleDidAppear;
    // Position (1..6), this device.
    nod::signal<void (int, ZeloDevice*)> moduleDidDisappear;

    // Sends a module's configuration (command "set4p" for position p).
    void writeSlotData (int position, const std::vector<uint8_t>& bytes);
    // Asks the board to report every plugged module (command cmd09).
    bool requestModuleReports();
    // The board's data (get03) and a module's data (get3p); empty on failure.
    std::vector<uint8_t> readBoardData();
    std::vector<uint8_t> readSlotData (int position);

protected:
    void handleDeviceReport (const std::vector<uint8_t>& bytes) override;

private:
    void* owner;
};

} // namespace Zelo::Vemo::HW
