#pragma once

#include "MS20Circuit.h"

namespace dfl
{
    // Newton's method on the MS-20's circuit, one sample at a time. Each step
    // solves the circuit's linearised equations through their zero pattern:
    // node 6 (the amplifier's output) through its own equation, nodes 1 and 4
    // through rows 1 and 4, node 5 through row 5; what is left is a 3x3
    // system in d0, d2, d3, solved by Cramer's rule, so that the whole step
    // waits for one division. Where that system or a pivot is singular or not
    // finite, the full matrix is solved by Gaussian elimination with partial
    // pivoting instead. The change of the diode pair's junction voltage is
    // limited, the step's components are clamped, and the solve stops once the
    // largest component is below 1e-9, after taking that step, or after 32
    // steps.
    //
    // Each sample starts from a prediction: the last solution moved by the
    // Newton step that the change of the drive alone asks for, taken with the
    // last sample's linearisation. A step taken close to the solution (the
    // one before it moved less than kChordReach) reuses the linearisation of
    // the step before instead of a new one: the step it finds differs from
    // Newton's by a part in a thousand of itself at most, and saves the
    // elimination.
    class MS20Solver
    {
    public:
        using Circuit = MS20Circuit;
        static constexpr int kNodes = Circuit::kNodes;
        static constexpr double kTolerance = 1e-9;  // volts
        static constexpr double kChordReach = 1e-5; // volts

        template <typename Math>
        void solveSample (const Circuit::Parts& p, const Circuit::Drive& d);

        // Starts again from node voltages u, with no prediction.
        void restart();

        // The elimination of one Jacobian (see above). Row 0 with node 1 put
        // in is scaled by j11, row 5 with node 4 put in by j44, row 2 with
        // node 5 put in by p55; adj is the adjugate of the 3x3 system left.
        struct Factors
        {
            double j01, j10, j26, j46, j65, j54;
            double j25, j45;            // node 6's share of rows 2 and 4, through node 5
            double j11, j44;
            double p55, q53;            // row 5 with node 4 put in: p55 d5 + q53 d3
            double adj[3][3];
            double invDet, invP55, inv11, inv44;
        };

        // Factors of a Jacobian; false where a pivot or the 3x3 system's
        // determinant is zero or not finite.
        template <typename Math>
        static bool factor (const Circuit::Jacobian& j, Factors& f);

        // The step d of J d = -r from the factors.
        template <typename Math>
        static void solveFactored (const Factors& f, const double* r, double* d);

        // The same by Gaussian elimination on the full matrix.
        [[gnu::noinline]] static void solveFull (const Circuit::Jacobian& j, const double* r, double* d);

        // Scales a step d so that the diode pair's junction voltage, now
        // probe.vd, changes no faster than a junction may.
        static void limitJunction (const Circuit::Parts& p, const Circuit::Probe& probe, double (&d)[kNodes]);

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
        Factors factors {};                 // of the last linearisation
        bool factored = false;              // factors hold it, else unfactored does
        Circuit::Jacobian unfactored {};
        double lastDa0 = 0.0, lastDa2 = 0.0; // its slopes against the low-pass injection
        Circuit::Probe lastProbe {};
        double lastA = 0.0;                 // and its low-pass injection
        double lastSources[kNodes] = {};
        bool predictionReady = false;
    };

    // ---------------------------------------------------------------------
    // The per-sample code, a template on the arithmetic (see IsaMath).

    template <typename Math>
    [[gnu::always_inline]] inline bool MS20Solver::factor (const Circuit::Jacobian& j, Factors& f)
    {
        using V4 = typename Math::V4;
        const double j25 = j.j26 * j.j65, j45 = j.j46 * j.j65;
        const double a00 = j.j11 * j.j00 - j.j01 * j.j10;
        const double a02 = j.j11 * j.j02, a03 = j.j11 * j.j03;
        const double p55 = j.j44 * j.j55 - j.j54 * j45;
        const double q53 = j.j44 * j.j53;
        const double a20 = p55 * j.j20, a22 = p55 * j.j22, a23 = p55 * j.j23 - j25 * q53;
        const double a30 = j.j30, a32 = j.j32, a33 = j.j33;

        f.adj[0][0] = a22 * a33 - a23 * a32;
        f.adj[1][0] = a23 * a30 - a20 * a33;
        f.adj[2][0] = a20 * a32 - a22 * a30;
        f.adj[0][1] = a03 * a32 - a02 * a33;
        f.adj[1][1] = a00 * a33 - a03 * a30;
        f.adj[2][1] = a02 * a30 - a00 * a32;
        f.adj[0][2] = a02 * a23 - a03 * a22;
        f.adj[1][2] = a03 * a20 - a00 * a23;
        f.adj[2][2] = a00 * a22 - a02 * a20;
        const double det = (a00 * f.adj[0][0] + a02 * f.adj[1][0]) + a03 * f.adj[2][0];

        const V4 inv = 1.0 / V4 { det, p55, j.j11, j.j44 };
        f.invDet = inv[0];
        f.invP55 = inv[1];
        f.inv11 = inv[2];
        f.inv44 = inv[3];
        f.j01 = j.j01;
        f.j10 = j.j10;
        f.j26 = j.j26;
        f.j46 = j.j46;
        f.j65 = j.j65;
        f.j54 = j.j54;
        f.j25 = j25;
        f.j45 = j45;
        f.j11 = j.j11;
        f.j44 = j.j44;
        f.p55 = p55;
        f.q53 = q53;
        const double all = (inv[0] * inv[1]) * (inv[2] * inv[3]);
        return all != 0.0 && __builtin_isfinite (all);
    }

