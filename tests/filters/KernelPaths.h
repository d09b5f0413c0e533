#pragma once

#include "FilterKernels.h"

#include <functional>
#include <string>

// Runs a check once with each build of the filters' per-sample code that this
// machine can run: the default one (AVX2 and FMA where the processor has
// them) and the baseline one, forced. The check is told which it runs.
inline void forEachKernelPath (const std::function<void (const std::string& path)>& check)
{
    struct Restore
    {
        ~Restore() { dfl::FilterKernels::forceBaseline (false); }
    } restore;

    dfl::FilterKernels::forceBaseline (false);
    check (std::string ("default (") + dfl::FilterKernels::current().name + ")");
    if (dfl::FilterKernels::avx2Fma() != nullptr)
    {
        dfl::FilterKernels::forceBaseline (true);
        check (std::string ("forced ") + dfl::FilterKernels::current().name);
    }
}
