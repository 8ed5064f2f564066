// Boards, their modules and the tracks and effects they make.
//
// Threads: the port handlers run on the message thread (the device manager's
// scans are posted there). Module reports and play data come on the MIDI
// input thread: the module handlers write their line and post, carrying the
// board's key and a weak pointer to its device (never the raw device, which
// may be gone by the time the post runs); the play-data handler posts the
// activity signal and feeds the player's MIDI input directly. The board
// commands of the posted bodies run on the message thread and wait there for
// the board's replies.

#include "Data/Project.h"

#include <fmt/format.h>

#include "Data/Pads/Pad.h"
#include "HW/ExchangeTimeouts.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
// Whether a track (or effect) is already bound to this module. A module
// reported again before its first report's track was made (a rescan while
// the board's modules are still arriving) posts a second creation, which
// must find the first one's track and make nothing.
template <typename Items>
bool isBoundToModule (const Items& items, const std::shared_ptr<HW::ZeloDevice>& device, int slot, Module type,
                      const std::vector<uint8_t>& moduleData)
{
    for (const auto& item : items)
        if (item->enabled && item->moduleType == type && item->moduleSlot == slot && item->moduleData == moduleData
            && device != nullptr && item->deviceLink.lock() == device)
            return true;
    return false;
}
} // namespace

// ---- ports

void Project::onDeviceConnected (HW::CombinedMidiDeviceInfo port, bool isPlayPort)
{
    const auto key = port.key;
    if (isPlayPort)
    {
        auto device = std::make_shared<HW::PlayDevice>();
        // Slots first, then the input: nothing may arrive unheard.
        if (! device->connect (port, false))
            return;
        // A port of the same key that was not reported gone is quiet before
        // its slots go.
        if (auto old = playDevices[key])
            old->stopInput();
        auto& subscriptions = playDataSubscriptions[key];
        subscriptions.clear();
        subscriptions.emplace_back (device->messageReceived.connect (
            [this] (const std::string& portName, const uint8_t* data, size_t size) { onPlayDeviceData (portName, data, size); }));
        playDevices[key] = device;
        device->startInput();
        return;
    }

    // The link the board's firmware check ran on, when there is one: the
    // edit port is then opened once. Its input runs; it is quiet while the
    // slots are connected, as for a fresh connection.
    auto device = std::dynamic_pointer_cast<HW::ZeloDevice> (deviceManager->takeCheckedEditDevice (key));
    if (device != nullptr && device->isConnected())
    {
        device->stopInput();
    }
    else
    {
        device = std::make_shared<HW::ZeloDevice> (static_cast<void*> (owner));
        if (! device->connect (port, false))
            return;
    }
    if (auto old = editDevices[key])
        old->stopInput();
    editDevices[key] = device;
    std::weak_ptr<HW::ZeloDevice> weakDevice = device;

    auto& appeared = moduleAppearedSubscriptions[key];
    appeared.clear();
    appeared.emplace_back (device->moduleDidAppear.connect (
        [this, key, weakDevice] (int slot, Module type, int, ModuleColor colour, int, HW::ZeloDevice*) {
            onModuleAppeared (key, weakDevice, slot, type, colour);
        }));
    auto& disappeared = moduleDisappearedSubscriptions[key];
    disappeared.clear();
    disappeared.emplace_back (device->moduleDidDisappear.connect (
        [this, key, weakDevice] (int slot, HW::ZeloDevice*) { onModuleDisappeared (key, weakDevice, slot); }));
    device->startInput();

    post (nullptr, [] (Project& project) { project.boardConnected(); });
    device->requestModuleReports();
}

void Project::onDeviceDisconnected (HW::CombinedMidiDeviceInfo port, bool isPlayPort)
{
    const auto key = port.key;
    if (isPlayPort)
    {
        const auto found = playDevices.find (key);
        if (found == playDevices.end())
            return;
        auto device = found->second;
        playDevices.erase (found);
        if (device != nullptr)
            device->stopInput();
        playDataSubscriptions.erase (key);
        return;
    }

    const auto found = editDevices.find (key);
    if (found == editDevices.end())
        return;
    auto device = found->second;
    editDevices.erase (found);
    if (device != nullptr)
        device->stopInput();
    moduleAppearedSubscriptions.erase (key);
    moduleDisappearedSubscriptions.erase (key);
    ZeLib::log ("RefCount ZeloDevice: {}", device.use_count());

    for (auto& track : tracks)
    {
        if (device != nullptr && track->deviceLink.lock() == device)
        {
            ZeLib::logLine ("Disabling track");
            track->enabled = false;
            track->clearDeviceLink();
        }
    }
    post (nullptr, [] (Project& project) { project.boardDisconnected(); });
}

