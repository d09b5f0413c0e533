#pragma once

#include "WaspCircuit.h"

namespace dfl
{
    // Newton's method on the Wasp's circuit: the node voltages of one sample,
    // and the operating point at silence. Each Newton step solves the
    // circuit's linearised equations through their zero pattern (a reduced
    // form built from the Jacobian's entries), or through the full matrix by
    // Gaussian elimination with partial pivoting where that form has no safe
    // pivot. A step is capped and line-searched on the sum of the squared
    // residuals; the solve stops when the largest component of a step is
    // below the tolerance, after taking that step.
    //
    // Each sample starts from a prediction: the last solution moved by the
    // Newton step that the change of the drive alone asks for, taken with the
    // last sample's linearisation (exact where the circuit is linear, so that
    // the solve is left with what the devices bend). A step taken from a point
    // less than kChordReach from the last linearisation of the sample (the
    // step before moved less than that) reuses it instead of a new one: the
    // step differs from Newton's by about kChordReach over the junctions'
    // thermal voltage of itself (a few parts in a hundred of a step that is
    // by then near the tolerance), and the Jacobian and its elimination are
    // saved.
    class WaspSolver
    {
    public:
        using Circuit = WaspCircuit;
        static constexpr int kNodes = Circuit::kNodes;
        static constexpr double kChordReach = 1e-3; // volts

        // The solution of one sample for an input voltage, from the last.
        template <typename Math>
        void solveSample (const Circuit::Parts& p, double inputVoltage);

        // The parts are not those of the last sample: node 7's terms are
        // derived again on the next evaluation.
        void partsChanged() { n7Ready = false; }

        // The operating point at silence (parts without capacitors) from the
        // node voltages in x; the capacitors then hold their voltages there
        // and carry no current.
        void solveOperatingPoint (const Circuit::Parts& dcParts);

        // Node voltages now and one sample earlier.
        alignas (32) double x[kNodes] = {};
        alignas (32) double xPrev[kNodes] = {};
        Circuit::Memory memory {};

        int iterations = 0;   // Newton steps of the last solve
        int evaluations = 0;  // residual evaluations of the last solve
        bool cutShort = false;

        // The per-sample solve spends an allowance of residual evaluations (the
        // costly part of a Newton step and of each line-search trial): every
        // sample adds evaluationsPerSample to it, it holds at most
        // evaluationReserve, and a solve that has spent it stops at its last
        // accepted point, as a solve at its iteration limit does. Ordinary
        // signals use about two evaluations a sample and never run it down; a
        // loud input that keeps the solve at its limits sample after sample is
        // held to evaluationsPerSample on average, so no block of samples costs
        // more than (evaluationReserve + n evaluationsPerSample) evaluations.
        double evaluationsPerSample = 8.0;
        double evaluationReserve = 2048.0;
        double allowance = 0.0;

        // Node 7 (the pot network's capacitor) is linear: its row and column of
        // the Jacobian hold conductances alone, fixed for a sample. These are
        // the terms its elimination leaves in rows 0, 3 and 6.
        struct NodeSeven
        {
            double p00, p01, q02, p10, p11, q12, p20, p21, p22; // products into columns 0, 3 and 6
            double f0, f1, f2;                                  // of its right-hand side into rows 0, 3 and 6
            double j70, j73, j76, inv77;                        // its own row, for the back substitution
        };

        // The reduced elimination of one Jacobian. Rows 1 and 2 give d1 and
        // d2, rows 4 and 5 give d4 and d5, in terms of d0 and d3; node 7 goes
        // next, then node 6, and a 2x2 system in d0 and d3 remains, solved by
        // Cramer's rule. The rows are scaled by the pivots rather than divided
        // by them (the solution is the same), so that the chain from the
        // Jacobian to d0 and d3 holds one division; every unknown then follows
        // as d_i = a_i + b_i d0 + c_i d3, the a_i from the right-hand side.
        struct Factors
        {
            alignas (32) double b[kNodes], c[kNodes]; // b_i and c_i
            // The right-hand side's way into rows 0, 3 and 6 (the 2x2 system's
            // rows before scaling by m22) and into the a_i.
            double a0, r1Into0, r45Into0, a3, r1Into3, r2Into3;
            double j44, j54, j55, j45, j21;
            double m02, m12, m22;
            double s00, s01, s10, s11, invDet; // the 2x2 system
            double i11, i22, i45, i66, j76, inv77;
            double f0, f1, f2;                 // node 7's right-hand side into rows 0, 3 and 6
        };

