#include "FactoryBank.h"
#include "Firmware.h"
#include "KeyboardMapping.h"
#include "OpuChip.h"
#include "Scale.h"
#include "TuningTable.h"

#include <benchmark/benchmark.h>

namespace
{

// Twelve notes two semitones apart from C3, one on each channel.
void holdTwelveNotes (pss::Firmware& firmware)
{
    for (int i = 0; i < 12; ++i)
        firmware.noteOn (48 + 2 * i, 100);
}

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
    holdTwelveNotes (firmware);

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
    holdTwelveNotes (firmware);
    for (auto _ : state)
        firmware.clockSample();
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FirmwareClockOnly);

// The per-note path: a note-on (channel choice, levels from key scaling and
// velocity, pitch, vibrato depth, release image, key-on) and its note-off, on
// FACTORY voice 0 with vibrato and sustain on, over the keyboard's range.
void BM_FirmwareNoteOnOff (benchmark::State& state)
{
    pss::OpuChip chip;
    pss::Firmware firmware (chip);
    firmware.setVibrato (true);
    firmware.setSustain (true);
    int note = pss::Firmware::kLowestNote;
    for (auto _ : state)
    {
        firmware.noteOn (note, 1 + note);
        firmware.noteOff (note);
        note = note < pss::Firmware::kHighestNote ? note + 1 : pss::Firmware::kLowestNote;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FirmwareNoteOnOff);

// A pitch-bend move with twelve notes held: every channel's pitch registers
// rewritten. Arg 1 plays the notes in 19-tone equal temperament, whose pitches
// lie between the ROM's steps and take the finer rule instead of the table.
void BM_FirmwareBendWithTwelveNotes (benchmark::State& state)
{
    pss::OpuChip chip;
    pss::Firmware firmware (chip);
    if (state.range (0) != 0)
    {
        pss::ScalaReader::Error error;
        const auto scale = pss::Scale::parse ("19 equal\n1\n63.157895\n", error);
        firmware.setTuningTable (pss::TuningTable::build (*scale, pss::KeyboardMapping::standard()));
    }
    holdTwelveNotes (firmware);
    int bend = 0;
    for (auto _ : state)
    {
        firmware.setPitchBend (bend);
        bend = (bend + 128) & 16383;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FirmwareBendWithTwelveNotes)->Arg (0)->Arg (1);

// A voice change with twelve notes held: every channel's registers rewritten
// from the record, alternating between two FACTORY voices.
void BM_FirmwareSetVoice (benchmark::State& state)
{
    pss::OpuChip chip;
    pss::Firmware firmware (chip);
    holdTwelveNotes (firmware);
    std::size_t which = 0;
    for (auto _ : state)
    {
        firmware.setVoice (pss::rom::kPresets[which]);
        which ^= 3;
    }
    state.SetItemsProcessed (state.iterations());
}
BENCHMARK (BM_FirmwareSetVoice);

} // namespace
