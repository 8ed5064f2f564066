#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "HW/CombinedMidiDeviceInfo.h"
#include "HW/DeviceInput.h"
#include "HW/Midi/MidiBackend.h"

namespace Zelo::Vemo::HW
{

// A board's edit port (input and output) and the command exchange that runs
// on it. Commands and requests run on the calling thread (the message thread)
// and block it until the board answers or the time-out passes; the board's
// messages are read on the MIDI input thread. The reply state shared between
// the two is guarded by one lock, and the waiting thread sleeps on a
// condition variable until a reply changes it.
//
// Create it through std::make_shared.
class MidiDevice : public juce::MidiInputCallback, public std::enable_shared_from_this<MidiDevice>
{
public:
    MidiDevice() = default;
    ~MidiDevice() override;

    MidiDevice (const MidiDevice&) = delete;
    MidiDevice& operator= (const MidiDevice&) = delete;

    // Opens the pair's input and output by their identifiers and takes the
    // pair's key as port name. With startInputNow false the input stays quiet
    // until startInput(): slots of a device's signals, which fire on the MIDI
    // input thread, must be connected before the input runs.
    bool connect (const CombinedMidiDeviceInfo& pair, bool startInputNow = true);
    void startInput();
    // Once it returns no incoming message reaches this device any more; call it
    // before disconnecting slots from the device's signals.
    void stopInput();
    void disconnect();

    bool isConnected() const { return connected; }
    const std::string& getPortName() const { return portName; }

    // The limit of each single wait, in milliseconds; 0 or below waits without
    // limit, and a limit over a day waits a day. Set it before every command
    // or request.
    void setTimeout (double milliseconds) { timeout = milliseconds; }
    double getTimeout() const { return timeout; }

    // A named command: header (waits for the acknowledgement of packet 0),
    // data packets (each waits for its acknowledgement), end of file.
    bool sendDumpHeader (const std::string& name);
    bool sendDumpData (const std::vector<uint8_t>& bytes);
    bool sendDumpData (const uint8_t* data, size_t size);
    bool sendEndOfFile();

    // A named request: waits for the board's end of file; the reply is the
    // first data packet that arrived meanwhile.
    bool sendDumpRequest (const std::string& name);

    // Header, data when there is any, end of file; true when the end of file
    // was sent.
    bool sendWithTimeout (const std::string& name, const std::vector<uint8_t>& bytes, double timeoutMs);
    bool sendWithTimeout (const std::string& name, const uint8_t* data, size_t size, double timeoutMs);

    // The request and its reply; out is empty when the request failed.
    bool requestWithTimeout (const std::string& name, std::vector<uint8_t>& out, double timeoutMs);

    // Reads one incoming message (MIDI input thread).
    void parseSysEx (const uint8_t* bytes, size_t size);

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

protected:
    // The name of every dump header from the board, and the bytes of further
    // data packets of a reply. Called on the MIDI input thread, without locks.
    virtual void handleDeviceReport (const std::vector<uint8_t>& bytes);

    // Waits while mustGoOn() (evaluated under the reply lock) is true, at most
    // the current time-out on the steady clock. False on time-out or nak.
    bool waitFor (const std::function<bool()>& mustGoOn);

private:
    enum class Awaiting
    {
        nothing,
        ack,
        reply
    };

    bool sendMessage (const std::vector<uint8_t>& bytes);
    void finishAwaiting();

    // Caller thread only.
    double timeout = 0.0;

    // The reply state: written by the MIDI input thread, read by the waiting
    // thread, always under replyLock. The flags are atomics too, so that they
    // can be read without the lock.
    std::mutex replyLock;
    std::condition_variable replyChanged;
    uint64_t packetNumber = 0;
    std::atomic<bool> ack { false };
    std::atomic<bool> nak { false };
    std::atomic<bool> endOfFile { false };
    std::vector<uint8_t> replyBuffer;
    // Replies count only while an operation waits for them: an answer that
    // arrives after its operation gave up is dropped, not kept for the next.
    Awaiting awaiting = Awaiting::nothing;

    DeviceInput input;
    std::unique_ptr<MidiOutputPort> output;
    std::vector<uint8_t> packetScratch;
    std::string portName;
    std::string connectedName;
    bool connected = false;
};

} // namespace Zelo::Vemo::HW
