/*
 * Unit tests for the ladder filter at a 176.4 kHz working rate. They cover how cutoff and
 * resonance are clamped, the coefficient g they yield, DC gain in the low- and high-pass mixes,
 * the two branches that form the anti-aliased loop input, and reset. Most tests build a fresh
 * filter, change it through the setters and read its public fields directly. Two set prevU and
 * prevAntideriv by hand and call RunPass so that a chosen branch runs.
 */
#include "TessalyMoog.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <vector>

namespace
{

constexpr float kRate = 176400.0f;

// Runs n samples of a constant through the filter and returns the last output.
float settle (TessalyMoog& f, float x, int n)
{
    float y = 0.0f;
    for (int i = 0; i < n; ++i)
    {
        // Process works in place, so the constant is written back before each call and the output
        // then overwrites it.
        y = x;
        f.Process (&y, 1);
    }
    return y;
}

void setHighPass (TessalyMoog& f)
{
    // The five weights sum to zero, so taps that all sit at the same level cancel, which is what
    // the high-pass DC test relies on.
    const double mix[5] = { 1, -4, 6, -4, 1 };
    std::copy_n (mix, 5, f.outputMix);
}

} // namespace

TEST (TessalyMoog, startsAt1000HzWithResonanceOneTenthInLowPass)
{
    const TessalyMoog f (kRate);
    EXPECT_EQ (f.cutoff, 1000.0f);
    EXPECT_EQ (f.resonance, 0.1f);
    // The float 0.1f widened to double is 0.100000001490116..., and four times that is
    // 0.4000000059604645, so an exact comparison holds.
    EXPECT_EQ (f.k, 0.4000000059604645);
    for (double r : f.ratio)
        EXPECT_EQ (r, 1.0);
    EXPECT_EQ (f.outputMix[4], 1.0);
    EXPECT_EQ (f.outputMix[0] + f.outputMix[1] + f.outputMix[2] + f.outputMix[3], 0.0);
}

TEST (TessalyMoog, aLowWorkingRateCapsTheStartingCutoff)
{
    const TessalyMoog f (2000.0f);
    // 0.45 of 2000 Hz is 900 Hz, which is below the 1000 Hz default, so the starting cutoff is
    // capped there.
    EXPECT_EQ (f.cutoff, 900.0f);
}

TEST (TessalyMoog, cutoffIsHeldBetween10HzAnd045OfTheRate)
{
    struct Case { float in; float stored; };
    // 0.45 of 176400 is 79380. Infinity and NaN both end at that upper limit, and negative values
    // end at the 10 Hz floor.
    for (const Case c : { Case { 5.0f, 10.0f }, Case { -300.0f, 10.0f }, Case { 1000.0f, 1000.0f },
                          Case { 30000.0f, 30000.0f }, Case { 100000.0f, 79380.0f }, Case { INFINITY, 79380.0f }, Case { NAN, 79380.0f } })
    {
        TessalyMoog f (kRate);
        f.SetCutoff (c.in);
        EXPECT_EQ (f.cutoff, c.stored) << "cutoff " << c.in;
        EXPECT_TRUE (std::isfinite (f.g)) << "cutoff " << c.in;
    }
}

TEST (TessalyMoog, theCorrectedCutoffIsLimitedTo049OfTheRate)
{
    TessalyMoog f (kRate);
    f.SetResonance (1.0f);
    f.SetCutoff (100000.0f);
    // At full resonance the corrected cutoff passes 0.49 of the rate, so g is expected to be
    // tan(0.49 pi), to a relative 1e-9.
    EXPECT_NEAR (f.g, std::tan (0.49 * std::numbers::pi), 1e-9 * f.g);
}

TEST (TessalyMoog, resonanceSetsTheFeedbackToFourTimesTheKnobAndKeepsTheCutoff)
{
    TessalyMoog f (kRate);
    f.SetCutoff (2500.0f);
    struct Case { float in; double k; };
    // Resonance is clamped to [0, 1] and NaN gives 0. The stored cutoff must stay at 2500 Hz
    // across every setter call.
    for (const Case c : { Case { 0.0f, 0.0 }, Case { 0.5f, 2.0 }, Case { 1.0f, 4.0 }, Case { 3.0f, 4.0 },
                          Case { -1.0f, 0.0 }, Case { NAN, 0.0 } })
    {
        f.SetResonance (c.in);
        EXPECT_EQ (f.k, c.k) << "resonance " << c.in;
        EXPECT_EQ (f.cutoff, 2500.0f);
    }
}

TEST (TessalyMoog, theCutoffCorrectionFollowsTheResonance)
{
    // Full resonance takes the cubic correction for full resonance, zero
    // resonance the other one, at the same stored cutoff.
    TessalyMoog a (kRate), b (kRate);
    a.SetResonance (0.0f);
    b.SetResonance (1.0f);
    a.SetCutoff (10000.0f);
    b.SetCutoff (10000.0f);
    // With resonance 0 the pA term carries no weight and g follows pB alone. At resonance 1 g
    // follows pA alone.
    const double rho = (double) (10000.0f / kRate);
    const double pA = ((-15.779799 * rho + 1.493155) * rho + 1.92709) * rho + 1.0;
    const double pB = ((-8.333518 * rho + 4.395003) * rho - 0.00476) * rho + 1.0;
    EXPECT_NEAR (a.g, std::tan (std::numbers::pi * pB * 10000.0 / kRate), 1e-12);
    EXPECT_NEAR (b.g, std::tan (std::numbers::pi * pA * 10000.0 / kRate), 1e-12);
}

