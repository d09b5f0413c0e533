#pragma once

#include <cstddef>

// Counts heap allocations made by the calling thread while a ScopedAllocationCount lives.
// operator new and malloc are replaced for the whole test program to make this possible.
namespace allocationCounter
{

bool available();

struct ScopedCount
{
    ScopedCount();
    ~ScopedCount();
    std::size_t count() const;
};

} // namespace allocationCounter
