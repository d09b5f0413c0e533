#pragma once

#include "ScalaReader.h"

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace pss
{

// Which scale degree each MIDI key plays, and the frequency that anchors the
// scale, as a Scala .kbm file gives them. A mapping of size m repeats every m
// keys from the middle note on, each repetition one formal octave (a scale
// degree) higher; size 0 maps the keys linearly, one degree per key, with
// degree 0 on the middle note. Keys outside [firstNote, lastNote] and keys
// mapped to 'x' are unmapped.
class KeyboardMapping
{
public:
    static constexpr int kMaxSize = 1024;
    static constexpr std::int64_t kMaxDegree = 65535;
    static constexpr double kMaxFrequency = 100000.0; // Hz

    // A key's place in the scale: degree plus whole repetitions of the mapping.
    struct Position
    {
        std::int64_t degree = 0;
        std::int64_t repeats = 0;
    };

    // The mapping a .scl file without a .kbm gets: linear over all 128 keys,
    // degree 0 on note 60, and note 60 at 261.6256 Hz, the pitch of middle C
    // in twelve-tone equal temperament with A at 440 Hz, so that any scale
    // keeps middle C where it is and a twelve-tone scale puts A at 440 Hz.
    static KeyboardMapping standard();

    // Parses the text of a .kbm file. Returns nothing, and fills error, when
    // the text is refused. Mapping entries left out at the end are unmapped;
    // the reference note must fall on a mapped entry.
    static std::optional<KeyboardMapping> parse (std::string_view text, ScalaReader::Error& error);

    // Where `note` sits in the scale, inside the key range or not; nothing for
    // a key mapped to 'x'.
    std::optional<Position> positionOf (int note) const;

    // Whether `note` sounds: inside the key range and not mapped to 'x'.
    bool plays (int note) const { return note >= firstNote && note <= lastNote && positionOf (note).has_value(); }

    // The degree one repetition of the mapping spans, for a scale of
    // scaleSize degrees: the octave degree, or the scale's period when it is 0.
    std::int64_t formalOctave (int scaleSize) const { return octaveDegree > 0 ? octaveDegree : scaleSize; }

    int size() const { return int (degrees.size()); }
    int referenceNote() const { return reference; }
    double referenceFrequency() const { return referenceHz; }

private:
    KeyboardMapping() = default;

    static constexpr std::int64_t kUnmapped = -1;
    std::vector<std::int64_t> degrees;          // one per key of the pattern; kUnmapped for 'x'
    int firstNote = 0;
    int lastNote = 127;
    int middleNote = 60;
    int reference = 60;
    double referenceHz = 261.6255653005986;
    std::int64_t octaveDegree = 0;              // 0: the scale's period
};

} // namespace pss
