/*
 * Keeps the bank's slots in three parallel arrays and mirrors them in a file shared by every
 * instance. Each editing call reloads from the file, changes one slot through swapIn and saves, so
 * that slots other instances saved in the meantime are kept. revision is bumped by each reload and
 * save. Readers copy one slot at a time under the spin lock, and trySlotVoice is the audio
 * thread's version, which waits only a bounded number of spins.
 */
#include "UserBank.h"

#include "SwitchWord.h"
#include "UserBankFile.h"
#include "VoiceHex.h"

#include <chrono>
#include <optional>
#include <string>

namespace
{
    // cleanName keeps only these characters; it upper-cases the name first, so lower-case letters
    // survive as their capitals.
    const char* const kAllowedNameCharacters = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -_.#/+&()!";
    constexpr int kMaxNameLength = 16;

    // A few microseconds of spinning: far longer than any holder needs while it runs.
    constexpr int kSpinsBeforeGivingUp = 64;

    // On x86 this is the pause instruction; on other processors it does nothing and the loop
    // simply retries at once.
    inline void spinPause()
    {
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }

    using Slot = userBankFile::Slot;
} // namespace

const juce::String UserBank::kInitName { "INIT" };

UserBank::UserBank()
{
    // Every slot starts as INIT with the init voice and a zero switch word until reload fills it
    // from the file.
    names.fill (kInitName);
    voices.fill (pss::voice::initVoice());
}

juce::File UserBank::file()
{
    // A fixed path under the user's application data folder, so every instance opens the same
    // file.
    return juce::File::getSpecialLocation (juce::File::userApplicationDataDirectory)
        .getChildFile ("Application Support")
        .getChildFile ("Hollowmere")
        .getChildFile ("Corvane")
        .getChildFile ("User Bank.json");
}

void UserBank::reload()
{
    // Read and decoded outside the lock; the audio thread may be waiting for it.
    if (auto contents = userBankFile::read (file()))
    {
        // Swapped in one slot at a time, so the replaced names are freed after the lock is released.
        for (size_t i = 0; i < contents->slots.size(); ++i)
        {
            auto& slot = contents->slots[i];
            // A slot the file lacks, or whose voice did not decode, keeps what memory already
            // holds.
            if (! slot)
                continue;
            const juce::SpinLock::ScopedLockType sl (lock);
            // Swapping moves the old name into contents, which is freed after the loop, outside
            // the lock.
            std::swap (names[i], slot->name);
            voices[i] = slot->voice;
            switches[i] = slot->switches;
        }
    }

    // Bumped even when the file could not be read.
    ++revision;
}

std::array<UserBank::Slot, UserBank::kSlots> UserBank::slots() const
{
    // Copied one slot at a time: the audio thread never waits for more than one slot's copy.
    std::array<Slot, kSlots> copy;
    for (size_t i = 0; i < (size_t) kSlots; ++i)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        copy[i] = { names[i], voices[i], switches[i] };
    }
    return copy;
}

juce::File UserBank::backupFile()
{
    return file().getSiblingFile ("User Bank backup.json");
}

bool UserBank::exportTo (const juce::File& target) const
{
    return userBankFile::write (target, slots());
}

std::optional<userBankFile::Contents> UserBank::readImport (const juce::File& source)
{
    auto contents = userBankFile::read (source);
    // Also nothing when every entry failed to decode, so an import never backs up the bank for a
    // file that changes nothing.
    if (! contents)
        return std::nullopt;
    for (const auto& slot : contents->slots)
        if (slot)
            return contents;
    return std::nullopt;
}

bool UserBank::importSlots (const userBankFile::Contents& contents)
{
    // Reloaded first, so the backup holds the bank as the file has it now, including other
    // instances' saves.
    reload();
    if (! userBankFile::write (backupFile(), slots()))
        return false;

    for (size_t i = 0; i < contents.slots.size(); ++i)
    {
        if (! contents.slots[i])
            continue;
        // A copy, because swapIn swaps the slot's old name out through this variable and contents
        // is const; the old name is freed at the end of each pass, outside the lock.
        auto name = contents.slots[i]->name;
        const SlotVoice voice { contents.slots[i]->voice, contents.slots[i]->switches };
        swapIn ((int) i, name, &voice);
    }
    save();
    return true;
}

void UserBank::save()
{
    userBankFile::write (file(), slots());
    ++revision;
}

int UserBank::move (int slot, int delta)
{
    const int target = slot + delta;
    // For example, slot 99 with delta +1 gives target 100, and 99 is returned unchanged.
    if (slot < 0 || slot >= kSlots || target < 0 || target >= kSlots)
        return slot;

    reload();
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        std::swap (names[(size_t) slot], names[(size_t) target]);
        std::swap (voices[(size_t) slot], voices[(size_t) target]);
        std::swap (switches[(size_t) slot], switches[(size_t) target]);
    }
    save();
    return target;
}

