#pragma once

#include <bit>
#include <cmath>
#include <cstdint>

namespace dfl
{
    // c ? a : b without a branch, for choices that follow the signal.
    inline double selectIf (bool c, double a, double b)
    {
        const std::uint64_t mask = 0 - (std::uint64_t) c;
        return std::bit_cast<double> ((std::bit_cast<std::uint64_t> (a) & mask) | (std::bit_cast<std::uint64_t> (b) & ~mask));
    }

    // tanh(w) / w near the origin from Lambert's continued fraction cut after
    // the term 15, in z = w^2: relative error below 1e-18 for |w| < 0.55.
    // Both polynomials are evaluated in Estrin's form (pairs of terms in
    // parallel, then combined with z^2), which shortens the chain of dependent
    // operations against Horner's rule.
    inline double tanhRatioNumerator (double z)
    {
        const double z2 = z * z;
        return (36.0 * z + 6930.0) * z2 + (270270.0 * z + 2027025.0);
    }
    inline double tanhRatioDenominator (double z)
    {
        const double z2 = z * z;
        return (z2 + (630.0 * z + 51975.0)) * z2 + (945945.0 * z + 2027025.0);
    }

    // tanh(w) as the quotient n / m, within a few units in the last place of
    // the library's tanh: w itself below |w| = 1e-9, the continued fraction
    // below |w| = 0.55, one exp
    // above (tanh |w| = (1 - e) / (1 + e) with e = exp(-2 |w|)), exactly +-1
    // beyond 22. NaN stays NaN. Callers that divide anyway can fold the
    // division into their own.
    inline void tanhParts (double w, double& n, double& m)
    {
        const double a = std::abs (w);
        if (a < 1e-9)
        {
            // tanh(w) = w (1 - w^2 / 3 ...) rounds to w: a quiet ladder costs nothing.
            n = w;
            m = 1.0;
        }
        else if (a < 0.55)
        {
            const double z = w * w;
            n = w * tanhRatioNumerator (z);
            m = tanhRatioDenominator (z);
        }
        else if (a > 22.0)
        {
            n = std::copysign (1.0, w);
            m = 1.0;
        }
        else
        {
            const double e = std::exp (-2.0 * a);
            n = std::copysign (1.0 - e, w);
            m = 1.0 + e;
        }
    }

    inline double fastTanh (double w)
    {
        double n, m;
        tanhParts (w, n, m);
        return n / m;
    }
} // namespace dfl
