#include "VoiceTable.h"

namespace voicesheet
{

Shape shapeOf (Family family)
{
    switch (family)
    {
        case Family::piano: case Family::pluck: case Family::mallet: case Family::bell:
        case Family::pluckedBass: case Family::stab: case Family::percussion:
            return Shape::decays;
        case Family::organ: case Family::brass: case Family::reed: case Family::flute: case Family::string:
        case Family::pad: case Family::bass: case Family::lead: case Family::drone: case Family::choir:
            return Shape::sustains;
        case Family::effect:
            break;
    }
    return Shape::free;
}

bool attacksSlowly (Family family) { return family == Family::string || family == Family::pad; }

bool stopsAtOnce (Family family) { return family == Family::organ; }

const char* familyName (Family family)
{
    switch (family)
    {
        case Family::organ: return "organ";
        case Family::piano: return "piano";
        case Family::pluck: return "pluck";
        case Family::mallet: return "mallet";
        case Family::bell: return "bell";
        case Family::brass: return "brass";
        case Family::reed: return "reed";
        case Family::flute: return "flute";
        case Family::string: return "string";
        case Family::pad: return "pad";
        case Family::bass: return "bass";
        case Family::pluckedBass: return "plucked bass";
        case Family::lead: return "lead";
        case Family::drone: return "drone";
        case Family::stab: return "stab";
        case Family::percussion: return "percussion";
        case Family::choir: return "choir";
        case Family::effect: return "effect";
    }
    return "?";
}

namespace
{
    using F = Family;
    namespace P = promise;

