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

// What a voice's name promises beyond its family, checked from its features at its own
// note (BankCheck says how each is judged). Bits of VoiceEntry::promises.
namespace promise
{
    enum : unsigned
    {
        vibrato = 1u << 0,  // audible vibrato
        tremolo = 1u << 1,  // audible tremolo
        beating = 1u << 2,  // partials that beat or wobble (detuned strings, chorus)
        swell = 1u << 3,    // the level grows after the key-down
        fifth = 1u << 4,    // the fifth (as the twelfth, 3 x the note) rings with the note
        saw = 1u << 5,      // harmonics falling like a sawtooth's (1/n)
        dive = 1u << 6,     // brightness that dives while the sound is loud (the chip has no pitch envelope)
        rise = 1u << 7,     // brightness and level that rise while held
        drop = 1u << 8,     // a drum whose tone drops after the strike (brightness, as for dive)
        rich = 1u << 9,     // keeps overtones (not a sine) after the first 0.3 s
        brighten = 1u << 10, // brightness that grows while held
    };
}

struct VoiceEntry
{
    Family family;
    int note;              // MIDI note the voice is rendered at
    double pitchRatio;     // sounding fundamental / the played note's frequency; 0 = unpitched
    unsigned promises = 0; // promise:: bits
};

constexpr int kBankSize = 100;

// bank 0 FACTORY, 1 TECHNO/ELECTRO.
const std::array<VoiceEntry, kBankSize>& voiceTable (int bank);

} // namespace voicesheet
