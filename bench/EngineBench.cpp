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

void setRateCounters (benchmark::State& state, long samples)
{
    state.SetItemsProcessed (samples);
    state.counters["realtime_x"] = benchmark::Counter (double (samples) / kHostRate, benchmark::Counter::kIsRate);
    state.counters["per_sample"] = benchmark::Counter (double (samples), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The engine at 48 kHz with twelve notes of FACTORY voice 0 held; blocks of
// 480 samples. Arguments: the sub-octave setting (0: layer off), and the
// silence shortcut (0 off, 1 on), which never applies here: it shows what
// watching for silence costs a busy engine.
void BM_EngineTwelveNotes (benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    pss::Engine engine;
    engine.prepare (kHostRate);
    engine.reset();
    engine.firmware.setVoice (pss::rom::kPresets[0]);
    engine.subOctave = int (state.range (0));
    engine.skipSilence = state.range (1) != 0;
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
    setRateCounters (state, samples);
    state.counters["sounding"] = sounding;
    state.counters["skipped"] = double (engine.chipSamplesSkipped());
}
BENCHMARK (BM_EngineTwelveNotes)->ArgNames ({ "sub", "shortcut" })->ArgsProduct ({ { 0, 1, 2 }, { 0, 1 } });

// An idle engine: twenty seconds after the last note, blocks of 480 samples.
// Arguments: the sub-octave setting and the silence shortcut (0 off, 1 on).
// The counter silent says whether the engine reports its output as zero
// from here on.
void BM_EngineSilent (benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    pss::Engine engine;
    engine.prepare (kHostRate);
    engine.reset();
    engine.subOctave = int (state.range (0));
    engine.skipSilence = state.range (1) != 0;
    std::array<float, kBlock> out {};
    engine.handleMidi (0x90, 60, 100);
    for (int i = 0; i < 50; ++i)
        engine.render (out.data(), kBlock);
    engine.handleMidi (0x80, 60, 0);
    for (int i = 0; i < 2000; ++i)
        engine.render (out.data(), kBlock);

    long samples = 0;
    for (auto _ : state)
    {
        engine.render (out.data(), kBlock);
        benchmark::DoNotOptimize (out.data());
        samples += kBlock;
    }
    setRateCounters (state, samples);
    state.counters["silent"] = engine.isSilent() ? 1 : 0;
}
BENCHMARK (BM_EngineSilent)->ArgNames ({ "sub", "shortcut" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } });

// A sparse part: each iteration plays a 0.25 s note of FACTORY voice 0 and
// then 9.75 s of its tail and silence. The chip comes to rest about 1 s after
// the note-off (5.7 s with the reverb's slow tail), the analog stage reaches
// exact zero a few seconds after the chip's output has. Arguments: the
// reverb switch and the silence shortcut (0 off, 1 on).
void BM_EngineSparseNotes (benchmark::State& state)
{
    const ScopedFlushToZero ftz;
    pss::Engine engine;
    engine.prepare (kHostRate);
    engine.reset();
    engine.firmware.setReverb (state.range (0) != 0);
    engine.skipSilence = state.range (1) != 0;
    std::array<float, kBlock> out {};
    constexpr int kBlocksPerNote = 25, kBlocksPerRound = 1000; // 0.25 s, 10 s

    long samples = 0;
    for (auto _ : state)
    {
        engine.handleMidi (0x90, 60, 100);
        for (int i = 0; i < kBlocksPerRound; ++i)
        {
            if (i == kBlocksPerNote)
                engine.handleMidi (0x80, 60, 0);
            engine.render (out.data(), kBlock);
            benchmark::DoNotOptimize (out.data());
        }
        samples += long (kBlocksPerRound) * kBlock;
    }
    setRateCounters (state, samples);
    state.counters["skipped_share"] = double (engine.chipSamplesSkipped()) * kHostRate / (double (samples) * pss::OpuChip::sampleRate());
}
BENCHMARK (BM_EngineSparseNotes)->ArgNames ({ "reverb", "shortcut" })->ArgsProduct ({ { 0, 1 }, { 0, 1 } })->Unit (benchmark::kMillisecond);

// The layer's sine for twelve phases, as in one chip sample: the engine's
// exact shortcut one at a time and in a batch (two lanes at a time), and the
// library sine it reproduces.
std::array<double, 12> advance (std::array<double, 12>& phase)
{
    for (std::size_t c = 0; c < phase.size(); ++c)
    {
        phase[c] += 0.003841 + 0.0001 * double (c);
        phase[c] -= phase[c] >= 1.0 ? 1.0 : 0.0;
    }
    return phase;
}

std::array<double, 12> startPhases()
{
    std::array<double, 12> phase {};
    for (std::size_t c = 0; c < phase.size(); ++c)
        phase[c] = 0.07 * double (c);
    return phase;
}

void BM_SineOfPhaseTwelve (benchmark::State& state)
{
    auto phase = startPhases();
    for (auto _ : state)
    {
        advance (phase);
        float sum = 0.0f;
        for (double p : phase)
            sum += pss::Engine::sineOfPhase (p);
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_SineOfPhaseTwelve);

void BM_SinesOfPhasesTwelve (benchmark::State& state)
{
    auto phase = startPhases();
    std::array<float, 12> sine {};
    for (auto _ : state)
    {
        advance (phase);
        pss::Engine::sinesOfPhases (phase.data(), sine.data(), 12);
        benchmark::DoNotOptimize (sine.data());
    }
}
BENCHMARK (BM_SinesOfPhasesTwelve);

void BM_LibrarySineToFloatTwelve (benchmark::State& state)
{
    auto phase = startPhases();
    for (auto _ : state)
    {
        advance (phase);
        float sum = 0.0f;
        for (double p : phase)
            sum += float (std::sin (2.0 * std::numbers::pi * p));
        benchmark::DoNotOptimize (sum);
    }
}
BENCHMARK (BM_LibrarySineToFloatTwelve);

} // namespace