        template <typename Math>
        static NodeSeven nodeSeven (const Circuit::Jacobian& j);

        // Factors of a Jacobian; false where its reduced form has no safe pivot.
        template <typename Math>
        static bool factor (const Circuit::Jacobian& j, const NodeSeven& n7, Factors& f);

        // The Newton step d of J d = -r from the factors (r the residuals);
        // returns its largest |d_i|.
        template <typename Math>
        static double solveFactored (const Factors& f, const double* r, double* d);

        // The same by Gaussian elimination on the full matrix.
        [[gnu::noinline]] static double solveFull (const Circuit::Jacobian& j, const double* r, double* d);

    private:
        // One evaluation and its Newton step.
        struct Point
        {
            double merit;
            double largest;    // largest |step_i|
            alignas (32) double step[kNodes];
        };

        // Evaluates at v and takes the Newton step from there. A step below
        // the tolerance is likely the sample's last: its factors are kept for
        // the next sample's prediction.
        template <typename Math, bool operatingPoint>
        [[gnu::noinline]] void evaluateAndStep (const Circuit::Parts& p, const Circuit::Drive& d, const double* v, Point& point,
                                                double tolerance);

        // The same with the sample's last linearisation (factors[1 - kept]).
        template <typename Math>
        [[gnu::noinline]] void evaluateAndChord (const Circuit::Parts& p, const Circuit::Drive& d, const double* v, Point& point,
                                                 double tolerance);

        template <typename Math, bool operatingPoint>
        void newton (const Circuit::Parts& p, const Circuit::Drive& d, double* start);

        NodeSeven n7 {};
        bool n7Ready = false;        // n7 holds the node-7 terms of the parts in use
        Circuit::Drive lastDrive {};
        Factors factors[2] {};       // factors[kept] are of the last final step; the other slot is scratch
        int kept = 0;
        bool factorsKept = false;    // factors[kept] are this sample's
        bool factorsFresh = false;   // factors[1 - kept] are this sample's last linearisation
        bool predictionReady = false;
    };

    // ---------------------------------------------------------------------
    // The per-sample code, a template on the arithmetic (see IsaMath).

    template <typename Math>
    [[gnu::always_inline]] inline WaspSolver::NodeSeven WaspSolver::nodeSeven (const Circuit::Jacobian& j)
    {
        NodeSeven n;
        n.inv77 = 1.0 / j.j77;
        n.f0 = j.j07 * n.inv77;
        n.f1 = j.j37 * n.inv77;
        n.f2 = j.j67 * n.inv77;
        n.p00 = n.f0 * j.j70;
        n.p01 = n.f0 * j.j73;
        n.q02 = n.f0 * j.j76;
        n.p10 = n.f1 * j.j70;
        n.p11 = n.f1 * j.j73;
        n.q12 = n.f1 * j.j76;
        n.p20 = n.f2 * j.j70;
        n.p21 = n.f2 * j.j73;
        n.p22 = n.f2 * j.j76;
        n.j70 = j.j70;
        n.j73 = j.j73;
        n.j76 = j.j76;
        return n;
    }

