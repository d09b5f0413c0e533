/*
 * Checks the diode ladder filter's coefficients and its per-sample behaviour. makeFilter sets the
 * rate, cutoff, resonance and mode, then calls calculateCoefficients, so each test starts from a
 * filter that is ready to read through coefficients() or to run through getSample. Tests that
 * change fbHighPassValue afterwards call calculateCoefficients again before reading the taps.
 */
#include "DiodeLadderFilter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <random>

namespace
{

// Four times 44.1 kHz, so a loop of 176400 samples below runs one second of audio.
constexpr double kRate = 176400.0;

// The rate is set before calculateCoefficients because the integrator gain g depends on it; mode
// defaults to 0, the low-pass output.
dfl::DiodeLadderFilter makeFilter (double cutoff, double resonance, double mode = 0.0)
{
    dfl::DiodeLadderFilter f;
    f.setSampleRate (kRate);
    f.cutoff = cutoff;
    f.resonance = resonance;
    f.mode = mode;
    f.calculateCoefficients();
    return f;
}

} // namespace

TEST (DiodeLadderFilter, feedbackGainFollowsTheTablesBelowTheCriticalGain)
{
    struct Case { double cutoff, resonance, k; };
    for (const Case c : { Case { 1000, 1.0, 16.931 },     // min(16.931, 0.98 x 20.754)
                          Case { 300, 1.0, 16.671 },      // min(16.671, 0.98 x 30.769)
                          Case { 200, 1.0, 16.671 },      // below the first knot: the 300 Hz row
                          Case { 20000, 1.0, 16.561 },
                          Case { 1000, 0.0, 0.0 },        // every row starts at 0
                          Case { 5000, 0.0, 0.0 } })
    {
        const auto f = makeFilter (c.cutoff, c.resonance);
        EXPECT_NEAR (f.coefficients().k, c.k, 1e-9) << c.cutoff << " Hz, resonance " << c.resonance;
    }
}

TEST (DiodeLadderFilter, resonanceInterpolatesBetweenTheTableColumns)
{
    // The gain rises with the knob, and between knots it is the linear blend
    // of the two columns at the tapered knob position.
    double last = -1.0;
    // last starts at -1 so the first check, at resonance 0 where k is 0, passes; every later step
    // must raise k strictly.
    for (double r = 0.0; r <= 1.0; r += 0.05)
    {
        const double k = makeFilter (1000, r).coefficients().k;
        EXPECT_GT (k, last) << "resonance " << r;
        last = k;
    }
    // 1 - 0.950213 x 0.5 = 0.5249, and ln(0.5249) / -3 gives rp of about 0.2149. That lies between
    // the columns at 0.2 and 0.4, so k is 3.344 + 0.0743 x 2.782, about 3.551.
    const double rp = std::log (1.0 - 0.950213 * 0.5) / -3.0;   // tapered knob at 0.5
    const double expected = 3.344 + (rp - 0.2) / 0.2 * (6.126 - 3.344);
    EXPECT_NEAR (makeFilter (1000, 0.5).coefficients().k, expected, 1e-9);
}

TEST (DiodeLadderFilter, cutoffsBelow300HzStillSetTheIntegratorGain)
{
    const auto f = makeFilter (200, 0.5);
    // sqrt(2) x tan(pi x 200 / 176400): g still tracks 200 Hz exactly, even though k at this
    // cutoff comes from the 300 Hz row.
    EXPECT_NEAR (f.coefficients().g, 1.41421356237 * std::tan (std::numbers::pi * 200.0 / kRate), 1e-15);
}

TEST (DiodeLadderFilter, withoutCouplingTheHighPassTapsAreThePlainBinomialSet)
{
    auto f = makeFilter (1000, 0.0);
    f.fbHighPassValue = 0.0;   // no feedback high-pass: A = 0
    f.calculateCoefficients();
    const auto& c = f.coefficients();
    EXPECT_EQ (c.A, 0.0);
    EXPECT_DOUBLE_EQ (c.tapU, 0.125);
    EXPECT_DOUBLE_EQ (c.tapM1, -0.5);
    EXPECT_DOUBLE_EQ (c.tapM2, 1.75);
    EXPECT_DOUBLE_EQ (c.tapM3, -3.0);
    EXPECT_DOUBLE_EQ (c.tapM4, 2.625);
    // These taps cancel a constant: 0.125 + 4(-0.5) + 3(1.75) + 2(-3) + 2.625 = 0, which is the
    // same sum the next test checks at every coupling.
    EXPECT_DOUBLE_EQ (c.tapO, 0.0);
}

