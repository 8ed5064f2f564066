#pragma once

// Counts heap allocations made by the current thread. Linking the library
// zelo_test_alloc replaces the global operator new of the test program.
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
    bool wasCounting;
};

} // namespace Zelo::Test