    template <typename Math>
    [[gnu::always_inline]] inline bool WaspSolver::factor (const Circuit::Jacobian& j, const NodeSeven& n, Factors& f)
    {
        using V4 = typename Math::V4;
        const double det45 = j.j44 * j.j55 - j.j45 * j.j54;
        const double m22 = j.j66 - n.p22;
        // Node 2 has no diagonal term to speak of without the capacitors, and a
        // device off or a rail clamp may leave one: the full matrix then.
        const bool safe = __builtin_fabs (j.j11) > 1e-15 && __builtin_fabs (j.j22) > 1e-15 && __builtin_fabs (det45) > 1e-30
                       && __builtin_isfinite (det45) && m22 != 0.0;
        if (! safe)
            return false;

        // Row 0 scaled by a0 = j11 det45, row 3 by a3 = j11 j22, with d1, d2,
        // d5 and d7 put in; row 6 as it is once d7 is put in.
        const double a0 = j.j11 * det45, a3 = j.j11 * j.j22;
        const double m00 = (j.j00 - n.p00) * a0 - (j.j01 * j.j10) * det45 - (j.j05 * j.j50) * (j.j44 * j.j11);
        const double m01 = (j.j03 - n.p01) * a0 + (j.j05 * j.j43) * (j.j54 * j.j11);
        const double m02 = (j.j06 - n.q02) * a0;
        const double m10 = (j.j30 - n.p10) * a3 + (j.j32 * j.j21) * j.j10;
        const double m11 = (j.j33 - n.p11) * a3 - (j.j32 * j.j23) * j.j11;
        const double m12 = (j.j36 - n.q12) * a3;
        const double m20 = j.j60 - n.p20, m21 = j.j63 - n.p21;

        // d6 = (e6' - m20 d0 - m21 d3) / m22 into rows 0 and 3, scaled by m22.
        f.s00 = m00 * m22 - m02 * m20;
        f.s01 = m01 * m22 - m02 * m21;
        f.s10 = m10 * m22 - m12 * m20;
        f.s11 = m11 * m22 - m12 * m21;
        // A singular 2x2 system leaves d0 and d3 at 0, as the elimination
        // leaves an unknown without a pivot.
        const double det = f.s00 * f.s11 - f.s01 * f.s10;
        f.invDet = det != 0.0 && __builtin_isfinite (det) ? 1.0 / det : 0.0;

        const V4 inv = 1.0 / V4 { j.j11, j.j22, det45, m22 };
        const double i11 = inv[0], i22 = inv[1], i45 = inv[2], i66 = inv[3];
        f.a0 = a0;
        f.r1Into0 = j.j01 * det45;
        f.r45Into0 = j.j05 * j.j11;
        f.a3 = a3;
        f.r1Into3 = j.j32 * j.j21;
        f.r2Into3 = j.j32 * j.j11;
        f.j44 = j.j44;
        f.j54 = j.j54;
        f.j55 = j.j55;
        f.j45 = j.j45;
        f.j21 = j.j21;
        f.m02 = m02;
        f.m12 = m12;
        f.m22 = m22;
        f.i11 = i11;
        f.i22 = i22;
        f.i45 = i45;
        f.i66 = i66;
        f.j76 = j.j76;
        f.inv77 = n.inv77;
        f.f0 = n.f0;
        f.f1 = n.f1;
        f.f2 = n.f2;

        const double b1 = -j.j10 * i11;
        const double b6 = -m20 * i66, c6 = -m21 * i66;
        Math::store (f.b, V4 { 1.0, b1, -j.j21 * b1 * i22, 0.0 });
        Math::store (f.c, V4 { 0.0, 0.0, -j.j23 * i22, 1.0 });
        Math::store (f.b + 4, V4 { j.j45 * j.j50 * i45, -j.j44 * j.j50 * i45, b6, -(n.j70 + j.j76 * b6) * n.inv77 });
        Math::store (f.c + 4, V4 { -j.j55 * j.j43 * i45, j.j54 * j.j43 * i45, c6, -(n.j73 + j.j76 * c6) * n.inv77 });
        return true;
    }

