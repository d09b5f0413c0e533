#pragma once

#include "OpuChip.h"
#include "RomTables.h"

#include <cstdint>

namespace pss
{

// The chip's frequency registers for a pitch: a 13-bit fnum and a 3-bit block,
// which the chip turns into ((fnum << block) >> 3) phase units per sample.
//
// Whole 1/32 semitone steps go through the ROM fnum table exactly as the
// keyboard does it, clamps and odd entry included. Pitches between the steps
// (tuned notes) follow the rule the ROM table was made from, to a fine pitch
// of 2^16 units per step: the block is the one the keyboard uses for that
// octave (it also sets the key code that scales envelope rates and detune),
// and the fnum is the one whose chip frequency lies nearest the rule's, with
// the bits the chip drops below block 3 taken into account. It leaves out
// choosing a lower block with a doubled fnum, which would be finer above
// block 3 but would change the key code.
struct ChipPitch
{
    int block = 0;
    int fnum = 0;

    static constexpr int kFineBits = 16;                       // fine pitch units per 1/32 semitone, as a shift
    static constexpr std::int64_t kFineStep = std::int64_t (1) << kFineBits;

    // The rule's frequency at pitch 0 (MIDI note 0), Hz: the ROM's octave-start
    // fnum at block 0, halved. The keyboard's A (pitch 69 * 32) lies at 440.04 Hz.
    static constexpr double pitchZeroHz() { return rom::kFnumAtOctaveStart / 16.0 * OpuChip::sampleRate() / 1048576.0; }

    // p in 1/32 semitone, 0 = MIDI note 0, as the firmware writes it.
    static ChipPitch ofSteps (int p);

    // A fine pitch: 1/32 semitone times 2^-16, 0 = MIDI note 0. Pitches more
    // than four octaves below note 0 or above note 168 are held there.
    static ChipPitch ofFinePitch (std::int64_t fine);

    // The fine pitch nearest a frequency in Hz, held within 14 octaves of
    // note 0 (so anything not above 0 Hz is the lowest); not for the audio thread.
    static std::int64_t finePitchOf (double hz);

    bool operator== (const ChipPitch&) const = default;
};

} // namespace pss
