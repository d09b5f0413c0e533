#pragma once

#include "VoiceRecord.h"

#include <algorithm>
#include <array>

// The nine panel parameters and the voice fields they mirror. Reading turns a
// voice into parameter values (when a voice is loaded); writing puts one
// parameter value back into its field and leaves every other bit alone.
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

// How a parameter shows its field: as stored, or as a level that rises as the
// stored attenuation falls.
enum class Rule
{
    asStored,
    invertedLevel
};

// The field (and operator) behind each parameter, in the order above.
struct Mirror
{
    pss::voice::Field field;
    int op;
    Rule rule;
};

inline constexpr std::array<Mirror, count> kMirrors { {
    { pss::voice::attackRate, 0, Rule::asStored },
    { pss::voice::attackRate, 1, Rule::asStored },
    { pss::voice::decay2Rate, 0, Rule::asStored },   // the second decay rate, not the first
    { pss::voice::decay2Rate, 1, Rule::asStored },
    { pss::voice::multiple, 0, Rule::asStored },
    { pss::voice::multiple, 1, Rule::asStored },
    { pss::voice::feedback, 0, Rule::asStored },
    { pss::voice::totalLevel, 0, Rule::invertedLevel },
    { pss::voice::totalLevel, 1, Rule::invertedLevel },
} };

// Levels are shown inverted: 99 is loudest. An attenuation above 99 reads as 0;
// writing a level back stores 99 - level, cut to the field by the record.
inline constexpr int kLoudestLevel = 99;
constexpr int levelFromAttenuation (int attenuation) { return std::max (0, kLoudestLevel - attenuation); }
constexpr int attenuationFromLevel (int level) { return kLoudestLevel - level; }

int read (const pss::VoiceRecord& voice, int index);
void write (pss::VoiceRecord& voice, int index, int value);

// The parameter that shows a field as stored, or -1 when none does.
int mirroring (pss::voice::Field field, int op);

// The voice's own switch bits, which set "vibrato" and "sustain" when it is loaded.
inline bool readVibrato (const pss::VoiceRecord& voice) { return voice.vibratoSwitch(); }
inline bool readSustain (const pss::VoiceRecord& voice) { return voice.sustainSwitch(); }

} // namespace panel
