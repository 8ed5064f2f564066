// What the simulated board's modules send on the play port when a person
// plays them: plain channel messages, as a real module sends them. The host
// tags, records and shows them; nothing here knows about tracks.
//
// Threads: runs under the board's lock on the caller's thread; the virtual
// backend delivers to the host on its own delivery thread (or inline).

#include <array>

#include "HW/Simulator/SimulatedBoardCore.h"

namespace Zelo::Vemo::HW::Simulator
{

namespace
{
using namespace Board;

constexpr int guitarModuleType = 24;
constexpr size_t guitarConfigurationSize = 364;
constexpr int stringCount = 6;
constexpr int guitarFrets = 8; // fret 0 (the open string) to fret 7
// Per string k, in the guitar configuration (0-based offsets): the open
// string's note at 28 + 24k and its channel at 29 + 24k.
constexpr size_t guitarStringStride = 24;
constexpr size_t guitarOpenNoteOffset = 28;
constexpr size_t guitarChannelOffset = 29;
constexpr std::array<int, stringCount> standardTuning { 40, 45, 50, 55, 59, 64 };

struct GuitarString
{
    int openNote;
    int channel;
};

std::array<GuitarString, stringCount> guitarStrings (const std::map<int, Bytes>& configurations, int position)
{
    std::array<GuitarString, stringCount> strings {};
    for (int k = 0; k < stringCount; ++k)
        strings[(size_t) k] = { standardTuning[(size_t) k], k + 1 };

    const auto found = configurations.find (position);
    if (found == configurations.end() || found->second.size() != guitarConfigurationSize || found->second[0] != guitarModuleType)
        return strings;
    const auto& image = found->second;
    for (size_t k = 0; k < (size_t) stringCount; ++k)
    {
        const int note = image[guitarOpenNoteOffset + k * guitarStringStride];
        const int channel = image[guitarChannelOffset + k * guitarStringStride];
        if (note <= 127)
            strings[k].openNote = note;
        if (channel >= 1 && channel <= 16)
            strings[k].channel = channel;
    }
    return strings;
}
} // namespace

bool SimulatedBoard::Core::sendOnPlayPort (const Bytes& bytes)
{
    if (ports.playInput.isEmpty())
        return false;
    return backend.sendToHost (ports.playInput, bytes);
}

int SimulatedBoard::Core::channelForNote (int position, int note) const
{
    if (modules[position]->type != guitarModuleType)
    {
        // Every sounding note on a channel of its own, the lowest free one,
        // so that each finger's later messages (and the host's tags, which
        // count note-offs per channel) belong to that note alone.
        uint32_t taken = 0;
        for (const auto& [key, channel] : heldNotes)
            if (key.first == position)
                taken |= 1u << (channel - 1);
        for (int channel = 1; channel <= 16; ++channel)
            if ((taken & (1u << (channel - 1))) == 0)
                return channel;
        return 1;
    }
    const auto strings = guitarStrings (configurations, position);
    // The highest string that has the note within its frets; below every
    // string the lowest, above every string the highest.
    for (int k = stringCount - 1; k >= 0; --k)
    {
        const auto& s = strings[(size_t) k];
        if (note >= s.openNote && note < s.openNote + guitarFrets)
            return s.channel;
    }
    return note < strings[0].openNote ? strings[0].channel : strings[stringCount - 1].channel;
}

bool SimulatedBoard::Core::playModuleNote (int position, int note, int velocity)
{
    if (position < firstPosition || position > lastPosition || ! modules[position].has_value() || note < 0 || note > 127
        || velocity < 0 || velocity > 127)
        return false;

    const auto key = std::make_pair (position, note);
    if (velocity > 0)
    {
        // The same note pressed again while it sounds stays on its channel.
        const auto held = heldNotes.find (key);
        const int channel = held != heldNotes.end() ? held->second : channelForNote (position, note);
        heldNotes[key] = channel;
        return sendOnPlayPort ({ (uint8_t) (0x90 | (channel - 1)), (uint8_t) note, (uint8_t) velocity });
    }

    const auto held = heldNotes.find (key);
    const int channel = held != heldNotes.end() ? held->second : channelForNote (position, note);
    if (held != heldNotes.end())
        heldNotes.erase (held);
    return sendOnPlayPort ({ (uint8_t) (0x80 | (channel - 1)), (uint8_t) note, 0 });
}

} // namespace Zelo::Vemo::HW::Simulator
