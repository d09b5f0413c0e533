/*
 * Counts the heap allocations one thread makes inside a ScopedCount by replacing malloc, calloc,
 * realloc, free and every form of operator new and delete for the whole program. The replacements
 * forward to the C library's own __libc_ entry points, so nothing recurses into them. A
 * thread_local flag and tally keep each thread's count apart. ScopedCount's constructor zeroes the
 * tally and raises the flag, and its destructor lowers it. count() reads the tally. Under a
 * sanitizer none of this is compiled, and available() returns false so tests can tell.
 */
#include "AllocationCounter.h"

#include <cstdlib>
#include <new>

// Sanitizers bring their own allocator; counting is then not available.
#if defined(__has_feature)
 #if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
  #define CORVANE_UNDER_SANITIZER 1
 #endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__) || defined(CORVANE_UNDER_SANITIZER)
 #define CORVANE_COUNT_ALLOCATIONS 0
#else
 #define CORVANE_COUNT_ALLOCATIONS 1
#endif

namespace
{
    // Per thread, so allocations made by other threads never reach a test's count.
    thread_local bool counting = false;
    thread_local std::size_t allocations = 0;

    [[maybe_unused]] inline void noteAllocation()
    {
        if (counting)
            ++allocations;
    }
} // namespace

namespace allocationCounter
{

bool available() { return CORVANE_COUNT_ALLOCATIONS != 0; }

ScopedCount::ScopedCount()
{
    // Zeroing before raising the flag makes each scope start from nothing.
    allocations = 0;
    counting = true;
}

ScopedCount::~ScopedCount() { counting = false; }

std::size_t ScopedCount::count() const { return allocations; }

} // namespace allocationCounter

#if CORVANE_COUNT_ALLOCATIONS

extern "C"
{
    void* __libc_malloc (std::size_t);
    void* __libc_calloc (std::size_t, std::size_t);
    void* __libc_realloc (void*, std::size_t);
    void* __libc_memalign (std::size_t, std::size_t);
    void __libc_free (void*);

    void* malloc (std::size_t size)
    {
        noteAllocation();
        return __libc_malloc (size);
    }

    void* calloc (std::size_t n, std::size_t size)
    {
        noteAllocation();
        return __libc_calloc (n, size);
    }

    // Counted whether it grows, shrinks or is given a null pointer.
    void* realloc (void* p, std::size_t size)
    {
        noteAllocation();
        return __libc_realloc (p, size);
    }

    // Frees are not counted; only acquisitions matter.
    void free (void* p) { __libc_free (p); }
}

void* operator new (std::size_t size)
{
    noteAllocation();
    // A zero-byte request still asks for one byte so each new returns a distinct pointer; on
    // failure it throws as the standard operator new must.
    if (void* p = __libc_malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size) { return operator new (size); }
// The nothrow forms return null instead of throwing.
void* operator new (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { noteAllocation(); return __libc_malloc (size == 0 ? 1 : size); }

void* operator new (std::size_t size, std::align_val_t align)
{
    noteAllocation();
    // Aligned requests go to memalign with the alignment first, as it expects.
    if (void* p = __libc_memalign ((std::size_t) align, size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t size, std::align_val_t align) { return operator new (size, align); }

// Every delete form, sized or aligned, ends in the same free, because every new form comes from
// the same allocator.
void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

#endif
