#pragma once

#include "PanelMapping.h"
#include "SwitchWord.h"
#include "VoiceRecord.h"

#include <array>
#include <atomic>
#include <cstdint>

// Values the audio thread wants shown on host parameters after it has loaded a
// voice, waiting for the message thread to set them. One atomic slot per
// parameter; a later value replaces an earlier one that was not collected yet.
//
// A restored state or a program the host chooses hands the instrument a whole
// set of parameter values at once. Everything the audio thread posted before it
// took that handoff belongs to the sound the handoff replaced, and must never
// land on top of the new values: each handoff starts a new generation, the
// audio thread tags what it posts with the generation it last took, and the
// collector drops values of any other generation.
class HostEcho
{
public:
    enum Slot
    {
        voice,
        panelFirst,
        vibrato = panelFirst + panel::count,
        sustain,
        reverb,
        portamento,
        sub,
        count
    };

    HostEcho();

    // What each slot shows for voice number n: the number, the voice's panel values and
    // its switches.
    static std::array<int, count> valuesOf (int n, const pss::VoiceRecord& voice, pss::SwitchWord switches);

    // Any thread but the audio thread, before the handoff's parameter values are
    // set: from here on, values of earlier generations are stale. Returns the new
    // generation, which the handoff carries to the audio thread.
    std::uint32_t supersede();

    // Audio thread, when it takes a handoff: what it posts from now on belongs to generation g.
    void adopt (std::uint32_t g) { posting = g; }

    // Audio thread: value (0 or more) to be shown on the slot's parameter.
    void post (int slot, int value);

    // Message thread: empties every slot and calls show (slot, value) for the
    // values of the current generation, in slot order.
    template <typename Show>
    void collect (Show&& show)
    {
        const auto current = latest.load();
        for (int slot = 0; slot < count; ++slot)
        {
            const auto entry = slots[(size_t) slot].exchange (kEmpty);
            if (entry != kEmpty && generationOf (entry) == current)
                show (slot, valueOf (entry));
        }
    }

private:
    static constexpr std::uint64_t kEmpty = ~std::uint64_t { 0 };

    static std::uint32_t generationOf (std::uint64_t entry) { return (std::uint32_t) (entry >> 32); }
    static int valueOf (std::uint64_t entry) { return (int) (std::uint32_t) entry; }

    std::array<std::atomic<std::uint64_t>, count> slots;
    std::atomic<std::uint32_t> latest { 0 };
    std::uint32_t posting = 0; // audio thread
};
