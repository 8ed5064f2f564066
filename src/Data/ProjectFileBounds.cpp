#include "Data/ProjectFileBounds.h"

#include <cmath>

#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data::ProjectFileBounds
{

namespace
{
// Named once: a name given as text is looked up in the framework's shared
// pool every time, and these are looked up for every event of a song.
const juce::Identifier timestampKey { "timestamp" };
const juce::Identifier messageKey { "message" };
const juce::Identifier lengthKey { "length" };
const juce::Identifier eventsKey { "events" };

int dataBytesOf (uint8_t status)
{
    switch (status & 0xF0)
    {
        case 0x80: case 0x90: case 0xA0: case 0xB0: case 0xE0: return 2;
        case 0xC0: case 0xD0: return 1;
        default: break;
    }
    switch (status)
    {
        case 0xF1: case 0xF3: return 1;
        case 0xF2: return 2;
        case 0xF6: case 0xF8: case 0xFA: case 0xFB: case 0xFC: case 0xFE: case 0xFF: return 0;
        default: return -1; // F4, F5, F7, F9 and data bytes start no message
    }
}

bool isInteger (const juce::var& value) { return value.isInt() || value.isInt64(); }

bool isFiniteWithin (const juce::var& value, double low, double high)
{
    const double number = value;
    return std::isfinite (number) && number >= low && number <= high;
}

bool checkEvent (const juce::var& event, double clipLength)
{
    auto* object = event.getDynamicObject();
    if (object == nullptr)
        return true;
    const auto& properties = object->getProperties();
    if (const auto* timestamp = properties.getVarPointer (timestampKey); timestamp != nullptr && timestamp->isDouble())
        if (! isFiniteWithin (*timestamp, 0.0, clipLength))
            return outOfBounds ("timestamp");
    if (const auto* message = properties.getVarPointer (messageKey); message != nullptr && message->isArray())
    {
        std::vector<uint8_t> bytes;
        for (const auto& byte : *message->getArray())
        {
            if (! isInteger (byte))
                return true; // the event reader refuses it
            const auto value = static_cast<juce::int64> (byte);
            if (value < 0 || value > 255)
                return outOfBounds ("message");
            bytes.push_back (static_cast<uint8_t> (value));
        }
        if (! isCompleteMidiMessage (bytes))
            return outOfBounds ("message");
    }
    return true;
}

bool checkClip (const juce::var& clip)
{
    auto* object = clip.getDynamicObject();
    if (object == nullptr)
        return true;
    const auto& properties = object->getProperties();
    double length = maxClipBeats;
    if (const auto* value = properties.getVarPointer (lengthKey); value != nullptr && value->isDouble())
    {
        length = *value;
        if (! (std::isfinite (length) && length > 0.0 && length <= maxClipBeats))
            return outOfBounds ("length");
    }
    if (const auto* events = properties.getVarPointer (eventsKey); events != nullptr && events->isArray())
        for (const auto& event : *events->getArray())
            if (! checkEvent (event, length))
                return false;
    return true;
}
} // namespace

bool outOfBounds (const char* key)
{
    ZeLib::log ("Project file: value of \"{}\" out of bounds", key);
    return false;
}

bool isCompleteMidiMessage (const std::vector<uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    if (bytes.front() == 0xF0)
    {
        if (bytes.size() < 2 || bytes.back() != 0xF7)
            return false;
        for (size_t i = 1; i + 1 < bytes.size(); ++i)
            if (bytes[i] == 0xF7)
                return false;
        return true;
    }
    const int dataBytes = dataBytesOf (bytes.front());
    if (bytes.front() < 0x80 || dataBytes < 0 || bytes.size() != static_cast<size_t> (1 + dataBytes))
        return false;
    for (size_t i = 1; i < bytes.size(); ++i)
        if (bytes[i] >= 0x80)
            return false;
    return true;
}

bool checkProjectValues (const juce::NamedValueSet& properties)
{
    if (const auto* bpm = properties.getVarPointer ("bpm"); bpm != nullptr && bpm->isDouble())
        if (! isFiniteWithin (*bpm, minBpm, maxBpm))
            return outOfBounds ("bpm");
    if (const auto* bars = properties.getVarPointer ("clipDefaultLength"); bars != nullptr && isInteger (*bars))
    {
        const auto value = static_cast<juce::int64> (*bars);
        if (value < minClipDefaultBars || value > maxClipDefaultBars)
            return outOfBounds ("clipDefaultLength");
    }
    return true;
}

bool checkTrackValues (const juce::var& payload)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr)
        return true;
    const auto& properties = object->getProperties();
    const auto intWithin = [&properties] (const char* key, int low, int high) {
        if (const auto* value = properties.getVarPointer (key); value != nullptr && isInteger (*value))
        {
            const auto number = static_cast<juce::int64> (*value);
            if (number < low || number > high)
                return outOfBounds (key);
        }
        return true;
    };
    const auto numberWithin = [&properties] (const char* key, double low, double high) {
        if (const auto* value = properties.getVarPointer (key); value != nullptr && value->isDouble())
            if (! isFiniteWithin (*value, low, high))
                return outOfBounds (key);
        return true;
    };
    return intWithin ("color", 0, 16) && intWithin ("type", 0, 25)
        && intWithin ("quantizationDiv", minQuantizationDivision, maxQuantizationDivision)
        && numberWithin ("volume", 0.0, 1.0) && numberWithin ("quantizationLevel", 0.0, 1.0)
        && (properties.getVarPointer ("clip") == nullptr || checkClip (*properties.getVarPointer ("clip")));
}

} // namespace Zelo::Vemo::Data::ProjectFileBounds
