// Audio thread: add, remove, clear, the readers. Message thread: reserve,
// append, sortByTime, addAll (they may allocate).

#include "Player/ClipEvents.h"

#include <algorithm>
#include <cstring>

namespace Zelo::Player
{

// Vectors only grow here: asking for less than a list already has leaves its room as it is.
void ClipEvents::reserve (int eventCapacity, size_t longByteCapacity)
{
    events.reserve ((size_t) std::max (eventCapacity, 0));
    longBytes.reserve (longByteCapacity);
}

void ClipEvents::reserveTouched (int eventCapacity, size_t longByteCapacity)
{
    reserve (eventCapacity, longByteCapacity);
    // Resizing up to the capacity initialises every element and so writes the memory without
    // allocating; clear() then empties the list but keeps the room.
    events.resize (events.capacity());
    longBytes.resize (longBytes.capacity());
    clear();
}

bool ClipEvents::assignFrom (const ClipEvents& other)
{
    clear();
    // Both capacities are tested before anything is copied, so neither assign below can allocate
    // or leave half a copy.
    if (other.events.size() > events.capacity() || other.longBytes.size() > longBytes.capacity())
        return false;
    events.assign (other.events.begin(), other.events.end());
    longBytes.assign (other.longBytes.begin(), other.longBytes.end());
    return true;
}

const uint8_t* ClipEvents::data (int index) const
{
    const auto& event = events[(size_t) index];
    // A message of 20 bytes lies in the event itself, one of 21 in longBytes. Either way the
    // pointer holds only until the list next changes.
    return event.size > (uint32_t) inlineBytes ? longBytes.data() + event.longOffset : event.bytes;
}

// Fills the event and stores a long message's bytes, but leaves placing the event to the caller.
// Room for the event is tested first, so no long bytes are stored for an event that could not be
// placed.
bool ClipEvents::makeEvent (Event& event, double time, const uint8_t* data, int size)
{
    if (size <= 0 || events.size() >= events.capacity())
        return false;

    event.time = time;
    event.size = (uint32_t) size;
    if (size <= inlineBytes)
    {
        std::memcpy (event.bytes, data, (size_t) size);
        return true;
    }
    // With 100 bytes reserved and 85 used, a message of 21 is refused; growing would allocate.
    if (longBytes.capacity() - longBytes.size() < (size_t) size)
        return false;
    event.longOffset = (uint32_t) longBytes.size();
    longBytes.insert (longBytes.end(), data, data + size);
    return true;
}

bool ClipEvents::add (double time, const uint8_t* data, int size)
{
    Event event;
    if (! makeEvent (event, time, data, size))
        return false;
    // Needs a list in time order. With times 1, 2, 2, 3 a new 2 goes to index 3, behind its
    // equals.
    const auto place = std::upper_bound (events.begin(), events.end(), time,
                                         [] (double t, const Event& e) { return t < e.time; });
    events.insert (place, event);
    return true;
}

bool ClipEvents::append (double time, const uint8_t* data, int size)
{
    Event event;
    if (! makeEvent (event, time, data, size))
        return false;
    events.push_back (event);
    return true;
}

void ClipEvents::sortByTime()
{
    // Long messages stay where they are in longBytes, because the offset travels with the event.
    std::stable_sort (events.begin(), events.end(), [] (const Event& a, const Event& b) { return a.time < b.time; });
}

int ClipEvents::addAll (const ClipEvents& other)
{
    const auto before = events.size();
    int dropped = 0;
    // A refused event doesn't end the loop: once the long bytes are used up, short messages may
    // still fit.
    for (int index = 0; index < other.size(); ++index)
    {
        Event event;
        if (makeEvent (event, other.time (index), other.data (index), other.numBytes (index)))
            events.push_back (event);
        else
            ++dropped;
    }
    // Both runs are in time order; the merge keeps this list's events first
    // among equals. Events before the first added one stay where they are, so
    // a few added events move only the part of the list after them.
    const auto earlier = [] (const Event& a, const Event& b) { return a.time < b.time; };
    const auto middle = events.begin() + (std::ptrdiff_t) before;
    if (middle == events.end())
        return dropped;
    // With 1, 2, 2, 5 in the list and 2, 3 added, this finds the 5 at index 3; only 5, 2, 3 are
    // merged, giving 1, 2, 2, 2, 3, 5.
    const auto from = std::upper_bound (events.begin(), middle, *middle, earlier);
    std::inplace_merge (from, middle, events.end(), earlier);
    return dropped;
}

void ClipEvents::remove (int index)
{
    events.erase (events.begin() + index);
    // The bytes of a removed long message stay behind, since other events' offsets count from the
    // start of longBytes. That room comes back once no event is left.
    if (events.empty())
        longBytes.clear();
}

void ClipEvents::clear()
{
    events.clear();
    longBytes.clear();
}

void ClipEvents::swapWith (ClipEvents& other) noexcept
{
    events.swap (other.events);
    longBytes.swap (other.longBytes);
}

// Returns size() when every event is earlier. With times 1, 2, 2, 3, asking for 2 gives 1 and
// asking for 4 gives 4.
int ClipEvents::firstAtOrAfter (double time) const
{
    const auto place = std::lower_bound (events.begin(), events.end(), time,
                                         [] (const Event& e, double t) { return e.time < t; });
    return (int) (place - events.begin());
}

bool ClipEvents::hasNoteEvents() const
{
    for (int i = 0; i < size(); ++i)
    {
        // The mask drops the channel. Byte 0 exists because makeEvent refuses empty messages.
        const auto kind = data (i)[0] & 0xF0;
        if (kind == 0x80 || kind == 0x90)
            return true;
    }
    return false;
}

//==============================================================================
ClipEvents ClipListPool::take (int eventCapacity, size_t longByteCapacity)
{
    {
        // Held only for the search; when nothing fits, the new list is allocated after the lock is
        // released.
        const std::lock_guard<std::mutex> guard (lock);
        for (auto it = lists.begin(); it != lists.end(); ++it)
        {
            if (it->capacity() >= eventCapacity && it->longByteCapacity() >= longByteCapacity)
            {
                // Moved out before the erase, which shifts the later lists down over this place.
                auto list = std::move (*it);
                lists.erase (it);
                list.clear();
                return list;
            }
        }
    }
    return ClipEvents (eventCapacity, longByteCapacity);
}

void ClipListPool::give (ClipEvents&& list)
{
    const std::lock_guard<std::mutex> guard (lock);
    // With four lists kept already nothing is moved, and the memory stays with the caller's object
    // until that is destroyed.
    if (lists.size() < maximumKept)
        lists.push_back (std::move (list));
}

} // namespace Zelo::Player
