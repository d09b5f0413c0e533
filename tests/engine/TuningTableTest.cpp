/*
 * Tests that TuningTable::build turns a parsed scale and a keyboard mapping into per-key
 * frequencies. The cases are twelve-tone equal temperament under the standard mapping, a just
 * diatonic scale mapped to the white keys only, a scale that repeats at 3/1, and a scale whose
 * steps run past what a double can hold. Each test reads keys through table.key(note), checking
 * its mapped flag and its frequency. The two parse helpers record a failure on a parse error but
 * still return a usable value, so a bad fixture fails the test instead of stopping it.
 */
#include "KeyboardMapping.h"
#include "Scale.h"
#include "TuningTable.h"

#include "TuningFixtures.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using pss::KeyboardMapping;
using pss::ScalaReader;
using pss::Scale;
using pss::TuningTable;

// On a parse error the EXPECT has already failed the test, and the one-degree 2/1 scale is
// returned only so the test can keep running.
Scale parseScale (const char* text)
{
    ScalaReader::Error error;
    auto scale = Scale::parse (text, error);
    EXPECT_TRUE (scale.has_value()) << error.message();
    return scale.value_or (*Scale::parse ("unison\n1\n2/1\n", error));
}

// Same pattern as parseScale: a failed parse is reported, and the standard mapping stands in so
// the test can carry on.
KeyboardMapping parseMapping (const char* text)
{
    ScalaReader::Error error;
    auto mapping = KeyboardMapping::parse (text, error);
    EXPECT_TRUE (mapping.has_value()) << error.message();
    return mapping.value_or (KeyboardMapping::standard());
}

TEST (TuningTable, aTwelveToneScaleWithoutAMappingPutsAAt440Hz)
{
    const auto table = TuningTable::build (parseScale (tuningfixtures::kTwelveToneScl), KeyboardMapping::standard());
    for (int note = 0; note < TuningTable::kKeys; ++note)
    {
        ASSERT_TRUE (table.key (note).mapped) << note;
        // Comparing ratios makes the 1e-12 tolerance relative at every key; for example note 81
        // expects 440 * 2^(12/12) = 880 Hz.
        EXPECT_NEAR (table.key (note).frequency / (440.0 * std::exp2 ((note - 69) / 12.0)), 1.0, 1e-12) << note;
    }
}

TEST (TuningTable, theWhiteKeyMappingTunesJustIntervalsFromItsReference)
{
    const auto table = TuningTable::build (parseScale (tuningfixtures::kJustDiatonicScl), parseMapping (tuningfixtures::kWhiteKeysKbm));
    // A = 5/3 above C at 440 Hz puts C at 264 Hz.
    struct Key { int note; double hz; };
    // The expected values follow from C = 264. D is 9/8 of it, giving 297, E is 5/4, giving 330,
    // an octave down gives 132, and B below that is 15/8 of 66, giving 123.75.
    for (const Key& k : { Key { 69, 440.0 }, Key { 60, 264.0 }, Key { 62, 297.0 }, Key { 64, 330.0 }, Key { 65, 352.0 },
                          Key { 67, 396.0 }, Key { 71, 495.0 }, Key { 72, 528.0 }, Key { 48, 132.0 }, Key { 47, 123.75 },
                          Key { 24, 33.0 }, Key { 108, 264.0 * 16 } })
    {
        ASSERT_TRUE (table.key (k.note).mapped) << k.note;
        EXPECT_NEAR (table.key (k.note).frequency, k.hz, k.hz * 1e-12) << k.note;
    }
    // Keys the white-key mapping leaves out must be unmapped with frequency 0, checked in several
    // octaves.
    for (int blackKey : { 61, 63, 66, 68, 70, 25, 106 })
    {
        EXPECT_FALSE (table.key (blackKey).mapped) << blackKey;
        EXPECT_EQ (table.key (blackKey).frequency, 0.0) << blackKey;
    }
}

TEST (TuningTable, bohlenPierceRepeatsAtTheTritave)
{
    const auto table = TuningTable::build (parseScale (tuningfixtures::kBohlenPierceScl), KeyboardMapping::standard());
    // 261.6255653 is 440 * 2^(-9/12), so the standard mapping keeps its reference pitch here too.
    const double c = table.key (60).frequency;
    EXPECT_NEAR (c, 261.6255653, 1e-6);
    // Thirteen keys span one 3/1 period: key 61 is the first degree, 27/25. Key 59 is the last
    // degree of the period below, 25/9 divided by 3.
    EXPECT_NEAR (table.key (73).frequency, 3 * c, 1e-9);
    EXPECT_NEAR (table.key (47).frequency, c / 3, 1e-9);
    EXPECT_NEAR (table.key (61).frequency, c * 27 / 25, 1e-9);
    EXPECT_NEAR (table.key (59).frequency, c * 25 / 9 / 3, 1e-9);
}

TEST (TuningTable, keysWhoseFrequencyIsNoFiniteNumberStaySilent)
{
    // 99999 cents a degree: 67 degrees above middle C lie some 5600 octaves up.
    const auto table = TuningTable::build (parseScale ("huge\n1\n99999.0\n"), KeyboardMapping::standard());
    // Key 61 is one degree, about 83 octaves, above middle C and still finite.
    EXPECT_TRUE (table.key (60).mapped);
    EXPECT_TRUE (table.key (61).mapped);
    // Key 127 is some 5600 octaves up, past the largest double. Key 0 is about 5000 octaves down,
    // below the smallest positive double, so both must be unmapped.
    EXPECT_FALSE (table.key (127).mapped);
    EXPECT_FALSE (table.key (0).mapped);
}

} // namespace
