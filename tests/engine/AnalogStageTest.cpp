/*
 * Tests pss::AnalogStage at the chip rate. Bypass must pass samples bit for bit, and the chain of
 * two low-passes and two high-passes must invert a step and then settle. reset and toggling must
 * handle the kept filter states as described, and every section's coefficients must match a
 * prewarped bilinear transform. preparedStage, run and noise build the fixtures, and sectionGain
 * evaluates one first-order section's response so corner and pass-band gains can be checked.
 */
#include "AnalogStage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <cstdint>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

using pss::AnalogStage;

namespace
{
    // About 57291.67 samples per second; the one-second test truncates it to 57291 samples.
    constexpr double kChipRate = 171875.0 / 3.0;

    AnalogStage preparedStage()
    {
        AnalogStage s;
        s.prepare (kChipRate);
        return s;
    }

    std::vector<float> run (AnalogStage& s, const std::vector<float>& in)
    {
        std::vector<float> out;
        out.reserve (in.size());
        for (float x : in)
            out.push_back (s.process (x));
        return out;
    }

    std::vector<float> noise (int n, unsigned seed)
    {
        std::mt19937 rng (seed);
        std::uniform_real_distribution<float> dist (-1.0f, 1.0f);
        std::vector<float> v ((std::size_t) n);
        for (auto& x : v)
            x = dist (rng);
        return v;
    }

    // |H| of one section at frequency f.
    double sectionGain (const AnalogStage::Section& s, double f, double rate)
    {
        // z^-1 on the unit circle at angle 2 pi f / rate; the section's response is (b0 + b1 z^-1)
        // / (1 + a1 z^-1).
        const auto zInv = std::polar (1.0, -2.0 * std::numbers::pi * f / rate);
        return std::abs ((double (s.b0) + double (s.b1) * zInv) / (1.0 + double (s.a1) * zInv));
    }
} // namespace

TEST (AnalogStage, bypassPassesSamplesBitForBit)
{
    auto s = preparedStage();
    s.enabled = false;
    // Signed zero, a denormal, a huge value, infinity and NaN are compared as bit patterns, since
    // NaN never equals itself and -0 equals 0 under ==.
    const float inputs[] = { 0.0f, -0.0f, 0.25f, -1.0f, 1e-42f, 3.0e38f,
                             std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN() };
    for (float x : inputs)
        EXPECT_EQ (std::bit_cast<std::uint32_t> (s.process (x)), std::bit_cast<std::uint32_t> (x)) << x;
}

TEST (AnalogStage, constantInputDecaysToZero)
{
    auto s = preparedStage();
    const auto y = run (s, std::vector<float> ((std::size_t) kChipRate, 0.8f));   // one second
    // A constant input must die away because the two high-passes block it.
    EXPECT_LT (std::abs (y.back()), 1e-6f);
}

TEST (AnalogStage, stepGivesAnInitiallyNegativeOutput)
{
    auto s = preparedStage();
    const auto y = run (s, std::vector<float> (200, 1.0f));
    for (std::size_t n = 0; n < y.size(); ++n)
        ASSERT_LT (y[n], 0.0f) << n;
    // The low-passes reach the inverted step within a few samples, before the
    // high-passes (3.4 Hz and 15.9 Hz) pull it back towards zero.
    EXPECT_LT (*std::min_element (y.begin(), y.end()), -0.95f);
    EXPECT_GT (y[199], y[20]);
}

TEST (AnalogStage, resetForgetsThePast)
{
    auto used = preparedStage();
    auto fresh = preparedStage();
    run (used, noise (5000, 1));
    used.reset();
    const auto probe = noise (3000, 2);
    // The vectors compare exactly, so reset must restore every state bit for bit, not just
    // approximately.
    EXPECT_EQ (run (used, probe), run (fresh, probe));
}

TEST (AnalogStage, switchingBackOnResumesFromTheKeptStates)
{
    auto toggled = preparedStage();
    auto steady = preparedStage();
    const auto before = noise (2000, 3), during = noise (500, 4), after = noise (2000, 5);
    run (toggled, before);
    run (steady, before);
    toggled.enabled = false;
    // While disabled the stage returns its input unchanged and, as the final comparison requires,
    // leaves its filter states as they were.
    EXPECT_EQ (run (toggled, during), during);
    toggled.enabled = true;
    EXPECT_EQ (run (toggled, after), run (steady, after));
}

TEST (AnalogStage, coefficientsArePrewarpedBilinearSections)
{
    const auto s = preparedStage();
    struct Row { const AnalogStage::Section& section; double tau; bool lowPass; double cornerHz; };
    const Row rows[] = { { s.lowPass1, 22e-6, true, 7234.32 }, { s.highPass1, 47e-3, false, 3.386 },
                         { s.lowPass2, 10.34e-6, true, 15392.16 }, { s.highPass2, 10e-3, false, 15.915 } };
    for (const auto& row : rows)
    {
        // k is the tangent of 1/(2 tau) over the rate, the prewarped corner; e.g. tau 10e-3 puts
        // the corner at 1/(2 pi tau) = 15.915 Hz, the row's cornerHz.
        const double k = std::tan (1.0 / (2.0 * row.tau) / kChipRate);
        const double b0 = row.lowPass ? k / (k + 1.0) : 1.0 / (k + 1.0);
        EXPECT_EQ (row.section.b0, float (b0)) << row.tau;
        EXPECT_EQ (row.section.b1, float (row.lowPass ? b0 : -b0)) << row.tau;
        EXPECT_EQ (row.section.a1, float ((k - 1.0) / (k + 1.0))) << row.tau;
        EXPECT_EQ (row.section.x1, 0.0f);
        EXPECT_EQ (row.section.y1, 0.0f);

        // 3 dB down at the corner, unity far into the pass band.
        EXPECT_NEAR (sectionGain (row.section, row.cornerHz, kChipRate), std::sqrt (0.5), 1e-4) << row.tau;
        // At 0 Hz z^-1 is 1, and a low-pass gives 2 b0 / (1 + a1) = 1; at half the rate z^-1 is
        // -1, and a high-pass gives 2 b0 / (1 - a1) = 1.
        EXPECT_NEAR (sectionGain (row.section, row.lowPass ? 0.0 : kChipRate / 2, kChipRate), 1.0, 1e-6) << row.tau;
    }
}

TEST (AnalogStage, unusableRatesKeepTheStageStable)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Zero, negative and NaN rates, and rates whose half lies below a low-pass corner (7234 or
    // 15392 Hz), must still give finite output below 10.
    for (double rate : { 0.0, -48000.0, nan, 8000.0, 22050.0 })
    {
        AnalogStage s;
        s.prepare (rate);
        const auto y = run (s, noise (20000, 6));
        for (float v : y)
            ASSERT_TRUE (std::isfinite (v) && std::abs (v) < 10.0f) << rate;
    }
}
