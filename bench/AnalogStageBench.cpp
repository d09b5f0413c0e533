/*
 * Times the analog stage one chip-rate sample per iteration on pseudo-random input, once with it
 * enabled and once not.
 */
#include "AnalogStage.h"

#include <benchmark/benchmark.h>

#include <cstdint>

namespace
{
    // One chip sample per iteration through the four sections.
    void analogStageChipSample (benchmark::State& state)
    {
        pss::AnalogStage stage;
        stage.prepare (171875.0 / 3.0);
        stage.enabled = state.range (0) != 0;
        std::uint32_t noise = 1;
        for (auto _ : state)
        {
            // An unsigned linear congruential step, which wraps modulo 2^32.
            noise = noise * 1664525u + 1013904223u;
            // Reading the word as signed and scaling by 2^-31 maps it into [-1, 1); for example,
            // 0x80000000 gives -1.
            benchmark::DoNotOptimize (stage.process (float (std::int32_t (noise)) * 0x1p-31f));
        }
        state.SetItemsProcessed (state.iterations());
    }
} // namespace

BENCHMARK (analogStageChipSample)->ArgName ("enabled")->Arg (1)->Arg (0);