TEST (TessalyMoog, aSmallDcInputComesOutAtUnityBelowFullResonance)
{
    for (float r : { 0.0f, 0.5f, 0.9f })
    {
        TessalyMoog f (kRate);
        f.SetCutoff (2000.0f);
        f.SetResonance (r);
        // One second of samples at a 1e-3 level, where the saturators are close to linear.
        const float y = settle (f, 1.0e-3f, 176400);
        EXPECT_NEAR (y, 1.0e-3f, 1.0e-8f) << "resonance " << r;
    }
}

TEST (TessalyMoog, atFullResonanceASmallDcInputStillAveragesToUnity)
{
    // k = 4 sits at the oscillation limit; the half-sample lag of the
    // anti-aliased input tips the loop into a faint limit cycle around the DC
    // level, whose mean stays at the input thanks to the (1 + k) input gain.
    for (float cutoff : { 100.0f, 1000.0f, 2000.0f })
    {
        TessalyMoog f (kRate);
        f.SetCutoff (cutoff);
        f.SetResonance (1.0f);
        settle (f, 1.0e-3f, 176400);
        double sum = 0.0;
        // Each call runs a single sample, so the sum averages exactly one second of output.
        for (int n = 0; n < 176400; ++n)
            sum += settle (f, 1.0e-3f, 1);
        EXPECT_NEAR (sum / 176400.0, 1.0e-3, 2.0e-5) << cutoff << " Hz";
    }
}

TEST (TessalyMoog, equalSuccessiveLoopInputsTakeTheMidpointSaturator)
{
    TessalyMoog f (kRate);
    f.SetResonance (0.0f);   // k = 0: with zero states the loop input is x
    const TessalyMoog::LoopGains gains = f.currentGains();
    for (double u : { 0.3, -1.7, 4.0 })
    {
        // The antiderivative is set to match prevU, so the pass sees a consistent history.
        f.prevU = u;
        f.prevAntideriv = TessalyTanhSat::logCosh (u * f.invSatScale) * f.satScaleSq;
        const auto r = f.RunPass (u, gains);
        EXPECT_EQ (r.u, u);
        EXPECT_EQ (r.b, f.satScale * TessalyTanhSat::curve (u * f.invSatScale)) << "u " << u;

        // Just inside the threshold the midpoint is still used.
        f.prevU = u - 6.0e-5;
        EXPECT_EQ (f.RunPass (u, gains).b, f.satScale * TessalyTanhSat::curve (0.5 * (u + f.prevU) * f.invSatScale));
    }
}

TEST (TessalyMoog, theAntiderivativeQuotientMatchesTheSaturatorBetweenTheInputs)
{
    TessalyMoog f (kRate);
    f.SetResonance (0.0f);
    const TessalyMoog::LoopGains gains = f.currentGains();
    for (double u : { 0.01, 0.5, -2.0, 30.0 })
    {
        // A 1e-3 step keeps the pass on the quotient branch. The quotient differs from the
        // saturator at the midpoint by roughly the step squared, well inside 1e-6.
        const double prev = u - 1.0e-3;
        f.prevU = prev;
        f.prevAntideriv = TessalyTanhSat::logCosh (prev * f.invSatScale) * f.satScaleSq;
        const double mid = f.satScale * std::tanh (0.5 * (u + prev) * f.invSatScale);
        EXPECT_NEAR (f.RunPass (u, gains).b, mid, 1.0e-6) << "u " << u;
    }
}

TEST (TessalyMoog, theHighPassMixRemovesDc)
{
    for (float r : { 0.0f, 0.5f, 1.0f })
    {
        TessalyMoog f (kRate);
        f.SetCutoff (500.0f);
        f.SetResonance (r);
        setHighPass (f);
        EXPECT_NEAR (settle (f, 0.1f, 176400), 0.0f, 1.0e-6f) << "resonance " << r;
    }
}

TEST (TessalyMoog, resetThenSilenceGivesExactZeros)
{
    TessalyMoog f (kRate);
    f.SetCutoff (3000.0f);
    f.SetResonance (1.0f);
    std::mt19937 rng (7);
    std::uniform_real_distribution<float> noise (-2.0f, 2.0f);
    std::vector<float> buffer (4096);
    for (float& x : buffer)
        x = noise (rng);
    f.Process (buffer.data(), (unsigned) buffer.size());

    // After reset the ratios must be back at 1 and the state cleared, so zeros in give exact zeros
    // out, while the cutoff set earlier is kept.
    f.reset();
    for (double r : f.ratio)
        EXPECT_EQ (r, 1.0);
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    f.Process (buffer.data(), (unsigned) buffer.size());
    for (float y : buffer)
        ASSERT_EQ (y, 0.0f);
    EXPECT_EQ (f.cutoff, 3000.0f);
}
