/*
 * Maps global voice numbers to a stored voice and its name: FACTORY and TECHNO/ELECTRO entries
 * come from fixed preset tables, USER entries from the bank passed in. stored and tryStored share
 * one lookup and differ only in how a USER slot is read, waiting for the bank or giving up.
 */
#include "VoiceBanks.h"

#include "FactoryBank.h"
#include "TechnoBank.h"
#include "VoiceNumber.h"

namespace voiceBanks
{

namespace
{
    // The return type is whatever the USER reader returns, so the same body yields a StoredVoice
    // or an optional one; the INIT and table cases convert to either.
    template <typename ReadUserSlot>
    auto lookUp (int n, ReadUserSlot&& readUserSlot) -> decltype (readUserSlot (0))
    {
        if (! voiceNumber::isValid (n))
            return StoredVoice { pss::voice::initVoice(), {} };

        const auto slot = (size_t) voiceNumber::slot (n);
        switch (voiceNumber::bank (n))
        {
            case voiceNumber::kFactory: return StoredVoice { pss::rom::kPresets[slot], {} };
            case voiceNumber::kTechno:  return StoredVoice { pss::techno::kPresets[slot], pss::SwitchWord { pss::techno::kSwitches[slot] } };
            // Only bank 2 gets here, because isValid has already refused numbers past 299 and
            // TECHNO slots past its count.
            default:                    return readUserSlot ((int) slot);
        }
    }
} // namespace

StoredVoice stored (int n, const UserBank& user)
{
    return lookUp (n, [&user] (int slot)
    {
        const auto copy = user.slotVoice (slot);
        return StoredVoice { copy.voice, pss::SwitchWord { copy.switches } };
    });
}

std::optional<StoredVoice> tryStored (int n, const UserBank& user)
{
    return lookUp (n, [&user] (int slot) -> std::optional<StoredVoice>
    {
        if (const auto copy = user.trySlotVoice (slot))
            return StoredVoice { copy->voice, pss::SwitchWord { copy->switches } };
        return std::nullopt;
    });
}

juce::String voiceName (int n, const UserBank& user)
{
    if (! voiceNumber::isValid (n))
        return "-";
    const int slot = voiceNumber::slot (n);
    switch (voiceNumber::bank (n))
    {
        case voiceNumber::kFactory: return pss::rom::kPresetNames[(size_t) slot];
        case voiceNumber::kTechno:  return pss::techno::kNames[(size_t) slot];
        default:                    return user.name (slot);
    }
}

juce::String programName (int n, const UserBank& user)
{
    static const char* const banks[] = { "Factory", "Techno/Electro", "User" };
    // Clamped so the banks array is never indexed out of range; e.g. n = 350 gives bank 3, clamped
    // to "User", slot 50 and the invalid name "-", making "User 50 -".
    const int bank = juce::jlimit (voiceNumber::kFactory, voiceNumber::kUser, voiceNumber::bank (n));
    return juce::String (banks[bank]) + " " + juce::String (voiceNumber::slot (n)).paddedLeft ('0', 2) + " "
           + voiceName (n, user);
}

} // namespace voiceBanks
