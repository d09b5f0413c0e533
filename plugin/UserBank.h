#pragma once

#include "VoiceRecord.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>

// The USER bank: 100 voices with names and switch words, kept in one JSON file
// per user account and shared by every instance. The message thread reads and
// writes the file; the audio thread copies single slots under `lock`, which
// nobody holds across file input or output.
class UserBank
{
public:
    static constexpr int kSlots = 100;

    // The name of an empty slot.
    static const juce::String kInitName;

    UserBank();

    // <user application data>/Application Support/Hollowmere/Corvane/User Bank.json
    static juce::File file();

    // Replaces the slots the file holds valid entries for; the others keep their contents.
    void reload();

    // Writes all 100 slots, replacing the file atomically. A failed write leaves the old file.
    void save();

    // Swaps a slot with its neighbour at slot + delta (reloading first, saving after);
    // returns the slot's new index, or the slot itself when the target is out of range.
    int move (int slot, int delta);

    // The stored form of a typed name: trimmed, upper case, only the allowed
    // characters, at most 16 of them; "INIT" when nothing is left.
    static juce::String cleanName (const juce::String& text);

    // The lowest empty slot, or -1 when every slot has a name.
    int firstInit() const;

    mutable juce::SpinLock lock;                     // guards the three arrays
    std::array<juce::String, kSlots> names;
    std::array<pss::VoiceRecord, kSlots> voices;
    std::array<std::uint32_t, kSlots> switches {};  // bit 0 reverb, bit 1 portamento, bits 2-3 sub
    std::atomic<int> revision { 0 };                 // bumped by every reload and save

private:
    JUCE_DECLARE_NON_COPYABLE (UserBank)
};
