#pragma once

#include <memory>
#include <string>

#include "HW/CombinedMidiDeviceInfo.h"
#include "HW/DeviceInput.h"
#include "HW/Midi/MidiBackend.h"
#include "ZeLib/Signal.h"

namespace Zelo::Vemo::HW
{

// A board's play port: every incoming message, whatever it is, goes to the
// listeners of messageReceived on the MIDI input thread. Connect them between
// connect (pair, false) and startInput(); call stopInput() before
// disconnecting them.
//
// Create it through std::make_shared.
class PlayDevice : public juce::MidiInputCallback, public std::enable_shared_from_this<PlayDevice>
{
public:
    PlayDevice() = default;
    ~PlayDevice() override;

    PlayDevice (const PlayDevice&) = delete;
    PlayDevice& operator= (const PlayDevice&) = delete;

    bool connect (const CombinedMidiDeviceInfo& pair, bool startInputNow = true);
    void startInput();
    void stopInput();
    void disconnect();

    bool isConnected() const { return connected; }
    const std::string& getPortName() const { return portName; }

    // Port name, raw bytes, byte count.
    nod::signal<void (const std::string&, const uint8_t*, size_t)> messageReceived;

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override;
    void handlePartialSysexMessage (juce::MidiInput*, const juce::uint8*, int, double) override {}

private:
    bool connected = false;
    DeviceInput input;
    std::string portName;
    std::string connectedName;
};

} // namespace Zelo::Vemo::HW
