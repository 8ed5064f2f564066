#include "Data/Clip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonWriter.h"

namespace Zelo::Vemo::Data
{

namespace
{
const juce::Identifier timestampKey { "timestamp" };
const juce::Identifier messageKey { "message" };
const juce::Identifier lengthKey { "length" };
const juce::Identifier eventsKey { "events" };
} // namespace

bool nearlyEqual (double a, double b) noexcept
{
    const auto difference = std::abs (a - b);
    return difference <= std::max (a, b) * std::numeric_limits<double>::epsilon()
        || difference < std::numeric_limits<double>::min();
}

// ---- ClipEvent

ClipEvent::ClipEvent (double t) : timestamp (t) {}

ClipEvent::ClipEvent (double t, std::vector<uint8_t> bytes) : timestamp (t), message (std::move (bytes)) {}

ClipEvent::ClipEvent (const ClipEvent& other)
    : std::enable_shared_from_this<ClipEvent>(), timestamp (other.timestamp), message (other.message)
{
}

ClipEvent& ClipEvent::operator= (const ClipEvent& other)
{
    timestamp = other.timestamp;
    message = other.message;
    return *this;
}

bool ClipEvent::isNoteOn() const noexcept
{
    return ! message.empty() && (message.front() & 0xF0) == 0x90;
}

bool ClipEvent::operator== (const ClipEvent& other) const
{
    return nearlyEqual (timestamp, other.timestamp) && message == other.message;
}

bool ClipEvent::readChunk (const juce::var& payload)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr || payload.isArray())
        return false;
    const auto& properties = object->getProperties();
    if (! ZeLib::checkProperties ({ { timestampKey, ZeLib::PropertyKind::Double }, { messageKey, ZeLib::PropertyKind::Array } },
                                  properties))
        return false;

    for (const auto& property : properties)
    {
        if (property.name == timestampKey)
        {
            timestamp = static_cast<double> (property.value);
        }
        else if (property.name == messageKey)
        {
            message.clear();
            for (const auto& byte : *property.value.getArray())
            {
                if (! byte.isInt())
                    return false;
                message.push_back (static_cast<uint8_t> (static_cast<int> (byte) & 0xFF));
            }
        }
    }
    return true;
}

juce::var ClipEvent::writeChunk() const
{
    juce::Array<juce::var> bytes;
    for (auto byte : message)
        bytes.add (static_cast<int> (byte));

    auto* object = new juce::DynamicObject();
    object->setProperty (timestampKey, timestamp);
    object->setProperty (messageKey, bytes);
    return juce::var (object);
}

void ClipEvent::writeJson (ZeLib::JsonTextWriter& writer) const
{
    writer.beginObject();
    writer.key (timestampKey);
    writer.value (timestamp);
    writer.key (messageKey);
    writer.beginArray();
    for (auto byte : message)
        writer.value (static_cast<int> (byte));
    writer.endArray();
    writer.endObject();
}

// ---- Clip

Clip::Clip (int lengthInBeats) : length (static_cast<double> (lengthInBeats)) {}

Clip::Clip (const Clip& other) : std::enable_shared_from_this<Clip>(), length (other.length), events (other.events) {}

Clip& Clip::operator= (const Clip& other)
{
    length = other.length;
    events = other.events;
    return *this;
}

void Clip::addEvent (double timestamp, std::vector<uint8_t> bytes)
{
    events.emplace_back (timestamp, std::move (bytes));
}

bool Clip::operator== (const Clip& other) const
{
    return nearlyEqual (length, other.length) && events == other.events;
}

bool Clip::readChunk (const juce::var& payload)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr || payload.isArray())
        return false;
    const auto& properties = object->getProperties();
    if (! ZeLib::checkProperties ({ { lengthKey, ZeLib::PropertyKind::Double }, { eventsKey, ZeLib::PropertyKind::Array } },
                                  properties))
        return false;

    for (const auto& property : properties)
    {
        if (property.name == lengthKey)
        {
            length = static_cast<double> (property.value);
        }
        else if (property.name == eventsKey)
        {
            for (const auto& element : *property.value.getArray())
            {
                ClipEvent event;
                if (! event.readChunk (element))
                    return false;
                events.push_back (std::move (event));
            }
        }
    }
    return true;
}

juce::var Clip::writeChunk() const
{
    juce::Array<juce::var> written;
    for (const auto& event : events)
        written.add (event.writeChunk());

    auto* object = new juce::DynamicObject();
    object->setProperty (lengthKey, length);
    object->setProperty (eventsKey, written);
    return juce::var (object);
}

void Clip::writeJson (ZeLib::JsonTextWriter& writer) const
{
    writer.beginObject();
    writer.key (lengthKey);
    writer.value (length);
    writer.key (eventsKey);
    writer.beginArray();
    for (const auto& event : events)
        event.writeJson (writer);
    writer.endArray();
    writer.endObject();
}

} // namespace Zelo::Vemo::Data