    template <typename Math>
    [[gnu::always_inline]] inline double WaspSolver::solveFactored (const Factors& f, const double* r, double* d)
    {
        using V4 = typename Math::V4;
        // J (-d) = r, and -d from it: the signs are the residuals' own.
        const double r45 = f.j44 * r[5] - f.j54 * r[4];
        const double r0 = (r[0] - f.f0 * r[7]) * f.a0 - f.r1Into0 * r[1] - f.r45Into0 * r45;
        const double r3 = (r[3] - f.f1 * r[7]) * f.a3 - (f.r2Into3 * r[2] - f.r1Into3 * r[1]);
        const double r6 = r[6] - f.f2 * r[7];
        const double g0 = r0 * f.m22 - f.m02 * r6;
        const double g1 = r3 * f.m22 - f.m12 * r6;
        const double d0 = (g0 * f.s11 - f.s01 * g1) * f.invDet;
        const double d3 = (f.s00 * g1 - f.s10 * g0) * f.invDet;

        const double a1 = r[1] * f.i11;
        const double a2 = (r[2] - f.j21 * a1) * f.i22;
        const double a6 = r6 * f.i66;
        const V4 aLow = { 0.0, a1, a2, 0.0 };
        const V4 aHigh = { (f.j55 * r[4] - f.j45 * r[5]) * f.i45, r45 * f.i45, a6, (r[7] - f.j76 * a6) * f.inv77 };
        const V4 low = -(aLow + Math::load4 (f.b) * d0 + Math::load4 (f.c) * d3);
        const V4 high = -(aHigh + Math::load4 (f.b + 4) * d0 + Math::load4 (f.c + 4) * d3);
        Math::store (d, low);
        Math::store (d + 4, high);

        // The largest |d_i|, a NaN passed over.
        const V4 m = Math::max (Math::abs (high), Math::max (Math::abs (low), V4 {}));
        const double m01 = m[0] > m[1] ? m[0] : m[1], m23 = m[2] > m[3] ? m[2] : m[3];
        return m01 > m23 ? m01 : m23;
    }

    template <typename Math, bool operatingPoint>
    void WaspSolver::evaluateAndStep (const Circuit::Parts& p, const Circuit::Drive& d, const double* v, Point& point,
                                      double tolerance)
    {
        double r[kNodes];
        Circuit::Jacobian jac;
        point.merit = Circuit::nearRails<Math> (v, p.vs) ? Circuit::evaluate<Math, true> (p, d, v, r, jac)
                                                         : Circuit::evaluate<Math, false> (p, d, v, r, jac);

        if constexpr (! operatingPoint)
        {
            if (! n7Ready)
            {
                n7 = nodeSeven<Math> (jac);
                n7Ready = true;
            }
            // The factors go to the slot the last sample's kept ones are not in.
            Factors& f = factors[1 - kept];
            factorsFresh = factor<Math> (jac, n7, f);
            if (factorsFresh)
            {
                point.largest = solveFactored<Math> (f, r, point.step);
                if (point.largest < tolerance)
                {
                    kept = 1 - kept;
                    factorsKept = true;
                    factorsFresh = false;
                }
                return;
            }
        }
        // Copies, so that the locals above need not live in memory.
        const Circuit::Jacobian copy = jac;
        double residuals[kNodes];
        for (int i = 0; i < kNodes; ++i)
            residuals[i] = r[i];
        point.largest = solveFull (copy, residuals, point.step);
    }

    template <typename Math>
    void WaspSolver::evaluateAndChord (const Circuit::Parts& p, const Circuit::Drive& d, const double* v, Point& point,
                                       double tolerance)
    {
        double r[kNodes];
        Circuit::Jacobian unused;
        point.merit = Circuit::nearRails<Math> (v, p.vs) ? Circuit::evaluate<Math, true> (p, d, v, r, unused)
                                                         : Circuit::evaluate<Math, false> (p, d, v, r, unused);
        point.largest = solveFactored<Math> (factors[1 - kept], r, point.step);
        if (point.largest < tolerance)
        {
            kept = 1 - kept;
            factorsKept = true;
            factorsFresh = false;
        }
    }

