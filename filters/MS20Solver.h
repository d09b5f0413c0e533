#pragma once

#include "MS20Circuit.h"

namespace dfl
{
    // Newton's method on the MS-20's circuit, one sample at a time. Each step
    // solves the circuit's linearised equations through their zero pattern
    // (column 1 lives in rows 0 and 1 only, column 4 in rows 4 and 5 only:
    // each is eliminated with the larger of its two entries as pivot, and the
    // 4x4 system left in d0, d2, d3, d5 is solved with partial pivoting), or
    // through the full matrix where that has no usable pivot. The change of
    // the diode pair's junction voltage is limited, the step's components are
    // clamped, and the solve stops once the largest clamped component is
    // below 1e-9, after taking that step, or after 32 steps.
    //
    // Each sample starts from a prediction: the last solution moved by the
    // Newton step that the change of the drive alone asks for, taken with the
    // last sample's Jacobian.
    class MS20Solver
    {
    public:
        using Circuit = MS20Circuit;
        static constexpr int kNodes = Circuit::kNodes;

        template <typename Math>
        void solveSample (const Circuit::Parts& p, const Circuit::Drive& d);

        // Starts again from node voltages u, with no prediction.
        void restart();

        // The step d of J d = -r for residuals r (d holds -r on entry).
        template <typename Math>
        static void solveLoop (const Circuit::Jacobian& j, double (&d)[kNodes]);

        // The elimination of one Jacobian in the pivot order that partial
        // pivoting takes on every ordinary signal: column 1 on row 1, column 4
        // on row 5, then the 4x4 system in d0, d2, d3, d5 on its diagonal
        // (row 0 less row 1's share, row 2, row 3, row 4 less row 5's share).
        // The rows are scaled by the pivots rather than divided by them (the
        // solution is the same), so that the right-hand side's way to the
        // unknowns holds no division: the pivots' reciprocals are taken beside it.
        struct Factors
        {
            double j01, j10, j11, j20, j30, j44, j53, j54, j55;
            double a00, a02, a03;       // row 0 less row 1's share, times j11
            double b2, b3, b5, c2, c3;  // rows 2 and 3 less row 0's share, times a00
            double cc3, cc5;            // row 3 less row 2's share, times b2
            double dd3, dd5;            // row 4 less row 5's share, less row 3's, times cc3
            double inv11, inv54, invA, invB, invC, invD;
        };

        // Factors of a Jacobian; false where partial pivoting would choose
        // another pivot order, or a pivot is zero or not finite.
        template <typename Math>
        static bool factor (const Circuit::Jacobian& j, Factors& f);

        // The step d of J d = -r from the factors (d holds -r on entry).
        template <typename Math>
        static void solveFactored (const Factors& f, double (&d)[kNodes]);

        // Scales a step d so that the diode pair's junction voltage, now
        // probe.vd, changes no faster than a junction may.
        static void limitJunction (const Circuit::Parts& p, const Circuit::Probe& probe, double (&d)[kNodes]);

        [[gnu::noinline]] static void solveFull (const Circuit::Jacobian& j, double (&d)[kNodes]);
        [[gnu::noinline]] static bool solveFour (double (&m)[4][4], double (&b)[4]);

        double u[kNodes] = {};
        double uLast[kNodes] = {};   // one sample earlier
        Circuit::Memory memory {};

        int iterations = 0;
        bool cutShort = false;

        // The per-sample solve spends an allowance of Newton iterations: every
        // sample adds iterationsPerSample to it, it holds at most
        // iterationReserve, and a solve that has spent it stops where it is,
        // as a solve at its iteration limit does. Ordinary signals use two or
        // three iterations a sample and never run it down; a loud input that
        // keeps the solve at its limits sample after sample is held to
        // iterationsPerSample on average, so no block of samples costs more
        // than (iterationReserve + n iterationsPerSample) iterations.
        double iterationsPerSample = 8.0;
        double iterationReserve = 2048.0;
        double allowance = 0.0;

    private:
        Circuit::Jacobian lastJacobian {};  // of the last sample's final step
        Factors lastFactors {};             // and their factors, where lastFactored
        bool lastFactored = false;
        Circuit::Probe lastProbe {};
        double lastA = 0.0;                 // and its low-pass injection
        double lastSources[kNodes] = {};
        bool predictionReady = false;
    };

