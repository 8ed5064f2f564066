/*
 * Reads, writes and compares recorded MIDI clips. Events reach Clip::readChunk in one of two
 * forms: an ordinary array, whose elements go one by one to ClipEvent::readChunk, or a
 * ReadClipEvents object that ClipEventsReader filled during parsing, whose finished events are
 * moved out. The reader needs beginArray before its other calls, since they work on the object
 * made there, and endArray gives that object away. Writing also has two ways, a value tree from
 * writeChunk and direct text from writeJson, which have to stay in step.
 */
#include "Data/Clip.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "Data/ProjectFileBounds.h"
#include "ZeLib/ChunkEnvelope.h"
#include "ZeLib/JsonWriter.h"
#include "ZeLib/Log.h"

namespace Zelo::Vemo::Data
{

namespace
{
const juce::Identifier timestampKey { "timestamp" };
const juce::Identifier messageKey { "message" };
const juce::Identifier lengthKey { "length" };
const juce::Identifier eventsKey { "events" };

// What a ClipEventsReader made of one array: the events of the plain form,
// and the other elements as framework values with their places among them.
class ReadClipEvents final : public juce::ReferenceCountedObject
{
public:
    // Null for an ordinary array or any other value, so the result also tells Clip::readChunk
    // which form it was given.
    static ReadClipEvents* of (const juce::var& value) { return dynamic_cast<ReadClipEvents*> (value.getObject()); }

