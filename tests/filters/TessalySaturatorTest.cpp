#include "TessalyMoog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <numbers>
#include <random>
#include <vector>

namespace
{

using Fast = TessalyTanhSat;
using Libm = TessalyLibmTanhSat;

double relativeError (double a, double b)
{
    return a == b ? 0.0 : std::abs (a - b) / std::max (std::abs (b), std::numeric_limits<double>::min());
}

// Arguments from 1e-12 to 40 in both signs, dense around the switch at 0.55.
std::vector<double> arguments()
{
    std::vector<double> w;
    for (double a = 1e-12; a < 40.0; a *= 1.0007)
    {
        w.push_back (a);
        w.push_back (-a);
    }
    for (int i = -2000; i <= 2000; ++i)
        w.push_back (0.55 + i * 1e-6);
    return w;
}

// Drives two ladders, on the fast and the library curve, through the same
// settings and input; returns the largest difference of the float outputs,
// the largest part of it beyond one unit in the last place (doubles that
// differ in their last bits may round to neighbouring floats), and the
// largest difference of the double output of stage four.
struct Difference { double output = 0, outputBeyondUlp = 0, stage4 = 0; };

template <typename Input, typename Control>
Difference ladderDifference (int samples, Input input, Control control, bool highPass)
{
    TessalyMoogT<Fast> fast (176400.0f);
    TessalyMoogT<Libm> libm (176400.0f);
    if (highPass)
    {
        const double mix[5] = { 1, -4, 6, -4, 1 };
        std::copy_n (mix, 5, fast.outputMix);
        std::copy_n (mix, 5, libm.outputMix);
    }
    Difference worst;
    for (int n = 0; n < samples; ++n)
    {
        if (n % 9 == 0)
        {
            control (n, fast);
            control (n, libm);
        }
        float a = input (n), b = a;
        fast.Process (&a, 1);
        libm.Process (&b, 1);
        EXPECT_TRUE (std::isfinite (a));
        const double apart = std::abs ((double) a - (double) b);
        const double ulp = (double) std::nextafter (std::abs (b), std::numeric_limits<float>::infinity()) - std::abs (b);
        worst.output = std::max (worst.output, apart);
        worst.outputBeyondUlp = std::max (worst.outputBeyondUlp, apart - ulp);
        worst.stage4 = std::max (worst.stage4, std::abs (fast.prevY4 - libm.prevY4));
    }
    return worst;
}

} // namespace

TEST (TessalySaturator, curveAndSecantStayWithinAFewUlpOfTheLibrary)
{
    double worstCurve = 0.0, worstSecant = 0.0;
    for (double w : arguments())
    {
        worstCurve = std::max (worstCurve, relativeError (Fast::curve (w), Libm::curve (w)));
        worstSecant = std::max (worstSecant, relativeError (Fast::secant (w), Libm::secant (w)));

        double sec = 0.0, lc = 0.0;
        Fast::secantAndLogCosh (w, sec, lc);
        EXPECT_EQ (sec, Fast::secant (w)) << w;
        EXPECT_EQ (lc, Libm::logCosh (w)) << w;
    }
    std::printf ("largest relative difference: curve %.3g, secant %.3g\n", worstCurve, worstSecant);
    EXPECT_LT (worstCurve, 1e-15);
    EXPECT_LT (worstSecant, 1e-15);
}

TEST (TessalySaturator, edgesOfTheCurve)
{
    EXPECT_EQ (Fast::curve (0.0), 0.0);
    EXPECT_EQ (Fast::secant (0.0), 1.0);
    EXPECT_EQ (Fast::curve (1e300), 1.0);
    EXPECT_EQ (Fast::curve (-std::numeric_limits<double>::infinity()), -1.0);
    EXPECT_TRUE (std::isnan (Fast::curve (std::numeric_limits<double>::quiet_NaN())));
    EXPECT_TRUE (std::isnan (Fast::secant (std::numeric_limits<double>::quiet_NaN())));
    // Odd, and monotone across the switch between its two forms.
    EXPECT_EQ (Fast::curve (-0.7), -Fast::curve (0.7));
    EXPECT_LE (Fast::curve (std::nextafter (0.55, 0.0)), Fast::curve (0.55));
}

TEST (TessalySaturator, ladderOnTheFastCurveMatchesTheLibraryCurve)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> loud (-10.0f, 10.0f);
    std::vector<float> noise (100000);
    for (float& x : noise)
        x = loud (rng);

    struct Case { const char* what; double limit; Difference difference; };
    std::vector<Case> cases;
    for (bool highPass : { false, true })
    {
        for (float resonance : { 0.0f, 0.5f, 1.0f })
        {
            // Loud noise with the cutoff swept from 20 Hz to 20 kHz and back.
            const Difference sweep = ladderDifference (
                (int) noise.size(), [&] (int n) { return noise[(size_t) n]; },
                [&] (int n, auto& f) {
                    const double t = (double) (n % 20000) / 20000.0;
                    f.SetCutoff ((float) (20.0 * std::pow (1000.0, t < 0.5 ? 2 * t : 2 - 2 * t)));
                    f.SetResonance (resonance);
                },
                highPass);
            cases.push_back ({ "loud sweep", 1e-12, sweep });

            // Small sines at 1 kHz cutoff, as in a response measurement.
            for (double hz : { 100.0, 1000.0, 5000.0 })
            {
                const Difference small = ladderDifference (
                    40000, [&] (int n) { return (float) (1e-3 * std::sin (2.0 * std::numbers::pi * hz * n / 176400.0)); },
                    [&] (int, auto& f) { f.SetCutoff (1000.0f); f.SetResonance (resonance); }, highPass);
                cases.push_back ({ "small sine", 1e-10, small });
            }
        }
    }
    // Limits: far below the ladder's Newton tolerance of 1e-10 for the loud
    // case; for the small sines (amplitude 1e-3) 140 dB below the signal. The
    // small-signal difference comes from the antiderivative quotient, whose
    // numerator is a difference of two nearly equal log cosh values: an
    // ulp of change in u moves it by about 1e-16 / |du| whichever curve runs.
    for (const auto& c : cases)
    {
        std::printf ("%s: largest difference %.3g (float output), %.3g (stage four)\n", c.what,
                     c.difference.output, c.difference.stage4);
        EXPECT_LT (c.difference.stage4, c.limit) << c.what;
        EXPECT_LT (c.difference.outputBeyondUlp, c.limit * 100.0) << c.what;
    }
}
