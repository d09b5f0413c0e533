#include "ExpPair.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace
{
    // Distance from the exact value (taken in long double) in units in the
    // last place of the double nearest to it.
    double ulpError (double got, long double exact)
    {
        const double nearest = (double) exact;
        const double ulp = std::nextafter (std::abs (nearest), HUGE_VAL) - std::abs (nearest);
        return (double) (std::fabs ((long double) got - exact) / ulp);
    }
} // namespace

TEST (ExpPair, bothHalvesAreWithinAboutOneUlpOverTheWholeRange)
{
    // Uniform over the whole range, and denser near 0 and across the
    // reduction's switching points (odd multiples of ln2 / 2), where the
    // polynomial runs at the ends of its interval. Measured largest error:
    // 1.04 ulp for either half (the library's exp: 0.5).
    std::mt19937_64 rng (7);
    std::uniform_real_distribution<double> whole (-708.0, 708.0), unit (-1.0, 1.0);
    std::uniform_int_distribution<int> multiple (-1021, 1021);
    const double halfLn2 = 0.5 * std::log (2.0);

    double worstPlus = 0.0, worstMinus = 0.0;
    for (int i = 0; i < 1500000; ++i)
    {
        double x = 0.0;
        switch (i % 3)
        {
            case 0: x = whole (rng); break;
            case 1: x = 3.0 * unit (rng); break;
            default: x = std::clamp ((2 * multiple (rng) + 1) * halfLn2 + 1e-9 * unit (rng), -708.0, 708.0); break;
        }
        double plus = 0.0, minus = 0.0;
        dfl::expPair (x, plus, minus);
        worstPlus = std::max (worstPlus, ulpError (plus, std::exp ((long double) x)));
        worstMinus = std::max (worstMinus, ulpError (minus, std::exp (-(long double) x)));
    }
    EXPECT_LT (worstPlus, 1.5);
    EXPECT_LT (worstMinus, 1.5);
}

TEST (ExpPair, theEndsOfTheRangeStayNormalAndZeroGivesExactlyOne)
{
    for (const double x : { 708.0, -708.0, 80.0, -80.0 })
    {
        SCOPED_TRACE (x);
        double plus = 0.0, minus = 0.0;
        dfl::expPair (x, plus, minus);
        EXPECT_TRUE (std::isnormal (plus) && std::isnormal (minus));
        EXPECT_LE (ulpError (plus, std::exp ((long double) x)), 1.5);
        EXPECT_LE (ulpError (minus, std::exp (-(long double) x)), 1.5);
    }
    for (const double zero : { 0.0, -0.0 })
    {
        double plus = 0.0, minus = 0.0;
        dfl::expPair (zero, plus, minus);
        EXPECT_EQ (plus, 1.0);
        EXPECT_EQ (minus, 1.0);
    }
}
