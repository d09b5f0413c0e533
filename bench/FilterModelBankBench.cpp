// Cost of the model bank per oversampled sample at 176400 Hz, driven as the
// vintage filter drives it while the cutoff sweeps (so no update is skipped):
// settings on every ninth sample, one tick of the active type per sample.
// Arguments: the type (1 to 5), and 0 = the settings go to the active model
// only, 1 = they go to all five models, as if every idle model followed the
// knobs.

#include "FilterModelBank.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <xmmintrin.h>
#endif

namespace
{

constexpr double kRate = 176400.0;
constexpr int kBlock = 1024;

void modelBank (benchmark::State& state)
{
    const int type = (int) state.range (0);
    const bool everyModel = state.range (1) != 0;
#if defined(__SSE__)
    const unsigned savedCsr = _mm_getcsr();
    _mm_setcsr (savedCsr | 0x8040); // flush-to-zero and denormals-are-zero, as in the audio block
#endif

    FilterModelBank bank;
    bank.prepare (kRate);
    bank.setMode (false);

    std::vector<float> input (kBlock), cutoff (kBlock);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (int i = 0; i < kBlock; ++i)
    {
        input[(size_t) i] = noise (rng);
        cutoff[(size_t) i] = 100.0f * std::pow (100.0f, (float) i / kBlock);
    }
    const float resonance = 0.7f;

    int countdown = 0;
    float sink = 0.0f;
    for (auto _ : state)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const float c = cutoff[(size_t) i];
            if (countdown-- <= 0)
            {
                countdown = 8;
                if (everyModel)
                    for (int t = FilterModelBank::moogLadder; t < FilterModelBank::typeCount; ++t)
                        bank.update (t, c, resonance);
                else
                    bank.update (type, c, resonance);
            }
            sink += bank.tick (type, input[(size_t) i], c, resonance);
        }
        benchmark::DoNotOptimize (sink);
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) kBlock * 1.0e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
#if defined(__SSE__)
    _mm_setcsr (savedCsr);
#endif
}

} // namespace

BENCHMARK (modelBank)->ArgNames ({ "type", "every" })->ArgsProduct ({ { 1, 2, 3, 4, 5 }, { 0, 1 } });