    std::vector<ClipEvent> events;
    // The number is the element's index in the whole array, not in this list, and rises from pair
    // to pair; Clip::readChunk merges by it.
    std::vector<std::pair<size_t, juce::var>> others;
    // Equals events.size() + others.size() during parsing, since an element goes to exactly one of
    // the two.
    size_t count = 0;
    // Set by the first Clip::readChunk that takes the events; count keeps its value after that.
    bool taken = false;
};

// The plain form of an event, read from its tokens; false for any other form.
bool readPlainEvent (const ZeLib::JsonTokens& tokens, std::vector<ClipEvent>& events)
{
    using Kind = ZeLib::JsonToken::Kind;
    // The events list is touched only at the very end, so a false return leaves it unchanged and
    // addElement can file the element under others.
    const auto size = tokens.size();
    if (size < 2 || tokens.front().kind != Kind::startObject || tokens.back().kind != Kind::endObject)
        return false;
    bool haveTime = false, haveMessage = false;
    double time = 0.0;
    size_t firstByte = 0, byteCount = 0;
    // At the top of each round i should stand on a key; the closing endObject is left out.
    // {"timestamp": 1.5, "message": [144, 60, 100]} makes ten tokens: i goes from 1 to 3 past the
    // number, the bytes at 5 to 7 give firstByte 5 and byteCount 3, and i lands on 9, which ends
    // the loop.
    for (size_t i = 1; i + 1 < size;)
    {
        const auto& key = tokens[i];
        if (key.kind != Kind::key || i + 2 >= size)
            return false;
        if (*key.key == timestampKey && ! haveTime)
        {
            const auto& value = tokens[i + 1];
            // An integer token is turned away too; such an element is left to
            // ClipEvent::readChunk.
            if (value.kind != Kind::floating)
                return false;
            time = value.floating;
            haveTime = true;
            i += 2;
        }
        else if (*key.key == messageKey && ! haveMessage && tokens[i + 1].kind == Kind::startArray)
        {
            size_t end = i + 2;
            // An element is an integer, of which the low 8 bits are the byte.
            while (end < size && tokens[end].kind == Kind::integer)
                ++end;
            if (end >= size || tokens[end].kind != Kind::endArray)
                return false;
            firstByte = i + 2;
            byteCount = end - firstByte;
            haveMessage = true;
            i = end + 1;
        }
        else
        {
            return false;
        }
    }
    // Unknown and repeated keys have already returned false, so both flags together mean that each
    // key came exactly once.
    if (! haveTime || ! haveMessage)
        return false;

    std::vector<uint8_t> message (byteCount);
    for (size_t b = 0; b < byteCount; ++b)
        message[b] = static_cast<uint8_t> (tokens[firstByte + b].integer & 0xFF);
    events.emplace_back (time, std::move (message));
    return true;
}
} // namespace

bool nearlyEqual (double a, double b) noexcept
{
    // The allowance grows with the values: at 4.0 it is about 8.9e-16. Two equal negative numbers
    // are accepted by the second test, as the first bound is then below zero. A NaN fails both.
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

// The self reference is left alone: an event already owned by a shared pointer stays tied to that
// owner.
ClipEvent& ClipEvent::operator= (const ClipEvent& other)
{
    timestamp = other.timestamp;
    message = other.message;
    return *this;
}

// noexcept matters here: a growing std::vector moves its elements only if that cannot throw, and
// would otherwise copy every message.
ClipEvent::ClipEvent (ClipEvent&& other) noexcept
    : std::enable_shared_from_this<ClipEvent>(), timestamp (other.timestamp), message (std::move (other.message))
{
}

ClipEvent& ClipEvent::operator= (ClipEvent&& other) noexcept
{
    timestamp = other.timestamp;
    message = std::move (other.message);
    return *this;
}

bool ClipEvent::isNoteOn() const noexcept
{
    // The low four bits are the channel, so 0x95 counts as well as 0x90. Velocity is not looked
    // at, so a note-on with velocity 0 also counts.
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
    // This has to pass before the loop, which uses getArray() without testing for null.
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
                // An element is an integer, of which the low 8 bits are the byte.
                if (! (byte.isInt() || byte.isInt64()))
                    return false;
                // For example, 400 (0x190) is stored as 144 (0x90), and -1 as 255.
                message.push_back (static_cast<uint8_t> (static_cast<juce::int64> (byte) & 0xFF));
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
    // Properties keep the order they are set in, and writeJson writes its keys in that order too;
    // a change to one needs the same change in the other.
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

// Events are copied in full, message bytes included, so editing one clip leaves the other as it
// was.
Clip::Clip (const Clip& other) : std::enable_shared_from_this<Clip>(), length (other.length), events (other.events) {}

Clip& Clip::operator= (const Clip& other)
{
    length = other.length;
    events = other.events;
    return *this;
}

void Clip::addEvent (double timestamp, std::vector<uint8_t> bytes)
{
    // Appended without sorting, so events with equal timestamps stay in the order they were added.
    events.emplace_back (timestamp, std::move (bytes));
}

bool Clip::operator== (const Clip& other) const
{
    // Events are compared by position: the same events in another order make the clips unequal.
    return nearlyEqual (length, other.length) && events == other.events;
}

bool Clip::readChunk (const juce::var& payload)
{
    auto* object = payload.getDynamicObject();
    if (object == nullptr || payload.isArray())
        return false;
    const auto& properties = object->getProperties();
    // A ReadClipEvents value is an object, the ordinary form an array, so the kind to demand
    // depends on which one is present. Any other object gives null here and is then checked as an
    // array.
    const auto* const read = properties.contains (eventsKey) ? ReadClipEvents::of (properties[eventsKey]) : nullptr;
    const auto eventsKind = read != nullptr ? ZeLib::PropertyKind::Object : ZeLib::PropertyKind::Array;
    if (! ZeLib::checkProperties ({ { lengthKey, ZeLib::PropertyKind::Double }, { eventsKey, eventsKind } }, properties))
        return false;

    for (const auto& property : properties)
    {
        if (property.name == lengthKey)
        {
            length = ProjectFileBounds::wholeClipBeats (static_cast<double> (property.value));
        }
        else if (property.name == eventsKey)
        {
            // Events after the clip's end are kept: they are silent until the
            // clip is lengthened again.
            size_t timesMoved = 0;
            const auto take = [this, &timesMoved] (ClipEvent&& event) {
                // Changed times are only counted here, so a clip gets one log line at the end
                // instead of one per event.
                if (ProjectFileBounds::keepEventTime (event.timestamp))
                    ++timesMoved;
                events.push_back (std::move (event));
            };
            if (auto* readEvents = ReadClipEvents::of (property.value))
            {
                // The events are moved out below while count stays, so a second pass would run
                // past the end of the emptied list.
                if (readEvents->taken)
                {
                    ZeLib::logLine ("Project file: a clip's events were read twice");
                    return false;
                }
                readEvents->taken = true;
                events.reserve (events.size() + readEvents->count);
                // Merges both lists back into document order. With three elements of which the
                // middle one has another form, count is 3 and others holds index 1, so the loop
                // takes plain, other, plain.
                auto plain = readEvents->events.begin();
                auto other = readEvents->others.begin();
                for (size_t index = 0; index < readEvents->count; ++index)
                {
                    if (other != readEvents->others.end() && other->first == index)
                    {
                        ClipEvent event;
                        if (! event.readChunk (other->second))
                            return false;
                        take (std::move (event));
                        ++other;
                    }
                    else
                    {
                        take (std::move (*plain++));
                    }
                }
                // Only moved-from events remain, and the document's tree may still hold this
                // object.
                readEvents->events.clear();
            }
            else
            {
                for (const auto& element : *property.value.getArray())
                {
                    ClipEvent event;
                    if (! event.readChunk (element))
                        return false;
                    take (std::move (event));
                }
            }
            if (timesMoved > 0)
                ZeLib::log ("Project file: {} values of \"timestamp\" negative or not finite, clamped", timesMoved);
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
    // Same key order as in writeChunk, on which the equal text depends.
    writer.key (lengthKey);
    writer.value (length);
    writer.key (eventsKey);
    writer.beginArray();
    for (const auto& event : events)
        event.writeJson (writer);
    writer.endArray();
    writer.endObject();
}

// ---- ClipEventsReader

const juce::Identifier& ClipEventsReader::arrayKey() { return eventsKey; }

// The counted pointer owns the new object until endArray hands it on.
void ClipEventsReader::beginArray() { reading = new ReadClipEvents(); }

void ClipEventsReader::expectElements (size_t count)
{
    // Room for the plain events made at once, up to a bound: a text of
    // millions of tiny elements of other forms reserves no more than that.
    constexpr size_t mostReserved = 1u << 16;
    // A count of 5000000 reserves 65536 places; beyond that the vector grows as events arrive.
    static_cast<ReadClipEvents&> (*reading).events.reserve (std::min (count, mostReserved));
}

void ClipEventsReader::addElement (const ZeLib::JsonTokens& element)
{
    auto& read = static_cast<ReadClipEvents&> (*reading);
    if (! readPlainEvent (element, read.events))
        read.others.emplace_back (read.count, ZeLib::makeJsonValue (element));
    // Raised after the element is filed, so the index stored in others starts at 0.
    ++read.count;
}

juce::var ClipEventsReader::endArray()
{
    // The value takes its reference before reading lets go; in the other order the object would be
    // deleted first.
    juce::var value (reading.get());
    reading = nullptr;
    return value;
}

} // namespace Zelo::Vemo::Data
