#include "OpuChip.h"

#include <benchmark/benchmark.h>

#include <array>

namespace
{

// Twelve channels holding a full two-operator note (modulator audible, feedback
// on, AM on both operators), so every channel is active and fully computed.
void keyTwelveChannels (pss::OpuChip& chip, int pmSensitivity)
{
    for (int c = 0; c < 12; ++c)
    {
        const int k = c >> 1, b = (c & 1) << 7;
        const int m = k | ((c & 1) << 4), n = m | 8;
        const int fnum = 2394 + 180 * c;
        for (int op : { m, n })
        {
            chip.write (std::uint8_t (0x40 + op), 0x12);
            chip.write (std::uint8_t (0x60 + op), op == m ? 0x10 : 0x00);
            chip.write (std::uint8_t (0x80 + op), 0x3F);
            chip.write (std::uint8_t (0xA0 + op), 0x80);
            chip.write (std::uint8_t (0xC0 + op), 0x00);
            chip.write (std::uint8_t (0xE0 + op), 0x07);
        }
        chip.write (std::uint8_t (0x18 + k), std::uint8_t (b | (pmSensitivity << 4) | 0x01));
        chip.write (std::uint8_t (0x20 + k), std::uint8_t (b | 0x40 | (5 << 3)));
        chip.write (std::uint8_t (0x28 + k), std::uint8_t (b | ((fnum >> 6) & 0x1F)));
        chip.write (std::uint8_t (0x30 + k), std::uint8_t (b | (fnum & 0x3F)));
        chip.write (std::uint8_t (0x38 + k), std::uint8_t (b | ((fnum >> 6) & 0x60) | (4 << 2)));
    }
    for (int k = 0; k < 6; ++k)
        chip.write (0x08, std::uint8_t (k | 0x78));
}

void setCounters (benchmark::State& state, long samples)
{
    state.SetItemsProcessed (samples);
    // Chip samples per second of CPU divided by the chip's own rate.
    state.counters["realtime_x"] = benchmark::Counter (double (samples) / pss::OpuChip::sampleRate(), benchmark::Counter::kIsRate);
}

// Blocks of 256 samples; arg 0: fixed phase step, arg 7: PM sensitivity 7 (dynamic step).
void BM_OpuChipGenerateBlock (benchmark::State& state)
{
    pss::OpuChip chip;
    keyTwelveChannels (chip, int (state.range (0)));
    std::array<int, 256> out {};
    long samples = 0;
    for (auto _ : state)
    {
        chip.generate (out.data(), int (out.size()));
        benchmark::DoNotOptimize (out.data());
        samples += long (out.size());
    }
    setCounters (state, samples);
}
BENCHMARK (BM_OpuChipGenerateBlock)->Arg (0)->Arg (7);

// One sample per call, as the engine pulls them.
void BM_OpuChipGenerateSingle (benchmark::State& state)
{
    pss::OpuChip chip;
    keyTwelveChannels (chip, int (state.range (0)));
    int out = 0;
    long samples = 0;
    for (auto _ : state)
    {
        chip.generate (&out, 1);
        benchmark::DoNotOptimize (out);
        ++samples;
    }
    setCounters (state, samples);
}
BENCHMARK (BM_OpuChipGenerateSingle)->Arg (0)->Arg (7);

// The sub-octave layer's per-sample query of all twelve channels.
void BM_OpuChipVoiceStateAll (benchmark::State& state)
{
    pss::OpuChip chip;
    keyTwelveChannels (chip, 0);
    int out = 0;
    chip.generate (&out, 1);
    for (auto _ : state)
        for (int c = 0; c < 12; ++c)
        {
            const auto v = chip.voiceState (c);
            benchmark::DoNotOptimize (v);
        }
}
BENCHMARK (BM_OpuChipVoiceStateAll);

} // namespace