void Project::onPlayDeviceData (const std::string& portName, const uint8_t* data, size_t size)
{
    post (nullptr, [] (Project& project) { project.midiActivity(); });
    if (player != nullptr)
        player->processMidiInput (portName, data, size);
}

void Project::refreshModules()
{
    for (auto& [key, device] : editDevices)
        if (device != nullptr)
            device->requestModuleReports();
    tracksChanged();
}

// ---- module reports (MIDI input thread)

void Project::onModuleAppeared (const std::string& boardKey, const std::weak_ptr<HW::ZeloDevice>& device, int slot, Module type,
                                ModuleColor colour)
{
    ZeLib::logLine ("Project::onModuleAppeared");
    post ("Project::onModuleAppeared: Couldn't lock ptr", [boardKey, device, slot, type, colour] (Project& project) {
        if (auto current = project.currentEditDevice (boardKey, device))
            project.handleModuleAppeared (current, slot, type, colour);
    });
}

void Project::onModuleDisappeared (const std::string& boardKey, const std::weak_ptr<HW::ZeloDevice>& device, int slot)
{
    ZeLib::logLine ("moduleDidDisappear");
    post ("Project::onModuleDisappeared: Couldn't lock ptr", [boardKey, device, slot] (Project& project) {
        if (auto current = project.currentEditDevice (boardKey, device))
            project.handleModuleDisappeared (current, slot);
    });
}

std::shared_ptr<HW::ZeloDevice> Project::currentEditDevice (const std::string& boardKey,
                                                            const std::weak_ptr<HW::ZeloDevice>& device) const
{
    // A report of a board that has gone, or been replaced since, is stale.
    auto locked = device.lock();
    const auto found = editDevices.find (boardKey);
    if (locked == nullptr || found == editDevices.end() || found->second != locked)
    {
        ZeLib::log ("Dropped a module report of board {} that is no longer connected", boardKey);
        return nullptr;
    }
    return locked;
}

// ---- module bodies (message thread)

void Project::handleModuleAppeared (const std::shared_ptr<HW::ZeloDevice>& device, int slot, Module type, ModuleColor colour)
{
    // Each read waits up to the board's command time-out (3000 ms).
    const auto moduleData = device->readSlotData (slot);
    const auto boardData = device->readBoardData();
    const auto portName = device->getPortName();
    if (moduleData.empty())
        ZeLib::log ("Failed to read the data of the module at {}", slot);

    if (isEffectModule (type))
    {
        for (auto& effect : effects)
        {
            // An unreadable module has no identity to recognise it by.
            if (! moduleData.empty() && effect->moduleData == moduleData && effect->moduleType == type)
            {
                ZeLib::logLine ("enable effect");
                effect->enabled = true;
                effect->moduleSlot = slot;
                effect->deviceLink = device;
                post (nullptr, [] (Project& project) { project.tracksChanged(); });
                return;
            }
        }
        post (nullptr, [type, slot, colour, moduleData, device] (Project& project) {
            project.createEffectForModule (type, slot, colour, moduleData, device);
        });
        return;
    }

    // The same module again: an empty read would match every unbound track,
    // so it never counts as the same module.
    if (! moduleData.empty())
    {
        for (auto& track : tracks)
        {
            if (! track->locked && track->moduleType == type && track->moduleData == moduleData
                && track->deviceInfo == boardData)
            {
                enableTrack (*track, device, slot);
                return;
            }
        }
    }
    for (const bool sameColour : { true, false })
    {
        for (auto& track : tracks)
        {
            if (! track->locked && track->moduleData.empty() && track->moduleType == type
                && (! sameColour || track->colour == colour))
            {
                ZeLib::logLine ("assign module to existing Track");
                track->moduleData = moduleData;
                track->deviceInfo = boardData;
                track->colour = colour;
                enableTrack (*track, device, slot);
                return;
            }
        }
    }
    if (tracks.size() < maxModuleTracks)
    {
        post (nullptr, [type, slot, colour, moduleData, boardData, portName, device] (Project& project) {
            project.createTrackForModule (type, slot, colour, moduleData, boardData, portName, device);
        });
    }
}

void Project::enableTrack (Track& track, const std::shared_ptr<HW::ZeloDevice>& device, int slot)
{
    ZeLib::logLine ("enable Track");
    track.enabled = true;
    track.armed = true;
    track.moduleSlot = slot;
    track.deviceLink = device;
    track.midiPortName = device->getPortName();
    if (player == nullptr || ! player->setTrackArmed (track.name, track.armed))
        ZeLib::logLine ("Failed to arm track !");
    if (player == nullptr || ! player->setTrackMidiPort (track.name, track.midiPortName))
        ZeLib::logLine ("Failed to set track port name !");
    sendInstrumentData (track);
    tracksChanged();
    trackAdded (track.shared_from_this());
}

