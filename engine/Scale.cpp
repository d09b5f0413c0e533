/*
 * Parses Scala scale text into a Scale and gives the cents of any scale degree. parse reads a
 * description line, a note count and then that many pitch lines through one ScalaReader. It turns
 * the first word of each pitch line into cents with pitchCents. Any refusal is recorded in the
 * reader's error, and parse then returns nothing. centsOf splits a degree into whole periods plus
 * a step inside the scale.
 */
#include "Scale.h"

#include <charconv>
#include <cmath>

namespace pss
{

namespace
{
    // A pitch word in cents (it has a point) or as a ratio, or a refusal.
    std::optional<double> pitchCents (std::string_view word, ScalaReader& in)
    {
        // A point anywhere marks cents. Otherwise the word must be a ratio such as "3/2" or a bare
        // integer n, which means n/1.
        if (word.find ('.') != std::string_view::npos)
        {
            const auto cents = ScalaReader::decimal (word);
            if (!cents)
                return in.fail ("expected a pitch in cents or a ratio");
            if (std::abs (*cents) > Scale::kMaxCents)
                return in.fail ("the pitch lies beyond " + std::to_string (int (Scale::kMaxCents)) + " cents of 1/1");
            return *cents;
        }

        // This is checked first so that a minus sign gets its own message instead of the general
        // one.
        if (!word.empty() && word.front() == '-')
            return in.fail ("a ratio cannot be negative");
        const char* const end = word.data() + word.size();
        std::uint64_t numerator = 0, denominator = 1;
        auto [p, ec] = std::from_chars (word.data(), end, numerator);
        if (ec == std::errc() && p != end && *p == '/')
        {
            const auto afterSlash = std::from_chars (p + 1, end, denominator);
            p = afterSlash.ptr;
            ec = afterSlash.ec;
        }
        if (ec == std::errc::result_out_of_range)
            return in.fail ("the ratio's numbers are too large");
        // Trailing text such as "3/2x", an empty denominator as in "3/", and an empty word all end
        // up here.
        if (word.empty() || ec != std::errc() || p != end)
            return in.fail ("expected a pitch in cents or a ratio");
        if (numerator == 0 || denominator == 0)
            return in.fail ("a ratio needs a numerator and a denominator above 0");

        // Example: 3/2 gives 1200 × (log2 3 − log2 2) ≈ 701.955 cents.
        const double cents = 1200.0 * (std::log2 (double (numerator)) - std::log2 (double (denominator)));
        if (std::abs (cents) > Scale::kMaxCents)
            return in.fail ("the pitch lies beyond " + std::to_string (int (Scale::kMaxCents)) + " cents of 1/1");
        return cents;
    }
} // namespace

std::optional<Scale> Scale::parse (std::string_view source, ScalaReader::Error& error)
{
    ScalaReader in (source, error);
    Scale scale;
    std::string_view line;

    // The description is the first line that is not a comment, even a blank one.
    if (!in.next (line, true))
        return in.fail ("expected the description line");
    scale.text = std::string (line);

    if (!in.next (line))
        return in.fail ("expected the number of notes");
    const auto count = in.integer (line, 1, kMaxNotes, "the number of notes");
    if (!count)
        return std::nullopt;

    scale.pitches.reserve (std::size_t (*count));
    while (scale.size() < *count)
    {
        if (!in.next (line))
            return in.fail ("expected " + std::to_string (*count) + " pitches, found " + std::to_string (scale.size()));
        const auto cents = pitchCents (ScalaReader::firstWord (line), in);
        if (!cents)
            return std::nullopt;
        scale.pitches.push_back (*cents);
    }

    // This is taken before the next read moves the reader on, so a bad period is reported where
    // the pitches ended.
    const int periodLine = in.lineNumber();
    if (in.next (line))
        return in.fail ("more pitches than the " + std::to_string (*count) + " the scale declares");
    // A false from next can mean either the end of the text or a reader failure, and failed()
    // tells the two apart.
    if (in.failed())
        return std::nullopt;
    // The negated test refuses zero, negative and NaN periods alike.
    if (!(scale.periodCents() > 0.0))
        return in.failAt (periodLine, "the last pitch is the period and must lie above 1/1");
    return scale;
}

double Scale::centsOf (std::int64_t degree) const
{
    const std::int64_t n = size();
    // Example: with n = 12 and degree −1, truncating division gives 0 periods and step −1, which
    // becomes step 11 and period −1.
    std::int64_t periods = degree / n, step = degree % n;
    if (step < 0)
        step += n, --periods;
    // Step 0 is a period boundary, and pitches does not store it because the vector starts at
    // degree 1.
    return double (periods) * periodCents() + (step == 0 ? 0.0 : pitches[std::size_t (step - 1)]);
}

} // namespace pss
