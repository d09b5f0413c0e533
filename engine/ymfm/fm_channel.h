#pragma once

#include "fm_operator.h"

#include <cstdint>

namespace ymfm
{

// One two-operator channel: the modulator (with self-feedback) feeds the
// carrier, whose output is the channel's. There is no parallel connection.
// Feedback depth, AM depth and output enable are taken from the registers at
// each prepare.
template <class RegisterType>
class fm_channel
{
public:
    fm_channel (RegisterType& regs, std::uint32_t choffs) : m_regs (regs), m_choffs (choffs) {}

    void assign (fm_operator<RegisterType>* modulator, fm_operator<RegisterType>* carrier)
    {
        m_op[0] = modulator;
        m_op[1] = carrier;
        modulator->set_choffs (m_choffs);
        carrier->set_choffs (m_choffs);
    }

    void reset()
    {
        m_feedback[0] = m_feedback[1] = 0;
        m_feedback_in = 0;
    }

    // Re-derives both operators; returns whether the channel is audible.
    bool prepare()
    {
        const bool active0 = m_op[0]->prepare();
        const bool active1 = m_op[1]->prepare();

        const std::uint32_t fb = m_regs.ch_feedback (m_choffs);
        m_feedback_shift = fb == 0 ? 0 : 10 - fb;
        m_feedback_mask = fb == 0 ? 0 : -1;
        const std::uint32_t ams = m_regs.ch_am_sensitivity (m_choffs);
        m_am_shift = ams == 0 ? 0 : ams - 1;
        m_am_mask = ams == 0 ? 0 : ~0u;
        m_output_enable = m_regs.ch_output_enable (m_choffs) != 0;
        return active0 || active1;
    }

    void clock (std::uint32_t env_counter, std::int32_t pm)
    {
        m_feedback[0] = m_feedback[1];
        m_feedback[1] = m_feedback_in;
        m_op[0]->clock (env_counter, pm);
        m_op[1]->clock (env_counter, pm);
    }

    // Adds the carrier's output to `acc`; lfo_am is the LFO's AM value (0-63).
    void output_2op (std::int32_t& acc, std::uint32_t lfo_am)
    {
        const std::uint32_t am = (lfo_am << m_am_shift) & m_am_mask;
        const std::int32_t mod = ((std::int32_t (m_feedback[0]) + m_feedback[1]) >> m_feedback_shift) & m_feedback_mask;
        const std::int32_t mod_out = m_op[0]->compute_volume ((m_op[0]->phase() >> 10) + std::uint32_t (mod), am);
        m_feedback_in = std::int16_t (mod_out);
        if (!m_output_enable)
            return;
        acc += m_op[1]->compute_volume ((m_op[1]->phase() >> 10) + std::uint32_t (mod_out >> 1), am);
    }

    // Silent with both operators at rest and no feedback left in its history.
    // (A modulator outputs exactly 0 from attenuation 832 on, well before it
    // can be at rest, so the history is empty by then; checking it keeps the
    // condition from resting on that argument.)
    bool at_rest() const
    {
        return m_feedback[0] == 0 && m_feedback[1] == 0 && m_feedback_in == 0 && m_op[0]->at_rest() && m_op[1]->at_rest();
    }

    // The modulator's two previous outputs and its latest one.
    std::int16_t feedback (std::uint32_t index) const { return index < 2 ? m_feedback[index] : m_feedback_in; }

    const fm_operator<RegisterType>& modulator() const { return *m_op[0]; }
    const fm_operator<RegisterType>& carrier() const { return *m_op[1]; }

private:
    RegisterType& m_regs;
    std::uint32_t m_choffs;
    std::int16_t m_feedback[2] {};   // the modulator's two previous outputs
    std::int16_t m_feedback_in = 0;  // the modulator's latest output
    std::uint32_t m_feedback_shift = 0;
    std::int32_t m_feedback_mask = 0;
    std::uint32_t m_am_shift = 0;
    std::uint32_t m_am_mask = 0;
    bool m_output_enable = false;
    fm_operator<RegisterType>* m_op[2] {};
};

} // namespace ymfm
