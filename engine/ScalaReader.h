#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace pss
{

// The line structure shared by Scala scale (.scl) and keyboard mapping (.kbm)
// files: lines whose first character is '!' are comments; every other line
// carries one value, after any leading blanks, and whatever follows the
// value's first blank is ignored. It walks the text in place (no copies),
// counts lines from 1 and words every refusal with the line it concerns. It
// refuses lines and texts beyond fixed lengths rather than reading them.
class ScalaReader
{
public:
    // Why a text was refused, and where.
    struct Error
    {
        int line = 0;          // 1-based; one past the last line when a value is missing at the end
        std::string reason;

        std::string message() const { return "line " + std::to_string (line) + ": " + reason; }
    };

    static constexpr std::size_t kMaxLineLength = 4096;    // bytes, line break excluded
    static constexpr std::size_t kMaxTextLength = 1 << 20; // bytes

    // error receives the refusal, if any; it must outlive the reader.
    ScalaReader (std::string_view text, Error& error);

    // Moves to the next line that is not a comment (nor blank, unless
    // blankToo) and gives its text without the line break. False at the end
    // of the text, and when a line or the text is too long (then failed()).
    bool next (std::string_view& line, bool blankToo = false);

    // The number of the line next() gave last; one past the last line at the end.
    int lineNumber() const { return number; }

    // Records a refusal at the current line, or at the given one, unless an
    // earlier one is already recorded; returns nothing for the parse result.
    std::nullopt_t fail (std::string reason) { return failAt (number, std::move (reason)); }
    std::nullopt_t failAt (int line, std::string reason);
    bool failed() const { return refused; }

    // The value's text: from the first non-blank character to the next blank.
    static std::string_view firstWord (std::string_view line);

    // The first word as an integer in [lo, hi], or a refusal that names `what`.
    std::optional<std::int64_t> integer (std::string_view line, std::int64_t lo, std::int64_t hi, const char* what);

    // The first word as a decimal number ("440", "261.6256"), finite, or nothing.
    static std::optional<double> decimal (std::string_view word);

private:
    std::string_view text;
    std::size_t position = 0; // start of the next line
    int number = 0;
    bool atEnd = false;
    bool refused = false;
    Error& error;
};

} // namespace pss
