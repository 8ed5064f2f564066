#pragma once

// Counts heap allocations (and frees through operator delete) made by the
// current thread. Linking the library zelo_test_alloc replaces the global
// operator new and delete of the test program.
//
//     Zelo::Test::AllocationCounter counter;   // starts counting on this thread
//     processor.processBlock (buffer, midi);
//     EXPECT_EQ (counter.count(), 0u);

#include <cstddef>

namespace Zelo::Test
{

class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    AllocationCounter (const AllocationCounter&) = delete;
    AllocationCounter& operator= (const AllocationCounter&) = delete;

    // Allocations on this thread since construction (or the last reset).
    std::size_t count() const;
    // Objects freed through operator delete on this thread since then.
    std::size_t freeCount() const;
    void reset();

    // Pauses counting while it lives (for test bookkeeping inside a counted span).
    class Pause
    {
    public:
        Pause();
        ~Pause();

    private:
        bool wasCounting;
    };

private:
    std::size_t start;
    std::size_t freeStart;
    bool wasCounting;
};

} // namespace Zelo::Test
