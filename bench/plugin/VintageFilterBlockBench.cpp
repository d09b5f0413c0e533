// Per-block cost of the whole oversampled vintage filter at 44.1 kHz in blocks
// of 256 samples, for each filter type, on normal playing and on a stress
// input. Each block of one run is timed alone with the thread's CPU clock (not
// wall time, so time the thread spends waiting does not count). The counters
// give the smallest, median, 99th percentile and largest block in
// microseconds, and the largest as a share of the block's real-time budget
// (256 / 44100 s = 5.8 ms). The largest is the true largest of the run, as an
// audio thread would meet it; on a shared machine it includes whatever
// interference the run met, so compare it between runs made side by side.
//
// Normal: the twelve-note chord the processor bench plays (sub-octave layer
// on, the engine output raised by 13 dB as the processor does), low-pass at
// 1500 Hz with resonance 0.5.
// Stress: a +-10 square at 110 Hz, resonance 1, the cutoff jumping between
// 20 Hz and 20 kHz on every block (the smoother then sweeps it as fast as it
// can) and the mode flipping between low-pass and high-pass every third block.

#include "BlockTimes.h"
#include "Engine.h"
#include "VintageFilter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <memory>
#include <vector>

namespace
{
    constexpr double kHostRate = 44100.0;
    constexpr int kBlock = 256;
    constexpr int kBlocks = 2000;       // timed blocks per run, about 12 s of audio
    constexpr int kWarmUpBlocks = 40;
    constexpr float kEngineGain = 4.4668365f;
    constexpr double kBudgetMicros = 1e6 * kBlock / kHostRate;

    // Four seconds of the chord, rendered once; the blocks loop over it.
    const std::vector<float>& chord()
    {
        static const std::vector<float> audio = [] {
            pss::Engine engine;
            engine.prepare (kHostRate);
            engine.reset();
            engine.subOctave = 1;
            for (int k = 0; k < 12; ++k)
                engine.handleMidi (0x90, (std::uint8_t) (43 + 3 * k), 110);
            std::vector<float> out ((std::size_t) (4.0 * kHostRate));
            engine.render (out.data(), (int) out.size());
            for (float& x : out)
                x *= kEngineGain;
            return out;
        }();
        return audio;
    }

    struct NormalPlaying
    {
        int position = 0;
        void block (int, float* out, VintageFilter::Settings& s)
        {
            const auto& audio = chord();
            for (int i = 0; i < kBlock; ++i)
            {
                out[i] = audio[(std::size_t) position];
                position = (position + 1) % (int) audio.size();
            }
            s.cutoff = 1500.0f;
            s.resonance = 0.5f;
            s.highPass = false;
        }
    };

    struct Stress
    {
        long sample = 0;
        void block (int index, float* out, VintageFilter::Settings& s)
        {
            for (int i = 0; i < kBlock; ++i, ++sample)
                out[i] = (sample / 200) % 2 == 0 ? 10.0f : -10.0f; // 110 Hz
            s.cutoff = index % 2 == 0 ? 20000.0f : 20.0f;
            s.resonance = 1.0f;
            s.highPass = (index / 3) % 2 == 1;
        }
    };

    // Arguments: filter type (1 to 5), scenario (0 normal, 1 stress).
    void vintageFilterBlocks (benchmark::State& state)
    {
        const int type = (int) state.range (0);
        const bool stressed = state.range (1) != 0;

        NormalPlaying normal;
        Stress stress;
        VintageFilter filter;
        VintageFilter::Settings settings;
        settings.type = type;
        std::vector<float> buffer (kBlock);
        filter.prepare (kHostRate, kBlock);
        const auto feed = [&] (int index) {
            if (stressed)
                stress.block (index, buffer.data(), settings);
            else
                normal.block (index, buffer.data(), settings);
        };

        int index = 0;
        for (; index < kWarmUpBlocks; ++index)
        {
            feed (index);
            filter.process (buffer.data(), kBlock, settings);
        }

        BlockTimes times (kBlocks);
        for (auto _ : state)
        {
            feed (index++);
            times.time ([&] { filter.process (buffer.data(), kBlock, settings); });
            benchmark::DoNotOptimize (buffer[kBlock - 1]);
        }
        times.report (state, kBudgetMicros);
    }
} // namespace

BENCHMARK (vintageFilterBlocks)
    ->ArgNames ({ "type", "stress" })
    ->ArgsProduct ({ { 1, 2, 3, 4, 5 }, { 0, 1 } })
    ->Iterations (kBlocks)
    ->Unit (benchmark::kMicrosecond);
