// The vectorised exp and tanh of each build of the filters' per-sample code
// (IsaMath) against the exact values, taken in long double.

#include "FilterKernels.h"
#include "KernelPaths.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    // Distance from the exact value in units in the last place of the double nearest to it.
    double ulpError (double got, long double exact)
    {
        const double nearest = (double) exact;
        const double ulp = std::nextafter (std::abs (nearest), HUGE_VAL) - std::abs (nearest);
        return (double) (std::fabs ((long double) got - exact) / ulp);
    }

    // Uniform over a range, denser near 0 and, for exp, across the reduction's
    // switching points (odd multiples of ln2 / 2), where the polynomial runs
    // at the ends of its interval.
    std::vector<double> arguments (double range, bool switchingPoints)
    {
        std::mt19937_64 rng (7);
        std::uniform_real_distribution<double> whole (-range, range), unit (-1.0, 1.0);
        std::uniform_int_distribution<int> multiple (-1021, 1021);
        const double halfLn2 = 0.5 * std::log (2.0);
        std::vector<double> x (1500000);
        for (size_t i = 0; i < x.size(); ++i)
        {
            switch (i % 4)
            {
                case 0: x[i] = whole (rng); break;
                case 1: x[i] = 3.0 * unit (rng); break;
                case 2: x[i] = 1e-6 * unit (rng); break;
                default:
                    x[i] = switchingPoints ? std::clamp ((2 * multiple (rng) + 1) * halfLn2 + 1e-9 * unit (rng), -range, range)
                                           : 0.55 + 1e-3 * unit (rng);
                    break;
            }
        }
        return x;
    }
} // namespace

TEST (ElementaryFunctions, expIsWithinOneAndAHalfUlpOverTheWholeRangeInEachBuild)
{
    // Measured largest: 1.0 ulp (the library's exp: 0.5).
    const std::vector<double> x = arguments (708.0, true);
    forEachKernelPath ([&x] (const std::string& path) {
        std::vector<double> y (x.size());
        dfl::FilterKernels::current().exp (x.data(), y.data(), (int) x.size());
        double worst = 0.0, at = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double e = ulpError (y[i], std::exp ((long double) x[i]));
            if (e > worst)
            {
                worst = e;
                at = x[i];
            }
        }
        EXPECT_LT (worst, 1.5) << path << ", at " << at;
    });
}

TEST (ElementaryFunctions, expKeepsTheEndsOfItsRangeNormalAndGivesExactlyOneAtZero)
{
    forEachKernelPath ([] (const std::string& path) {
        const double x[] = { 708.0, -708.0, 80.0, -80.0, 0.0, -0.0, 1e-300, -1e-300 };
        double y[std::size (x)];
        dfl::FilterKernels::current().exp (x, y, (int) std::size (x));
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_TRUE (std::isnormal (y[i])) << path << ", " << x[i];
            EXPECT_LE (ulpError (y[i], std::exp ((long double) x[i])), 1.5) << path << ", " << x[i];
        }
        for (int i = 4; i < 8; ++i)
            EXPECT_EQ (y[i], 1.0) << path << ", " << x[i];
    });
}

TEST (ElementaryFunctions, tanhIsWithinTwoUlpAndHoldsItsEdgesInEachBuild)
{
    // Measured largest: 1.5 ulp, at the switch between its two forms.
    const std::vector<double> x = arguments (30.0, false);
    forEachKernelPath ([&x] (const std::string& path) {
        std::vector<double> y (x.size());
        dfl::FilterKernels::current().tanh (x.data(), y.data(), (int) x.size());
        double worst = 0.0, at = 0.0;
        for (size_t i = 0; i < x.size(); ++i)
        {
            const double e = ulpError (y[i], std::tanh ((long double) x[i]));
            if (e > worst)
            {
                worst = e;
                at = x[i];
            }
        }
        EXPECT_LE (worst, 2.0) << path << ", at " << at;

        const double inf = std::numeric_limits<double>::infinity();
        const double edges[] = { 0.0, -0.0, 1e-320, 22.5, -40.0, inf, -inf, std::numeric_limits<double>::quiet_NaN() };
        double t[std::size (edges)];
        dfl::FilterKernels::current().tanh (edges, t, (int) std::size (edges));
        EXPECT_EQ (t[0], 0.0);
        EXPECT_TRUE (std::signbit (t[1])) << path;
        EXPECT_EQ (t[2], 1e-320) << path;
        EXPECT_EQ (t[3], 1.0) << path;
        EXPECT_EQ (t[4], -1.0) << path;
        EXPECT_EQ (t[5], 1.0) << path;
        EXPECT_EQ (t[6], -1.0) << path;
        EXPECT_TRUE (std::isnan (t[7])) << path;
    });
}