void UserBank::swapIn (int slot, juce::String& name, const SlotVoice* voice)
{
    // No range check here; every caller checks or clamps the slot first.
    const auto i = (size_t) slot;
    const juce::SpinLock::ScopedLockType sl (lock);
    std::swap (names[i], name);
    // rename passes null, so only the name changes and the voice and switch word stay.
    if (voice != nullptr)
    {
        voices[i] = voice->voice;
        switches[i] = voice->switches;
    }
}

void UserBank::store (int slot, const juce::String& name, const pss::VoiceRecord& voice, std::uint32_t switchWord)
{
    if (slot < 0 || slot >= kSlots)
        return;
    reload();
    auto cleaned = cleanName (name);
    const SlotVoice contents { voice, switchWord };
    swapIn (slot, cleaned, &contents);
    save();
}

void UserBank::rename (int slot, const juce::String& name)
{
    if (slot < 0 || slot >= kSlots)
        return;
    reload();
    auto cleaned = cleanName (name);
    swapIn (slot, cleaned, nullptr);
    save();
}

void UserBank::erase (int slot)
{
    if (slot < 0 || slot >= kSlots)
        return;
    reload();
    // swapIn needs a string it can swap into, so the constant is copied first.
    auto init = kInitName;
    const SlotVoice empty { pss::voice::initVoice(), 0 };
    swapIn (slot, init, &empty);
    save();
}

juce::String UserBank::name (int slot) const
{
    juce::String copy;
    const juce::SpinLock::ScopedLockType sl (lock);
    // Out-of-range slots are clamped: -5 reads slot 0 and 150 reads slot 99.
    copy = names[(size_t) juce::jlimit (0, kSlots - 1, slot)];
    return copy;
}

std::array<juce::String, UserBank::kSlots> UserBank::nameList() const
{
    std::array<juce::String, kSlots> copy;
    for (size_t i = 0; i < (size_t) kSlots; ++i)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        copy[i] = names[i];
    }
    return copy;
}

UserBank::SlotVoice UserBank::slotVoice (int slot) const
{
    const auto i = (size_t) juce::jlimit (0, kSlots - 1, slot);
    const juce::SpinLock::ScopedLockType sl (lock);
    return { voices[i], switches[i] };
}

std::optional<UserBank::SlotVoice> UserBank::trySlotVoice (int slot) const
{
    // Holders only copy or swap a slot, so the lock is normally free again within a fraction
    // of a microsecond. A holder that takes longer has lost its processor, and waiting for it
    // could cost a whole time slice: the caller is told to come back instead.
    bool taken = lock.tryEnter();
    if (! taken)
    {
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < kSpinsBeforeGivingUp && ! taken; ++i)
        {
            spinPause();
            taken = lock.tryEnter();
        }
        const auto waited = std::chrono::duration_cast<std::chrono::nanoseconds> (std::chrono::steady_clock::now() - start).count();
        auto longest = longestWaitNanos.load();
        // A failed compare_exchange_weak reloads longest, so the loop ends once the stored value
        // is at least waited, even if another thread raised it meanwhile.
        while (waited > longest && ! longestWaitNanos.compare_exchange_weak (longest, waited)) {}
        if (! taken)
        {
            ++refusals;
            return std::nullopt;
        }
    }

    // Clamped only after the lock is held; SlotVoice holds no String, so the copy allocates
    // nothing.
    const auto i = (size_t) juce::jlimit (0, kSlots - 1, slot);
    const SlotVoice copy { voices[i], switches[i] };
    // The lock was entered with tryEnter rather than a scoped lock, so it is released by hand,
    // after the copy is made.
    lock.exit();
    return copy;
}

juce::String UserBank::cleanName (const juce::String& text)
{
    // Trimming comes before filtering, so a removed character can leave a space at the end: "pad
    // ~" becomes "PAD ". "~~~" leaves nothing and becomes INIT.
    const auto cleaned = text.trim().toUpperCase().retainCharacters (kAllowedNameCharacters);
    return cleaned.isEmpty() ? kInitName : cleaned.substring (0, kMaxNameLength);
}

int UserBank::firstInit() const
{
    for (size_t i = 0; i < (size_t) kSlots; ++i)
    {
        const juce::SpinLock::ScopedLockType sl (lock);
        // A slot renamed "init" is also cleaned to INIT, so it counts as empty too.
        if (names[i] == kInitName)
            return (int) i;
    }
    return -1;
}
