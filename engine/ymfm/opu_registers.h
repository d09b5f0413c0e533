#pragma once

#include <array>
#include <cstdint>

namespace ymfm
{

// Envelope states of an operator.
enum envelope_state : std::uint32_t
{
    EG_ATTACK = 1,
    EG_DECAY = 2,
    EG_SUSTAIN = 3,
    EG_RELEASE = 4,
    EG_REVERB = 5,
    EG_STATES = 6
};

// Per-operator parameters derived from the register file whenever a channel is
// prepared; the sample loop reads only these.
struct opdata_cache
{
    // phase_step value meaning "recompute from the LFO every sample"
    static constexpr std::uint32_t PHASE_STEP_DYNAMIC = 1;

    const std::uint16_t* waveform = nullptr; // 1024 log-sine entries, sign in bit 15
    std::uint32_t phase_step = 0;            // phase units per sample, or PHASE_STEP_DYNAMIC
    std::uint32_t total_level = 0;           // attenuation units (1023 = silent)
    std::uint32_t block_freq = 0;            // block << 13 | fnum
    std::int32_t detune = 0;                 // phase-step units, signed
    std::uint32_t multiple = 0;              // frequency multiple times 2 (1 = x1/2)
    std::uint32_t eg_sustain = 0;            // attenuation units where Decay turns into Sustain
    std::uint8_t eg_rate[EG_STATES] {};      // 6-bit rate per envelope state
    std::uint8_t eg_shift = 0;
};

// The register file of the OPU: twelve two-operator channels addressed in pairs,
// plus the LFO state and the waveform tables. Everything the engine needs from a
// register goes through one of the accessors below.
//
// Internal layout: 0x000-0x0FF mirror the external addresses (operator registers
// at 0x40-0xFF, offset by operator), 0x100 + 16 * group + channel hold the seven
// low data bits of the per-channel registers, 0x1FF is the mode register.
// Key-on writes (0x08) are not stored: they only change the operators' live key bits.
class opu_registers
{
public:
    static constexpr std::uint32_t CHANNELS = 12;
    static constexpr std::uint32_t OPERATORS = CHANNELS * 2;
    static constexpr std::uint32_t ALL_CHANNELS = (1u << CHANNELS) - 1;
    static constexpr std::uint32_t REGISTERS = 0x200;
    static constexpr std::uint32_t REG_MODE = 0x1FF;
    static constexpr std::uint32_t REG_KEYON = 0x08;
    static constexpr std::uint32_t WAVEFORMS = 4;
    static constexpr std::uint32_t WAVEFORM_LENGTH = 0x400;
    static constexpr std::uint32_t EG_CLOCK_DIVIDER = 3;
    static constexpr std::uint32_t PAIRS = 6;
    static constexpr std::int32_t LFO_PM_STEPS = 15; // PM steps -7 ... +7

    opu_registers();

    // Clears the LFO phase and AM value and the whole register file; the LFO step stays.
    void reset();

    // Channel c uses register offset c; operator i has (i >> 2) + 8 * (i & 3),
    // which puts channel c's modulator at (c >> 1) | ((c & 1) << 4) and its
    // carrier at that | 8.
    static constexpr std::uint32_t channel_offset (std::uint32_t chnum) { return chnum; }
    static constexpr std::uint32_t operator_offset (std::uint32_t opnum) { return (opnum >> 2) + 8 * (opnum & 3); }

    // Decodes one external write. Returns true for a key-on write, with the pair
    // number (0-7) and the four key bits (bit 0: channel 2k modulator, bit 1:
    // 2k carrier, bit 2: 2k + 1 modulator, bit 3: 2k + 1 carrier); nothing is stored then.
    bool write (std::uint8_t address, std::uint8_t data, std::uint32_t& pair, std::uint32_t& keys);
    void write_mode (std::uint8_t data) { m_regdata[REG_MODE] = data; }

    // Advances the LFO one sample; returns the PM step (-7 ... +7).
    std::int32_t clock_lfo();
    void set_lfo_step (std::uint32_t step) { m_lfo_step = step; }
    std::uint32_t lfo_am() const { return m_lfo_am; }
    std::uint32_t lfo_counter() const { return m_lfo_counter; }

    // The LFO's AM value (0-63, a triangle) and PM step (-7 ... +7, a triangle
    // truncated toward zero) for a counter value. Both depend only on the top
    // ten bits of the counter.
    static constexpr std::uint8_t lfo_am_value (std::uint32_t counter)
    {
        const std::uint32_t am = counter >> 25;
        return std::uint8_t ((counter & 0x80000000u) == 0 ? am : (am ^ 0x7F));
    }
    static constexpr std::int32_t lfo_pm_step (std::uint32_t counter)
    {
        const std::int32_t p = std::int32_t (counter >> 22);
        std::int32_t raw;
        if (counter < 0x40000000u)
            raw = p;
        else if (counter <= 0xBFFFFFFFu)
            raw = 512 - p;
        else
            raw = p - 1024;
        return std::int16_t (7 * raw) / 256;
    }

