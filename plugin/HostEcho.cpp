/*
 * The audio thread posts entries that pack a generation, a ticket and a value into atomic slots,
 * and the message thread's collect empties them and records each shown ticket. checkShown compares
 * those tickets with the ones the audio thread last posted, to clear a slot's awaited mark.
 * supersede advances the shared generation, and adopt switches what the audio thread posts under.
 */
#include "HostEcho.h"

#include <algorithm>

static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread posts without locking");

HostEcho::HostEcho()
{
    for (auto& slot : slots)
        slot.store (kEmpty);
    for (auto& ticket : shownTicket)
        ticket.store (kNoTicket);
    awaitedTicket.fill (kNoTicket);
}

std::uint32_t HostEcho::supersede()
{
    // fetch_add returns the old count, so adding one gives the new generation: the first call
    // returns 1, since latest starts at 0.
    return latest.fetch_add (1) + 1;
}

void HostEcho::adopt (std::uint32_t g)
{
    posting = g;
    awaitedTicket.fill (kNoTicket);
}

void HostEcho::post (int slot, int value)
{
    // A value of 0xFFFF is refused because, with generation and ticket both all ones in their 24
    // bits, the entry would equal kEmpty.
    if (slot < 0 || slot >= count || value < 0 || value >= 0xFFFF)
        return;

    const auto ticket = nextTicket;
    // Tickets wrap within 24 bits and so never reach kNoTicket.
    nextTicket = (nextTicket + 1) & kFieldMask;
    awaitedTicket[(size_t) slot] = ticket;
    awaitedSamples[(size_t) slot] = 0;
    slots[(size_t) slot].store (((std::uint64_t) (posting & kFieldMask) << 40) | ((std::uint64_t) ticket << 16)
                                | (std::uint64_t) value);
}

void HostEcho::checkShown (int blockSamples, int patience)
{
    for (size_t slot = 0; slot < (size_t) count; ++slot)
    {
        if (awaitedTicket[slot] == kNoTicket)
            continue;
        // Acquire pairs with collect's release store, so the parameter set before that store is
        // visible here.
        const bool shown = shownTicket[slot].load (std::memory_order_acquire) == awaitedTicket[slot];
        // Clamping before adding keeps the count from overflowing. With patience 4800 and
        // 512-sample blocks, the tenth block reaches 5120 and the slot is given up on.
        awaitedSamples[slot] = std::min (awaitedSamples[slot], patience) + blockSamples;
        if (shown || awaitedSamples[slot] > patience)
            awaitedTicket[slot] = kNoTicket;
    }
}

std::array<int, HostEcho::count> HostEcho::valuesOf (int n, const pss::VoiceRecord& voice, pss::SwitchWord switches)
{
    std::array<int, count> values {};
    values[HostEcho::voice] = n;
    for (int i = 0; i < panel::count; ++i)
        values[(size_t) (panelFirst + i)] = panel::read (voice, i);
    values[vibrato] = panel::readVibrato (voice) ? 1 : 0;
    values[sustain] = panel::readSustain (voice) ? 1 : 0;
    values[reverb] = switches.reverb() ? 1 : 0;
    values[portamento] = switches.portamento() ? 1 : 0;
    values[sub] = switches.sub();
    return values;
}
