#include "TuningHandover.h"

namespace pss
{

void TuningHandover::post (const Tuning& tuning)
{
    slots[writing] = tuning;
    // Release: the slot's contents before its index; acquire: the slot handed
    // back is one the audio thread has finished reading.
    writing = waiting.exchange (writing | kFresh, std::memory_order_acq_rel) & kIndexMask;
}

bool TuningHandover::applyTo (Firmware& firmware) noexcept
{
    if ((waiting.load (std::memory_order_relaxed) & kFresh) == 0)
        return false;
    reading = waiting.exchange (reading, std::memory_order_acq_rel) & kIndexMask;

    const Tuning& tuning = slots[reading];
    if (tuning)
        firmware.setTuningTable (*tuning);
    else
        firmware.clearTuningTable();
    return true;
}

} // namespace pss
