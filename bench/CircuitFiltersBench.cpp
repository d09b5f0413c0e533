#include "FilterKernels.h"
#include "MS20Filter.h"
#include "ResonanceMap.h"
#include "WaspFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
    constexpr double kRate = 176400.0;
    constexpr int kBlock = 900;   // oversampled samples per benchmark iteration, a multiple of 9

    // A naive sawtooth at amplitude 1 (the loud, bright case).
    std::vector<double> sawtooth (double hz, int n)
    {
        std::vector<double> out ((std::size_t) n);
        double phase = 0.0;
        for (auto& s : out)
        {
            s = 2.0 * phase - 1.0;
            phase += hz / kRate;
            phase -= std::floor (phase);
        }
        return out;
    }

    // Runs a model the way the vintage filter does: settings and updatePot()
    // on every ninth sample, the per-sample step on every sample, on a 110 Hz
    // sawtooth at amplitude 1. With sweep set the cutoff moves exponentially
    // between 50 Hz and 12.8 kHz, one octave every 30 ms. Reports the time per
    // oversampled sample and the mean Newton iterations per sample.
    template <typename Model>
    void runModel (benchmark::State& state, const dfl::ResonanceMap& map, bool sweep)
    {
        const double knob = (double) state.range (0) / 100.0;
        const double cutoff = (double) state.range (1);
        dfl::FilterKernels::forceBaseline (state.range (2) != 0);
        state.SetLabel (dfl::FilterKernels::current().name);
        Model model;
        model.setSampleRate (kRate);
        model.cutoff = cutoff;
        model.resonancePot = dfl::evalResonanceMap (map, knob);
        model.updatePot();
        model.reset();

        const auto input = sawtooth (110.0, kBlock);
        const double octavesPerSample = 1.0 / (0.03 * kRate);
        double octave = 0.0, direction = 1.0;

        long long iterations = 0, samples = 0;
        for (auto _ : state)
        {
            double acc = 0.0;
            for (int i = 0; i < kBlock; ++i)
            {
                if (i % 9 == 0)
                {
                    if (sweep)
                    {
                        octave += 9.0 * octavesPerSample * direction;
                        if (octave > 8.0 || octave < 0.0)
                            direction = -direction;
                        model.cutoff = 50.0 * std::exp2 (octave);
                    }
                    model.updatePot();
                }
                acc += model.process (input[(std::size_t) i]);
                iterations += model.lastIterations();
            }
            samples += kBlock;
            benchmark::DoNotOptimize (acc);
        }
        state.counters["newton_mean"] = (double) iterations / (double) std::max (1LL, samples);
        state.counters["per_sample"] = benchmark::Counter ((double) kBlock,
                                                              benchmark::Counter::kIsIterationInvariantRate
                                                                  | benchmark::Counter::kInvert);
        dfl::FilterKernels::forceBaseline (false);
    }

    void BM_WaspFilter (benchmark::State& s) { runModel<dfl::WaspFilter> (s, dfl::RESONANCE_MAP_WASP, false); }
    void BM_WaspFilterSweep (benchmark::State& s) { runModel<dfl::WaspFilter> (s, dfl::RESONANCE_MAP_WASP, true); }
    void BM_MS20Filter (benchmark::State& s) { runModel<dfl::MS20Filter> (s, dfl::RESONANCE_MAP_MS20, false); }
    void BM_MS20FilterSweep (benchmark::State& s) { runModel<dfl::MS20Filter> (s, dfl::RESONANCE_MAP_MS20, true); }
} // namespace

// Arguments: resonance knob in percent, cutoff in Hz (where the sweep starts),
// and 1 to force the baseline build of the per-sample code (FilterKernels).
// Full resonance at 20 kHz is the slow corner: the MS-20 oscillates there by
// itself and its Newton solve needs about three times the usual iterations.
BENCHMARK (BM_WaspFilter)->ArgsProduct ({ { 0, 50, 100 }, { 1000 }, { 0, 1 } })->Args ({ 100, 20000, 0 })->Args ({ 100, 20000, 1 });
BENCHMARK (BM_WaspFilterSweep)->ArgsProduct ({ { 50, 100 }, { 1000 }, { 0, 1 } });
BENCHMARK (BM_MS20Filter)->ArgsProduct ({ { 0, 50, 100 }, { 1000 }, { 0, 1 } })->Args ({ 100, 20000, 0 })->Args ({ 100, 20000, 1 });
BENCHMARK (BM_MS20FilterSweep)->ArgsProduct ({ { 50, 100 }, { 1000 }, { 0, 1 } });
