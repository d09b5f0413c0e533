#pragma once

#include <array>
#include <cstdint>

namespace pss::rom
{

// The fnum the keyboard's pitch rule puts on the first 1/32 semitone of an octave.
inline constexpr double kFnumAtOctaveStart = 2394.41;

// Chip fnum for each 1/32 semitone of one octave, at the block that puts MIDI
// note 12 * (block + 1) on entry 0: round(kFnumAtOctaveStart * 2^(i / 384)), as
// the keyboard's ROM holds it, including its one odd entry (257 reads 3838, not 3808).
extern const std::array<std::uint16_t, 384> kFnumTable;

// Carrier total-level steps added for a note-on velocity (0-127).
extern const std::array<std::uint8_t, 128> kVelocityAttenuation;

// Key level scaling, in total-level steps (positive = quieter), by curve (0-15)
// and column. kLksLow covers notes 24-59 in columns 0-17, two notes each;
// kLksHigh covers notes 60-101 in columns 0-20 and 102-108 in column 21.
extern const std::int8_t kLksLow[16][32];
extern const std::int8_t kLksHigh[16][32];

} // namespace pss::rom
