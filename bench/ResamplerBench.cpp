#include "Resampler.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
    constexpr double kChipRate = 171875.0 / 3.0;

    // One output sample per iteration, including the input pushes it needs,
    // as the engine drives it. The argument is the output rate in Hz.
    void resamplerOutputSample (benchmark::State& state)
    {
        pss::Resampler r;
        r.setup (kChipRate, double (state.range (0)));
        std::uint32_t noise = 1;
        for (auto _ : state)
        {
            for (long k = r.inputNeeded(); k > 0; --k)
            {
                noise = noise * 1664525u + 1013904223u;
                r.push (float (std::int32_t (noise)) * 0x1p-31f);
            }
            benchmark::DoNotOptimize (r.pull());
        }
        state.SetItemsProcessed (state.iterations());
    }
} // namespace

BENCHMARK (resamplerOutputSample)->Arg (44100)->Arg (48000)->Arg (96000);