TEST (DiodeLadderFilter, theHighPassTapsCancelAConstantForAnyCoupling)
{
    // A constant input current u settles the linear ladder at nodes
    // 4u, 3u, 2u, u and the feedback node at u; the taps must sum to zero there.
    for (double cutoff : { 200.0, 1000.0, 8000.0, 20000.0 })
        for (double fbValue : { 57.5, 79.0, 268.0 })
        {
            auto f = makeFilter (cutoff, 0.5);
            f.fbHighPassValue = fbValue;
            f.calculateCoefficients();
            const auto& c = f.coefficients();
            // The weights 4, 3, 2, 1 and the subtracted tapO are the settled node values per unit
            // of input current, as described above.
            const double sum = c.tapU + 4.0 * c.tapM1 + 3.0 * c.tapM2 + 2.0 * c.tapM3 + c.tapM4 - c.tapO;
            EXPECT_NEAR (sum, 0.0, 1e-9) << cutoff << " Hz, value " << fbValue;
        }
}

TEST (DiodeLadderFilter, aConstantInputGivesAHighPassOutputDecayingToZero)
{
    for (double resonance : { 0.0, 1.0 })
    {
        auto f = makeFilter (1000, resonance, 1.0);
        // y starts at 1.0, so the check fails unless the loop has actually driven the output down.
        double y = 1.0;
        for (int n = 0; n < 176400; ++n)
            y = f.getSample (0.5);
        EXPECT_NEAR (y, 0.0, 1e-9) << "resonance " << resonance;
    }
}

TEST (DiodeLadderFilter, resetThenSilenceGivesExactZeros)
{
    for (double mode : { 0.0, 1.0 })
    {
        auto f = makeFilter (2000, 1.0, mode);
        std::mt19937 rng (3);
        std::uniform_real_distribution<double> noise (-3.0, 3.0);
        for (int n = 0; n < 5000; ++n)
            f.getSample (noise (rng));
        // After reset, a silent input must give exact zeros, not a decaying tail, so reset has to
        // clear all of the state that the noise built up.
        f.reset();
        for (int n = 0; n < 5000; ++n)
            ASSERT_EQ (f.getSample (0.0), 0.0) << "mode " << mode << ", sample " << n;
    }
}

TEST (DiodeLadderFilter, aNonFiniteInputIsForgottenOnTheNextSample)
{
    for (double bad : { std::numeric_limits<double>::quiet_NaN(), std::numeric_limits<double>::infinity() })
        for (double mode : { 0.0, 1.0 })
        {
            auto f = makeFilter (1000, 0.8, mode);
            for (int n = 0; n < 100; ++n)
                f.getSample (0.1);
            // A single NaN or infinite sample follows 100 ordinary ones; each of the next 1000
            // outputs must be finite and below 10 in size.
            f.getSample (bad);
            for (int n = 0; n < 1000; ++n)
            {
                const double y = f.getSample (0.1);
                ASSERT_TRUE (std::isfinite (y)) << "after " << bad << ", sample " << n;
                ASSERT_LT (std::abs (y), 10.0);
            }
        }
}

TEST (DiodeLadderFilter, aRateThatIsNotPositiveIsIgnored)
{
    auto f = makeFilter (1000, 0.5);
    const double g = f.coefficients().g;
    f.setSampleRate (0.0);
    f.setSampleRate (-48000.0);
    // Exact equality is used here: a rejected rate must leave both the stored rate and the gain
    // computed from it untouched.
    EXPECT_EQ (f.sampleRate, kRate);
    EXPECT_EQ (f.coefficients().g, g);
}

TEST (DiodeLadderFilter, outputGainFollowsTheUntaperedResonanceAtZeroDrive)
{
    // At drive 0 the gain is the table's second column; the rows switch at
    // 0.6245 and 0.9235 and are interpolated in between.
    struct Case { double resonance, lpDb, hpDb; };
    for (const Case c : { Case { 0.0, 0.22, 0.35 }, Case { 0.6245, 0.05, 0.61 }, Case { 0.9235, 0.09, 0.76 },
                          Case { 1.0, 0.44, 1.23 } })
    {
        const auto f = makeFilter (1000, c.resonance);
        const auto& co = f.coefficients();
        // The table is tabulated in dB, so the 1e-9 tolerance means the knots at 0.6245 and 0.9235
        // are hit exactly rather than interpolated.
        EXPECT_NEAR (20.0 * std::log10 (co.lpGain), c.lpDb, 1e-9) << "resonance " << c.resonance;
        EXPECT_NEAR (20.0 * std::log10 (co.hpGain), c.hpDb, 1e-9) << "resonance " << c.resonance;
    }
}
