#include "HostEcho.h"

static_assert (std::atomic<std::uint64_t>::is_always_lock_free, "the audio thread posts without locking");

HostEcho::HostEcho()
{
    for (auto& slot : slots)
        slot.store (kEmpty);
}

std::uint32_t HostEcho::supersede()
{
    return latest.fetch_add (1) + 1;
}

void HostEcho::post (int slot, int value)
{
    if (slot < 0 || slot >= count || value < 0)
        return;
    slots[(size_t) slot].store (((std::uint64_t) posting << 32) | (std::uint32_t) value);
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