    template <typename Math>
    [[gnu::always_inline]] inline void MS20Solver::solveFactored (const Factors& f, const double* r, double* d)
    {
        const double b1 = -r[1], b3 = -r[3];
        const double b2 = -r[2] - f.j26 * r[6], b4 = -r[4] - f.j46 * r[6];
        const double b0 = f.j11 * -r[0] - f.j01 * b1;
        const double b5 = f.j44 * -r[5] - f.j54 * b4;
        const double b2s = f.p55 * b2 - f.j25 * b5;
        const double d0 = ((f.adj[0][0] * b0 + f.adj[0][1] * b2s) + f.adj[0][2] * b3) * f.invDet;
        const double d2 = ((f.adj[1][0] * b0 + f.adj[1][1] * b2s) + f.adj[1][2] * b3) * f.invDet;
        const double d3 = ((f.adj[2][0] * b0 + f.adj[2][1] * b2s) + f.adj[2][2] * b3) * f.invDet;
        const double d5 = (b5 - f.q53 * d3) * f.invP55;
        d[0] = d0;
        d[1] = (b1 - f.j10 * d0) * f.inv11;
        d[2] = d2;
        d[3] = d3;
        d[4] = (b4 - f.j45 * d5) * f.inv44;
        d[5] = d5;
        d[6] = r[6] + f.j65 * d5;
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
            double change[kNodes], delta[kNodes];
            for (int i = 0; i < kNodes; ++i)
                change[i] = drive.src[i] - lastSources[i];
            const double da = drive.a - lastA;
            change[0] += lastDa0 * da;
            change[2] += lastDa2 * da;
            if (factored)
                solveFactored<Math> (factors, change, delta);
            else
                solveFull (unfactored, change, delta);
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
        Circuit::Probe probe {};
        double moved = HUGE_VAL; // the largest component of the last step
        for (int iter = 0; iter < 32; ++iter)
        {
            if (iter == iterationLimit)
            {
                cutShort = true;
                break;
            }
            iterations = iter + 1;

            double r[kNodes];
            Circuit::Jacobian j;
            probe = Circuit::evaluate<Math> (p, drive, u, r, j);
            double d[kNodes];
            if (moved < kChordReach && factored)
            {
                solveFactored<Math> (factors, r, d);
            }
            else
            {
                lastDa0 = j.da0;
                lastDa2 = j.da2;
                factored = factor<Math> (j, factors);
                if (factored)
                {
                    solveFactored<Math> (factors, r, d);
                }
                else
                {
                    unfactored = j;
                    solveFull (j, r, d);
                }
            }

            limitJunction (p, probe, d);

            // The step's components held to 0.1 V (core) and 2 V, the output
            // kept on the tangent of its tanh at the new u5, and the largest
            // of them (a NaN passed over).
            const V4 low = Math::clamp (V4 { d[0], d[1], d[2], d[3] }, -0.1, 0.1);
            const V2 high = Math::clamp (V2 { d[4], d[5] }, -2.0, 2.0);
            const double d6 = r[6] + j.j65 * high[1];
            Math::store (u, Math::load4 (u) + low);
            Math::store (u + 4, Math::load2 (u + 4) + high);
            u[6] += d6;
            const V4 a = Math::max (Math::abs (low), V4 {});
            const V2 b = Math::max (Math::max (Math::abs (high), V2 { __builtin_fabs (d6), 0.0 }),
                                    Math::max (V2 { a[0], a[1] }, V2 { a[2], a[3] }));
            const double largest = b[0] > b[1] ? b[0] : b[1];
            moved = largest;
            if (! (largest >= kTolerance))
                break;
        }
        // The linearisation the next sample's prediction takes: the last one,
        // whether or not the solve got all the way.
        if (iterations > 0)
        {
            lastProbe = probe;
            predictionReady = true;
        }
        allowance -= iterations;
    }
} // namespace dfl
