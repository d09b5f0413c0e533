#pragma once

// Flush-to-zero and denormals-are-zero for a scope, as the processor runs its
// blocks; without them the analog stage's high-passes settle on denormals.
#if defined(__SSE2__) || defined(_M_X64)
 #include <pmmintrin.h>
 #define CORVANE_TEST_HAS_FTZ 1

struct ScopedFlushToZero
{
    ScopedFlushToZero() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~ScopedFlushToZero() { _mm_setcsr (saved); }
    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;
    unsigned saved;
};
#else
 #define CORVANE_TEST_HAS_FTZ 0

struct ScopedFlushToZero
{
};
#endif
