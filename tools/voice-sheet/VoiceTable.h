#pragma once

#include <array>

// What each voice of the two built-in banks is meant to be, for judging it by
// measurement: its family, the note it is rendered at and the pitch it sounds
// at relative to that note. This is the voice sheet's own knowledge, kept out of
// the product's data.
namespace voicesheet
{

enum class Family
{
    organ, piano, pluck, mallet, bell, brass, reed, flute, string, pad,
    bass, pluckedBass, lead, drone, stab, percussion, choir, effect
};

// How a family's envelope must behave while the key is held.
enum class Shape
{
    decays,   // strikes and dies away (pianos, plucks, mallets, bells, stabs)
    sustains, // holds its level while the key is down
    free      // effects: anything goes
};

Shape shapeOf (Family family);
bool attacksSlowly (Family family); // strings and pads swell in
bool stopsAtOnce (Family family);   // organs end with the key
const char* familyName (Family family);

struct VoiceEntry
{
    Family family;
    int note;            // MIDI note the voice is rendered at
    double pitchRatio;   // sounding fundamental / the played note's frequency; 0 = unpitched
};

constexpr int kBankSize = 100;

// bank 0 FACTORY, 1 TECHNO/ELECTRO.
const std::array<VoiceEntry, kBankSize>& voiceTable (int bank);

} // namespace voicesheet
