#include "HW/PlayDevice.h"

#include "ZeLib/Log.h"

namespace Zelo::Vemo::HW
{

using Zelo::ZeLib::log;

PlayDevice::~PlayDevice()
{
    disconnect();
    stopInput();
}

bool PlayDevice::connect (const CombinedMidiDeviceInfo& pair, bool startInputNow)
{
    disconnect();

    portName = pair.key;
    if (! input.open (pair.input.identifier, this))
    {
        log ("Could not connect to {}", pair.name);
        return false;
    }

    connected = true;
    connectedName = pair.input.name.toStdString();
    if (startInputNow)
        startInput();
    log ("Connected to {}", pair.name);
    return true;
}

void PlayDevice::startInput()
{
    if (connected)
        input.start();
}

void PlayDevice::stopInput()
{
    input.stop();
}

void PlayDevice::disconnect()
{
    if (! connected)
        return;

    log ("Disconnecting from {}", connectedName);
    connected = false;
    input.close();
}

void PlayDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    messageReceived (portName, message.getRawData(), static_cast<size_t> (message.getRawDataSize()));
}

} // namespace Zelo::Vemo::HW
