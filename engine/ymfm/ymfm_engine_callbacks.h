#pragma once

#include <cstdint>

namespace ymfm
{

// What an FM engine offers back to its system interface: timer expiry,
// interrupt checks and mode-register writes that the interface may defer.
class ymfm_engine_callbacks
{
public:
    virtual ~ymfm_engine_callbacks() = default;

    virtual void engine_timer_expired (std::uint32_t tnum) = 0;
    virtual void engine_check_interrupts() = 0;
    virtual void engine_mode_write (std::uint8_t data) = 0;
};

} // namespace ymfm
