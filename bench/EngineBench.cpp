#include "Engine.h"
#include "FactoryBank.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <numbers>

#if defined(__SSE2__) || defined(_M_X64)
 #include <pmmintrin.h>
#endif

namespace
{

// Flush-to-zero and denormals-are-zero, as the processor runs its blocks.
struct ScopedFlushToZero
{
#if defined(__SSE2__) || defined(_M_X64)
    ScopedFlushToZero() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040); }
    ~ScopedFlushToZero() { _mm_setcsr (saved); }
    unsigned saved;
#endif
};

constexpr double kHostRate = 48000.0;
constexpr int kBlock = 480;

// The engine at 48 kHz with twelve notes of FACTORY voice 0 held; blocks of
// 480 samples. The argument is the sub-octave setting (0: layer off).
void BM_EngineTwelveNotes (benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    pss::Engine engine;
    engine.prepare (kHostRate);
    engine.reset();
    engine.firmware.setVoice (pss::rom::kPresets[0]);
    engine.subOctave = int (state.range (0));
    for (int i = 0; i < 12; ++i)
        engine.handleMidi (0x90, std::uint8_t (40 + 3 * i), 100);

    std::array<float, kBlock> out {};
    for (int i = 0; i < 100; ++i) // past the attacks
        engine.render (out.data(), kBlock);
    int sounding = 0;
    for (int c = 0; c < 12; ++c)
        sounding += engine.chip.voiceState (c).level >= 1e-4f ? 1 : 0;

    long samples = 0;
    for (auto _ : state)
    {
        engine.render (out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
        samples += kBlock;
    }
    state.SetItemsProcessed (samples);
    state.counters["realtime_x"] = benchmark::Counter (double (samples) / kHostRate, benchmark::Counter::kIsRate);
    state.counters["per_sample"] = benchmark::Counter (double (samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["sounding"] = sounding;
}
BENCHMARK (BM_EngineTwelveNotes)->Arg (0)->Arg (1)->Arg (2);

// The layer's sine: the engine's version and the library sine it reproduces.
void BM_SineOfPhase (benchmark::State& state)
{
    double phase = 0.0;
    for (auto _ : state)
    {
        phase += 0.003841;
        phase -= phase >= 1.0 ? 1.0 : 0.0;
        benchmark::DoNotOptimize (pss::Engine::sineOfPhase (phase));
    }
}
BENCHMARK (BM_SineOfPhase);

void BM_LibrarySineToFloat (benchmark::State& state)
{
    double phase = 0.0;
    for (auto _ : state)
    {
        phase += 0.003841;
        phase -= phase >= 1.0 ? 1.0 : 0.0;
        benchmark::DoNotOptimize (float (std::sin (2.0 * std::numbers::pi * phase)));
    }
}
BENCHMARK (BM_LibrarySineToFloat);

} // namespace
