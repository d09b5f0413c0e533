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
//
// The collector takes a slot's value and then sets the parameter; the audio
// thread may post the next voice's value in between. The parameter then shows
// the earlier voice's value for a while, and the audio thread must not take it
// for an edit of the voice it now plays: until the collector has shown the
// last value posted to a slot, the slot is awaited, and whatever its parameter
// shows is no change of the musician's (the awaited value will overwrite it).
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

    // Audio thread, when it takes a handoff: what it posts from now on belongs to generation g,
    // and nothing posted before is awaited any more.
    void adopt (std::uint32_t g);

    // Audio thread: value (0 to 65534) to be shown on the slot's parameter.
    void post (int slot, int value);

    // Audio thread, once per block before it reads the parameters, with the block's length:
    // notes which slots have had their last posted value shown since. A slot shown before
    // this call has its parameter showing that value (or a later change) to any read after
    // it. A slot awaited for longer than `patience` samples is given up on: a host can play
    // on while its message thread is held up (some offline bounces do), and the musician's
    // changes must not wait for ever.
    void checkShown (int blockSamples, int patience);

    // Audio thread: whether the slot's last posted value was not yet shown at checkShown.
    bool awaited (int slot) const { return awaitedTicket[(size_t) slot] != kNoTicket; }

    // Message thread: empties every slot and calls show (slot, value) for the
    // values of the current generation, in slot order.
    template <typename Show>
    void collect (Show&& show)
    {
        const auto current = latest.load() & kFieldMask;
        for (int slot = 0; slot < count; ++slot)
        {
            const auto entry = slots[(size_t) slot].exchange (kEmpty);
            if (entry == kEmpty || generationOf (entry) != current)
                continue;
            show (slot, valueOf (entry));
            shownTicket[(size_t) slot].store (ticketOf (entry), std::memory_order_release);
        }
    }

private:
    // An entry packs a generation and a ticket (the low 24 bits of each) with a 16-bit value.
    static constexpr std::uint64_t kEmpty = ~std::uint64_t { 0 };
    static constexpr std::uint32_t kFieldMask = 0xFFFFFF;
    static constexpr std::uint32_t kNoTicket = ~std::uint32_t { 0 };

    static std::uint32_t generationOf (std::uint64_t entry) { return (std::uint32_t) (entry >> 40) & kFieldMask; }
    static std::uint32_t ticketOf (std::uint64_t entry) { return (std::uint32_t) (entry >> 16) & kFieldMask; }
    static int valueOf (std::uint64_t entry) { return (int) (entry & 0xFFFF); }

    std::array<std::atomic<std::uint64_t>, count> slots;
    std::array<std::atomic<std::uint32_t>, count> shownTicket; // the ticket of each slot's last shown value
    std::atomic<std::uint32_t> latest { 0 };

    // Audio thread only.
    std::uint32_t posting = 0;
    std::uint32_t nextTicket = 0;
    std::array<std::uint32_t, count> awaitedTicket;
    std::array<int, count> awaitedSamples {}; // since the post
};
