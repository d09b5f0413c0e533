#pragma once

#include <cmath>
#include <cstddef>
#include <utility>

namespace dfl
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
} // namespace dfl
