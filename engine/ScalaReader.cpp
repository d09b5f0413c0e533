/*
 * Steps through Scala text line by line without copying, skipping comment lines and, optionally,
 * blank ones, and parses a line's first word as an integer or a decimal. The constructor clears
 * the caller's Error. failAt() stores only the first refusal and sets refused, after which next()
 * returns false at once, so a parse stops at its first problem.
 */
#include "ScalaReader.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace pss
{

namespace
{
    constexpr bool isBlank (char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }
} // namespace

ScalaReader::ScalaReader (std::string_view textToRead, Error& errorOut) : text (textToRead), error (errorOut)
{
    error = {};
}

std::nullopt_t ScalaReader::failAt (int line, std::string reason)
{
    if (!refused)
        error = { line, std::move (reason) };
    refused = true;
    return std::nullopt;
}

bool ScalaReader::next (std::string_view& line, bool blankToo)
{
    while (!refused)
    {
        if (position >= text.size())
        {
            // Counted only once, so repeated calls at the end keep the number one past the last
            // line. For "a\nb" that is 3, and a trailing newline adds no empty line.
            if (!atEnd)
                ++number; // one past the last line
            atEnd = true;
            return false;
        }
        ++number;
        if (position > kMaxTextLength)
        {
            fail ("the text goes on past " + std::to_string (kMaxTextLength) + " bytes");
            return false;
        }

        // With no further newline, find gives npos, which is clamped to the text's end. position
        // then passes the size, and the next call ends.
        const std::size_t end = std::min (text.find ('\n', position), text.size());
        line = text.substr (position, end - position);
        position = end + 1;
        if (line.size() > kMaxLineLength)
        {
            fail ("the line is longer than " + std::to_string (kMaxLineLength) + " bytes");
            return false;
        }
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix (1);

        // Only a '!' in the very first column marks a comment; " !x" is read as a value.
        if (!line.empty() && line.front() == '!')
            continue;
        if (!blankToo && firstWord (line).empty())
            continue;
        return true;
    }
    return false;
}

std::string_view ScalaReader::firstWord (std::string_view line)
{
    std::size_t start = 0;
    while (start < line.size() && isBlank (line[start]))
        ++start;
    std::size_t end = start;
    while (end < line.size() && !isBlank (line[end]))
        ++end;
    return line.substr (start, end - start);
}

std::optional<std::int64_t> ScalaReader::integer (std::string_view line, std::int64_t lo, std::int64_t hi, const char* what)
{
    const std::string_view word = firstWord (line);
    std::int64_t value = 0;
    const auto [end, ec] = std::from_chars (word.data(), word.data() + word.size(), value);
    // from_chars takes a leading '-' but not '+', and refuses values beyond int64. "12abc" fails
    // because parsing stops before the word ends, while "12 cents" gives 12 because the word ends
    // at the blank.
    if (word.empty() || ec != std::errc() || end != word.data() + word.size() || value < lo || value > hi)
        return fail ("expected " + std::string (what) + " (an integer from " + std::to_string (lo) + " to " + std::to_string (hi) + ")");
    return value;
}

std::optional<double> ScalaReader::decimal (std::string_view word)
{
    // Plain digits with at most one point and an optional minus: no exponent,
    // no "inf" or "nan", no hexadecimal.
    double value = 0.0;
    const auto [end, ec] = std::from_chars (word.data(), word.data() + word.size(), value, std::chars_format::fixed);
    if (word.empty() || ec != std::errc() || end != word.data() + word.size() || !std::isfinite (value))
        return std::nullopt;
    return value;
}

} // namespace pss
