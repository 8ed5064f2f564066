#pragma once

// A track's recorded MIDI: timed raw messages (status byte first) with
// timestamps in beats from the clip's start, and the clip's length in beats.
// Message thread only.

#include <cstdint>
#include <memory>
#include <vector>

#include <juce_core/juce_core.h>

#include "ZeLib/JsonReader.h"
#include "ZeLib/JsonWriter.h"

namespace Zelo::Vemo::Data
{

// True when a and b differ by at most one unit in the last place of the
// larger, or by less than the smallest normal double.
bool nearlyEqual (double a, double b) noexcept;

class ClipEvent : public std::enable_shared_from_this<ClipEvent>
{
public:
    explicit ClipEvent (double timestamp = 0.0);
    ClipEvent (double timestamp, std::vector<uint8_t> message);

    // Copies carry an empty self reference; so do moves, which take the
    // message's bytes without copying them (lists of events grow by moves).
    ClipEvent (const ClipEvent& other);
    ClipEvent& operator= (const ClipEvent& other);
    ClipEvent (ClipEvent&& other) noexcept;
    ClipEvent& operator= (ClipEvent&& other) noexcept;

    bool isNoteOn() const noexcept;
    void setTimestamp (double newTimestamp) noexcept { timestamp = newTimestamp; }

    // Nearly equal timestamps and byte-for-byte equal messages.
    bool operator== (const ClipEvent& other) const;
    bool operator!= (const ClipEvent& other) const { return ! (*this == other); }

    // {"timestamp": number, "message": [byte, ...]}; a failed read may leave
    // the event half read.
    bool readChunk (const juce::var& payload);
    juce::var writeChunk() const;
    // The same text as writeChunk's tree makes, written straight from here.
    void writeJson (ZeLib::JsonTextWriter& writer) const;

    double timestamp = 0.0;
    std::vector<uint8_t> message;
};

class Clip : public std::enable_shared_from_this<Clip>
{
public:
    explicit Clip (int lengthInBeats = 0);

    Clip (const Clip& other);
    Clip& operator= (const Clip& other);

    void addEvent (double timestamp, std::vector<uint8_t> bytes);

    bool operator== (const Clip& other) const;
    bool operator!= (const Clip& other) const { return ! (*this == other); }

    // {"length": number, "events": [event, ...]}; read into a fresh clip,
    // since a failed read may leave part of it applied. The events may also
    // be what a ClipEventsReader made of the array (they are then moved
    // into this clip: a document's clip is read once).
    bool readChunk (const juce::var& payload);
    juce::var writeChunk() const;
    // The same text as writeChunk's tree makes, written straight from here.
    void writeJson (ZeLib::JsonTextWriter& writer) const;

    double length = 0.0;
    std::vector<ClipEvent> events;
};

// The clips' event arrays of a project document, read straight into clip
// events instead of a framework value per event (see ZeLib::JsonArrayReader).
// An element of any other form than {"timestamp": double, "message": [integer,
// ...]} (once each) is kept as the framework's value, in its place, for
// ClipEvent::readChunk to judge as it judges any event.
class ClipEventsReader final : public ZeLib::JsonArrayReader
{
public:
    // The property name of the arrays to hand to it.
    static const juce::Identifier& arrayKey();

    void beginArray() override;
    void expectElements (size_t count) override;
    void addElement (const ZeLib::JsonTokens& element) override;
    juce::var endArray() override;

private:
    juce::ReferenceCountedObjectPtr<juce::ReferenceCountedObject> reading;
};

} // namespace Zelo::Vemo::Data
