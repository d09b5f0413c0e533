#pragma once

#include <array>
#include <atomic>
#include <cstdint>

// Single-byte voice edits on their way from the message thread to the audio
// thread: one slot per byte of the voice record, holding the latest value
// written to that byte and not yet taken. Posting never waits and never fails,
// so however many edits arrive between two blocks (a host that stops calling
// the audio thread while a track is idle, a long drag), the audio thread takes
// the last value of every byte and no edit is lost. Order between different
// bytes does not matter: each byte is a field of its own.
//
// Any thread may post; one thread takes. Plain C++, no allocation.
class VoiceEditMailbox
{
public:
    static constexpr int kBytes = 32;

    // Leaves value waiting for byte index, replacing what waited there. An index outside
    // 0 to 31 is ignored.
    void post (int index, std::uint8_t value) noexcept
    {
        if (index >= 0 && index < kBytes)
            slots[(std::size_t) index].store (kWaiting | value, std::memory_order_release);
    }

    // Calls apply (index, value) for each byte with a value waiting, emptying its slot.
    // Returns whether anything was taken.
    template <typename Apply>
    bool take (Apply&& apply) noexcept
    {
        bool any = false;
        for (int i = 0; i < kBytes; ++i)
        {
            auto& slot = slots[(std::size_t) i];
            if (slot.load (std::memory_order_relaxed) == kEmpty)
                continue;
            const auto entry = slot.exchange (kEmpty, std::memory_order_acquire);
            if (entry == kEmpty)
                continue;
            apply (i, (std::uint8_t) (entry & 0xFF));
            any = true;
        }
        return any;
    }

    // Calls see (index, value) for each byte with a value waiting, leaving it there.
    template <typename See>
    void peek (See&& see) const noexcept
    {
        for (int i = 0; i < kBytes; ++i)
        {
            const auto entry = slots[(std::size_t) i].load (std::memory_order_acquire);
            if (entry != kEmpty)
                see (i, (std::uint8_t) (entry & 0xFF));
        }
    }

    bool isWaiting (int index) const noexcept
    {
        return slots[(std::size_t) index].load (std::memory_order_relaxed) != kEmpty;
    }

    // Drops every waiting value.
    void clear() noexcept
    {
        for (auto& slot : slots)
            slot.store (kEmpty, std::memory_order_relaxed);
    }

private:
    static constexpr std::uint32_t kEmpty = 0;
    static constexpr std::uint32_t kWaiting = 0x100; // set beside the value in a slot that holds one

    std::array<std::atomic<std::uint32_t>, kBytes> slots {};
};