    // ---------------------------------------------------------------------
    // The per-sample code, a template on the arithmetic (see IsaMath).

    namespace ms20_detail
    {
        // Solves m x = b (x into b) for the 4x4 system left in solveLoop, in
        // d0, d2, d3, d5, whose rows are (m00 m01 m02 0), (m10 m11 m12 m13),
        // (m20 m21 m22 0) and (0 0 m32 m33): Gaussian elimination with partial
        // pivoting, the steps that the zeros make void left out (in columns 0
        // and 1 the last row has nothing to eliminate and never pivots).
        // Returns false, with b untouched, where a pivot is zero or not finite.
        template <typename Math>
        [[gnu::always_inline]] inline bool solveReduced (const double (&m)[4][4], double (&b)[4])
        {
            const auto usable = [] (double best) { return best > 0.0 && best < __builtin_huge_val(); };
            const auto swapRows = [] (double (&x)[4], double (&y)[4]) {
                for (int i = 0; i < 4; ++i)
                {
                    const double t = x[i];
                    x[i] = y[i];
                    y[i] = t;
                }
            };
            const auto swapValues = [] (double& x, double& y) {
                const double t = x;
                x = y;
                y = t;
            };

            double r0[4] = { m[0][0], m[0][1], m[0][2], b[0] };
            double r1[4] = { m[1][0], m[1][1], m[1][2], b[1] };
            double r2[4] = { m[2][0], m[2][1], m[2][2], b[2] };
            double e0 = m[0][3], e1 = m[1][3], e2 = m[2][3]; // column 3 of the first three rows
            double r3[3] = { m[3][2], m[3][3], b[3] };

            // Column 0 among the first three rows.
            double best = __builtin_fabs (r0[0]);
            int pivot = 0;
            if (__builtin_fabs (r1[0]) > best)
            {
                best = __builtin_fabs (r1[0]);
                pivot = 1;
            }
            if (__builtin_fabs (r2[0]) > best)
            {
                best = __builtin_fabs (r2[0]);
                pivot = 2;
            }
            if (! usable (best))
                return false;
            if (pivot == 1)
            {
                swapRows (r0, r1);
                swapValues (e0, e1);
            }
            else if (pivot == 2)
            {
                swapRows (r0, r2);
                swapValues (e0, e2);
            }
            const double inv0 = 1.0 / r0[0];
            {
                const double f1 = r1[0] * inv0, f2 = r2[0] * inv0;
                r1[1] -= f1 * r0[1];
                r1[2] -= f1 * r0[2];
                e1 -= f1 * e0;
                r1[3] -= f1 * r0[3];
                r2[1] -= f2 * r0[1];
                r2[2] -= f2 * r0[2];
                e2 -= f2 * e0;
                r2[3] -= f2 * r0[3];
            }

            // Column 1 between rows 1 and 2.
            if (__builtin_fabs (r2[1]) > __builtin_fabs (r1[1]))
            {
                swapRows (r1, r2);
                swapValues (e1, e2);
            }
            if (! usable (__builtin_fabs (r1[1])))
                return false;
            const double inv1 = 1.0 / r1[1];
            {
                const double f = r2[1] * inv1;
                r2[2] -= f * r1[2];
                e2 -= f * e1;
                r2[3] -= f * r1[3];
            }

            // Column 2 between rows 2 and 3.
            if (__builtin_fabs (r3[0]) > __builtin_fabs (r2[2]))
            {
                swapValues (r2[2], r3[0]);
                swapValues (e2, r3[1]);
                swapValues (r2[3], r3[2]);
            }
            if (! usable (__builtin_fabs (r2[2])))
                return false;
            const double inv2 = 1.0 / r2[2];
            {
                const double f = r3[0] * inv2;
                r3[1] -= f * e2;
                r3[2] -= f * r2[3];
            }

            // Column 3.
            if (! usable (__builtin_fabs (r3[1])))
                return false;
            const double inv3 = 1.0 / r3[1];

            const double x3 = r3[2] * inv3;
            const double x2 = (r2[3] - e2 * x3) * inv2;
            const double x1 = ((r1[3] - r1[2] * x2) - e1 * x3) * inv1;
            const double x0 = (((r0[3] - r0[1] * x1) - r0[2] * x2) - e0 * x3) * inv0;
            b[0] = x0;
            b[1] = x1;
            b[2] = x2;
            b[3] = x3;
            return true;
        }
    } // namespace ms20_detail

