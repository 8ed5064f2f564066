/*
 * Replaces the program's global new and delete with versions on top of malloc and free that raise
 * per-thread tallies while counting is switched on. The tallies only ever grow: a counter notes
 * where they stand when it is made or reset and reports the difference, so counters can nest.
 * Switch and tallies are thread-local, so a counter has to be read on the thread that made it.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

namespace
{
thread_local bool countingOnThisThread = false;
thread_local std::size_t allocationsOnThisThread = 0;
thread_local std::size_t freesOnThisThread = 0;

void release (void* p) noexcept
{
    if (p != nullptr && countingOnThisThread)
        ++freesOnThisThread;
    // free() takes blocks from malloc and aligned_alloc alike, so one release serves the plain and
    // the aligned deletes.
    std::free (p);
}

void* allocate (std::size_t size)
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
    // malloc (0) may return null, which would be mistaken here for running out of memory.
    if (size == 0)
        size = 1;
    if (void* p = std::malloc (size))
        return p;
    throw std::bad_alloc();
}

void* allocateAligned (std::size_t size, std::align_val_t alignment)
{
    if (countingOnThisThread)
        ++allocationsOnThisThread;
    const auto a = static_cast<std::size_t> (alignment);
    // Rounded up to a multiple of the alignment for aligned_alloc: 100 bytes at 64 become 163 / 64
    // * 64 = 128. A size of 0 stays 0 and is replaced by one whole alignment unit below.
    size = (size + a - 1) / a * a;
    if (void* p = std::aligned_alloc (a, size == 0 ? a : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try { return allocate (size); } catch (...) { return nullptr; }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { release (p); }
void operator delete[] (void* p) noexcept { release (p); }
void operator delete (void* p, std::size_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t) noexcept { release (p); }
void operator delete (void* p, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { release (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { release (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { release (p); }

namespace Zelo::Test
{

AllocationCounter::AllocationCounter() : start (allocationsOnThisThread), freeStart (freesOnThisThread), wasCounting (countingOnThisThread)
{
    countingOnThisThread = true;
}

// Goes back to the earlier state, not to false, so an enclosing counter keeps counting.
AllocationCounter::~AllocationCounter() { countingOnThisThread = wasCounting; }

std::size_t AllocationCounter::count() const { return allocationsOnThisThread - start; }
std::size_t AllocationCounter::freeCount() const { return freesOnThisThread - freeStart; }
void AllocationCounter::reset()
{
    start = allocationsOnThisThread;
    freeStart = freesOnThisThread;
}

AllocationCounter::Pause::Pause() : wasCounting (countingOnThisThread) { countingOnThisThread = false; }
AllocationCounter::Pause::~Pause() { countingOnThisThread = wasCounting; }

} // namespace Zelo::Test
