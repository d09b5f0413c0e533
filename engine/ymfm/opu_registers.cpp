/*
 * Holds the OPU's register state and turns it into the values the sample loop uses. The
 * constructor builds four waveforms from the quarter-sine table. write() stores external writes in
 * a flat 512-byte file, packing per-channel registers by pair, and reports key-on writes without
 * storing them. The LFO runs either one sample at a time through clock_lfo() or in bulk through
 * advance_lfo(). cache_operator_data() reads the file to derive each operator's phase step,
 * detune, levels and envelope rates.
 */
#include "opu_registers.h"

#include "fm_tables.h"

#include <algorithm>

namespace ymfm
{

opu_registers::opu_registers()
{
    // Waveforms from the mirrored quarter sine: sine, sine squared (with the sign
    // of the sine), and the positive halves of both with the zero level below.
    const std::uint16_t zero = sin_table[0];
    for (std::uint32_t i = 0; i < WAVEFORM_LENGTH; ++i)
    {
        // Bit 8 mirrors the 256-entry quarter: i = 0x100 reads entry 0xFF and i = 0x1FF reads
        // entry 0.
        const std::uint32_t quarter = (i & 0x100) != 0 ? (~i & 0xFF) : (i & 0xFF);
        const std::uint16_t s = sin_table[quarter];
        // Bit 9 marks the second half, i >= 512, as negative.
        const std::uint16_t sign = (i & 0x200) != 0 ? 0x8000 : 0;
        // Doubling a log attenuation squares the amplitude; the result is capped at the zero
        // level.
        const std::uint16_t squared = std::uint16_t (std::min<std::uint32_t> (2u * s, zero));

        m_waveform[0][i] = std::uint16_t (s | sign);
        m_waveform[1][i] = std::uint16_t (squared | sign);
        // The negative half is replaced by the unsigned zero level, so it stays silent.
        m_waveform[2][i] = i < 512 ? m_waveform[0][i] : zero;
        m_waveform[3][i] = i < 512 ? m_waveform[1][i] : zero;
    }
}

void opu_registers::reset()
{
    m_lfo_counter = 0;
    m_lfo_am = 0;
    m_regdata.fill (0);
}

bool opu_registers::write (std::uint8_t address, std::uint8_t data, std::uint32_t& pair, std::uint32_t& keys)
{
    if (address == REG_KEYON)
    {
        // Pair is taken from bits 0-2 and keys from bits 3-6; bit 7 is ignored.
        pair = data & 0x07;
        keys = (data >> 3) & 0x0F;
        return true;
    }

    if (address >= 0x18 && address < 0x40)
    {
        // Addresses 0x18-0x3F form five groups of eight; the low three bits give the pair, and
        // pairs 6 and 7 are dropped.
        const std::uint32_t k = address & 0x07;
        if (k >= PAIRS)
            return false;
        const std::uint32_t group = (address - 0x18u) >> 3;
        // Bit 7 of the data picks channel 2k or 2k + 1. For example, address 0x21 with data 0x85
        // gives group 1, pair 1 and channel 3, so 0x05 is stored at 0x113.
        m_regdata[0x100 + 16 * group + 2 * k + (data >> 7)] = data & 0x7F;
        return false;
    }

    // All other addresses, including the operator registers, are stored at their own index.
    m_regdata[address] = data;
    return false;
}

std::int32_t opu_registers::clock_lfo()
{
    m_lfo_counter += m_lfo_step;
    m_lfo_am = lfo_am_value (m_lfo_counter);
    return lfo_pm_step (m_lfo_counter);
}

namespace
{
    // The LFO counter's top ten bits ("levels") decide its PM step. For each
    // level: its PM step, and the first higher level with another step (1024
    // past the last level), so that runs of equal steps are passed in one go.
    struct lfo_level_runs
    {
        std::int8_t pm[1024];
        std::uint16_t run_end[1024];
    };