void Project::handleModuleDisappeared (const std::shared_ptr<HW::ZeloDevice>& device, int slot)
{
    for (auto& track : tracks)
    {
        if (track->enabled && track->deviceLink.lock() == device && track->moduleSlot == slot)
        {
            ZeLib::logLine ("disable Track");
            track->enabled = false;
            if (player == nullptr || ! player->setTrackArmed (track->name, false))
                ZeLib::logLine ("Failed to disarm track !");
            tracksChanged();
            return;
        }
    }
    for (auto& effect : effects)
    {
        if (effect->enabled && effect->deviceLink.lock() == device && effect->moduleSlot == slot)
        {
            ZeLib::logLine ("disable Effect");
            effect->enabled = false;
            tracksChanged();
            return;
        }
    }
}

void Project::createEffectForModule (Module type, int slot, ModuleColor colour, const std::vector<uint8_t>& moduleData,
                                     const std::shared_ptr<HW::ZeloDevice>& device)
{
    if (isBoundToModule (effects, device, slot, type, moduleData))
        return;
    moduleAppeared (type, slot);
    const auto fx = defaultPresetForModule (presetGroups, type);
    if (fx.empty())
        return;
    addEffect (makeUniqueEffectName (type), fx, moduleData, type, colour, device.get(), slot);
}

void Project::addEffect (const std::string& effectName, const std::string& fx, const std::vector<uint8_t>& moduleData, Module type,
                         ModuleColor colour, HW::ZeloDevice* device, int slot)
{
    ZeLib::log ("Add Effect {} with fx {}", effectName, fx);
    auto effect = std::make_shared<Effect>();
    effect->name = effectName;
    effect->fxPreset = fx;
    effect->moduleData = moduleData;
    effect->moduleType = type;
    effect->colour = colour;
    effect->moduleSlot = slot;
    effect->enabled = true;
    if (device != nullptr)
        effect->deviceLink = std::static_pointer_cast<HW::ZeloDevice> (device->shared_from_this());
    effects.push_back (effect);
    tracksChanged();
}

std::shared_ptr<Track> Project::findTemplateTrack (Module type, ModuleColor colour, bool matchColour, size_t& index) const
{
    for (size_t i = 0; i < tracks.size(); ++i)
    {
        const auto& track = tracks[i];
        if (track->locked && track->moduleType == type && (! matchColour || track->colour == colour)
            && track->getDerivedTrack() == nullptr)
        {
            index = i;
            return track;
        }
    }
    return nullptr;
}

void Project::createTrackForModule (Module type, int slot, ModuleColor colour, const std::vector<uint8_t>& moduleData,
                                    const std::vector<uint8_t>& boardData, const std::string& portName,
                                    const std::shared_ptr<HW::ZeloDevice>& device)
{
    if (isBoundToModule (tracks, device, slot, type, moduleData))
        return;
    moduleAppeared (type, slot);
    // Posted: other reports may have filled the project meanwhile.
    if (tracks.size() >= maxModuleTracks)
        return;

    auto instrument = defaultPresetForModule (presetGroups, type);
    int insertIndex = -1;
    std::map<std::string, std::string> userOptions;
    size_t templateIndex = 0;
    auto templateTrack = findTemplateTrack (type, colour, true, templateIndex);
    if (templateTrack == nullptr)
        templateTrack = findTemplateTrack (type, colour, false, templateIndex);
    if (templateTrack != nullptr)
    {
        insertIndex = static_cast<int> (templateIndex + 1);
        instrument = templateTrack->instrument;
        userOptions = templateTrack->userOptions;
    }
    if (instrument.empty())
        return;

    auto track = addTrack (insertIndex, makeUniqueTrackName (type), templateTrack, portName, instrument, userOptions, moduleData,
                           type, colour, device.get(), boardData, slot, 1.0f);
    size_t index = 0;
    if (! getTrackIndex (track, index))
        return; // the player refused it; addTrack has said so
    sendInstrumentData (*track);
    trackAdded (track);
}

// ---- board configuration

void sendInstrumentData (Track& track)
{
    const auto pad = createPad (track.moduleType);
    if (pad == nullptr)
        return;
    const auto bytes = pad->buildConfiguration (track.getInstrumentData());
    if (bytes.empty())
        return;
    ZeLib::log ("Send instrument data to device ({} bytes)", bytes.size());
    auto device = track.deviceLink.lock();
    if (device == nullptr)
        return;
    device->setTimeout (HW::getExchangeTimeouts().commandMs);
    if (device->sendDumpHeader (fmt::format ("set{:02d}", track.moduleSlot + 40)) && device->sendDumpData (bytes))
        device->sendEndOfFile();
}

} // namespace Zelo::Vemo::Data
