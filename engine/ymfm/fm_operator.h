#pragma once

#include "fm_tables.h"
#include "opu_registers.h"

#include <algorithm>
#include <cstdint>

namespace ymfm
{

// One FM operator: envelope generator, phase generator and the log-sine/exp
// output stage. Parameters come from the register cache at each prepare; the
// per-sample clock and compute_volume touch only plain members.
//
// The phase step of an operator with PM sensitivity depends only on the LFO's
// PM step (-7 ... +7) between two prepares, so prepare tabulates the fifteen
// possible steps and the clock looks one up; operators without PM fill all
// fifteen with their fixed step.
template <class RegisterType>
class fm_operator
{
public:
    static constexpr std::int32_t PM_STEPS = RegisterType::LFO_PM_STEPS;

    fm_operator (RegisterType& regs, std::uint32_t opoffs) : m_regs (regs), m_opoffs (opoffs) {}

    void set_choffs (std::uint32_t choffs) { m_choffs = choffs; }

    void reset()
    {
        m_phase = 0;
        m_env_attenuation = 0x3FF;
        m_env_state = EG_RELEASE;
        m_key_state = 0;
        m_keyon_live = 0;
    }

    // Live key bit, set by the key-on register; applied at the next prepare.
    void keyonoff (std::uint32_t on) { m_keyon_live = on & 1; }

    // Re-derives the cached parameters and applies a pending key change.
    // Returns whether the operator still makes sound.
    bool prepare()
    {
        m_regs.cache_operator_data (m_choffs, m_opoffs, m_cache);

        const bool coarse = m_regs.op_coarse (m_opoffs) != 0;
        if (m_cache.phase_step == opdata_cache::PHASE_STEP_DYNAMIC)
        {
            const std::uint32_t pms = m_regs.ch_pm_sensitivity (m_choffs);
            for (std::int32_t pm = -7; pm <= 7; ++pm)
                m_phase_steps[pm + 7] = RegisterType::compute_phase_step (m_cache.block_freq, m_cache.detune, coarse,
                                                                          m_cache.multiple, pms, pm);
        }
        else
        {
            std::fill (std::begin (m_phase_steps), std::end (m_phase_steps), m_cache.phase_step);
        }
        m_am_mask = m_regs.op_am_enable (m_opoffs) != 0 ? ~0u : 0u;

        const std::uint32_t key = m_keyon_live;
        if (key != m_key_state)
        {
            m_key_state = key;
            if (key != 0)
                start_attack();
            else
                start_release();
        }
        return !(m_env_state == EG_REVERB && m_env_attenuation >= 0x380);
    }

    // One sample: envelope on every third sample, phase on every sample.
    void clock (std::uint32_t env_counter, std::int32_t pm)
    {
        if ((env_counter & 3) == 0)
            clock_envelope (env_counter >> 2);
        m_phase += m_phase_steps[pm + 7];
    }

    // Signed output (at most +-8168) for waveform index `index` and AM offset `am`.
    std::int32_t compute_volume (std::uint32_t index, std::uint32_t am) const
    {
        if (m_env_attenuation > 0x380)
            return 0;
        const std::uint32_t w = m_cache.waveform[index & 0x3FF];
        const std::uint32_t env = std::min<std::uint32_t> (m_env_attenuation + m_cache.total_level + (am & m_am_mask), 0x3FF);
        const std::uint32_t v = (w & 0x7FFF) + 4 * env;
        const std::int32_t vol = pow_table[v & 0xFF] >> (v >> 8);
        return (w & 0x8000) != 0 ? -vol : vol;
    }

    // Whether the operator is silent (compute_volume gives 0 whatever the
    // index and AM) and stays so with its envelope unchanged: a state whose
    // envelope steps can no longer move the attenuation or the state, until
    // the next prepare brings new parameters or a key change. Release never
    // qualifies, since it turns into Reverb at its next envelope step.
    bool at_rest() const
    {
        if (m_env_attenuation <= 0x380)
            return false;
        const std::uint32_t rate = m_cache.eg_rate[m_env_state];
        const bool no_increments = inc_table[rate] == 0;
        switch (m_env_state)
        {
            case EG_ATTACK:
                return rate >= 62 || no_increments;
            case EG_DECAY:
                return m_env_attenuation < m_cache.eg_sustain && no_increments;
            case EG_SUSTAIN:
            case EG_REVERB:
                return m_env_attenuation == 0x3FF || no_increments;
            default:
                return false;
        }
    }

    // The phase after samples that saw each PM step pm_count[pm + 7] times,
    // as that many clock() calls would leave it.
    void advance_phase (const std::uint32_t (&pm_count)[PM_STEPS])
    {
        std::uint32_t sum = 0;
        for (std::int32_t i = 0; i < PM_STEPS; ++i)
            sum += pm_count[i] * m_phase_steps[i];
        m_phase += sum;
    }

    std::uint32_t phase() const { return m_phase; }
    std::uint32_t envelope_attenuation() const { return m_env_attenuation; }
    envelope_state envelope_state_now() const { return m_env_state; }
    std::uint32_t key_state() const { return m_key_state; }
    std::uint32_t live_key() const { return m_keyon_live; }
    const opdata_cache& cache() const { return m_cache; }
    std::uint32_t opoffs() const { return m_opoffs; }

private:
    void start_attack()
    {
        if (m_env_state == EG_ATTACK)
            return;
        m_env_state = EG_ATTACK;
        m_phase = 0;
        if (m_cache.eg_rate[EG_ATTACK] >= 62)
            m_env_attenuation = 0;
    }

    void start_release()
    {
        if (m_env_state >= EG_RELEASE)
            return;
        m_env_state = EG_RELEASE;
    }

    void clock_envelope (std::uint32_t env_counter)
    {
        if (m_env_state == EG_ATTACK && m_env_attenuation == 0)
            m_env_state = EG_DECAY;
        if (m_env_state == EG_DECAY && m_env_attenuation >= m_cache.eg_sustain)
            m_env_state = EG_SUSTAIN;

        const std::uint32_t rate = m_cache.eg_rate[m_env_state];
        const std::uint32_t shift = rate >> 2;
        const std::uint32_t t = env_counter << shift;
        if ((t & 0x7FF) != 0)
            return;

        const std::uint32_t sel = (t >> (rate < 48 ? 11 : shift)) & 7;
        const std::int32_t inc = std::int32_t ((inc_table[rate] >> (4 * sel)) & 0xF);

        std::int32_t att = std::int32_t (m_env_attenuation);
        if (m_env_state == EG_ATTACK)
        {
            if (rate <= 61)
                att += ((-att - 1) * inc) >> 4;
        }
        else
        {
            att += inc;
            if (att > 0x3FF)
                att = 0x3FF;
            if (m_env_state == EG_RELEASE && att >= 0xC0)
                m_env_state = EG_REVERB;
        }
        m_env_attenuation = std::uint32_t (att);
    }

    RegisterType& m_regs;
    std::uint32_t m_choffs = 0;
    std::uint32_t m_opoffs;
    std::uint32_t m_phase = 0;              // bits 10-19 index the waveform
    std::uint32_t m_env_attenuation = 0x3FF; // 0 = full level, 1023 = silent; 64 units per halving
    envelope_state m_env_state = EG_RELEASE;
    std::uint32_t m_key_state = 0;
    std::uint32_t m_keyon_live = 0;
    std::uint32_t m_am_mask = 0;            // all ones when AM is enabled
    std::uint32_t m_phase_steps[PM_STEPS] {}; // by PM step + 7
    opdata_cache m_cache;
};

} // namespace ymfm
