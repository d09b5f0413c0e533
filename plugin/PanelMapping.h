#pragma once

#include "VoiceRecord.h"

#include <array>

// The nine panel parameters and the voice bits they mirror. Reading turns a
// voice into parameter values (when a voice is loaded); writing puts one
// parameter value back into its bits and leaves every other bit alone.
namespace panel
{

enum Index
{
    attack1,
    attack2,
    decay1,
    decay2,
    freq1,
    freq2,
    feedback,
    modLevel,
    totalLevel,
    count
};

// Parameter identifiers in the order above.
inline constexpr std::array<const char*, count> kIds {
    "attack1", "attack2", "decay1", "decay2", "freq1", "freq2", "feedback", "modLevel", "totalLevel"
};

int read (const pss::VoiceRecord& voice, int index);
void write (pss::VoiceRecord& voice, int index, int value);

// The voice's own switch bits, which set "vibrato" and "sustain" when it is loaded.
inline bool readVibrato (const pss::VoiceRecord& voice) { return voice.vibratoSwitch(); }
inline bool readSustain (const pss::VoiceRecord& voice) { return voice.sustainSwitch(); }

} // namespace panel