    template <typename Math>
    [[gnu::always_inline]] inline bool MS20Solver::factor (const Circuit::Jacobian& j, Factors& f)
    {
        using V4 = typename Math::V4;
        using V2 = typename Math::V2;
        f.j01 = j.j01;
        f.j10 = j.j10;
        f.j11 = j.j11;
        f.j20 = j.j20;
        f.j30 = j.j30;
        f.j44 = j.j44;
        f.j53 = j.j53;
        f.j54 = j.j54;
        f.j55 = j.j55;
        f.a00 = j.j11 * j.j00 - j.j01 * j.j10;
        f.a02 = j.j11 * j.j02;
        f.a03 = j.j11 * j.j03;
        f.b2 = f.a00 * j.j22 - j.j20 * f.a02;
        f.b3 = f.a00 * j.j23 - j.j20 * f.a03;
        f.b5 = f.a00 * j.j25;
        f.c2 = f.a00 * j.j32 - j.j30 * f.a02;
        f.c3 = f.a00 * j.j33 - j.j30 * f.a03;
        f.cc3 = f.b2 * f.c3 - f.c2 * f.b3;
        f.cc5 = -f.c2 * f.b5;
        const double d3 = -j.j44 * j.j53, d5 = j.j54 * j.j45 - j.j44 * j.j55;
        f.dd3 = d3;
        f.dd5 = f.cc3 * d5 - d3 * f.cc5;

        // Partial pivoting's choices, in the scaled rows: each candidate and
        // the pivot carry the same factor, or the factors are put in.
        const auto a = [] (double v) { return __builtin_fabs (v); };
        const bool usual = a (j.j11) >= a (j.j01) && a (j.j44) < a (j.j54) && a (f.a00) >= a (j.j20 * j.j11)
                        && a (f.a00) >= a (j.j30 * j.j11) && a (f.b2) >= a (f.c2) && a (f.cc3 * j.j54) >= a (d3 * f.a00 * f.b2);
        const V4 pivots = { f.a00, f.b2, f.cc3, f.dd5 };
        const V4 inv = 1.0 / pivots;
        const V2 inv2 = 1.0 / V2 { j.j11, j.j54 };
        f.invA = inv[0];
        f.invB = inv[1];
        f.invC = inv[2];
        f.invD = inv[3];
        f.inv11 = inv2[0];
        f.inv54 = inv2[1];
        const double all = ((f.invA * f.invB) * (f.invC * f.invD)) * (f.inv11 * f.inv54);
        return usual && all != 0.0 && __builtin_isfinite (all);
    }

    template <typename Math>
    [[gnu::always_inline]] inline void MS20Solver::solveFactored (const Factors& f, double (&d)[kNodes])
    {
        const double rA = f.j11 * d[0] - f.j01 * d[1];
        const double rB = f.a00 * d[2] - f.j20 * rA;
        const double rC = f.a00 * d[3] - f.j30 * rA;
        const double rCC = f.b2 * rC - f.c2 * rB;
        const double rD = f.j54 * d[4] - f.j44 * d[5];
        const double rDD = f.cc3 * rD - f.dd3 * rCC;
        const double d5 = rDD * f.invD;
        const double d3 = (rCC - f.cc5 * d5) * f.invC;
        const double d2 = ((rB - f.b3 * d3) - f.b5 * d5) * f.invB;
        const double d0 = ((rA - f.a02 * d2) - f.a03 * d3) * f.invA;
        const double d1 = (d[1] - f.j10 * d0) * f.inv11;
        const double d4 = ((d[5] - f.j53 * d3) - f.j55 * d5) * f.inv54;
        d[0] = d0;
        d[1] = d1;
        d[2] = d2;
        d[3] = d3;
        d[4] = d4;
        d[5] = d5;
    }

