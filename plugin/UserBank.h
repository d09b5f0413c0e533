#pragma once

#include "UserBankFile.h"
#include "VoiceRecord.h"

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>

// The USER bank: 100 voices with names and switch words, kept in one JSON file
// per user account and shared by every instance. The message thread reads and
// writes the file; the audio thread copies single slots under `lock`.
//
// The lock is held only while slots are copied or swapped in memory: names,
// JSON and files are made and freed on copies outside it, so the audio thread
// never waits for the heap or the disk.
class UserBank
{
public:
    static constexpr int kSlots = userBankFile::kSlots;

    // The name of an empty slot.
    static const juce::String kInitName;

    // What one slot holds besides its name.
    struct SlotVoice
    {
        pss::VoiceRecord voice;
        std::uint32_t switches = 0; // a packed pss::SwitchWord
    };

    UserBank();

    // <user application data>/Application Support/Hollowmere/Corvane/User Bank.json
    static juce::File file();

    // Replaces the slots the file holds valid entries for; the others keep their contents.
    void reload();

    // Writes all 100 slots, replacing the file atomically. A failed write leaves the old file.
    void save();

    using Slot = userBankFile::Slot;

    // A copy of every slot, taken one slot at a time under the lock.
    std::array<Slot, kSlots> slots() const;

    // Sharing a whole bank. An export is a bank file like the bank's own. An import takes the
    // readable slots of another bank file (the others keep what they hold) after keeping the
    // bank as it was in backupFile(), beside the bank file, replacing the previous backup.
    static juce::File backupFile();
    bool exportTo (const juce::File& target) const;

    // What an import would take from a file: nothing when it is not a bank file or holds no
    // readable slot.
    static std::optional<userBankFile::Contents> readImport (const juce::File& source);

    // Reads the bank's own file again, writes the backup, puts the readable slots in place
    // and saves. False, and nothing changed, when the backup could not be written.
    bool importSlots (const userBankFile::Contents& contents);

    // Swaps a slot with its neighbour at slot + delta (reloading first, saving after);
    // returns the slot's new index, or the slot itself when the target is out of range.
    int move (int slot, int delta);

    // The editor's slot operations. Each reads the file first, so that what other instances
    // saved meanwhile is kept, changes one slot and saves. A slot outside 0 to 99 is ignored.
    void store (int slot, const juce::String& name, const pss::VoiceRecord& voice, std::uint32_t switches);
    void rename (int slot, const juce::String& name);
    void erase (int slot);  // back to INIT

    // Copies of the slots, for any thread but the audio thread.
    juce::String name (int slot) const;
    std::array<juce::String, kSlots> nameList() const;

    // A slot's voice and switch word (the slot clamped to 0 to 99), for any thread but the audio thread.
    SlotVoice slotVoice (int slot) const;

    // The same for the audio thread, which never waits for long: nothing when the lock did
    // not come free within a few microseconds (its holder has lost its processor), and the
    // caller tries again later. No name is copied, nothing is allocated or freed.
    std::optional<SlotVoice> trySlotVoice (int slot) const;

    // For the tests: the longest time trySlotVoice spun for the lock, in nanoseconds, and how
    // often it gave up.
    std::int64_t longestLockWait() const { return longestWaitNanos.load(); }
    int lockRefusals() const { return refusals.load(); }

    // The stored form of a typed name: trimmed, upper case, only the allowed
    // characters, at most 16 of them; "INIT" when nothing is left.
    static juce::String cleanName (const juce::String& text);

    // The lowest empty slot, or -1 when every slot has a name.
    int firstInit() const;

    mutable juce::SpinLock lock;                     // guards the three arrays
    std::array<juce::String, kSlots> names;
    std::array<pss::VoiceRecord, kSlots> voices;
    std::array<std::uint32_t, kSlots> switches {};  // packed pss::SwitchWords
    std::atomic<int> revision { 0 };                 // bumped by every reload and save

private:
    // Puts a slot's new contents in place under the lock; the old name leaves in `name`, to
    // be freed after the lock is released.
    void swapIn (int slot, juce::String& name, const SlotVoice* voice);

    mutable std::atomic<std::int64_t> longestWaitNanos { 0 };
    mutable std::atomic<int> refusals { 0 };

    JUCE_DECLARE_NON_COPYABLE (UserBank)
};
