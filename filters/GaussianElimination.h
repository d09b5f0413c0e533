#pragma once

#include <cmath>
#include <utility>

namespace dfl
{
    // Solves a x = b in place by Gaussian elimination with partial pivoting: on
    // return b holds x and a is overwritten. A column without a usable pivot
    // (singular or non-finite system) leaves that unknown at 0 and the function
    // returns false; the other unknowns are still solved.
    template <int N>
    bool gaussSolve (double (&a)[N][N], double (&b)[N])
    {
        bool regular = true;
        bool usable[N];

        for (int col = 0; col < N; ++col)
        {
            int pivot = col;
            double best = std::abs (a[col][col]);
            for (int row = col + 1; row < N; ++row)
            {
                const double v = std::abs (a[row][col]);
                if (v > best)
                {
                    best = v;
                    pivot = row;
                }
            }

            usable[col] = best > 0.0 && std::isfinite (best);
            if (! usable[col])
            {
                regular = false;
                continue;
            }

            if (pivot != col)
            {
                for (int k = col; k < N; ++k)
                    std::swap (a[col][k], a[pivot][k]);
                std::swap (b[col], b[pivot]);
            }

            const double inv = 1.0 / a[col][col];
            for (int row = col + 1; row < N; ++row)
            {
                const double f = a[row][col] * inv;
                if (f == 0.0)
                    continue;
                for (int k = col + 1; k < N; ++k)
                    a[row][k] -= f * a[col][k];
                b[row] -= f * b[col];
            }
        }

        for (int row = N - 1; row >= 0; --row)
        {
            if (! usable[row])
            {
                b[row] = 0.0;
                continue;
            }
            double s = b[row];
            for (int k = row + 1; k < N; ++k)
                s -= a[row][k] * b[k];
            b[row] = s / a[row][row];
        }
        return regular;
    }
} // namespace dfl