    // Pitch ratios other than 1 are the voices' deliberate choices: 2 an octave
    // above the played note, 0.5 an octave below, 0 no single pitch (noise,
    // ring-modulated or inharmonic by design). The sub-octave layer that a
    // TECHNO/ELECTRO voice's switch byte adds is not counted: at the voice's own
    // note (C2 for the basses) its FM tone carries the pitch and the layer sits
    // under it; at the other survey notes the pitch may follow the layer
    // (BankCheck::subOctaves).
    const std::array<VoiceEntry, kBankSize> kFactory { {
        { F::brass, 60, 1 },       // 00 Synth Brass
        { F::organ, 60, 1 },       // 01 Jazz Organ
        { F::organ, 60, 1 },       // 02 Pipe Organ 1
        { F::piano, 67, 1 },       // 03 Piano 1
        { F::pluck, 60, 1 },       // 04 Harpsichord 1
        { F::piano, 60, 1 },       // 05 Electric Piano 1
        { F::mallet, 72, 1 },      // 06 Celesta
        { F::mallet, 67, 1, P::tremolo }, // 07 Vibraphone
        { F::mallet, 60, 1 },      // 08 Marimba 1
        { F::mallet, 67, 1 },      // 09 Steel Drum 1
        { F::string, 67, 1, P::vibrato }, // 10 Violin 1
        { F::string, 48, 1 },       // 11 Cello
        { F::pluck, 55, 1 },       // 12 Jazz Guitar
        { F::pluck, 55, 1, P::rich }, // 13 Rock Guitar 1
        { F::pluckedBass, 36, 1 }, // 14 Wood Bass 1
        { F::brass, 67, 1 },       // 15 Trumpet
        { F::brass, 55, 1 },       // 16 Trombone
        { F::brass, 55, 1 },       // 17 Horn
        { F::reed, 67, 1 },        // 18 Soprano Sax
        { F::reed, 60, 1 },        // 19 Clarinet
        { F::flute, 72, 1 },       // 20 Flute
        { F::reed, 67, 1 },        // 21 Oboe
        { F::reed, 67, 1 },        // 22 Harmonica
        { F::flute, 79, 1, P::vibrato }, // 23 Whistle
        { F::bell, 79, 1 },        // 24 Music Box
        { F::piano, 60, 1, P::beating | P::rich }, // 25 Honky-Tonk Piano
        { F::mallet, 72, 1 },      // 26 Toy Piano
        { F::organ, 60, 1 },       // 27 Transistor Organ
        { F::organ, 60, 1, P::tremolo }, // 28 Tremolo Organ
        { F::organ, 60, 1 },       // 29 Small Church Organ
        { F::pluck, 60, 1 },       // 30 Funky Clavi
        { F::reed, 60, 1, P::beating }, // 31 Accordion
        { F::mallet, 79, 1, P::rich }, // 32 Glockenspiel
        { F::pluck, 60, 1 },       // 33 Hawaiian Guitar
        { F::pluck, 60, 1 },       // 34 Banjo
        { F::string, 36, 1 },      // 35 Bowed Bass
        { F::pluck, 55, 1 },       // 36 Acoustic Guitar
        { F::pluck, 60, 1 },       // 37 Harp
        { F::pluckedBass, 36, 1 }, // 38 Picked Bass
        { F::pluckedBass, 36, 1, P::rich }, // 39 Slap Bass
        { F::pluck, 67, 1, P::rich }, // 40 Ukulele
        { F::string, 60, 1, P::beating }, // 41 Strings
        { F::brass, 48, 1 },       // 42 Alpenhorn
        { F::reed, 67, 1 },        // 43 Bagpipe
        { F::brass, 67, 1 },       // 44 Mute Trumpet
        { F::reed, 55, 1 },        // 45 Tenor Sax
        { F::flute, 48, 1 },       // 46 Jug
        { F::flute, 72, 1 },       // 47 Panflute
        { F::mallet, 72, 1 },      // 48 Ice Block
        { F::organ, 60, 1 },       // 49 Reed Organ
        { F::organ, 60, 1 },       // 50 Electronic Organ
        { F::organ, 60, 1 },       // 51 Pipe Organ 2
        { F::piano, 60, 1 },       // 52 Piano 2
        { F::pluck, 60, 1 },       // 53 Harpsichord 2
        { F::piano, 60, 1 },       // 54 Electric Piano 2
        { F::mallet, 72, 1 },      // 55 Glass Celesta
        { F::reed, 60, 1 },        // 56 Bandoneon
        { F::organ, 60, 1 },       // 57 Street Organ
        { F::bass, 36, 1 },        // 58 Synth Bass
        { F::mallet, 60, 1 },      // 59 Marimba 2
        { F::mallet, 67, 1 },      // 60 Steel Drum 2
        { F::bell, 72, 1 },        // 61 Chimes
        { F::bell, 67, 1 },        // 62 Tubular Bells
        { F::bell, 72, 1 },        // 63 Hand Bell
        { F::bell, 67, 1 },        // 64 Carillon
        { F::percussion, 48, 1, P::drop }, // 65 Synth Tom
        { F::percussion, 41, 1 },  // 66 Timpani
        { F::string, 67, 1, P::vibrato }, // 67 Violin 2
        { F::pluck, 55, 1 },       // 68 Mute Guitar
        { F::pluck, 60, 1, P::tremolo }, // 69 Tremolo Guitar
        { F::pluck, 55, 1, P::rich }, // 70 Rock Guitar 2
        { F::pluck, 60, 1 },       // 71 Pedal Steel Guitar
        { F::pluck, 60, 1, P::beating | P::rich }, // 72 12String Guitar
        { F::pluck, 55, 1 },       // 73 Classic Guitar
        { F::pluck, 67, 1, P::tremolo }, // 74 Mandolin
        { F::pluck, 55, 1 },       // 75 Sitar
        { F::pluck, 60, 1 },       // 76 Koto
        { F::pluck, 60, 1 },       // 77 Shamisen
        { F::pluck, 60, 1 },       // 78 Jamisen
        { F::pluckedBass, 36, 1 }, // 79 Mute Bass
        { F::pluckedBass, 36, 1 }, // 80 Electric Bass
        { F::pluckedBass, 36, 1 }, // 81 Wood Bass 2
        { F::brass, 67, 1 },       // 82 Electric Trumpet
        { F::brass, 67, 1 },       // 83 Wow Trumpet
        { F::brass, 36, 1 },       // 84 Tuba
        { F::reed, 60, 1 },        // 85 Alto Sax
        { F::reed, 43, 1 },        // 86 Bass Clarinet
        { F::reed, 48, 1 },        // 87 Bassoon
        { F::flute, 72, 1 },       // 88 Recorder
        { F::flute, 72, 1 },       // 89 Ocarina
        { F::flute, 84, 1 },       // 90 Piccolo
        { F::flute, 84, 1 },       // 91 Samba Whistle
        { F::brass, 60, 1 },       // 92 Brass Ensemble
        { F::reed, 60, 1 },        // 93 Woodwind Ensemble
        { F::choir, 60, 1 },       // 94 Human Voice 1
        { F::choir, 60, 1 },       // 95 Human Voice 2
        { F::choir, 60, 1, P::beating }, // 96 Human Chorus
        { F::reed, 60, 1 },        // 97 Kazoo
        { F::lead, 67, 1, P::vibrato }, // 98 Musical Saw
        { F::lead, 69, 1 },        // 99 Sine Wave
    } };

