/*
 * Evaluates a knob-to-pot map by monotone cubic Hermite interpolation and computes the resonance
 * pot's log taper. evalResonanceMap finds the interval holding the clamped knob, gets the slopes
 * at its two knots from knotSlope, and blends values and slopes with the Hermite basis.
 */
#include "ResonanceMap.h"

#include <algorithm>
#include <cmath>

namespace dfl
{
    namespace
    {
        double secant (const ResonanceMap& m, int j)
        {
            return (m.y[j + 1] - m.y[j]) / (m.x[j + 1] - m.x[j]);
        }

        // Slope of the interpolant at knot j.
        double knotSlope (const ResonanceMap& m, int j)
        {
            if (j == 0)
                return secant (m, 0);
            if (j == 10)
                return secant (m, 9);

            const double dLeft = secant (m, j - 1);
            const double dRight = secant (m, j);
            // Secants of opposite sign, or a zero one, mark a local extremum or flat spot: slope 0
            // stops overshoot there and keeps both secants nonzero for the division below.
            if (dLeft * dRight <= 0.0)
                return 0.0;

            const double hLeft = m.x[j] - m.x[j - 1];
            const double hRight = m.x[j + 1] - m.x[j];
            const double w1 = 2.0 * hRight + hLeft;
            const double w2 = hRight + 2.0 * hLeft;
            // Harmonic mean of the secants weighted by interval widths; with equal widths it is 2
            // / (1/dLeft + 1/dRight), so secants 1 and 3 give 1.5.
            return (w1 + w2) / (w1 / dLeft + w2 / dRight);
        }
    } // namespace

    double evalResonanceMap (const ResonanceMap& map, double knob)
    {
        const double c = knob > 0.0 ? std::min (1.0, knob) : 0.0;

        int k = 9;
        for (int i = 0; i < 10; ++i)
        {
            if (c <= map.x[i + 1])
            {
                k = i;
                break;
            }
        }

        const double h = map.x[k + 1] - map.x[k];
        const double t = (c - map.x[k]) / h;
        const double t2 = t * t;
        const double t3 = t2 * t;

        const double value = (2.0 * t3 - 3.0 * t2 + 1.0) * map.y[k]
                           + (t3 - 2.0 * t2 + t) * h * knotSlope (map, k)
                           + (3.0 * t2 - 2.0 * t3) * map.y[k + 1]
                           + (t3 - t2) * h * knotSlope (map, k + 1);
        return std::clamp (value, 0.0, 1.0);
    }

    double resonancePotTaper (double position)
    {
        const double p = position > 0.0 ? std::min (1.0, position) : 0.0;
        return std::log (1.0 - 0.950213 * p) / -3.0;
    }
} // namespace dfl
