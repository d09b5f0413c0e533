/*
 * Tests Scale::parse on Scala scale text. Accepted files must give their description and each
 * degree's pitch in cents. Refused ones must return no scale and fill ScalaReader::Error with the
 * offending line and a reason. The last test checks centsOf for degrees outside 1 to n, which
 * repeat by the period, the last listed pitch.
 */
#include "Scale.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{

using pss::Scale;
using pss::ScalaReader;

struct Accepted
{
    const char* what;
    std::string text;
    std::string description;
    std::vector<double> cents; // degrees 1 ... n
};

// About 701.955 cents, the pitch of the ratio 3/2.
const double kFifth = 1200.0 * std::log2 (1.5);

TEST (Scale, acceptedFilesGiveTheirPitchesInCents)
{
    // In the first row the bare integer 2 reads as 2/1, that is 1200 cents, and text after a pitch
    // is ignored.
    const Accepted rows[] = {
        { "cents, ratios and a bare integer, with comments and trailing text",
          "! meantone.scl\n!\nA description\n 3\n!\n 100.0 cents\n3/2 fifth\n2\n", "A description", { 100.0, kFifth, 1200.0 } },
        { "an empty description, blank lines, CRLF ends and no final line break",
          "!\r\n\r\n2\r\n\r\n  -5.\r\n\t1200.000\r\n\r\n", "", { -5.0, 1200.0 } },
        { "cents written with the point first or last", "d\n3\n.5\n7.\n1901.955", "d", { 0.5, 7.0, 1901.955 } },
        { "a ratio of large numbers and a tritave", "d\n2\n4294967296/4294967295\n3/1\n", "d",
          { 1200.0 * std::log2 (4294967296.0 / 4294967295.0), 1200.0 * std::log2 (3.0) } },
    };
    for (const auto& row : rows)
    {
        ScalaReader::Error error;
        const auto scale = Scale::parse (row.text, error);
        // has_value must hold before the checks below dereference the optional.
        ASSERT_TRUE (scale.has_value()) << row.what << ": " << error.message();
        EXPECT_EQ (scale->description(), row.description) << row.what;
        ASSERT_EQ (scale->size(), int (row.cents.size())) << row.what;
        // Degrees start at 1, and the cents vector holds degree d at index d - 1.
        for (int d = 1; d <= scale->size(); ++d)
            EXPECT_NEAR (scale->centsOf (d), row.cents[std::size_t (d - 1)], 1e-9) << row.what << " degree " << d;
    }
}

struct Refused
{
    const char* what;
    std::string text;
    // 1-based line number the error must name.
    int line;
    const char* reason; // a part of the message
};

TEST (Scale, malformedAndHostileFilesAreRefusedNamingTheLine)
{
    const std::string longLine (5000, 'a');
    // The first line that starts past the limit is refused.
    const std::string comment = "! a comment line that keeps going and going and going and going\n";
    std::string pastTheLimit;
    // Builds a text strictly longer than kMaxTextLength out of whole comment lines.
    while (pastTheLimit.size() <= ScalaReader::kMaxTextLength)
        pastTheLimit += comment;
    const int firstLinePast = int (ScalaReader::kMaxTextLength / comment.size()) + 2;

    const Refused rows[] = {
        { "an empty text", "", 1, "expected the description line" },
        { "comments only", "! a\n! b\n", 3, "expected the description line" },
        { "no note count", "d\n", 2, "expected the number of notes" },
        { "a note count in words", "d\ntwelve\n", 2, "expected the number of notes" },
        { "zero notes", "d\n0\n", 2, "from 1 to 4096" },
        { "a huge note count", "d\n99999999999999999999\n", 2, "the number of notes" },
        { "a negative note count", "d\n-12\n", 2, "the number of notes" },
        { "too few pitches", "d\n2\n100.0\n", 4, "expected 2 pitches, found 1" },
        { "too many pitches", "d\n1\n2/1\n3/2\n", 4, "more pitches than the 1" },
        { "a word for a pitch", "! x\nd\n2\n! y\n100.0\nabc\n", 6, "expected a pitch in cents or a ratio" },
        { "a ratio with junk after it", "d\n1\n3/2x\n", 3, "expected a pitch in cents or a ratio" },
        { "a ratio without a denominator", "d\n1\n3/\n", 3, "expected a pitch in cents or a ratio" },
        { "a negative ratio", "d\n1\n-3/2\n", 3, "a ratio cannot be negative" },
        { "a zero numerator", "d\n1\n0/1\n", 3, "above 0" },
        { "a zero denominator", "d\n1\n3/0\n", 3, "above 0" },
        { "a ratio beyond 64 bits", "d\n1\n100000000000000000000000/1\n", 3, "too large" },
        { "cents with an exponent", "d\n1\n1.2e3\n", 3, "expected a pitch in cents or a ratio" },
        { "cents that overflow a double", "d\n1\n" + std::string (400, '9') + ".0\n", 3, "expected a pitch in cents" },
        { "infinite cents", "d\n1\ninf.\n", 3, "expected a pitch in cents" },
        { "not-a-number cents", "d\n1\nnan.\n", 3, "expected a pitch in cents" },
        { "cents beyond the limit", "d\n1\n200000.0\n", 3, "beyond 100000 cents" },
        { "a period at 1/1", "d\n1\n1/1\n", 3, "the period and must lie above 1/1" },
        { "a period below 1/1", "d\n2\n100.0\n-100.0\n! end\n", 4, "the period" },
        { "an overlong description", longLine + "\n1\n2/1\n", 1, "longer than 4096 bytes" },
        { "an overlong comment", "d\n!" + longLine + "\n1\n2/1\n", 2, "longer than 4096 bytes" },
        { "a text past the size limit", pastTheLimit + "d\n1\n2/1\n", firstLinePast, "goes on past" },
    };
    for (const auto& row : rows)
    {
        ScalaReader::Error error;
        EXPECT_FALSE (Scale::parse (row.text, error).has_value()) << row.what;
        EXPECT_EQ (error.line, row.line) << row.what << ": " << error.message();
        EXPECT_NE (error.message().find (row.reason), std::string::npos) << row.what << ": " << error.message();
        // Every message must begin with "line N: "; rfind at position 0 works as a prefix test.
        EXPECT_EQ (error.message().rfind ("line " + std::to_string (row.line) + ": ", 0), 0u) << error.message();
    }
}

TEST (Scale, degreesCountOnPastThePeriodAndBelowDegreeZero)
{
    ScalaReader::Error error;
    // The period is 3/1, the last listed pitch.
    const auto scale = Scale::parse ("tritave\n3\n5/4\n7/4\n3/1\n", error);
    ASSERT_TRUE (scale.has_value());
    const double tritave = 1200.0 * std::log2 (3.0), third = 1200.0 * std::log2 (1.25), seventh = 1200.0 * std::log2 (1.75);
    EXPECT_DOUBLE_EQ (scale->centsOf (0), 0.0);
    EXPECT_DOUBLE_EQ (scale->centsOf (3), tritave);
    EXPECT_DOUBLE_EQ (scale->centsOf (4), tritave + third);
    // -2 = 1 - 3, so this is degree 1 one period down.
    EXPECT_DOUBLE_EQ (scale->centsOf (-2), third - tritave);
    EXPECT_DOUBLE_EQ (scale->centsOf (-3), -tritave);
    // -7 = 2 - 3 * 3, so this is degree 2 three periods down.
    EXPECT_DOUBLE_EQ (scale->centsOf (-7), seventh - 3 * tritave);
}

} // namespace
