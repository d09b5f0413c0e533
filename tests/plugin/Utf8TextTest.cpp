/*
 * Checks utf8Text::isWellFormed against a table of byte strings with known verdicts, covering each
 * sequence length, truncation, overlong forms, surrogates and values past U+10FFFF, and checks
 * that it judges only the byte count it is given.
 */
#include "Utf8Text.h"

#include <gtest/gtest.h>

#include <string>

TEST (Utf8Text, acceptsWellFormedTextAndRefusesEveryMalformedSequence)
{
    // Entries built with an explicit length keep their embedded NULs, since the size passed below
    // comes from the string; a NUL passes as a character of its own but not as a continuation
    // byte.
    const std::pair<std::string, bool> cases[] = {
        { "", true },
        { "<Corvane voice=\"1\"/>", true },
        { std::string ("nul\0inside", 10), true },
        { "\xC3\xA9t\xC3\xA9", true },                  // two-byte
        { "\xE2\x82\xAC", true },                       // three-byte
        { "\xF0\x9F\x8E\xB9", true },                   // four-byte
        { "\xF4\x8F\xBF\xBF", true },                   // U+10FFFF
        { "\x80", false },                              // stray continuation
        { "ab\xBF", false },
        { "\xC3", false },                              // truncated at the end
        { "\xE2\x82", false },
        { "\xF0\x9F\x8E", false },
        { "\xC3(", false },                             // lead without continuation
        { "\xC0\xAF", false },                          // overlong
        { "\xE0\x80\xAF", false },
        { "\xF0\x80\x80\xAF", false },
        { "\xED\xA0\x80", false },                      // surrogate
        { "\xF4\x90\x80\x80", false },                  // above U+10FFFF
        { "\xF5\x80\x80\x80", false },
        { "\xFF", false },
        { std::string ("\xF0\0\0\0", 4), false },       // a lead byte claiming the terminator
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (utf8Text::isWellFormed (text.data(), text.size()), expected) << testing::PrintToString (text);
}

TEST (Utf8Text, looksOnlyAtTheGivenRange)
{
    // Five bytes of text, with the three-byte sequence last, plus a terminator that no call below
    // reaches.
    const char text[] = "ok\xE2\x82\xAC";
    EXPECT_TRUE (utf8Text::isWellFormed (text, 2));
    EXPECT_FALSE (utf8Text::isWellFormed (text, 4)); // cut inside the sequence
    EXPECT_TRUE (utf8Text::isWellFormed (text, 5));
}
