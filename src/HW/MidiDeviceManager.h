#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "HW/CombinedMidiDeviceInfo.h"
#include "HW/ZeloUpdater.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::HW
{

// Port-name prefixes of a board.
extern const std::string bootloaderLoaderName; // first-stage loader
extern const std::string bootloaderName;       // firmware loader
extern const std::string editPortInputName;    // its output is "MIDIOUT2 (Zelo)"
extern const std::string editPortOutputName;
extern const std::string playPortName;

// Added and removed entries between two port lists.
struct DeviceListDiff
{
    juce::Array<juce::MidiDeviceInfo> added;
    juce::Array<juce::MidiDeviceInfo> removed;
};

// Entries of current missing from previous and the other way round (equal
// name and identifier); previous becomes current when anything changed.
DeviceListDiff diffDeviceLists (const juce::Array<juce::MidiDeviceInfo>& current,
                                juce::Array<juce::MidiDeviceInfo>& previous);

// Pairs each input with the first output of the same name (the edit port's
// input with "MIDIOUT2 (Zelo)"); outputs left over become output-only pairs.
std::vector<CombinedMidiDeviceInfo> combineDeviceInfos (const juce::Array<juce::MidiDeviceInfo>& inputs,
                                                        const juce::Array<juce::MidiDeviceInfo>& outputs);

bool isBootloaderLoader (const CombinedMidiDeviceInfo& pair);
bool isBootloader (const CombinedMidiDeviceInfo& pair);
bool isEditPort (const CombinedMidiDeviceInfo& pair);
bool isPlayPort (const CombinedMidiDeviceInfo& pair);

// Watches the system's MIDI ports, takes each board through its firmware
// check (and, when the user accepts, the update through its loader) and
// announces a ready board's edit and play ports. A polling thread posts a port
// scan to the message thread at every interval; the scans, the board
// handling and every signal run on the message thread.
class MidiDeviceManager
{
public:
    enum PortState
    {
        absent = 0,
        present = 1,
        removed = 2
    };

    enum BoardState
    {
        idle = 0,
        firmwareCheckDue = 3,
        waitingForLoader = 4,
        waitingForUpdatedBoard = 5,
        ready = 6
    };

    struct BoardRecord
    {
        int state = idle;
        int editPortState = absent;
        CombinedMidiDeviceInfo editPort;
        int playPortState = absent;
        CombinedMidiDeviceInfo playPort;
    };

    struct Options
    {
        std::chrono::milliseconds pollInterval { 1500 };
        // Without polling, scans run only when scanDevices() is called.
        bool startPolling = true;
    };

    MidiDeviceManager();
    explicit MidiDeviceManager (const Options& options);
    ~MidiDeviceManager();

    MidiDeviceManager (const MidiDeviceManager&) = delete;
    MidiDeviceManager& operator= (const MidiDeviceManager&) = delete;

    // One scan (message thread): compares the port lists with the previous
    // scan's and posts the handling of every added and removed pair.
    void scanDevices();

    bool isPolling() const { return pollThread.joinable(); }

    nod::signal<void()> boardNotRecognized;
    // The board's version (all -1 for a board found in a loader) and the
    // answer: a slot sets accept to go on with the update.
    nod::signal<void (const ZeloUpdater::FirmwareVersion&, bool&)> updateAvailable;
    nod::signal<void()> replugRequested;
    nod::signal<void()> updateFailed;
    nod::signal<void()> updateSucceeded;
    nod::signal<void()> alreadyUpToDate;
    // A ready board's edit port (false) and play port (true), in that order.
    nod::signal<void (CombinedMidiDeviceInfo, bool)> deviceConnected;
    // Both ports of a board went: play port (true), then edit port (false).
    nod::signal<void (CombinedMidiDeviceInfo, bool)> deviceDisconnected;

private:
    void pollThreadMain();
    void post (std::function<void (MidiDeviceManager&)> work);

    void deviceFound (const CombinedMidiDeviceInfo& pair);
    void deviceRemoved (const CombinedMidiDeviceInfo& pair);
    void editPortFound (BoardRecord& record, const CombinedMidiDeviceInfo& pair);
    void updatePortPair (BoardRecord& record);
    void checkFirmware (BoardRecord& record, const CombinedMidiDeviceInfo& pair);
    void verifyUpdatedFirmware (BoardRecord& record, const CombinedMidiDeviceInfo& pair);
    void bootloaderFound (const CombinedMidiDeviceInfo& pair);
    void updateFromBootloader (const CombinedMidiDeviceInfo& pair);
    void firstStageLoaderFound (const CombinedMidiDeviceInfo& pair);
    void resetUpdate();

    std::map<std::string, BoardRecord> boardRecords;
    int updateMode = 0;
    BoardRecord updateRecord;
    juce::Array<juce::MidiDeviceInfo> previousInputs;
    juce::Array<juce::MidiDeviceInfo> previousOutputs;

    // Posted work holds a weak reference to this token and runs only while
    // the manager lives.
    std::shared_ptr<MidiDeviceManager*> alive;

    Options options;
    std::mutex pollLock;
    std::condition_variable pollWake;
    std::atomic<bool> running { false };
    // Set while a scan waits in the message queue, so that a busy message
    // thread (an upload) does not pile up scans.
    std::shared_ptr<std::atomic<bool>> scanQueued = std::make_shared<std::atomic<bool>> (false);
    std::thread pollThread;
};

} // namespace Zelo::Vemo::HW
