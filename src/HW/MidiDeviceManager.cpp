#include "HW/MidiDeviceManager.h"

#include <system_error>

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

bool contains (const juce::Array<juce::MidiDeviceInfo>& list, const juce::MidiDeviceInfo& info)
{
    for (const auto& entry : list)
        if (entry.name == info.name && entry.identifier == info.identifier)
            return true;
    return false;
}
} // namespace

DeviceListDiff diffDeviceLists (const juce::Array<juce::MidiDeviceInfo>& current,
                                juce::Array<juce::MidiDeviceInfo>& previous)
{
    DeviceListDiff diff;
    for (const auto& info : current)
        if (! contains (previous, info))
            diff.added.add (info);
    for (const auto& info : previous)
        if (! contains (current, info))
            diff.removed.add (info);
    if (! diff.added.isEmpty() || ! diff.removed.isEmpty())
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
    const auto inputs = diffDeviceLists (backend.getAvailableInputs(), previousInputs);
    const auto outputs = diffDeviceLists (backend.getAvailableOutputs(), previousOutputs);

    // Removals first: a board unplugged and plugged again between two scans
    // shows up as removed and added ports of the same names, and must first be
    // let go before it can be found again.
    for (auto& pair : combineDeviceInfos (inputs.removed, outputs.removed))
        post ([pair] (MidiDeviceManager& m) { m.deviceRemoved (pair); });
    for (auto& pair : combineDeviceInfos (inputs.added, outputs.added))
        post ([pair] (MidiDeviceManager& m) { m.deviceFound (pair); });
}

void MidiDeviceManager::resetUpdate()
{
    updateRecord.state = idle;
    updateMode = 0;
}

void MidiDeviceManager::deviceFound (const CombinedMidiDeviceInfo& pair)
{
    log ("Found new midi device: {}", pair.name);

    if (isBootloaderLoader (pair))
    {
        firstStageLoaderFound (pair);
        return;
    }

    if (isBootloader (pair))
    {
        bootloaderFound (pair);
        return;
    }

    if (isEditPort (pair))
    {
        auto& record = boardRecords[pair.key];
        // A board coming back from its loader: it continues where the update
        // left it. Its ports are the ones it has now, not those it had before
        // the update.
        if (updateMode == 2)
            record.state = updateRecord.state;
        updateMode = 0;
        updateRecord = BoardRecord {};

        editPortFound (record, pair);
        if (record.state == waitingForLoader)
            updateRecord = record;
        return;
    }

    if (isPlayPort (pair))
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
    }
}

void MidiDeviceManager::firstStageLoaderFound (const CombinedMidiDeviceInfo& pair)
{
    bool accept = false;
    updateAvailable (FirmwareVersion::unknown(), accept);
    if (! accept)
    {
        updateFailed();
        resetUpdate();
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
        updateRecord.state = waitingForLoader;
    }
    else
    {
        updateFailed();
        updateRecord.state = idle;
    }
    updateMode = 0;
}

void MidiDeviceManager::editPortFound (BoardRecord& record, const CombinedMidiDeviceInfo& pair)
{
    if (record.editPortState != absent)
    {
        log ("Unexpected edit port connection: {}", pair.name);
        return;
    }

    if (record.state == idle)
        record.state = firmwareCheckDue;

    if (record.state == firmwareCheckDue)
        checkFirmware (record, pair);
    else if (record.state == waitingForUpdatedBoard)
        verifyUpdatedFirmware (record, pair);
    else if (record.state != ready)
    {
        boardNotRecognized();
        record.state = idle;
        return;
    }

    if (record.state == ready)
    {
        record.editPort = pair;
        record.editPortState = present;
        if (record.playPortState == present)
        {
            deviceConnected (record.editPort, false);
            deviceConnected (record.playPort, true);
        }
    }
}

void MidiDeviceManager::checkFirmware (BoardRecord& record, const CombinedMidiDeviceInfo& pair)
{
    ZeloUpdater updater (pair);
    updater.readModelReply();
    const auto boardVersion = updater.readFirmwareVersion();
    if (! updater.isOk())
    {
        boardNotRecognized();
        record.state = idle;
        return;
    }

    if (boardVersion < FirmwareVersion::builtIn())
    {
        bool accept = false;
        updateAvailable (boardVersion, accept);
        if (accept)
            updater.requestUpdateMode();
        if (accept && updater.isOk())
            record.state = waitingForLoader;
        else
        {
            updateFailed();
            record.state = idle;
        }
        return;
    }

    alreadyUpToDate();
    record.state = ready;
}

void MidiDeviceManager::verifyUpdatedFirmware (BoardRecord& record, const CombinedMidiDeviceInfo& pair)
{
    ZeloUpdater updater (pair);
    const auto boardVersion = updater.readFirmwareVersion();
    if (! updater.isOk())
    {
        boardNotRecognized();
        record.state = idle;
        return;
    }

    FirmwareVersion::Generation generation {};
    if (boardVersion.newestKnownGeneration (generation)
        && boardVersion.triplet (generation) == FirmwareVersion::builtIn().triplet (generation))
    {
        updateSucceeded();
        record.state = ready;
    }
    else
    {
        updateFailed();
        record.state = idle;
    }
}

void MidiDeviceManager::bootloaderFound (const CombinedMidiDeviceInfo& pair)
{
    // From here the update record follows the board. A board record left
    // waiting for the loader would otherwise fail the board's next arrival,
    // whatever the outcome of this update.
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

    if (reachable && updateMode == 0)
    {
        if (updateRecord.state == waitingForLoader)
        {
            updateFromBootloader (pair);
            return;
        }
        if (updateRecord.state == idle)
        {
            bool accept = false;
            updateAvailable (FirmwareVersion::unknown(), accept);
            if (accept)
            {
                updateRecord.state = waitingForLoader;
                updateFromBootloader (pair);
            }
            else
            {
                updateFailed();
                resetUpdate();
            }
            return;
        }
    }

    boardNotRecognized();
    resetUpdate();
}

void MidiDeviceManager::updateFromBootloader (const CombinedMidiDeviceInfo& pair)
{
    ZeloUpdater updater (pair);
    updater.uploadFirmwareForModel();
    if (updater.isOk())
    {
        // The board restarts with its normal ports; the next edit port found
        // takes over this record and is verified.
        updateRecord.state = waitingForUpdatedBoard;
        updateMode = 2;
    }
    else
    {
        updateFailed();
        resetUpdate();
    }
}

void MidiDeviceManager::deviceRemoved (const CombinedMidiDeviceInfo& pair)
{
    log ("Removed midi device: {}", pair.name);
    auto& record = boardRecords[pair.key];

    if (isEditPort (pair))
    {
        record.editPort = pair;
        record.editPortState = removed;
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

    if (startsWith (pair.name, playPortName) && pair.input.identifier.isNotEmpty())
    {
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
