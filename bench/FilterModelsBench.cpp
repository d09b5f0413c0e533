// Cost of each filter model per oversampled sample at 176400 Hz, driven as the
// vintage filter drives it: settings on every ninth sample, one tick per
// sample, with flush-to-zero and denormals-are-zero on as in the audio block.
// First argument: 0 = fixed cutoff, 1 = cutoff sweeping every sample (the
// diode ladder then recomputes its coefficients on every update), 2 = silence
// after a loud burst (the decay tail, where denormals would appear), 3 = the
// same tail with flush-to-zero off. Second argument: 0 = the build of the
// per-sample code chosen at load (FilterKernels), 1 = the baseline build,
// forced; the counter "path" names the one that ran.

#include "FilterKernels.h"
#include "FilterModelBank.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>
#include <vector>

#if defined(__SSE__)
#include <pmmintrin.h>
#include <xmmintrin.h>
#endif

namespace
{

constexpr double kRate = 176400.0;
constexpr int kBlock = 1024;

class DenormalMode
{
public:
    explicit DenormalMode (bool flush)
    {
#if defined(__SSE__)
        saved = _mm_getcsr();
        _mm_setcsr (flush ? (saved | 0x8040) : (saved & ~0x8040u));
#endif
    }
    ~DenormalMode()
    {
#if defined(__SSE__)
        _mm_setcsr (saved);
#endif
    }

private:
    unsigned saved = 0;
};

// A model of the bank, driven through the bank's own dispatch.
template <int type>
struct BankDrive
{
    FilterModelBank bank;
    BankDrive() { bank.prepare (kRate); }
    void control (float c, float r) { bank.update (type, c, r); }
    float tick (float x, float c, float r) { return bank.tick (type, x, c, r); }
};

// The ladder on the library's tanh: the straightforward version the fast
// saturator replaces.
struct MoogLibmDrive
{
    std::unique_ptr<TessalyMoogT<TessalyLibmTanhSat>> f = std::make_unique<TessalyMoogT<TessalyLibmTanhSat>> ((float) kRate);
    void control (float c, float r) { f->SetCutoff (c); f->SetResonance (r); }
    float tick (float x, float, float) { f->Process (&x, 1); return x; }
};

template <typename Drive>
void runModel (benchmark::State& state)
{
    const int scenario = (int) state.range (0);
    DenormalMode denormals (scenario != 3);
    dfl::FilterKernels::forceBaseline (state.range (1) != 0);
    state.SetLabel (dfl::FilterKernels::current().name);

    Drive model;
    std::vector<float> input (kBlock), cutoff (kBlock, 1000.0f);
    std::mt19937 rng (1);
    std::uniform_real_distribution<float> noise (-0.5f, 0.5f);
    for (float& x : input)
        x = scenario >= 2 ? 0.0f : noise (rng);
    if (scenario == 1)
        for (int i = 0; i < kBlock; ++i)
            cutoff[(size_t) i] = 100.0f * std::pow (100.0f, (float) i / kBlock);
    const float resonance = 0.7f;

    int countdown = 0;
    auto run = [&] (const float* in, float& sink)
    {
        for (int i = 0; i < kBlock; ++i)
        {
            const float c = cutoff[(size_t) i];
            if (countdown-- <= 0)
            {
                countdown = 8;
                model.control (c, resonance);
            }
            sink += model.tick (in[i], c, resonance);
        }
    };

    float sink = 0.0f;
    if (scenario >= 2)
    {
        // A loud burst, then three seconds of silence: the states decay far
        // below audibility before timing starts.
        std::vector<float> burst (kBlock);
        for (float& x : burst)
            x = 20.0f * noise (rng);
        run (burst.data(), sink);
        for (int n = 0; n < (int) (3.0 * kRate) / kBlock; ++n)
            run (input.data(), sink);
    }

    for (auto _ : state)
    {
        run (input.data(), sink);
        benchmark::DoNotOptimize (sink);
    }
    state.counters["ns_per_sample"] = benchmark::Counter ((double) kBlock * 1.0e-9,
                                                          benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    dfl::FilterKernels::forceBaseline (false);
}

void MoogLadder (benchmark::State& state) { runModel<BankDrive<FilterModelBank::moogLadder>> (state); }
void MoogLadderLibmTanh (benchmark::State& state) { runModel<MoogLibmDrive> (state); }
void DiodeLadder (benchmark::State& state) { runModel<BankDrive<FilterModelBank::tb303>> (state); }
void Sh101Ladder (benchmark::State& state) { runModel<BankDrive<FilterModelBank::sh101Filter>> (state); }
void WaspFilter (benchmark::State& state) { runModel<BankDrive<FilterModelBank::waspFilter>> (state); }
void MS20Filter (benchmark::State& state) { runModel<BankDrive<FilterModelBank::ms20Filter>> (state); }

} // namespace

BENCHMARK (MoogLadder)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0 } });
BENCHMARK (MoogLadderLibmTanh)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0 } });
BENCHMARK (DiodeLadder)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } });
BENCHMARK (Sh101Ladder)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0 } });
BENCHMARK (WaspFilter)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } });
BENCHMARK (MS20Filter)->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1 } });
