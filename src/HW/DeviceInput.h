#pragma once

#include <memory>

#include "HW/Midi/MidiBackend.h"

namespace Zelo::Vemo::HW
{

// The opened input port of a device and whether it runs. A device opens it
// quiet, lets its slots connect, then starts it; it stops it before those
// slots go, because the device's signals fire on the MIDI input thread.
class DeviceInput
{
public:
    bool open (const juce::String& identifier, juce::MidiInputCallback* callback)
    {
        close();
        if (identifier.isNotEmpty())
            port = getMidiBackend().openInput (identifier, callback);
        return port != nullptr;
    }

    void start()
    {
        if (port != nullptr && ! running)
        {
            running = true;
            port->start();
        }
    }

    // Once it returns no incoming message reaches the callback any more.
    void stop()
    {
        if (port != nullptr && running)
        {
            port->stop();
            running = false;
        }
    }

    void close()
    {
        stop();
        port.reset();
    }

    bool isOpen() const { return port != nullptr; }

private:
    std::unique_ptr<MidiInputPort> port;
    bool running = false;
};

} // namespace Zelo::Vemo::HW
