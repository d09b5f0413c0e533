#pragma once

// Plain copies of the numerical helpers the circuit models were first written
// with: Gaussian elimination with partial pivoting and the rational tanh. The
// reference models use these, so a change to the library's helpers shows up
// as a difference from them.

#include <cmath>
#include <cstddef>
#include <utility>

namespace reference
{
    // Solves a x = b in place by Gaussian elimination with partial pivoting: on
    // return b holds x and a is overwritten. A column without a usable pivot
    // (singular or non-finite system) leaves that unknown at 0 and the function
    // returns false; the other unknowns are still solved.
    template <std::size_t Size>
    bool gaussSolve (double (&a)[Size][Size], double (&b)[Size])
    {
        constexpr int N = static_cast<int> (Size);
        bool regular = true;
        double invPivot[Size];

        for (int col = 0; col < N; ++col)
        {
            int pivot = col;
            double best = std::abs (a[col][col]);
#pragma GCC unroll 8
            for (int row = col + 1; row < N; ++row)
            {
                const double v = std::abs (a[row][col]);
                if (v > best)
                {
                    best = v;
                    pivot = row;
                }
            }

            if (! (best > 0.0 && best < HUGE_VAL))
            {
                regular = false;
                invPivot[col] = 0.0;
                continue;
            }

            if (pivot != col)
            {
#pragma GCC unroll 8
                for (int k = col; k < N; ++k)
                    std::swap (a[col][k], a[pivot][k]);
                std::swap (b[col], b[pivot]);
            }

            const double inv = 1.0 / a[col][col];
            invPivot[col] = inv;
#pragma GCC unroll 8
            for (int row = col + 1; row < N; ++row)
            {
                const double f = a[row][col] * inv;
#pragma GCC unroll 8
                for (int k = col + 1; k < N; ++k)
                    a[row][k] -= f * a[col][k];
                b[row] -= f * b[col];
            }
        }

        for (int row = N - 1; row >= 0; --row)
        {
            double s = b[row];
#pragma GCC unroll 8
            for (int k = row + 1; k < N; ++k)
                s -= a[row][k] * b[k];
            b[row] = s * invPivot[row];
        }
        return regular;
    }

    // tanh(w) / w near the origin from Lambert's continued fraction cut after
    // the term 15, in z = w^2: relative error below 1e-18 for |w| < 0.55.
    inline double tanhRatioNumerator (double z) { return ((36.0 * z + 6930.0) * z + 270270.0) * z + 2027025.0; }
    inline double tanhRatioDenominator (double z) { return (((z + 630.0) * z + 51975.0) * z + 945945.0) * z + 2027025.0; }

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
} // namespace reference
