#pragma once

#include "SwitchWord.h"
#include "UserBank.h"
#include "VoiceRecord.h"

#include <juce_core/juce_core.h>

#include <optional>

// The three banks behind the global voice numbers: FACTORY and TECHNO/ELECTRO from
// the engine's tables, USER from the user bank. What a number holds and what it is
// called.
namespace voiceBanks
{

struct StoredVoice
{
    pss::VoiceRecord record;
    pss::SwitchWord switches; // all off for a FACTORY voice
};

// The record and switches of voice n; the INIT voice with every switch off for an invalid
// number. A USER voice is copied under the bank's lock.
StoredVoice stored (int n, const UserBank& user);

// The same for the audio thread: nothing when a USER voice's slot could not be read without
// waiting (the bank's lock is held elsewhere), and the caller tries again later.
std::optional<StoredVoice> tryStored (int n, const UserBank& user);

// The name of voice n alone ("Synth Brass"); "-" for an invalid number. USER names are read
// from the bank each time.
juce::String voiceName (int n, const UserBank& user);

// "Factory 00 Synth Brass": the bank, the slot as two digits and the voice's name; "-" as the
// name of an invalid number. USER names are read from the bank each time.
juce::String programName (int n, const UserBank& user);

} // namespace voiceBanks
