#pragma once

#include <mutex>

namespace Zelo::Vemo::HW
{

// The gate every backend's input callbacks pass through, so that all input
// ports keep the one contract of MidiInputPort::start/stop.
//
// A call passes only while the gate is open, and runs under the gate's lock.
// Closing takes that lock, so closing from another thread waits until a call
// in flight has returned; the lock is recursive, so a call may close the gate
// itself (a callback stopping its own port) and the close returns at once.
class InputCallbackGate
{
public:
    template <typename Call>
    void pass (Call&& call)
    {
        std::lock_guard<std::recursive_mutex> guard (lock);
        if (open)
            call();
    }

    void setOpen (bool shouldBeOpen)
    {
        std::lock_guard<std::recursive_mutex> guard (lock);
        open = shouldBeOpen;
    }

private:
    std::recursive_mutex lock;
    bool open = false;
};

} // namespace Zelo::Vemo::HW
