/*
 * Parses a Scala keyboard mapping line by line through ScalaReader, in a fixed order: map size,
 * first and last notes, middle note, reference note, reference frequency, octave degree, then one
 * entry per pattern key. Each refusal records its message in the reader's error and returns
 * nothing. positionOf turns a note into a pattern degree and a count of whole repetitions by floor
 * division around the middle note.
 */
#include "KeyboardMapping.h"

#include <string>

namespace pss
{

KeyboardMapping KeyboardMapping::standard()
{
    return KeyboardMapping();
}

std::optional<KeyboardMapping> KeyboardMapping::parse (std::string_view text, ScalaReader::Error& error)
{
    ScalaReader in (text, error);
    KeyboardMapping mapping;
    std::string_view line;

    const auto field = [&] (std::int64_t lo, std::int64_t hi, const char* what) -> std::optional<std::int64_t> {
        if (!in.next (line))
            return in.fail (std::string ("expected ") + what);
        return in.integer (line, lo, hi, what);
    };

    const auto size = field (0, kMaxSize, "the map size");
    if (!size)
        return std::nullopt;
    const auto first = field (0, 127, "the first MIDI note");
    if (!first)
        return std::nullopt;
    const auto last = field (0, 127, "the last MIDI note");
    if (!last)
        return std::nullopt;
    // An empty key range, with last below first, is refused.
    if (*last < *first)
        return in.fail ("the last MIDI note lies below the first");
    const auto middle = field (0, 127, "the middle note");
    if (!middle)
        return std::nullopt;
    const auto reference = field (0, 127, "the reference note");
    if (!reference)
        return std::nullopt;
    // The line is remembered so that the later check on the reference note can point back to it.
    const int referenceLine = in.lineNumber();

    if (!in.next (line))
        return in.fail ("expected the reference frequency");
    const auto frequency = ScalaReader::decimal (ScalaReader::firstWord (line));
    // Written as !(x > 0) so that NaN is refused as well.
    if (!frequency || !(*frequency > 0.0) || *frequency > kMaxFrequency)
        return in.fail ("expected the reference frequency in Hz (above 0, at most " + std::to_string (int (kMaxFrequency)) + ")");

    const auto octave = field (0, kMaxDegree, "the octave degree");
    if (!octave)
        return std::nullopt;

    mapping.firstNote = int (*first);
    mapping.lastNote = int (*last);
    mapping.middleNote = int (*middle);
    mapping.reference = int (*reference);
    mapping.referenceHz = *frequency;
    mapping.octaveDegree = *octave;
    mapping.degrees.assign (std::size_t (*size), kUnmapped);

    // Entries are read until the lines run out. Entries left out stay kUnmapped, and an 'x' keeps
    // its index unmapped.
    for (std::size_t i = 0; in.next (line); ++i)
    {
        if (i >= mapping.degrees.size())
            return in.fail ("more mapping entries than the map size (" + std::to_string (*size) + ")");
        const std::string_view word = ScalaReader::firstWord (line);
        if (word == "x" || word == "X")
            continue;
        const auto degree = in.integer (line, 0, kMaxDegree, "a scale degree or 'x'");
        if (!degree)
            return std::nullopt;
        mapping.degrees[i] = *degree;
    }
    if (in.failed())
        return std::nullopt;

    // positionOf ignores the key range, so a mapped reference note outside first...last is
    // accepted.
    if (!mapping.positionOf (mapping.reference))
        return in.failAt (referenceLine, "the reference note falls on an unmapped key");
    return mapping;
}

std::optional<KeyboardMapping::Position> KeyboardMapping::positionOf (int note) const
{
    const std::int64_t offset = note - middleNote;
    // With size 0 the degree is the offset: with middle 60, note 58 gives degree -2.
    if (degrees.empty())
        return Position { offset, 0 };

    const std::int64_t m = std::int64_t (degrees.size());
    std::int64_t repeats = offset / m, index = offset % m;
    // Turns truncation into floor division: with m = 12 and middle 60, note 55 gives offset -5,
    // then index 7 and repeats -1.
    if (index < 0)
        index += m, --repeats;
    const std::int64_t degree = degrees[std::size_t (index)];
    if (degree == kUnmapped)
        return std::nullopt;
    return Position { degree, repeats };
}

} // namespace pss