    template <typename Math>
    [[gnu::always_inline]] inline void MS20Solver::solveLoop (const Circuit::Jacobian& j, double (&d)[kNodes])
    {
        const bool rowOnePivots = __builtin_fabs (j.j11) >= __builtin_fabs (j.j01);
        const bool rowFourPivots = __builtin_fabs (j.j44) >= __builtin_fabs (j.j54);
        if (! ((rowOnePivots ? j.j11 : j.j01) != 0.0 && (rowFourPivots ? j.j44 : j.j54) != 0.0))
        {
            solveFull (j, d);
            return;
        }

        // Column 1: the other row minus f1 times the pivot row, over columns 0, 2, 3, 5.
        const double p10 = rowOnePivots ? j.j10 : j.j00, p11 = rowOnePivots ? j.j11 : j.j01;
        const double p12 = rowOnePivots ? 0.0 : j.j02, p13 = rowOnePivots ? 0.0 : j.j03;
        const double o10 = rowOnePivots ? j.j00 : j.j10, o11 = rowOnePivots ? j.j01 : j.j11;
        const double o12 = rowOnePivots ? j.j02 : 0.0, o13 = rowOnePivots ? j.j03 : 0.0;
        const double dPivot1 = rowOnePivots ? d[1] : d[0], dOther1 = rowOnePivots ? d[0] : d[1];
        const double invP1 = 1.0 / p11;
        const double f1 = o11 * invP1;

        // Column 4: rows 4 and 5 over columns 0, 2, 3, 5 are (0, 0, 0, j45) and (0, 0, j53, j55).
        double m[4][4];
        double rhs3;
        const double invP4 = 1.0 / (rowFourPivots ? j.j44 : j.j54);
        if (rowFourPivots)
        {
            const double f4 = j.j54 * invP4;
            m[3][2] = j.j53;
            m[3][3] = j.j55 - f4 * j.j45;
            rhs3 = d[5] - f4 * d[4];
        }
        else
        {
            const double f4 = j.j44 * invP4;
            m[3][2] = -f4 * j.j53;
            m[3][3] = j.j45 - f4 * j.j55;
            rhs3 = d[4] - f4 * d[5];
        }
        m[3][0] = m[3][1] = 0.0;
        m[0][0] = o10 - f1 * p10;
        m[0][1] = o12 - f1 * p12;
        m[0][2] = o13 - f1 * p13;
        m[0][3] = 0.0;
        m[1][0] = j.j20;
        m[1][1] = j.j22;
        m[1][2] = j.j23;
        m[1][3] = j.j25;
        m[2][0] = j.j30;
        m[2][1] = j.j32;
        m[2][2] = j.j33;
        m[2][3] = 0.0;
        double b[4] = { dOther1 - f1 * dPivot1, d[2], d[3], rhs3 };
        if (! ms20_detail::solveReduced<Math> (m, b))
            solveFour (m, b);

        const double d1 = (dPivot1 - p10 * b[0] - p12 * b[1] - p13 * b[2]) * invP1;
        const double d4 = (rowFourPivots ? d[4] - j.j45 * b[3] : (d[5] - j.j53 * b[2]) - j.j55 * b[3]) * invP4;
        d[0] = b[0];
        d[1] = d1;
        d[2] = b[1];
        d[3] = b[2];
        d[4] = d4;
        d[5] = b[3];
    }

    [[gnu::always_inline]] inline void MS20Solver::limitJunction (const Circuit::Parts& p, const Circuit::Probe& probe,
                                                                    double (&d)[kNodes])
    {
        constexpr double nVt = Circuit::kDiodeNVt;
        const double vd = probe.vd;
        const double predicted = probe.dq * d[5] - d[4];
        const double vdNew = vd + predicted;
        const double sign = vdNew < 0.0 ? -1.0 : 1.0;
        const double vcrit = vdNew > 0.0 ? p.diodeCriticalA : p.diodeCriticalB;
        const double mag = __builtin_fabs (vdNew);
        if (mag > vcrit && __builtin_fabs (mag - sign * vd) > 2.0 * nVt)
        {
            double limited;
            if (sign * vd > 0.0)
            {
                const double ratio = (mag - sign * vd) / nVt + 1.0;
                limited = ratio > 0.0 ? sign * (sign * vd + nVt * std::log (ratio)) : sign * vcrit;
            }
            else
            {
                limited = sign * nVt * std::log (mag / nVt);
            }
            if (predicted != 0.0)
            {
                double scale = (limited - vd) / predicted;
                scale = scale < 0.0 ? 0.0 : (scale > 1.0 ? 1.0 : scale);
                for (int i = 0; i < kNodes; ++i)
                    d[i] *= scale;
            }
        }
    }

