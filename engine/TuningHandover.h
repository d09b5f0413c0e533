#pragma once

#include "Firmware.h"
#include "TuningTable.h"

#include <array>
#include <atomic>
#include <optional>

namespace pss
{

// Hands tunings from one thread that builds them (the message thread, say)
// to the audio thread, without locks and without allocating on either side:
// three slots, one being written, one waiting, one in the audio thread's
// hands, and one atomic word that says which slot waits and whether it is
// new. The audio thread picks up the latest tuning between blocks; tunings
// published faster than that are skipped, never torn. It leaves out several
// publishing threads: the caller keeps to one at a time.
class TuningHandover
{
public:
    // Publishing thread: the table from now on, or the keyboard's own pitch.
    void publish (const TuningTable& table) { post (table); }
    void publishBuiltIn() { post (std::nullopt); }

    // Audio thread, between blocks: gives the firmware the latest tuning if
    // one arrived since the last call; returns whether one did.
    bool applyTo (Firmware& firmware) noexcept;

private:
    using Tuning = std::optional<TuningTable>; // none: the keyboard's own pitch

    void post (const Tuning& tuning);

    static constexpr unsigned kIndexMask = 3;
    static constexpr unsigned kFresh = 4;  // the waiting slot holds a tuning not yet applied

    std::array<Tuning, 3> slots {};
    std::atomic<unsigned> waiting { 1 };   // index of the waiting slot | kFresh
    unsigned writing = 0;                  // publishing thread's slot
    unsigned reading = 2;                  // audio thread's slot
};

} // namespace pss
