#pragma once

#include "ScalaReader.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pss
{

// A scale as a Scala .scl file gives it: a description and the pitches of
// degrees 1 to n in cents above degree 0 (1/1), the last of which is the
// period after which the scale repeats (usually the octave, 1200 cents).
// It holds numbers only; the keyboard mapping decides which key plays which
// degree (KeyboardMapping), and TuningTable puts the two together.
class Scale
{
public:
    static constexpr int kMaxNotes = 4096;
    static constexpr double kMaxCents = 100000.0; // about 83 octaves either way of 1/1

    // Parses the text of a .scl file. Pitches with a '.' are cents ("701.955",
    // "-5.", ".5"); the others are ratios of positive integers ("3/2", or "2"
    // for 2/1). Returns nothing, and fills error, when the text is refused.
    static std::optional<Scale> parse (std::string_view text, ScalaReader::Error& error);

    const std::string& description() const { return text; }
    int size() const { return int (pitches.size()); }
    double periodCents() const { return pitches.back(); }

    // Cents above degree 0 of any degree, counting on past the period and
    // below degree 0: degree d = q n + r (0 <= r < n) lies q periods above degree r.
    double centsOf (std::int64_t degree) const;

private:
    Scale() = default;

    std::string text;            // the description line
    std::vector<double> pitches; // cents of degrees 1 ... n; never empty
};

} // namespace pss