    // Advances the LFO as `samples` calls of clock_lfo() would, and counts how
    // many of those samples saw each PM step: pm_count[pm + 7], modulo 2^32.
    // The work grows with the number of PM steps passed (28 per LFO period),
    // not with the number of samples.
    void advance_lfo (std::uint64_t samples, std::uint32_t (&pm_count)[LFO_PM_STEPS]);
    // AM attenuation of a channel at the current LFO value.
    std::uint32_t lfo_am_offset (std::uint32_t choffs) const
    {
        const std::uint32_t ams = ch_am_sensitivity (choffs);
        return ams == 0 ? 0 : std::uint32_t (m_lfo_am) << (ams - 1);
    }

    // Fills an operator's cache from the registers of its channel and its own.
    void cache_operator_data (std::uint32_t choffs, std::uint32_t opoffs, opdata_cache& cache) const;

    // Phase step for a block/fnum pair after PM adjustment (pms 0 = none).
    static std::uint32_t compute_phase_step (std::uint32_t block_freq, std::int32_t detune, bool coarse,
                                             std::uint32_t multiple, std::uint32_t pms, std::int32_t pm);

    // Key code 0-31 from block and fnum.
    static std::uint32_t key_code (std::uint32_t block, std::uint32_t fnum);

    const std::uint16_t* waveform (std::uint32_t index) const { return m_waveform[index & 3].data(); }
    std::uint8_t reg (std::uint32_t index) const { return m_regdata[index & (REGISTERS - 1)]; }

    // Channel fields.
    std::uint32_t ch_am_sensitivity (std::uint32_t c) const { return m_regdata[0x100 + c] & 0x03; }
    std::uint32_t ch_pm_sensitivity (std::uint32_t c) const { return (m_regdata[0x100 + c] >> 4) & 0x07; }
    std::uint32_t ch_feedback (std::uint32_t c) const       { return (m_regdata[0x110 + c] >> 3) & 0x07; }
    std::uint32_t ch_output_enable (std::uint32_t c) const  { return (m_regdata[0x110 + c] >> 6) & 0x01; }
    std::uint32_t ch_fnum (std::uint32_t c) const
    {
        return std::uint32_t (m_regdata[0x120 + c] & 0x1F) << 6 | std::uint32_t (m_regdata[0x140 + c] & 0x60) << 6
             | (m_regdata[0x130 + c] & 0x3F);
    }
    std::uint32_t ch_block (std::uint32_t c) const          { return (m_regdata[0x140 + c] >> 2) & 0x07; }

    // Operator fields.
    std::uint32_t op_detune_down (std::uint32_t o) const    { return m_regdata[0x40 + o] >> 7; }
    std::uint32_t op_detune (std::uint32_t o) const         { return (m_regdata[0x40 + o] >> 4) & 0x07; }
    std::uint32_t op_multiple (std::uint32_t o) const       { return m_regdata[0x40 + o] & 0x0F; }
    std::uint32_t op_reverb (std::uint32_t o) const         { return m_regdata[0x60 + o] >> 7; }
    std::uint32_t op_total_level (std::uint32_t o) const    { return m_regdata[0x60 + o] & 0x7F; }
    std::uint32_t op_ksr (std::uint32_t o) const            { return m_regdata[0x80 + o] >> 6; }
    std::uint32_t op_attack_rate (std::uint32_t o) const    { return m_regdata[0x80 + o] & 0x3F; }
    std::uint32_t op_am_enable (std::uint32_t o) const      { return m_regdata[0xA0 + o] >> 7; }
    std::uint32_t op_coarse (std::uint32_t o) const         { return (m_regdata[0xA0 + o] >> 6) & 0x01; }
    std::uint32_t op_decay_rate (std::uint32_t o) const     { return m_regdata[0xA0 + o] & 0x3F; }
    std::uint32_t op_waveform (std::uint32_t o) const       { return m_regdata[0xC0 + o] >> 6; }
    std::uint32_t op_sustain_rate (std::uint32_t o) const   { return m_regdata[0xC0 + o] & 0x3F; }
    std::uint32_t op_sustain_level (std::uint32_t o) const  { return m_regdata[0xE0 + o] >> 4; }
    std::uint32_t op_release_rate (std::uint32_t o) const   { return m_regdata[0xE0 + o] & 0x0F; }

private:
    std::uint32_t m_lfo_counter = 0; // LFO phase, one period per 2^32
    std::uint32_t m_lfo_step = 0;    // added every sample
    std::uint8_t m_lfo_am = 0;       // 0-63 triangle
    std::array<std::uint8_t, REGISTERS> m_regdata {};
    std::array<std::array<std::uint16_t, WAVEFORM_LENGTH>, WAVEFORMS> m_waveform {};
};

} // namespace ymfm
