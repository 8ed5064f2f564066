#pragma once

// Shared pieces of the hardware-layer tests: the virtual backend installed
// for one test, short exchange time-outs, draining the message queue, and a
// scripted edit port whose answers each test writes itself.

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "HW/CombinedMidiDeviceInfo.h"
#include "HW/ExchangeTimeouts.h"
#include "HW/Midi/VirtualMidiBackend.h"

namespace Zelo::Test
{

using Bytes = std::vector<uint8_t>;

// Installs a fresh virtual backend as the process backend while it lives.
class ScopedVirtualBackend
{
public:
    explicit ScopedVirtualBackend (Vemo::HW::VirtualMidiBackend::Delivery delivery
                                   = Vemo::HW::VirtualMidiBackend::Delivery::inlineDelivery)
        : backend (std::make_shared<Vemo::HW::VirtualMidiBackend> (delivery))
    {
        Vemo::HW::setMidiBackend (backend);
    }

    ~ScopedVirtualBackend() { Vemo::HW::setMidiBackend (nullptr); }

    Vemo::HW::VirtualMidiBackend& operator*() { return *backend; }
    Vemo::HW::VirtualMidiBackend* operator->() { return backend.get(); }

    std::shared_ptr<Vemo::HW::VirtualMidiBackend> backend;
};

// Installs, while it lives, a backend that forwards to a virtual backend of
// its own but, like the framework's backend, does not say its ports are in
// process: a simulated board behind it stands for a real board.
class ScopedOutOfProcessBackend
{
public:
    ScopedOutOfProcessBackend() : ports (std::make_shared<Vemo::HW::VirtualMidiBackend>())
    {
        Vemo::HW::setMidiBackend (std::make_shared<Forwarder> (ports));
    }

    ~ScopedOutOfProcessBackend() { Vemo::HW::setMidiBackend (nullptr); }

    // Where the board plugs its ports.
    Vemo::HW::VirtualMidiBackend& operator*() { return *ports; }

private:
    struct Forwarder : Vemo::HW::MidiBackend
    {
        explicit Forwarder (std::shared_ptr<Vemo::HW::VirtualMidiBackend> p) : ports (std::move (p)) {}
        juce::Array<juce::MidiDeviceInfo> getAvailableInputs() override { return ports->getAvailableInputs(); }
        juce::Array<juce::MidiDeviceInfo> getAvailableOutputs() override { return ports->getAvailableOutputs(); }
        std::unique_ptr<Vemo::HW::MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback) override
        {
            return ports->openInput (identifier, callback);
        }
        std::unique_ptr<Vemo::HW::MidiOutputPort> openOutput (const juce::String& identifier) override
        {
            return ports->openOutput (identifier);
        }
        std::shared_ptr<Vemo::HW::VirtualMidiBackend> ports;
    };

    std::shared_ptr<Vemo::HW::VirtualMidiBackend> ports;
};

// Shortens every board wait while it lives, so that a silent board fails in
// milliseconds.
class ScopedExchangeTimeouts
{
public:
    explicit ScopedExchangeTimeouts (double commandMs = 40.0, double firmwareDataMs = 40.0)
        : saved (Vemo::HW::getExchangeTimeouts())
    {
        Vemo::HW::setExchangeTimeouts ({ commandMs, firmwareDataMs });
    }
    ~ScopedExchangeTimeouts() { Vemo::HW::setExchangeTimeouts (saved); }

private:
    Vemo::HW::ExchangeTimeouts saved;
};

// Runs every message posted so far, and what those post in turn, until the
// queue holds nothing older than the last marker.
void drainMessages (int rounds = 4);

// An edit port ("MIDIIN2 (Zelo)" / "MIDIOUT2 (Zelo)") whose answers come from
// a script: every message the host sends is recorded and handed to
// onMessage, which may answer through reply().
class ScriptedEditPort
{
public:
    explicit ScriptedEditPort (Vemo::HW::VirtualMidiBackend& backend);
    ~ScriptedEditPort();

    Vemo::HW::CombinedMidiDeviceInfo pair() const;

    void reply (const Bytes& message);
    // The standard answers, for scripts.
    void ack (int packet) { reply ({ 0xF0, 0x7E, 0x01, 0x7F, static_cast<uint8_t> (packet), 0xF7 }); }
    void nak() { reply ({ 0xF0, 0x7E, 0x01, 0x7E, 0x00, 0xF7 }); }
    void endOfFile() { reply ({ 0xF0, 0x7E, 0x01, 0x7B, 0x00, 0xF7 }); }
    // A data packet written by hand (number, count byte, groups), checksum appended.
    void dataPacket (int packet, int countByte, const Bytes& groups);
    void dumpHeader (const std::string& name);

    // A script that acknowledges every header and packet with its own number
    // and answers requests with `replyFor (name)` (data packets + end of file).
    void answerEverything (std::function<Bytes (const std::string&)> replyFor = {});

    std::function<void (const Bytes&)> onMessage;
    std::vector<Bytes> sent;

private:
    Vemo::HW::VirtualMidiBackend& backend;
    juce::String inputId, outputId;
};

// The port pair of that name as a scan would combine it (empty when absent).
Vemo::HW::CombinedMidiDeviceInfo findPair (Vemo::HW::MidiBackend& backend, const std::string& name);

// The raw bytes of a message the host sent (F0 ... F7).
Bytes bytesOf (const juce::MidiMessage& message);

} // namespace Zelo::Test
