// The simulated board's public face: every call takes the board's lock and
// runs on the caller's thread (the host's answers may run inside it with
// inline delivery). The board's jobs live in SimulatedBoardPorts.cpp,
// SimulatedBoardCommands.cpp and SimulatedBoardLoader.cpp.

#include "HW/Simulator/SimulatedBoard.h"

#include "HW/Simulator/SimulatedBoardCore.h"

namespace Zelo::Vemo::HW::Simulator
{

// Gives the default content of the get03 reply: the eight ASCII characters as raw bytes, without a
// terminator.
std::vector<uint8_t> SimulatedBoard::defaultBoardData()
{
    static const char text[] = "ZB000001";
    // sizeof counts the closing zero as well, 9 here, so one is taken off to leave the 8 visible
    // characters.
    return std::vector<uint8_t> (text, text + sizeof (text) - 1);
}

SimulatedBoard::SimulatedBoard (VirtualMidiBackend& backend) : SimulatedBoard (backend, Options {}) {}

SimulatedBoard::SimulatedBoard (VirtualMidiBackend& backend, Options options)
    : core (std::make_shared<Core> (backend, std::move (options)))
{
    core->startThread();
    // The flag is read from the core's copy because the options parameter has already been moved
    // from.
    if (core->options.plugged)
        plug();
}

// The core is held by a shared pointer, so releasing it here need not destroy it. The explicit
// shutdown does not depend on who else still holds the core.
SimulatedBoard::~SimulatedBoard() { core->shutdown(); }

void SimulatedBoard::plug()
{
    // The mutex is recursive because, with inline delivery, a host reacting to the board may call
    // back into it on this same thread. A plain mutex would deadlock there.
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->plug();
}

void SimulatedBoard::unplug()
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->unplug();
}

void SimulatedBoard::replug()
{
    // One hold of the lock spans both steps, so a caller on another thread waits for the finished
    // replug.
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->unplug();
    core->plug();
}

bool SimulatedBoard::isPlugged() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->plugged;
}

void SimulatedBoard::restartInto (BoardMode mode)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->restart (mode);
}

BoardMode SimulatedBoard::getMode() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->mode;
}

SimulatedBoard::Ports SimulatedBoard::getPorts() const
{
    // The result is a snapshot: a later restart or unplug changes the board's ports but not the
    // copy already returned.
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->ports;
}

std::optional<ModuleInfo> SimulatedBoard::plugModule (int position, ModuleInfo module)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    // The range is tested first because position directly indexes modules, and the later test
    // would otherwise read outside the valid slots.
    if (position < Board::firstPosition || position > Board::lastPosition || core->modules[position].has_value())
        return std::nullopt;
    // Data supplied by the caller is kept as it is, so its uniqueness is then up to the caller.
    if (module.data.empty())
    {
        // A fresh identity: type, colour and a serial number no other module of this board has.
        const auto serial = core->nextModuleSerial++;
        // Type and colour are cut to one byte each, then four serial bytes follow. Type 24, colour
        // 2 and serial 5 give 5A 4D 18 02 05 00 00 00.
        module.data = { 'Z', 'M', (uint8_t) module.type, (uint8_t) module.colour };
        auto s = Board::littleEndian32 (serial);
        module.data.insert (module.data.end(), s.begin(), s.end());
    }
    // The module is stored before it is reported, so a host that answers the report inline with a
    // get3x request already finds its data.
    core->modules[position] = module;
    core->report (Core::presentReport (position, module));
    return module;
}

bool SimulatedBoard::pullModule (int position)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    if (position < Board::firstPosition || position > Board::lastPosition || ! core->modules[position].has_value())
        return false;
    core->modules[position].reset();
    // Without this, a module plugged in later at the same position would appear to have the
    // configuration sent for the old one.
    core->configurations.erase (position);
    // A pulled module's held notes end with it (the host sees no release).
    for (auto it = core->heldNotes.begin(); it != core->heldNotes.end();)
        it = it->first.first == position ? core->heldNotes.erase (it) : std::next (it);
    // The report goes out last, when the slot, its configuration and its notes are already
    // cleared, so a host calling back sees an empty position.
    core->report (Core::goneReport (position));
    return true;
}

std::optional<ModuleInfo> SimulatedBoard::getModule (int position) const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    if (position < Board::firstPosition || position > Board::lastPosition)
        return std::nullopt;
    return core->modules[position];
}

std::optional<std::vector<uint8_t>> SimulatedBoard::getConfiguration (int position) const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    // A map lookup needs no range check: an invalid position is simply not found and gives
    // nullopt.
    auto found = core->configurations.find (position);
    if (found == core->configurations.end())
        return std::nullopt;
    return found->second;
}

std::map<int, std::vector<uint8_t>> SimulatedBoard::getConfigurations() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->configurations;
}

std::vector<SimulatedBoard::Command> SimulatedBoard::getCommands() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->commands;
}

std::vector<std::string> SimulatedBoard::getProblems() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->problems;
}

std::vector<uint8_t> SimulatedBoard::getFirmwareInfo() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->firmwareInfo;
}

std::vector<uint8_t> SimulatedBoard::getFirmwareData() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->firmwareData;
}

BoardVersion SimulatedBoard::getFirmwareVersion() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->firmware;
}

void SimulatedBoard::setFirmwareVersion (BoardVersion version)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    // Only the stored version changes, with no restart or report. The host sees it at its next
    // get00 or get01.
    core->firmware = version;
}

uint8_t SimulatedBoard::getModelByte() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->modelByte;
}

void SimulatedBoard::setModelByte (uint8_t modelByte)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->modelByte = modelByte;
}

void SimulatedBoard::setVersionAfterUpload (std::optional<BoardVersion> version)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    core->versionAfterUpload = version;
}

void SimulatedBoard::setFaults (Faults faults)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    // The settings are replaced as a whole, not merged, so a default Faults turns all of them off.
    // An answer already held back by `late` stays held until the next message the board answers.
    core->faults = std::move (faults);
}

Faults SimulatedBoard::getFaults() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->faults;
}

bool SimulatedBoard::sendPlayMessage (const juce::MidiMessage& message)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    // An empty identifier means the port is absent in the current state, for example in a loader
    // mode.
    if (core->ports.playInput.isEmpty())
        return false;
    return core->backend.sendToHost (core->ports.playInput, message);
}

bool SimulatedBoard::playModuleNote (int position, int note, int velocity)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->playModuleNote (position, note, velocity);
}

bool SimulatedBoard::pressButton (Button button, bool down)
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    // The enum's values are the note numbers themselves: octaveUp pressed sends 90 02 7F, and
    // released 80 02 00.
    const auto note = (uint8_t) button;
    return core->sendOnPlayPort (down ? Board::Bytes { 0x90, note, 127 } : Board::Bytes { 0x80, note, 0 });
}

std::vector<int> SimulatedBoard::getPluggedPositions() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    std::vector<int> positions;
    for (int p = Board::firstPosition; p <= Board::lastPosition; ++p)
        if (core->modules[p].has_value())
            positions.push_back (p);
    return positions;
}

std::vector<juce::MidiMessage> SimulatedBoard::getPlayPortMessages() const
{
    std::lock_guard<std::recursive_mutex> l (core->lock);
    return core->playPortMessages;
}

// The lock is not taken here, because the board's thread needs it in handle() to work off the
// messages this call waits for.
void SimulatedBoard::waitUntilIdle() { core->waitUntilIdle(); }

} // namespace Zelo::Vemo::HW::Simulator
