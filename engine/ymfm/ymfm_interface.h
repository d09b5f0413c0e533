#pragma once

#include "ymfm_engine_callbacks.h"

#include <cstdint>

namespace ymfm
{

// The system side of an FM engine: timers, busy flag, IRQ line and external
// memory. The defaults model a system with none of them; mode writes and
// interrupt checks are passed straight back to the engine.
class ymfm_interface
{
public:
    virtual ~ymfm_interface() = default;

    virtual void ymfm_sync_mode_write (std::uint8_t data) { m_engine->engine_mode_write (data); }
    virtual void ymfm_sync_check_interrupts() { m_engine->engine_check_interrupts(); }
    virtual void ymfm_set_timer (std::uint32_t /*tnum*/, std::int32_t /*duration_in_clocks*/) {}
    virtual void ymfm_set_busy_end (std::uint32_t /*clocks*/) {}
    virtual bool ymfm_is_busy() { return false; }
    virtual void ymfm_update_irq (bool /*asserted*/) {}
    virtual std::uint8_t ymfm_external_read (std::uint32_t /*type*/, std::uint32_t /*address*/) { return 0; }
    virtual void ymfm_external_write (std::uint32_t /*type*/, std::uint32_t /*address*/, std::uint8_t /*data*/) {}

    // Set by the engine when it is constructed.
    ymfm_engine_callbacks* m_engine = nullptr;
};

} // namespace ymfm