    template <typename Math, bool operatingPoint>
    [[gnu::always_inline]] inline void WaspSolver::newton (const Circuit::Parts& p, const Circuit::Drive& d, double* start)
    {
        constexpr int maxIterations = operatingPoint ? 200 : 50;
        const double stepCap = operatingPoint ? 0.2 : 0.2 * p.vs;
        constexpr double tolerance = operatingPoint ? 1e-10 : 1e-6;
        const auto loadNodes = [] (const double* v, int i) { return Math::load4 (v + i); };

        // The point the iteration stands on and the line search's trial point
        // swap places rather than being copied; so do their evaluations.
        alignas (32) double pointA[kNodes];
        double* at = start;
        double* trial = pointA;
        Point evalA, evalB;
        Point* here = &evalA;
        Point* there = &evalB;

        // The operating point is solved once per reset and is not rationed.
        if constexpr (! operatingPoint)
        {
            const double topUp = allowance + evaluationsPerSample;
            allowance = topUp < evaluationReserve ? topUp : evaluationReserve;
        }
        const auto canEvaluate = [this] {
            if (! operatingPoint && evaluations + 1 > allowance)
            {
                cutShort = true;
                return false;
            }
            return true;
        };

        cutShort = false;
        factorsKept = false;
        factorsFresh = false;
        evaluateAndStep<Math, operatingPoint> (p, d, at, *here, tolerance);
        evaluations = 1;
        iterations = 0;

        for (int iter = 0; iter < maxIterations; ++iter)
        {
            iterations = iter + 1;

            // Far from converging after 30 steps: the last sample's solution,
            // if it is the better point, is tried again.
            if (! operatingPoint && iter == 30)
            {
                if (! canEvaluate())
                    break;
                ++evaluations;
                evaluateAndStep<Math, operatingPoint> (p, d, x, *there, tolerance);
                if (there->merit < here->merit)
                {
                    for (int i = 0; i < kNodes; i += 4)
                        Math::store (at + i, loadNodes (x, i));
                    std::swap (here, there);
                }
            }

            if (here->largest > stepCap)
            {
                const double scale = stepCap / here->largest;
                for (int i = 0; i < kNodes; i += 4)
                    Math::store (here->step + i, loadNodes (here->step, i) * scale);
                here->largest = stepCap;
            }

            if (here->largest < tolerance)
            {
                for (int i = 0; i < kNodes; i += 4)
                    Math::store (x + i, loadNodes (at, i) + loadNodes (here->step, i));
                if constexpr (! operatingPoint)
                    predictionReady = factorsKept;
                if constexpr (! operatingPoint)
                    allowance -= evaluations;
                return;
            }

            double lambda = 1.0;
            bool accepted = false;
            for (int k = 0; k <= 6; ++k, lambda *= 0.5)
            {
                if (! canEvaluate())
                    break;
                ++evaluations;
                for (int i = 0; i < kNodes; i += 4)
                    Math::store (trial + i, loadNodes (at, i) + lambda * loadNodes (here->step, i));
                if (! operatingPoint && factorsFresh && here->largest < kChordReach)
                    evaluateAndChord<Math> (p, d, trial, *there, tolerance);
                else
                    evaluateAndStep<Math, operatingPoint> (p, d, trial, *there, tolerance);
                if (there->merit <= (1.0 - 2e-4 * lambda) * here->merit || there->merit < 1e-24 || k == 6)
                {
                    std::swap (at, trial);
                    std::swap (here, there);
                    accepted = true;
                    break;
                }
            }
            if (! accepted)
                break; // the allowance ran out during the line search
        }

        for (int i = 0; i < kNodes; i += 4)
            Math::store (x + i, loadNodes (at, i));
        if constexpr (! operatingPoint)
            allowance -= evaluations;
    }

    template <typename Math>
    void WaspSolver::solveSample (const Circuit::Parts& p, double inputVoltage)
    {
        using V4 = typename Math::V4;
        const Circuit::Drive d = Circuit::drive<Math> (p, memory, inputVoltage);

        // The prediction: J (start - x) = -(change of the residuals with the drive).
        alignas (32) double start[kNodes];
        if (predictionReady)
        {
            alignas (32) double change[kNodes];
            Math::store (change, Math::load4 (d.b) - Math::load4 (lastDrive.b));
            Math::store (change + 4, Math::load4 (d.b + 4) - Math::load4 (lastDrive.b + 4));
            solveFactored<Math> (factors[kept], change, start);
            for (int i = 0; i < kNodes; i += 4)
                Math::store (start + i, Math::load4 (x + i) + Math::load4 (start + i));
        }
        else
        {
            for (int i = 0; i < kNodes; i += 4)
                Math::store (start + i, 2.0 * Math::load4 (x + i) - Math::load4 (xPrev + i));
        }
        const V4 vs = Math::splat4 (p.vs);
        for (int i = 0; i < kNodes; i += 4)
        {
            Math::store (start + i, Math::min (Math::max (Math::load4 (start + i), V4 {}), vs));
            Math::store (xPrev + i, Math::load4 (x + i));
        }
        lastDrive = d;
        predictionReady = false; // until this sample's final step gives new factors

        newton<Math, false> (p, d, start);
        Circuit::advance (p, d, x, memory);
    }
} // namespace dfl
