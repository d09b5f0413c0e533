#include "FilterKernels.h"

#include "FilterKernelTable.h"

#include <atomic>

namespace dfl
{
#if defined(CORVANE_AVX2_FMA_KERNELS)
    const FilterKernels& avx2FmaKernelTable(); // FilterKernelsAvx2.cpp
#endif

    namespace
    {
        std::atomic<bool> baselineForced { false };

        const FilterKernels* chooseAtLoad()
        {
            // Unoptimised builds keep to the baseline: there the standard
            // library's small inline functions are not inlined, and either
            // unit's copy of one may serve both.
#if defined(CORVANE_AVX2_FMA_KERNELS) && defined(__OPTIMIZE__)
            __builtin_cpu_init();
            if (__builtin_cpu_supports ("avx2") && __builtin_cpu_supports ("fma"))
                return &avx2FmaKernelTable();
#endif
            return nullptr;
        }

        const FilterKernels* avx2FmaChoice()
        {
            static const FilterKernels* const choice = chooseAtLoad();
            return choice;
        }
    } // namespace

    const FilterKernels& FilterKernels::baseline()
    {
        return KernelsOf::table;
    }

    const FilterKernels* FilterKernels::avx2Fma()
    {
        return avx2FmaChoice();
    }

    const FilterKernels& FilterKernels::current()
    {
        const FilterKernels* chosen = avx2FmaChoice();
        return chosen != nullptr && ! baselineForced.load (std::memory_order_relaxed) ? *chosen : baseline();
    }

    void FilterKernels::forceBaseline (bool force)
    {
        baselineForced.store (force, std::memory_order_relaxed);
    }
} // namespace dfl
