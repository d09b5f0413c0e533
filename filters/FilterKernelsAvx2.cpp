// The per-sample code of the circuit models for processors with AVX2 and FMA:
// this unit alone is compiled with those instructions (filters/CMakeLists.txt),
// and FilterKernels calls into it only where the processor has them.

#include "FilterKernelTable.h"

#if ! (defined(__AVX2__) && defined(__FMA__))
#error "FilterKernelsAvx2.cpp needs -mavx2 -mfma"
#endif

namespace dfl
{
    const FilterKernels& avx2FmaKernelTable()
    {
        return KernelsOf::table;
    }
} // namespace dfl
