#include "FactoryBank.h"
#include "Firmware.h"
#include "OpuChip.h"

#include <benchmark/benchmark.h>

namespace
{

// The engine's per-sample pair: one chip sample, then one firmware clock, with
// twelve notes held on FACTORY voice 0. Arg 1 turns vibrato and portamento on
// (the second note set glides from the first, so glide ticks write pitches).
void BM_ChipWithFirmwareClock (benchmark::State& state)
{
    pss::OpuChip chip;
    pss::Firmware firmware (chip);
    const bool busy = state.range (0) != 0;
    firmware.setVibrato (busy);
    firmware.setPortamento (busy);
    for (int i = 0; i < 12; ++i)
        firmware.noteOn (48 + 2 * i, 100);

    long samples = 0;
    int out = 0;
    for (auto _ : state)
    {
        chip.generate (&out, 1);
        firmware.clockSample();
        benchmark::DoNotOptimize (out);
        if ((++samples & 0x3FFF) == 0) // restrike every 0.29 s: steals, retriggers, new glides
            for (int i = 0; i < 12; ++i)
                firmware.noteOn (48 + 2 * i + int ((samples >> 14) & 7), 100);
    }
    state.SetItemsProcessed (samples);
    state.counters["realtime_x"] = benchmark::Counter (double (samples) / pss::OpuChip::sampleRate(), benchmark::Counter::kIsRate);
}
BENCHMARK (BM_ChipWithFirmwareClock)->Arg (0)->Arg (1);

// The firmware clock alone, with notes held and no chip samples in between.
void BM_FirmwareClockOnly (benchmark::State& state)
{
    pss::OpuChip chip;
    pss::Firmware firmware (chip);
    for (int i = 0; i < 12; ++i)
        firmware.noteOn (48 + 2 * i, 100);
    for (auto _ : state)
        firmware.clockSample();
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FirmwareClockOnly);

} // namespace