    constexpr lfo_level_runs lfo_runs = [] {
        lfo_level_runs r {};
        for (std::uint32_t level = 0; level < 1024; ++level)
            r.pm[level] = std::int8_t (opu_registers::lfo_pm_step (level << 22));
        std::uint32_t end = 1024;
        // The walk runs downward so that `end` already holds the first higher level whose step
        // differs.
        for (std::uint32_t level = 1024; level-- > 0;)
        {
            if (level + 1 < 1024 && r.pm[level + 1] != r.pm[level])
                end = level + 1;
            r.run_end[level] = std::uint16_t (end);
        }
        return r;
    }();
} // namespace

void opu_registers::advance_lfo (std::uint64_t samples, std::uint32_t (&pm_count)[LFO_PM_STEPS])
{
    std::fill (std::begin (pm_count), std::end (pm_count), 0u);
    const std::uint32_t step = m_lfo_step;
    std::uint32_t counter = m_lfo_counter;
    while (samples > 0)
    {
        // The next sample sees `next`; the run of samples after it that stay
        // below the end of its level run all see the same PM step (all of
        // them when the LFO stands still).
        const std::uint32_t next = counter + step;
        const std::uint32_t level = next >> 22;
        std::uint64_t run = samples;
        if (step != 0)
        {
            // The distance to the start of the next differing level is worked out in 64 bits,
            // since run_end 1024 reaches 2^32. The ceiling division counts the samples that stay
            // below it. With step 2^22 and 3 levels of room, run = 3.
            const std::uint64_t room = (std::uint64_t (lfo_runs.run_end[level]) << 22) - next;
            run = std::min (samples, (room + step - 1) / step);
        }
        // PM steps -7 to +7 map to indices 0 to 14.
        pm_count[lfo_runs.pm[level] + 7] += std::uint32_t (run);
        // The counter is left at the last sample counted in this run.
        counter = next + std::uint32_t (run - 1) * step;
        samples -= run;
    }
    m_lfo_counter = counter;
    m_lfo_am = lfo_am_value (counter);
}

std::uint32_t opu_registers::key_code (std::uint32_t block, std::uint32_t fnum)
{
    const std::uint32_t base = 4 * block;
    // Each block is split into four codes. An fnum of 2535 or less falls to the previous block's
    // top code, for example block 2 with fnum 2000 gives 7; block 0 gives 0.
    if (fnum > 4266) return base + 3;
    if (fnum > 3587) return base + 2;
    if (fnum > 3016) return base + 1;
    if (fnum > 2535) return base;
    return block == 0 ? 0 : base - 1;
}

std::uint32_t opu_registers::compute_phase_step (std::uint32_t block_freq, std::int32_t detune, bool coarse,
                                                 std::uint32_t multiple, std::uint32_t pms, std::int32_t pm)
{
    std::uint32_t fnum = block_freq & 0x1FFF;
    const std::uint32_t block = block_freq >> 13;

    if (pms != 0)
    {
        const std::uint32_t top = fnum >> 6;
        // The two nibbles of the table entry are two shift counts applied to the top seven fnum
        // bits.
        const std::uint8_t shifts = pms_table[pms][std::uint32_t (pm < 0 ? -pm : pm) & 7];
        std::int32_t adj = std::int32_t ((top >> (shifts & 0x0F)) + (top >> (shifts >> 4)));
        // PM sensitivities 6 and 7 scale the adjustment by 2 and 4.
        if (pms > 5)
            adj <<= pms - 5;
        adj >>= 2;
        if (pm < 0)
            adj = -adj;
        // Masking to 13 bits keeps the block unchanged.
        fnum = (block_freq + std::uint32_t (4 * adj)) & 0x1FFF;
    }

    std::int32_t s = std::int32_t ((fnum << block) >> 3) + detune;
    if (s < 0)
        s = 0;
    if (coarse)
        s = (s * 181) >> 7;
    // Multiple is stored doubled, so the shift undoes it.
    return (std::uint32_t (s) * multiple) >> 1;
}

void opu_registers::cache_operator_data (std::uint32_t choffs, std::uint32_t opoffs, opdata_cache& cache) const
{
    cache.waveform = m_waveform[op_waveform (opoffs)].data();

    const std::uint32_t fnum = ch_fnum (choffs);
    const std::uint32_t block = ch_block (choffs);
    cache.block_freq = block << 13 | fnum;

    const std::uint32_t kc = key_code (block, fnum);

    const std::uint32_t dt = op_detune (opoffs);
    // dt%3 picks column 0-2, and dt/3 adds 0 to 2 times column 3; for example, dt = 5 gives column
    // 2 plus column 3.
    std::int32_t detune = detune_table[kc][dt % 3] + detune_table[kc][3] * std::int32_t (dt / 3);
    if (op_detune_down (opoffs) != 0)
        detune = -detune;
    cache.detune = detune;

    const std::uint32_t mul = op_multiple (opoffs);
    cache.multiple = mul == 0 ? 1 : 2 * mul;

    // With PM active, the step depends on the LFO and is computed per sample.
    if (ch_pm_sensitivity (choffs) != 0)
        cache.phase_step = opdata_cache::PHASE_STEP_DYNAMIC;
    else
        cache.phase_step = compute_phase_step (cache.block_freq, detune, op_coarse (opoffs) != 0, cache.multiple, 0, 0);

    cache.total_level = op_total_level (opoffs) << 3;

    const std::uint32_t sl = op_sustain_level (opoffs);
    // Sustain level 15 maps to 31 × 32 = 992.
    cache.eg_sustain = (sl == 15 ? 31 : sl) * 32;

    // A KSR of 0 to 3 shifts the key code right by 3 to 0.
    const std::uint32_t ks = kc >> (3 - op_ksr (opoffs));
    const auto eff = [ks] (std::uint32_t rate) { return std::uint8_t (rate == 0 ? 0 : std::min<std::uint32_t> (rate + ks, 63)); };
    cache.eg_rate[0] = 0;
    cache.eg_rate[EG_ATTACK] = eff (op_attack_rate (opoffs));
    cache.eg_rate[EG_DECAY] = eff (op_decay_rate (opoffs));
    cache.eg_rate[EG_SUSTAIN] = eff (op_sustain_rate (opoffs));
    // Release uses 4r + 2 plus the key scaling even when r = 0.
    cache.eg_rate[EG_RELEASE] = std::uint8_t (std::min<std::uint32_t> (ks + 4 * op_release_rate (opoffs) + 2, 63));
    cache.eg_rate[EG_REVERB] = op_reverb (opoffs) != 0 ? 20 : cache.eg_rate[EG_RELEASE];
    cache.eg_shift = 0;
}

} // namespace ymfm
