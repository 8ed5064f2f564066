#include "HW/MidiDeviceManager.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "HW/Firmware/FirmwareImages.h"
#include "HW/Midi/MidiBackend.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW
{

using Zelo::ZeLib::log;

const std::string bootloaderLoaderName = "Zelo Bootloader loader";
const std::string bootloaderName = "Zelo Bootloader";
const std::string editPortInputName = "MIDIIN2 (Zelo)";
const std::string editPortOutputName = "MIDIOUT2 (Zelo)";
const std::string playPortName = "Zelo";

namespace
{
bool startsWith (const std::string& text, const std::string& prefix)
{
    return text.compare (0, prefix.size(), prefix) == 0;
}

bool bothIdentifiers (const CombinedMidiDeviceInfo& pair)
{
    return pair.input.identifier.isNotEmpty() && pair.output.identifier.isNotEmpty();
}

bool samePort (const juce::MidiDeviceInfo& a, const juce::MidiDeviceInfo& b)
{
    return a.name == b.name && a.identifier == b.identifier;
}

bool samePair (const CombinedMidiDeviceInfo& a, const CombinedMidiDeviceInfo& b)
{
    return a.name == b.name && samePort (a.input, b.input) && samePort (a.output, b.output);
}

bool sharesAPort (const CombinedMidiDeviceInfo& a, const CombinedMidiDeviceInfo& b)
{
    return (a.input.identifier.isNotEmpty() && a.input.identifier == b.input.identifier)
           || (a.output.identifier.isNotEmpty() && a.output.identifier == b.output.identifier);
}

bool listed (const std::vector<CombinedMidiDeviceInfo>& pairs, const CombinedMidiDeviceInfo& pair)
{
    return std::any_of (pairs.begin(), pairs.end(), [&] (const auto& p) { return samePair (p, pair); });
}
} // namespace

PortPairDiff diffPortPairs (const std::vector<CombinedMidiDeviceInfo>& current,
                            std::vector<CombinedMidiDeviceInfo>& previous)
{
    PortPairDiff diff;
    std::vector<CombinedMidiDeviceInfo> gone;
    for (const auto& pair : previous)
        if (! listed (current, pair))
            gone.push_back (pair);

    for (const auto& pair : current)
    {
        if (listed (previous, pair))
            continue;

        const auto before = std::find_if (gone.begin(), gone.end(), [&] (const auto& g) { return sharesAPort (g, pair); });
        if (before == gone.end())
        {
            diff.added.push_back (pair);
            continue;
        }

        if (roleOf (*before) == PortRole::playPort && roleOf (pair) == PortRole::playPort
            && before->input.identifier == pair.input.identifier)
        {
            diff.regrouped.push_back (pair);
            gone.erase (before);
        }
        else if (bothIdentifiers (*before) && ! bothIdentifiers (pair))
        {
            // The rest of a pair going away: the pair is removed, the half left is not found.
        }
        else
        {
            diff.added.push_back (pair);
        }
    }

    diff.removed = std::move (gone);
    previous = current;
    return diff;
}

std::vector<CombinedMidiDeviceInfo> combineDeviceInfos (const juce::Array<juce::MidiDeviceInfo>& inputs,
                                                        const juce::Array<juce::MidiDeviceInfo>& outputs)
{
    std::vector<CombinedMidiDeviceInfo> pairs;
    auto remaining = outputs;

    for (const auto& input : inputs)
    {
        CombinedMidiDeviceInfo pair;
        pair.name = input.name.toStdString();
        pair.input = input;
        const auto partnerName = pair.name == editPortInputName ? juce::String (editPortOutputName) : input.name;
        for (int i = 0; i < remaining.size(); ++i)
            if (remaining.getReference (i).name == input.name || remaining.getReference (i).name == partnerName)
            {
                pair.output = remaining.getReference (i);
                remaining.remove (i);
                break;
            }
        pairs.push_back (std::move (pair));
    }

    for (const auto& output : remaining)
    {
        CombinedMidiDeviceInfo pair;
        pair.name = output.name.toStdString();
        pair.output = output;
        pairs.push_back (std::move (pair));
    }
    return pairs;
}

bool isBootloaderLoader (const CombinedMidiDeviceInfo& pair)
{
    return startsWith (pair.name, bootloaderLoaderName) && bothIdentifiers (pair);
}

bool isBootloader (const CombinedMidiDeviceInfo& pair)
{
    return startsWith (pair.name, bootloaderName) && bothIdentifiers (pair);
}

bool isEditPort (const CombinedMidiDeviceInfo& pair)
{
    return startsWith (pair.name, editPortInputName) && bothIdentifiers (pair);
}

bool isPlayPort (const CombinedMidiDeviceInfo& pair)
{
    return startsWith (pair.name, playPortName) && pair.input.identifier.isNotEmpty();
}

PortRole roleOf (const CombinedMidiDeviceInfo& pair)
{
    if (isBootloaderLoader (pair))
        return PortRole::firstStageLoader;
    if (isBootloader (pair))
        return PortRole::firmwareLoader;
    if (isEditPort (pair))
        return PortRole::editPort;
    if (isPlayPort (pair))
        return PortRole::playPort;
    return PortRole::other;
}

MidiDeviceManager::MidiDeviceManager() : MidiDeviceManager (Options {}) {}

MidiDeviceManager::MidiDeviceManager (const Options& managerOptions)
    : alive (std::make_shared<MidiDeviceManager*> (this)), options (managerOptions)
{
    if (! options.startPolling)
        return;

    running = true;
    try
    {
        pollThread = std::thread ([this] { pollThreadMain(); });
    }
    catch (const std::system_error& error)
    {
        running = false;
        log ("Could not start the MIDI device polling thread: {}", error.what());
    }
}

MidiDeviceManager::~MidiDeviceManager()
{
    {
        std::lock_guard<std::mutex> lock (pollLock);
        running.exchange (false);
    }
    pollWake.notify_all();

    // The polling thread only posts and sleeps, so it never runs this.
    if (pollThread.joinable())
        pollThread.join();

    // Scans and handlers still in the message queue find the token gone.
    alive.reset();
}

void MidiDeviceManager::post (std::function<void (MidiDeviceManager&)> work)
{
    std::weak_ptr<MidiDeviceManager*> token = alive;
    juce::MessageManager::callAsync ([token, work = std::move (work)] {
        if (auto self = token.lock())
            work (**self);
    });
}

void MidiDeviceManager::pollThreadMain()
{
    std::weak_ptr<MidiDeviceManager*> token = alive;
    auto queued = scanQueued;

    std::unique_lock<std::mutex> lock (pollLock);
    while (running.load())
    {
        if (! queued->exchange (true))
        {
            juce::MessageManager::callAsync ([token, queued] {
                queued->store (false);
                if (auto self = token.lock())
                    (*self)->scanDevices();
            });
        }
        // The destructor wakes this wait at once.
        pollWake.wait_for (lock, options.pollInterval, [this] { return ! running.load(); });
    }
}

void MidiDeviceManager::scanDevices()
{
    auto& backend = getMidiBackend();
    const auto changes = diffPortPairs (combineDeviceInfos (backend.getAvailableInputs(), backend.getAvailableOutputs()),
                                        listedPairs);

    // Removals first: a board unplugged and plugged again between two scans
    // shows up as removed and added pairs of the same names, and must first be
    // let go before it can be found again.
    for (auto& pair : changes.removed)
        post ([pair] (MidiDeviceManager& m) { m.deviceRemoved (pair); });
    for (auto& pair : changes.regrouped)
        post ([pair] (MidiDeviceManager& m) { m.playPortRegrouped (pair); });
    for (auto& pair : changes.added)
        post ([pair] (MidiDeviceManager& m) { m.deviceFound (pair); });
}

void MidiDeviceManager::deviceFound (const CombinedMidiDeviceInfo& pair)
{
    log ("Found new midi device: {}", pair.name);

    switch (roleOf (pair))
    {
        case PortRole::firstStageLoader:
            firstStageLoaderFound (pair);
            return;

        case PortRole::firmwareLoader:
            bootloaderFound (pair);
            return;

        case PortRole::editPort:
        {
            auto& record = boardRecords[pair.key];
            // A board coming back from its loader continues where the update
            // left it. Its ports are the ones it has now, not those it had
            // before the update.
            if (updateState == waitingForUpdatedBoard)
                record.state = waitingForUpdatedBoard;
            updateState = idle;

            editPortFound (record, pair);
            if (record.state == waitingForLoader)
                updateState = waitingForLoader;
            return;
        }

        case PortRole::playPort:
        {
            auto& record = boardRecords[pair.key];
            if (record.playPortState != absent)
            {
                log ("Unexpected play port connection: {}", pair.name);
                return;
            }
            record.playPort = pair;
            record.playPortState = present;
            updatePortPair (record);
            return;
        }

        case PortRole::other:
            return;
    }
}

std::shared_ptr<MidiDevice> MidiDeviceManager::takeCheckedEditDevice (const std::string& key)
{
    const auto found = boardRecords.find (key);
    if (found == boardRecords.end())
        return nullptr;
    return std::exchange (found->second.checkedEditDevice, nullptr);
}

void MidiDeviceManager::playPortRegrouped (const CombinedMidiDeviceInfo& pair)
{
    // The play port is its input, which stays: the record keeps the port,
    // and the devices opened on it (inputs only) keep working.
    auto found = boardRecords.find (pair.key);
    if (found == boardRecords.end())
        return;
    auto& record = found->second;
    if (record.playPortState == present && record.playPort.input.identifier == pair.input.identifier)
        record.playPort = pair;
}

void MidiDeviceManager::firstStageLoaderFound (const CombinedMidiDeviceInfo& pair)
{
    if (! builtInFirmwareMayBeSent())
    {
        log ("No firmware is built in (test images only): the board in its loader {} cannot be updated", pair.name);
        updateFailed();
        updateState = idle;
        return;
    }

    bool accept = false;
    updateAvailable (FirmwareVersion::unknown(), accept);
    if (! accept)
    {
        updateFailed();
        updateState = idle;
        return;
    }

    bool reachable = false;
    {
        ZeloUpdater updater (pair);
        reachable = updater.isOk();
    }
    if (reachable)
    {
        replugRequested();
        updateState = waitingForLoader;
    }
    else
    {
        updateFailed();
        updateState = idle;
    }
}

void MidiDeviceManager::editPortFound (BoardRecord& record, const CombinedMidiDeviceInfo& pair)
{
    if (record.editPortState != absent)
    {
        log ("Unexpected edit port connection: {}", pair.name);
        return;
    }

    std::shared_ptr<MidiDevice> checkedDevice;
    switch (record.state)
    {
        case idle:
        case firmwareCheckDue:
            record.state = checkFirmware (pair, checkedDevice);
            break;
        case waitingForUpdatedBoard:
            record.state = verifyUpdatedFirmware (pair, checkedDevice);
            break;
        case ready:
            break;
        case waitingForLoader:
            boardNotRecognized();
            record.state = idle;
            return;
    }

    if (record.state == ready)
    {
        record.editPort = pair;
        record.editPortState = present;
        record.checkedEditDevice = std::move (checkedDevice);
        if (record.playPortState == present)
        {
            deviceConnected (record.editPort, false);
            deviceConnected (record.playPort, true);
        }
    }
}

MidiDeviceManager::BoardState MidiDeviceManager::checkFirmware (const CombinedMidiDeviceInfo& pair,
                                                                std::shared_ptr<MidiDevice>& checkedDevice)
{
    ZeloUpdater updater (pair, editDeviceFactory ? editDeviceFactory() : nullptr);
    updater.readModelReply();
    const auto boardVersion = updater.readFirmwareVersion();
    if (! updater.isOk())
    {
        boardNotRecognized();
        return idle;
    }

    if (boardVersion < FirmwareVersion::builtIn() && ! builtInFirmwareMayBeSent())
    {
        // Only test images are built in: a real board keeps its firmware.
        log ("No firmware is built in (test images only): the board's {} is kept", boardVersion.toString (" "));
        if (editDeviceFactory)
            checkedDevice = updater.getDevice();
        alreadyUpToDate();
        return ready;
    }

    if (boardVersion < FirmwareVersion::builtIn())
    {
        bool accept = false;
        updateAvailable (boardVersion, accept);
        if (accept)
            updater.requestUpdateMode();
        if (accept && updater.isOk())
            return waitingForLoader;
        updateFailed();
        return idle;
    }

    if (editDeviceFactory)
        checkedDevice = updater.getDevice();
    alreadyUpToDate();
    return ready;
}

MidiDeviceManager::BoardState MidiDeviceManager::verifyUpdatedFirmware (const CombinedMidiDeviceInfo& pair,
                                                                        std::shared_ptr<MidiDevice>& checkedDevice)
{
    ZeloUpdater updater (pair, editDeviceFactory ? editDeviceFactory() : nullptr);
    const auto boardVersion = updater.readFirmwareVersion();
    if (! updater.isOk())
    {
        boardNotRecognized();
        return idle;
    }

    FirmwareVersion::Generation generation {};
    if (boardVersion.newestKnownGeneration (generation)
        && boardVersion.triplet (generation) == FirmwareVersion::builtIn().triplet (generation))
    {
        if (editDeviceFactory)
            checkedDevice = updater.getDevice();
        updateSucceeded();
        return ready;
    }
    updateFailed();
    return idle;
}

void MidiDeviceManager::bootloaderFound (const CombinedMidiDeviceInfo& pair)
{
    // From here the update follows the board. A board record left waiting
    // for the loader would otherwise fail the board's next arrival, whatever
    // the outcome of this update.
    for (auto& entry : boardRecords)
        if (entry.second.state == waitingForLoader)
            entry.second.state = idle;

    bool reachable = false;
    {
        // Closed again before the upload opens the loader's ports anew.
        ZeloUpdater updater (pair);
        updater.readModelReply();
        reachable = updater.isOk();
    }

    if (reachable && updateState == waitingForLoader)
    {
        updateFromBootloader (pair);
        return;
    }
    if (reachable && updateState == idle && ! builtInFirmwareMayBeSent())
    {
        log ("No firmware is built in (test images only): the board in its loader {} cannot be updated", pair.name);
        updateFailed();
        return;
    }
    if (reachable && updateState == idle)
    {
        // Found in its loader without a check before.
        bool accept = false;
        updateAvailable (FirmwareVersion::unknown(), accept);
        if (accept)
        {
            updateFromBootloader (pair);
            return;
        }
        updateFailed();
        updateState = idle;
        return;
    }

    // Unreachable, or a loader while an uploaded board is awaited.
    boardNotRecognized();
    updateState = idle;
}

void MidiDeviceManager::updateFromBootloader (const CombinedMidiDeviceInfo& pair)
{
    ZeloUpdater updater (pair);
    updater.uploadFirmwareForModel();
    if (updater.isOk())
    {
        // The board restarts with its normal ports; the next edit port found
        // takes over the update and is verified.
        updateState = waitingForUpdatedBoard;
        return;
    }
    updateFailed();
    updateState = idle;
}

void MidiDeviceManager::deviceRemoved (const CombinedMidiDeviceInfo& pair)
{
    log ("Removed midi device: {}", pair.name);
    auto found = boardRecords.find (pair.key);
    if (found == boardRecords.end())
        return;
    auto& record = found->second;

    // Only a port the record holds can leave it: the ports of an ignored
    // second board, or of a board never taken, go without a word.
    if (isEditPort (pair))
    {
        if (record.editPortState != present || record.editPort.input.identifier != pair.input.identifier
            || record.editPort.output.identifier != pair.output.identifier)
            return;
        record.editPort = pair;
        record.editPortState = removed;
        record.checkedEditDevice.reset();
        if (record.playPortState == removed)
        {
            deviceDisconnected (record.playPort, true);
            deviceDisconnected (record.editPort, false);
            record.state = idle;
        }
        if (record.playPortState != present)
        {
            record.editPortState = absent;
            record.playPortState = absent;
        }
        return;
    }

    // A loader's pair is named like a play port too; it is never the record's.
    if (isPlayPort (pair))
    {
        if (record.playPortState != present || record.playPort.input.identifier != pair.input.identifier)
            return;
        record.playPort = pair;
        record.playPortState = removed;
        updatePortPair (record);
    }
}

void MidiDeviceManager::updatePortPair (BoardRecord& record)
{
    if (record.editPortState == present)
    {
        if (record.playPortState == present)
        {
            deviceConnected (record.editPort, false);
            deviceConnected (record.playPort, true);
        }
        return;
    }

    if (record.playPortState == present)
        return;

    if (record.editPortState == removed && record.playPortState == removed)
    {
        deviceDisconnected (record.playPort, true);
        deviceDisconnected (record.editPort, false);
        record.state = idle;
    }
    record.editPortState = absent;
    record.playPortState = absent;
}

} // namespace Zelo::Vemo::HW
