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
    if (pair.input.identifier.isNotEmpty())
        input = getMidiBackend().openInput (pair.input.identifier, this);

    if (input == nullptr)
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
    if (connected && input != nullptr && ! inputRunning)
    {
        inputRunning = true;
        input->start();
    }
}

void PlayDevice::stopInput()
{
    if (input != nullptr && inputRunning)
    {
        input->stop();
        inputRunning = false;
    }
}

void PlayDevice::disconnect()
{
    if (! connected)
        return;

    log ("Disconnecting from {}", connectedName);
    connected = false;
    stopInput();
    input.reset();
}

void PlayDevice::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    messageReceived (portName, message.getRawData(), static_cast<size_t> (message.getRawDataSize()));
}

} // namespace Zelo::Vemo::HW
