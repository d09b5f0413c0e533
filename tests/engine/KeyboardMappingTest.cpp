/*
 * Tests parse keyboard-mapping text with KeyboardMapping::parse, which returns an empty optional
 * and fills a ScalaReader::Error when it refuses the text. They check header values and what
 * positionOf and plays report for single keys. positionOf gives a key's degree within the pattern
 * and its count of pattern repeats from the middle note. plays also depends on the key range and
 * on whether the key is mapped at all.
 */
#include "KeyboardMapping.h"

#include "TuningFixtures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

namespace
{

using pss::KeyboardMapping;
using pss::ScalaReader;

TEST (KeyboardMapping, aPatternRepeatsFromTheMiddleNoteOneFormalOctaveUp)
{
    ScalaReader::Error error;
    const auto mapping = KeyboardMapping::parse (tuningfixtures::kWhiteKeysKbm, error);
    ASSERT_TRUE (mapping.has_value()) << error.message();
    EXPECT_EQ (mapping->size(), 12);
    EXPECT_EQ (mapping->referenceNote(), 69);
    EXPECT_EQ (mapping->referenceFrequency(), 440.0);
    EXPECT_EQ (mapping->formalOctave (7), 7);

    struct Key { int note; bool mapped; int degree, repeats; };
    // Key 61 is an 'x' entry, 72 begins the next repeat, and 59 ends the previous one. Key 127
    // lies 67 keys above 60, which is five repeats plus entry 7, and entry 7 holds degree 4.
    for (const Key& k : { Key { 60, true, 0, 0 }, Key { 61, false, 0, 0 }, Key { 62, true, 1, 0 }, Key { 71, true, 6, 0 },
                          Key { 72, true, 0, 1 }, Key { 59, true, 6, -1 }, Key { 58, false, 0, 0 }, Key { 48, true, 0, -1 },
                          Key { 0, true, 0, -5 }, Key { 127, true, 4, 5 } })
    {
        const auto position = mapping->positionOf (k.note);
        ASSERT_EQ (position.has_value(), k.mapped) << k.note;
        if (k.mapped)
        {
            EXPECT_EQ (position->degree, k.degree) << k.note;
            EXPECT_EQ (position->repeats, k.repeats) << k.note;
        }
    }
    EXPECT_FALSE (mapping->plays (61));
}

TEST (KeyboardMapping, theKeyRangeLimitsWhatSoundsNotWhereAKeySits)
{
    ScalaReader::Error error;
    // The fields are: size 1, keys 12 to 100, middle 60, reference 60 at 261.6, octave degree 1,
    // and a single entry 0. With a pattern of one key, repeats equals note − 60 even outside the
    // range.
    const auto mapping = KeyboardMapping::parse ("1\n12\n100\n60\n60\n261.6\n1\n0\n", error);
    ASSERT_TRUE (mapping.has_value()) << error.message();
    for (int note : { 0, 11, 101, 127 })
    {
        EXPECT_FALSE (mapping->plays (note)) << note;
        EXPECT_EQ (mapping->positionOf (note)->repeats, note - 60) << note;
    }
    for (int note : { 12, 60, 100 })
        EXPECT_TRUE (mapping->plays (note)) << note;
}

TEST (KeyboardMapping, sizeZeroMapsOneDegreePerKeyAndLeftOutEntriesAreUnmapped)
{
    ScalaReader::Error error;
    // With size 0 the degree is the note minus the middle note: 60 − 62 = −2 and 75 − 62 = 13.
    const auto linear = KeyboardMapping::parse ("0\n0\n127\n62\n62\n300\n0\n", error);
    ASSERT_TRUE (linear.has_value()) << error.message();
    EXPECT_EQ (linear->positionOf (60)->degree, -2);
    EXPECT_EQ (linear->positionOf (75)->degree, 13);
    EXPECT_EQ (linear->formalOctave (19), 19); // octave degree 0: the scale's period

    // The size is 5 but only entries 0 and 1 are listed, so pattern keys 2 to 4 are unmapped; key
    // 65 begins the next repeat.
    const auto shortList = KeyboardMapping::parse ("5\n0\n127\n60\n60\n261.6\n3\n0\n1\n", error);
    ASSERT_TRUE (shortList.has_value()) << error.message();
    EXPECT_EQ (shortList->positionOf (61)->degree, 1);
    EXPECT_FALSE (shortList->positionOf (62).has_value());
    EXPECT_FALSE (shortList->positionOf (64).has_value());
    EXPECT_EQ (shortList->positionOf (65)->repeats, 1);
}

TEST (KeyboardMapping, theStandardMappingPutsDegreeZeroOnMiddleC)
{
    const auto standard = KeyboardMapping::standard();
    EXPECT_EQ (standard.size(), 0);
    EXPECT_EQ (standard.referenceNote(), 60);
    // The standard mapping has size 0 and places middle C at 440 Hz lowered by nine semitones.
    EXPECT_NEAR (standard.referenceFrequency(), 440.0 * std::exp2 (-9.0 / 12.0), 1e-9);
    EXPECT_EQ (standard.positionOf (60)->degree, 0);
    EXPECT_TRUE (standard.plays (0));
    EXPECT_TRUE (standard.plays (127));
}

TEST (KeyboardMapping, malformedAndHostileFilesAreRefusedNamingTheLine)
{
    struct Refused { const char* what; std::string text; int line; const char* reason; };
    const Refused rows[] = {
        { "an empty text", "", 1, "expected the map size" },
        { "a negative map size", "-1\n", 1, "the map size" },
        { "a huge map size", "1000000000\n", 1, "from 0 to 1024" },
        { "a note above 127", "0\n0\n128\n", 3, "the last MIDI note" },
        { "the last note below the first", "0\n60\n59\n", 3, "lies below the first" },
        { "headers cut short", "! h\n0\n0\n127\n60\n", 6, "expected the reference note" },
        { "a word for the frequency", "0\n0\n127\n60\n69\nA440\n0\n", 6, "the reference frequency" },
        { "a zero frequency", "0\n0\n127\n60\n69\n0.0\n0\n", 6, "the reference frequency" },
        { "a negative frequency", "0\n0\n127\n60\n69\n-440.0\n0\n", 6, "the reference frequency" },
        { "an infinite frequency", "0\n0\n127\n60\n69\ninf\n0\n", 6, "the reference frequency" },
        { "a frequency with an exponent", "0\n0\n127\n60\n69\n4.4e2\n0\n", 6, "the reference frequency" },
        { "a frequency beyond the limit", "0\n0\n127\n60\n69\n1000000.0\n0\n", 6, "at most 100000" },
        { "no octave degree", "0\n0\n127\n60\n69\n440.0\n", 7, "expected the octave degree" },
        { "a word for a degree", "2\n0\n127\n60\n60\n440.0\n2\n0\nfive\n", 9, "a scale degree or 'x'" },
        { "a negative degree", "2\n0\n127\n60\n60\n440.0\n2\n0\n-1\n", 9, "a scale degree or 'x'" },
        { "more entries than the map size", "2\n0\n127\n60\n60\n440.0\n2\n0\n1\n! c\n2\n", 11, "more mapping entries" },
        { "the reference note on an 'x'", "2\n0\n127\n60\n61\n440.0\n2\n0\nx\n", 5, "unmapped key" },
        { "the reference note on a left-out entry", "2\n0\n127\n60\n61\n440.0\n2\n0\n", 5, "unmapped key" },
        { "an overlong entry", "1\n0\n127\n60\n60\n440.0\n1\n" + std::string (5000, '0') + "\n", 8, "longer than 4096" },
    };
    for (const auto& row : rows)
    {
        ScalaReader::Error error;
        EXPECT_FALSE (KeyboardMapping::parse (row.text, error).has_value()) << row.what;
        EXPECT_EQ (error.line, row.line) << row.what << ": " << error.message();
        EXPECT_NE (error.message().find (row.reason), std::string::npos) << row.what << ": " << error.message();
    }
}

} // namespace
