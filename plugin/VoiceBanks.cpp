#include "VoiceBanks.h"

#include "FactoryBank.h"
#include "TechnoBank.h"
#include "VoiceNumber.h"

namespace voiceBanks
{

StoredVoice stored (int n, const UserBank& user)
{
    if (! voiceNumber::isValid (n))
        return { pss::voice::initVoice(), {} };

    const auto slot = (size_t) voiceNumber::slot (n);
    switch (voiceNumber::bank (n))
    {
        case voiceNumber::kFactory: return { pss::rom::kPresets[slot], {} };
        case voiceNumber::kTechno:  return { pss::techno::kPresets[slot], pss::SwitchWord { pss::techno::kSwitches[slot] } };
        default:
        {
            const auto copy = user.slotVoice ((int) slot);
            return { copy.voice, pss::SwitchWord { copy.switches } };
        }
    }
}

juce::String programName (int n, const UserBank& user)
{
    static const char* const banks[] = { "Factory", "Techno/Electro", "User" };

    juce::String name = "-";
    if (voiceNumber::isValid (n))
    {
        const int slot = voiceNumber::slot (n);
        switch (voiceNumber::bank (n))
        {
            case voiceNumber::kFactory: name = pss::rom::kPresetNames[(size_t) slot]; break;
            case voiceNumber::kTechno:  name = pss::techno::kNames[(size_t) slot]; break;
            default:                    name = user.name (slot); break;
        }
    }

    const int bank = juce::jlimit (voiceNumber::kFactory, voiceNumber::kUser, voiceNumber::bank (n));
    return juce::String (banks[bank]) + " " + juce::String (voiceNumber::slot (n)).paddedLeft ('0', 2) + " " + name;
}

} // namespace voiceBanks