    template <typename Math>
    void MS20Solver::solveSample (const Circuit::Parts& p, const Circuit::Drive& drive)
    {
        // The prediction: J (start - u) = -(change of the residuals with the
        // drive): the linear sources' change and the core's slope against the
        // low-pass injection. Where it would move the diode pair's junction by
        // more than 2 nVt, or a node further than a Newton step may go, the
        // linearisation says little: the straight line through the last two
        // solutions instead.
        double start[kNodes];
        bool predicted = false;
        if (predictionReady)
        {
            double delta[kNodes];
            for (int i = 0; i < kNodes; ++i)
                delta[i] = lastSources[i] - drive.src[i];
            const double da = drive.a - lastA;
            delta[0] -= lastJacobian.da0 * da;
            delta[2] -= lastJacobian.da2 * da;
            if (lastFactored)
                solveFactored<Math> (lastFactors, delta);
            else
                solveLoop<Math> (lastJacobian, delta);
            predicted = __builtin_fabs (lastProbe.dq * delta[5] - delta[4]) <= 2.0 * Circuit::kDiodeNVt;
            for (int i = 0; i < kNodes; ++i)
            {
                predicted = predicted && __builtin_fabs (delta[i]) <= (i < 4 ? 0.1 : 2.0);
                start[i] = u[i] + delta[i];
            }
        }
        if (! predicted)
            for (int i = 0; i < kNodes; ++i)
                start[i] = 2.0 * u[i] - uLast[i];
        for (int i = 0; i < kNodes; ++i)
        {
            uLast[i] = u[i];
            u[i] = start[i];
            lastSources[i] = drive.src[i];
        }
        lastA = drive.a;

        const double topUp = allowance + iterationsPerSample;
        allowance = topUp < iterationReserve ? topUp : iterationReserve;
        const int iterationLimit = allowance < 32.0 ? (int) allowance : 32;
        cutShort = false;
        iterations = 0;
        using V4 = typename Math::V4;
        using V2 = typename Math::V2;
        Circuit::Jacobian j;
        Circuit::Probe probe {};
        Factors f;
        bool factored = false;
        for (int iter = 0; iter < 32; ++iter)
        {
            if (iter == iterationLimit)
            {
                cutShort = true;
                break;
            }
            iterations = iter + 1;

            double r[kNodes];
            probe = Circuit::evaluate<Math> (p, drive, u, r, j);
            double d[kNodes];
            for (int i = 0; i < kNodes; ++i)
                d[i] = -r[i];
            factored = factor<Math> (j, f);
            if (factored)
                solveFactored<Math> (f, d);
            else
                solveLoop<Math> (j, d);

            limitJunction (p, probe, d);

            // The step's components held to 0.1 V (core) and 2 V, and the
            // largest of them (a NaN passed over).
            const V4 low = Math::clamp (V4 { d[0], d[1], d[2], d[3] }, -0.1, 0.1);
            const V2 high = Math::clamp (V2 { d[4], d[5] }, -2.0, 2.0);
            Math::store (u, Math::load4 (u) + low);
            Math::store (u + 4, Math::load2 (u + 4) + high);
            const V4 a = Math::max (Math::abs (low), V4 {});
            const V2 b = Math::max (Math::abs (high), Math::max (V2 { a[0], a[1] }, V2 { a[2], a[3] }));
            const double largest = b[0] > b[1] ? b[0] : b[1];
            if (! (largest >= 1e-9))
                break;
        }
        // The linearisation the next sample's prediction takes: the last one,
        // whether or not the solve got all the way.
        if (iterations > 0)
        {
            lastJacobian = j;
            lastFactored = factored;
            if (factored)
                lastFactors = f;
            lastProbe = probe;
            predictionReady = true;
        }
        allowance -= iterations;
    }
} // namespace dfl