    const std::array<VoiceEntry, kBankSize> kTechno { {
        { F::bass, 36, 1 },        // 00 LATELY STYLE
        { F::bass, 36, 1 },        // 01 ACID FM
        { F::bass, 36, 1 },        // 02 ACID SQUARE
        { F::bass, 36, 1 },        // 03 MORVA FM
        { F::bass, 36, 1 },        // 04 ELECTRO BASS
        { F::bass, 36, 1 },        // 05 WAH BASS
        { F::bass, 36, 1, P::beating }, // 06 DIRTY WOBBLE
        { F::bass, 36, 1 },        // 07 CRUNCH BASS
        { F::bass, 36, 1, P::beating }, // 08 PHASE BASS
        { F::pluckedBass, 36, 1 }, // 09 SNAP BASS
        { F::bass, 48, 0.5 },      // 10 GROWL OCT DOWN: both operators at x1/2
        { F::bass, 36, 1 },        // 11 GRIT 3-2 BASS
        { F::bass, 36, 1, P::swell }, // 12 SWELL BASS
        { F::bass, 36, 1 },        // 13 OVERMOD BASS
        { F::bass, 36, 1 },        // 14 PULSE ACID
        { F::pluckedBass, 36, 1 }, // 15 CLANK BASS
        { F::bass, 36, 1 },        // 16 VOWEL BASS
        { F::bass, 36, 1 },        // 17 STAIR BASS
        { F::bass, 36, 1 },        // 18 OPLL BASS
        { F::stab, 60, 1 },        // 19 FM BRASS HIT
        { F::stab, 60, 1 },        // 20 CRUNCH STAB
        { F::stab, 60, 1, P::fifth }, // 21 FIFTH STAB
        { F::stab, 60, 1 },        // 22 RASP STAB
        { F::stab, 60, 1 },        // 23 CLANG STAB
        { F::stab, 60, 1 },        // 24 RAVE STAB
        { F::stab, 72, 1 },        // 25 BUZZ BLIPP
        { F::stab, 60, 1 },        // 26 SIX FIVE STAB
        { F::drone, 48, 0 },       // 27 SYNBAL DRONE: cymbal noise
        { F::stab, 60, 1 },        // 28 SYN12 STAB
        { F::stab, 60, 1 },        // 29 NINE ONE STAB
        { F::brass, 60, 1 },       // 30 BRASSY DOODAD
        { F::stab, 60, 1, P::dive }, // 31 DIVE STAB
        { F::percussion, 48, 0 },  // 32 INDUSTRIAL HIT: noise
        { F::percussion, 60, 0 },  // 33 SCRAP METAL: inharmonic
        { F::stab, 60, 1, P::tremolo }, // 34 TREMOLO STAB
        { F::stab, 60, 1, P::swell }, // 35 SWELL STAB
        { F::stab, 60, 1 },        // 36 HOLLOW STAB
        { F::percussion, 72, 1 },  // 37 TIN HIT
        { F::pluck, 60, 1 },       // 38 FM PLUCK
        { F::pluck, 60, 1 },       // 39 TINE PLUCK
        { F::pluck, 60, 1 },       // 40 16BIT PLUCK
        { F::pluck, 60, 1 },       // 41 BITE PLUCK
        { F::pluck, 60, 1 },       // 42 FORMANT PLUCK
        { F::pluck, 72, 1 },       // 43 SCI PING
        { F::pluck, 60, 1, P::beating }, // 44 CHORUS PLUCK
        { F::pluck, 60, 0 },       // 45 RING PLUCK: ring-modulated
        { F::pluck, 60, 1 },       // 46 DRIFT PLUCK
        { F::lead, 60, 1 },        // 47 VRC7 BUZZ
        { F::bell, 72, 1 },        // 48 FM BELL
        { F::bell, 67, 1 },        // 49 TUBE BELL
        { F::bell, 79, 1 },        // 50 CRYSTAL
        { F::bell, 67, 1 },        // 51 CLANG BELL
        { F::bell, 55, 1 },        // 52 BONG
        { F::bell, 60, 1 },        // 53 EXP CLANG
        { F::bell, 60, 1 },        // 54 JAVA METAL
        { F::bell, 60, 1 },        // 55 SEVEN TWO
        { F::bell, 55, 1 },        // 56 DARK BELL
        { F::percussion, 60, 0 },  // 57 NOISE SNARE: noise
        { F::percussion, 72, 1 },  // 58 FM COWBELL
        { F::lead, 67, 1, P::saw }, // 59 SAW LEAD
        { F::lead, 67, 1 },        // 60 SQUARE LEAD
        { F::lead, 67, 1 },        // 61 SCREAM LEAD
        { F::effect, 60, 0, P::vibrato }, // 62 BLURB: pitch wobbles 1.5 semitones each way
        { F::lead, 67, 1 },        // 63 ZAV SCREAM
        { F::lead, 67, 1 },        // 64 SUDSY LEAD
        { F::lead, 67, 1, P::vibrato }, // 65 WUZZLE LEAD
        { F::lead, 60, 1 },        // 66 SQUARE BUZZ
        { F::lead, 67, 1 },        // 67 OVERDRIVE LEAD
        { F::lead, 60, 1, P::beating | P::vibrato }, // 68 HOOVA
        { F::lead, 67, 1 },        // 69 OVERMOD LEAD
        { F::lead, 67, 1 },        // 70 6-1 LEAD
        { F::lead, 60, 0.5, P::vibrato }, // 71 HOOVER-ISH: x1/2 modulator
        { F::lead, 67, 0 },        // 72 RING LEAD: ring-modulated
        { F::lead, 67, 1 },        // 73 ZAP LEAD
        { F::lead, 67, 1 },        // 74 MID HARSH LEAD
        { F::drone, 43, 0.5 },     // 75 DARK DRONE: x1/2 modulator
        { F::pad, 60, 1 },         // 76 METAL PAD
        { F::pad, 60, 1 },         // 77 FANTA PAD
        { F::pad, 48, 1, P::swell }, // 78 LOW SWELL
        { F::pad, 60, 1 },         // 79 SCIFI PAD
        { F::pad, 60, 1 },         // 80 SWEEP PAD
        { F::drone, 55, 0 },       // 81 EERIE DRONE: inharmonic
        { F::drone, 48, 1 },       // 82 STAIR DRONE
        { F::pad, 60, 1, P::swell }, // 83 PORTA SWELL
        { F::pad, 60, 1 },         // 84 LUOLA
        { F::effect, 60, 1 },      // 85 ROBOT VOWEL
        { F::pad, 72, 1 },         // 86 SHIMMER
        { F::percussion, 60, 0 },  // 87 SYNBAL: cymbal noise
        { F::effect, 60, 0, P::swell }, // 88 NOISE RISER: noise
        { F::effect, 60, 1, P::vibrato }, // 89 ROBOT WARBLE
        { F::effect, 60, 1, P::brighten }, // 90 INDEX SWELL
        { F::effect, 60, 0, P::swell }, // 91 DISTORT SWELL: noise at its peak
        { F::effect, 60, 0, P::vibrato }, // 92 LOOSE SPRING: inharmonic
        { F::effect, 60, 0 },      // 93 SPACE RING: inharmonic
        { F::effect, 48, 0, P::vibrato }, // 94 ZORF
        { F::effect, 72, 0, P::dive }, // 95 LASER ZAP
        { F::effect, 60, 0 },      // 96 STATIC STORM: noise
        { F::effect, 60, 0, P::rise }, // 97 RISING METAL: inharmonic
        { F::effect, 72, 0 },      // 98 GLITCH CHIRP
        { F::effect, 60, 0, P::vibrato }, // 99 UFO: deepest vibrato
    } };
} // namespace

const std::array<VoiceEntry, kBankSize>& voiceTable (int bank) { return bank == 0 ? kFactory : kTechno; }

} // namespace voicesheet
