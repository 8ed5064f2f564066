// Live MIDI input: the bytes of one delivery from a play port are cut into
// messages; notes 0 and 1 work the transport, the rest go to the armed tracks
// that listen to the port. MIDI input thread.

#include "Player/JucePlayer.h"

#include "Player/Metronome.h"
#include "Player/MidiFilter.h"
#include "ZeLib/Log.h"

namespace Zelo::Player
{

namespace
{
size_t messageLength (uint8_t firstByte, size_t remaining)
{
    if ((firstByte >= 0x80 && firstByte <= 0xBF) || (firstByte >= 0xE0 && firstByte <= 0xEF))
        return 3;
    if (firstByte >= 0xC0 && firstByte <= 0xDF)
        return 2;
    return remaining;  // system messages and stray data bytes take the rest
}

bool isNoteMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return message.getRawDataSize() >= 3 && data[0] >= 0x80 && data[0] <= 0x9F;
}
} // namespace

void JucePlayer::processMidiInput (const std::string& port, const uint8_t* data, size_t size)
{
    if (data == nullptr)
        return;

    const double timestamp = juce::Time::getMillisecondCounterHiRes() / 1000.0;
    size_t offset = 0;
    while (offset < size)
    {
        const auto length = messageLength (data[offset], size - offset);
        if (length > size - offset)
        {
            ZeLib::logLine ("Unexpected split MIDI message");
            return;
        }

        const juce::MidiMessage message (data + offset, (int) length, timestamp);
        if (! handleTransportNote (message))
            routeMidiMessage (port, message);
        offset += length;
    }
}

bool JucePlayer::handleTransportNote (const juce::MidiMessage& message)
{
    if (! isNoteMessage (message))
        return false;

    const auto* data = message.getRawData();
    const int note = data[1];
    if (note != 0 && note != 1)
        return false;

    const bool pressed = (data[0] & 0xF0) == 0x90 && data[2] > 0;
    if (! pressed || metronome == nullptr)
        return true;

    double position = 0.0;
    if (note == 0)
    {
        if (! playOnly.load())
        {
            double recordStart = 0.0;
            setRecording (! metronome->getRecordState (position, recordStart));
        }
    }
    else
    {
        setPlaying (! metronome->getPlayState (position));
    }
    return true;
}

void JucePlayer::routeMidiMessage (const std::string& port, const juce::MidiMessage& message)
{
    // Held for the whole walk: the message thread takes it only to change an
    // entry, so a track is never freed or re-ported under this loop.
    const std::lock_guard<std::mutex> guard (routeLock);
    for (const auto& entry : tracks)
    {
        auto& instrument = *entry.second;
        if (! instrument.portName.empty() && instrument.portName != port)
            continue;
        auto* filter = instrument.getMidiFilter();
        if (filter == nullptr || ! filter->isArmed())
            continue;
        filter->addLiveMessage (message);
    }
}

} // namespace Zelo::Player
