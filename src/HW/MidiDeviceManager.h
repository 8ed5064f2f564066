#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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

// Pairs each input with the first output of the same name (the edit port's
// input with "MIDIOUT2 (Zelo)"); outputs left over become output-only pairs.
std::vector<CombinedMidiDeviceInfo> combineDeviceInfos (const juce::Array<juce::MidiDeviceInfo>& inputs,
                                                        const juce::Array<juce::MidiDeviceInfo>& outputs);

// The changes between the port pairs of two scans. A pair is the same when
// its name and both its ports (name and identifier) are. A platform may list
// a port's input and output in different scans, so a pair can change while
// one of its ports stays:
//  - a play port that gains or loses its output is still the same play port
//    (a play port is its input): it is regrouped, neither removed nor added;
//  - a half that becomes a whole pair is removed and the whole pair added
//    (an input-only "Zelo Bootloader", taken as a play port, becomes the loader);
//  - a whole pair that loses a half is removed, and the half left is not
//    added: it is the rest of a port that is going away.
struct PortPairDiff
{
    std::vector<CombinedMidiDeviceInfo> removed;
    std::vector<CombinedMidiDeviceInfo> regrouped;
    std::vector<CombinedMidiDeviceInfo> added;
};

// Compares the pairs listed now with those of the previous scan, which then
// become the current ones.
PortPairDiff diffPortPairs (const std::vector<CombinedMidiDeviceInfo>& current,
                            std::vector<CombinedMidiDeviceInfo>& previous);

bool isBootloaderLoader (const CombinedMidiDeviceInfo& pair);
bool isBootloader (const CombinedMidiDeviceInfo& pair);
bool isEditPort (const CombinedMidiDeviceInfo& pair);
bool isPlayPort (const CombinedMidiDeviceInfo& pair);

// What a pair is to the manager: the tests above, in that order, so that a
// loader is never taken for a play port.
enum class PortRole
{
    other,
    firstStageLoader,
    firmwareLoader,
    editPort,
    playPort
};
PortRole roleOf (const CombinedMidiDeviceInfo& pair);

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

    // A board's state and its ports. A port is present from the moment it is
    // taken (the play port when found, the edit port once the board is ready)
    // until it is removed; only the ports a record holds as present can be
    // removed from it.
    struct BoardRecord
    {
        BoardState state = idle;
        PortState editPortState = absent;
        CombinedMidiDeviceInfo editPort;
        PortState playPortState = absent;
        CombinedMidiDeviceInfo playPort;
        // The connected device the board's firmware check ran on, kept for
        // whoever takes the announced edit port (see setEditDeviceFactory).
        std::shared_ptr<MidiDevice> checkedEditDevice;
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

    // One scan (message thread): pairs the ports listed now, compares the
    // pairs with the previous scan's and posts the handling of every change,
    // removals first.
    void scanDevices();

    bool isPolling() const { return pollThread.joinable(); }

    // Makes the device an edit port's firmware check runs on. The device of
    // a board found ready then stays connected until takeCheckedEditDevice
    // hands it on, so the board's edit port is opened once, not once for the
    // check and again for its use. Without a factory the check opens a link
    // of its own and closes it again.
    using EditDeviceFactory = std::function<std::shared_ptr<MidiDevice>()>;
    void setEditDeviceFactory (EditDeviceFactory factory) { editDeviceFactory = std::move (factory); }

    // The connected device the check of the board with that key ran on, once
    // (its input running); null when there is none.
    std::shared_ptr<MidiDevice> takeCheckedEditDevice (const std::string& key);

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
    void playPortRegrouped (const CombinedMidiDeviceInfo& pair);
    void editPortFound (BoardRecord& record, const CombinedMidiDeviceInfo& pair);
    void updatePortPair (BoardRecord& record);
    // Each runs one step with the board and returns the record's next state;
    // a board found ready or updated leaves the device it was checked on in
    // checkedDevice (when there is an edit device factory).
    BoardState checkFirmware (const CombinedMidiDeviceInfo& pair, std::shared_ptr<MidiDevice>& checkedDevice);
    BoardState verifyUpdatedFirmware (const CombinedMidiDeviceInfo& pair, std::shared_ptr<MidiDevice>& checkedDevice);
    void bootloaderFound (const CombinedMidiDeviceInfo& pair);
    void updateFromBootloader (const CombinedMidiDeviceInfo& pair);
    void firstStageLoaderFound (const CombinedMidiDeviceInfo& pair);

    std::map<std::string, BoardRecord> boardRecords;
    // The update in progress, which follows a board through its loader (whose
    // ports are not its normal ports): idle, waitingForLoader (accepted), or
    // waitingForUpdatedBoard (uploaded: the next edit port found takes it over
    // and is verified).
    BoardState updateState = idle;
    // The port pairs of the last scan.
    std::vector<CombinedMidiDeviceInfo> listedPairs;
    EditDeviceFactory editDeviceFactory;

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
