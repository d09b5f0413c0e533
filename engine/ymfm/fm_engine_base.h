#pragma once

#include "fm_channel.h"
#include "fm_operator.h"
#include "ymfm_engine_callbacks.h"
#include "ymfm_interface.h"

#include <array>
#include <cstdint>
#include <memory>

namespace ymfm
{

// The FM engine: the register class, its channels and operators, the envelope
// counter and the bookkeeping that defers parameter derivation to the first
// sample after a write (and otherwise every 4097 samples). No timers, no
// status, no interrupts: the system interface only routes mode writes back.
template <class RegisterType>
class fm_engine_base : public ymfm_engine_callbacks
{
public:
    static constexpr std::uint32_t CHANNELS = RegisterType::CHANNELS;
    static constexpr std::uint32_t OPERATORS = RegisterType::OPERATORS;
    static constexpr std::uint32_t ALL_CHANNELS = RegisterType::ALL_CHANNELS;
    static constexpr std::uint32_t PREPARE_INTERVAL = 4096;

    explicit fm_engine_base (ymfm_interface& intf) : m_intf (intf)
    {
        m_intf.m_engine = this;
        for (std::uint32_t i = 0; i < OPERATORS; ++i)
            m_operator[i] = std::make_unique<fm_operator<RegisterType>> (m_regs, RegisterType::operator_offset (i));
        for (std::uint32_t c = 0; c < CHANNELS; ++c)
        {
            m_channel[c] = std::make_unique<fm_channel<RegisterType>> (m_regs, RegisterType::channel_offset (c));
            m_channel[c]->assign (m_operator[2 * c].get(), m_operator[2 * c + 1].get());
        }
    }

    fm_engine_base (const fm_engine_base&) = delete;
    fm_engine_base& operator= (const fm_engine_base&) = delete;

    void reset()
    {
        m_regs.reset();
        m_intf.ymfm_sync_mode_write (0);
        for (auto& ch : m_channel)
            ch->reset();
        for (auto& op : m_operator)
            op->reset();
    }

    // One sample for every channel: prepare if due, advance the envelope
    // counter and the LFO, clock all channels, sum the active ones into `acc`.
    void clock_and_output (std::int32_t& acc)
    {
        if (m_modified_channels != 0 || m_prepare_count++ >= PREPARE_INTERVAL)
            prepare_all();

        ++m_env_counter;
        if ((m_env_counter & 3) == 3)
            ++m_env_counter;

        const std::int32_t pm = m_regs.clock_lfo();
        const std::uint32_t lfo_am = m_regs.lfo_am();

        // Channels share nothing but the counters and the LFO, so each one is
        // clocked and output in one pass.
        for (std::uint32_t c = 0; c < CHANNELS; ++c)
        {
            m_channel[c]->clock (m_env_counter, pm);
            if ((m_active_channels >> c) & 1)
                m_channel[c]->output_2op (acc, lfo_am);
        }
    }

    // Whether every channel is silent and stays so until the next write: no
    // write waits for its prepare, every channel is at rest. Until a write,
    // samples then change nothing but the envelope counter, the LFO, the
    // operator phases and the re-derivation count.
    bool at_rest() const
    {
        if (m_modified_channels != 0)
            return false;
        for (const auto& ch : m_channel)
            if (!ch->at_rest())
                return false;
        return true;
    }

    // Moves an engine at rest `samples` samples on, to exactly the state that
    // as many clock_and_output() calls would leave (each of which would output
    // 0). Returns false and changes nothing when the engine is not at rest.
    bool skip_at_rest (std::uint64_t samples)
    {
        if (!at_rest())
            return false;
        if (samples == 0)
            return true;

        // Re-derivation comes on the sample that finds the count at the
        // interval, then every interval + 1 samples. Without writes it finds
        // the same parameters, keys and states each time, so one is enough.
        const std::uint64_t before_prepare = PREPARE_INTERVAL - m_prepare_count;
        if (samples > before_prepare)
        {
            prepare_all();
            m_prepare_count = std::uint32_t ((samples - before_prepare - 1) % (PREPARE_INTERVAL + 1));
        }
        else
        {
            m_prepare_count += std::uint32_t (samples);
        }

        // The envelope counter as a sample position: three samples per step
        // of its upper 30 bits, the low two bits counting 0, 1, 2 within.
        constexpr std::uint64_t cycle = std::uint64_t (3) << 30;
        const std::uint64_t position = (3 * std::uint64_t (m_env_counter >> 2) + (m_env_counter & 3) + samples % cycle) % cycle;
        m_env_counter = std::uint32_t ((position / 3) << 2 | position % 3);

        std::uint32_t pm_count[fm_operator<RegisterType>::PM_STEPS];
        m_regs.advance_lfo (samples, pm_count);
        for (auto& op : m_operator)
            op->advance_phase (pm_count);
        return true;
    }

    void write (std::uint8_t address, std::uint8_t data)
    {
        std::uint32_t pair = 0;
        std::uint32_t keys = 0;
        if (m_regs.write (address, data, pair, keys))
        {
            if (pair >= RegisterType::PAIRS)
                return;
            m_operator[4 * pair + 0]->keyonoff (keys >> 0);
            m_operator[4 * pair + 1]->keyonoff (keys >> 1);
            m_operator[4 * pair + 2]->keyonoff (keys >> 2);
            m_operator[4 * pair + 3]->keyonoff (keys >> 3);
        }
        m_modified_channels = ALL_CHANNELS;
    }

    RegisterType& regs() { return m_regs; }
    const RegisterType& regs() const { return m_regs; }
    const fm_channel<RegisterType>& channel (std::uint32_t c) const { return *m_channel[c]; }
    const fm_operator<RegisterType>& op (std::uint32_t i) const { return *m_operator[i]; }
    std::uint32_t env_counter() const { return m_env_counter; }
    std::uint32_t active_channels() const { return m_active_channels; }
    std::uint32_t modified_channels() const { return m_modified_channels; }
    std::uint32_t prepare_count() const { return m_prepare_count; }

    // ymfm_engine_callbacks
    void engine_timer_expired (std::uint32_t) override {}
    void engine_check_interrupts() override {}
    void engine_mode_write (std::uint8_t data) override
    {
        m_regs.write_mode (data);
        m_modified_channels = ALL_CHANNELS;
    }

private:
    void prepare_all()
    {
        m_active_channels = 0;
        for (std::uint32_t c = 0; c < CHANNELS; ++c)
            if (m_channel[c]->prepare())
                m_active_channels |= 1u << c;
        m_modified_channels = 0;
        m_prepare_count = 0;
    }

    ymfm_interface& m_intf;
    std::uint32_t m_env_counter = 0;       // low two bits cycle 0, 1, 2
    std::uint32_t m_active_channels = ALL_CHANNELS;
    std::uint32_t m_modified_channels = ALL_CHANNELS;
    std::uint32_t m_prepare_count = 0;     // samples since the last prepare
    RegisterType m_regs;
    std::array<std::unique_ptr<fm_channel<RegisterType>>, CHANNELS> m_channel;
    std::array<std::unique_ptr<fm_operator<RegisterType>>, OPERATORS> m_operator;
};

} // namespace ymfm
