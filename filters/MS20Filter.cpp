#include "MS20Filter.h"

#include "FastTanh.h"
#include "GaussianElimination.h"

#include <algorithm>
#include <cmath>

namespace dfl
{
    namespace
    {
        constexpr double kPi = 3.141592653589793;
        constexpr double kVt = 0.025865;

        // Core transistor currents: saturation currents of the junctions.
        constexpr double kIsA = 4.362197898714229e-15;
        constexpr double kIsB = 4.275534441805226e-15;
        constexpr double kIsC = 8.708272859216256e-17;
        constexpr double kIsG = 1.8e-14;
        constexpr double kInvVt = 1.0 / kVt;
        constexpr double kSupplyG = 1.0 / 470000.0;          // from the +15 V rail into node 0
        constexpr double kControlG = 1.0 / 880.0279180937562; // control voltage into node 1
        constexpr double kCoreCapProduct = 3.3000000000000005e-18;

        // Diode pair in the resonance loop.
        constexpr double kDiodeIsA = 2.52e-9;
        constexpr double kDiodeIsB = 2.52e-9;
        constexpr double kDiodeNVt = 0.04531548;
        constexpr double kDiodeInvNVt = 1.0 / kDiodeNVt;
        constexpr double kDiodeLeakG = 1.0 / 270000.0;

        constexpr double kAmpLimit = 13.5;               // op-amp rails, volts
        constexpr double kInputVolts = 0.22;
        constexpr double kLowInject = 0.01445466491458607;
        constexpr double kHighInject = 0.002344490447448496;

        inline double clampedExp (double z)
        {
            return std::exp (std::clamp (z, -80.0, 80.0));
        }

        // The four junction exponentials of the core: e01, e0a, e02, e03.
        struct CoreExps
        {
            double e01, e0a, e02, e03;
        };

        inline CoreExps coreExps (const double* u, double a)
        {
            return { clampedExp ((u[0] - u[1]) * kInvVt), clampedExp ((u[0] - a) * kInvVt),
                     clampedExp ((u[0] - u[2]) * kInvVt), clampedExp ((u[0] - u[3]) * kInvVt) };
        }

        // Core residuals K0..K3 (currents into nodes 0..3) and their Jacobian
        // with respect to u0..u3, for control voltage vc, from the junction
        // exponentials at u.
        inline void coreCurrents (const double* u, const CoreExps& e, double vc, double* k, double (*jac)[4])
        {
            const double e01 = e.e01, e0a = e.e0a, e02 = e.e02, e03 = e.e03;

            const double ia = kIsA * (e01 - 1.0);
            const double ib = kIsB * (e0a - 1.0);
            const double ic = kIsC * (e02 - 1.0);
            const double id = kIsC * (e03 - 1.0);
            const double ie = kIsB * (e02 - 1.0);
            const double ig = kIsG * (e02 - e0a);
            const double ih = kIsG * (e03 - e02);

            k[0] = (15.0 - u[0]) * kSupplyG - ia - ib - ic - id - ie;
            k[1] = ia - (u[1] - vc) * kControlG;
            k[2] = ig + ic - ih + ie;
            k[3] = ih + id;

            const double dA = kIsA * kInvVt * e01;
            const double dB = kIsB * kInvVt * e0a;
            const double dC2 = kIsC * kInvVt * e02;
            const double dC3 = kIsC * kInvVt * e03;
            const double dE = kIsB * kInvVt * e02;
            const double dG2 = kIsG * kInvVt * e02;
            const double dG3 = kIsG * kInvVt * e03;
            const double dGa = kIsG * kInvVt * e0a;

            jac[0][0] = -kSupplyG - dA - dB - dC2 - dC3 - dE;
            jac[0][1] = dA;
            jac[0][2] = dC2 + dE;
            jac[0][3] = dC3;

            jac[1][0] = dA;
            jac[1][1] = -dA - kControlG;
            jac[1][2] = 0.0;
            jac[1][3] = 0.0;

            jac[2][0] = (dG2 - dGa) + dC2 - (dG3 - dG2) + dE;
            jac[2][1] = 0.0;
            jac[2][2] = -dG2 - dC2 - dG2 - dE;
            jac[2][3] = dG3;

            jac[3][0] = (dG3 - dG2) + dC3;
            jac[3][1] = 0.0;
            jac[3][2] = dG2;
            jac[3][3] = -dG3 - dC3;
        }

        inline void coreCurrents (const double* u, double vc, double a, double* k, double (*jac)[4])
        {
            coreCurrents (u, coreExps (u, a), vc, k, jac);
        }

        // Solves m x = b (x into b) for the 4x4 system left in solveLoop, in
        // d0, d2, d3, d5, whose rows are (m00 m01 m02 0), (m10 m11 m12 m13),
        // (m20 m21 m22 0) and (0 0 m32 m33). It is the elimination with partial
        // pivoting of gaussSolve, operation for operation, with the steps that
        // the zeros make void left out: in columns 0 and 1 the last row has
        // nothing to eliminate and never pivots. The results are the same (an
        // exact zero may keep a sign that subtracting a zero product would have
        // flipped). Returns false, with m and b untouched, where a pivot is
        // zero or not finite.
        inline bool solveReduced (const double (&m)[4][4], double (&b)[4])
        {
            auto usable = [] (double best) { return best > 0.0 && best < HUGE_VAL; };

            double r0[4] = { m[0][0], m[0][1], m[0][2], b[0] };
            double r1[4] = { m[1][0], m[1][1], m[1][2], b[1] };
            double r2[4] = { m[2][0], m[2][1], m[2][2], b[2] };
            double e0 = m[0][3], e1 = m[1][3], e2 = m[2][3]; // column 3 of the first three rows
            double r3[3] = { m[3][2], m[3][3], b[3] };

            // Column 0 among the first three rows.
            double best = std::abs (r0[0]);
            int pivot = 0;
            if (std::abs (r1[0]) > best)
            {
                best = std::abs (r1[0]);
                pivot = 1;
            }
            if (std::abs (r2[0]) > best)
            {
                best = std::abs (r2[0]);
                pivot = 2;
            }
            if (! usable (best))
                return false;
            if (pivot == 1)
            {
                std::swap (r0, r1);
                std::swap (e0, e1);
            }
            else if (pivot == 2)
            {
                std::swap (r0, r2);
                std::swap (e0, e2);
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
            if (std::abs (r2[1]) > std::abs (r1[1]))
            {
                std::swap (r1, r2);
                std::swap (e1, e2);
            }
            if (! usable (std::abs (r1[1])))
                return false;
            const double inv1 = 1.0 / r1[1];
            {
                const double f = r2[1] * inv1;
                r2[2] -= f * r1[2];
                e2 -= f * e1;
                r2[3] -= f * r1[3];
            }

            // Column 2 between rows 2 and 3.
            if (std::abs (r3[0]) > std::abs (r2[2]))
            {
                std::swap (r2[2], r3[0]);
                std::swap (e2, r3[1]);
                std::swap (r2[3], r3[2]);
            }
            if (! usable (std::abs (r2[2])))
                return false;
            const double inv2 = 1.0 / r2[2];
            {
                const double f = r3[0] * inv2;
                r3[1] -= f * e2;
                r3[2] -= f * r2[3];
            }

            // Column 3.
            if (! usable (std::abs (r3[1])))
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

        // The loop's Jacobian by its nonzero entries: the core's 4x4 block
        // (rows and columns 0 to 3; row 1 has nothing in columns 2 and 3), node
        // 2's dependence on the amplifier (j25), the diode pair's row (j44,
        // j45) and the amplifier's row (j53, j54, j55). Everything else is 0.
        struct LoopJacobian
        {
            double core[4][4];
            double j25, j44, j45, j53, j54, j55;
        };

        // Solves J d = rhs (d holds rhs on entry) through the loop's zero pattern:
        // column 1 is nonzero only in rows 0 and 1, column 4 only in rows 4 and 5.
        // Each is eliminated first with the larger of its two entries as pivot,
        // which leaves a 4x4 system in d0, d2, d3, d5, solved with partial pivoting.
        // The zeros are known, so only the entries that can be nonzero are
        // formed and combined.
        inline void solveLoop (const LoopJacobian& J, double (&d)[6])
        {
            const auto& c = J.core;
            const bool rowOnePivots = std::abs (c[1][1]) >= std::abs (c[0][1]);
            const bool rowFourPivots = std::abs (J.j44) >= std::abs (J.j54);
            if (! ((rowOnePivots ? c[1][1] : c[0][1]) != 0.0 && (rowFourPivots ? J.j44 : J.j54) != 0.0))
            {
                double full[6][6] = {};
                for (int i = 0; i < 4; ++i)
                    for (int j = 0; j < 4; ++j)
                        full[i][j] = c[i][j];
                full[2][5] = J.j25;
                full[4][4] = J.j44;
                full[4][5] = J.j45;
                full[5][3] = J.j53;
                full[5][4] = J.j54;
                full[5][5] = J.j55;
                gaussSolve<6> (full, d);
                return;
            }

            // Column 1: the other row minus f1 times the pivot row, over columns 0, 2, 3, 5.
            const int p1 = rowOnePivots ? 1 : 0, o1 = 1 - p1;
            const double invP1 = 1.0 / c[p1][1];
            const double f1 = c[o1][1] * invP1;
            // Column 4: rows 4 and 5 over columns 0, 2, 3, 5 are (0, 0, 0, j45) and (0, 0, j53, j55).
            double m[4][4];
            double rhs3;
            const double invP4 = 1.0 / (rowFourPivots ? J.j44 : J.j54);
            if (rowFourPivots)
            {
                const double f4 = J.j54 * invP4;
                m[3][0] = m[3][1] = 0.0;
                m[3][2] = J.j53;
                m[3][3] = J.j55 - f4 * J.j45;
                rhs3 = d[5] - f4 * d[4];
            }
            else
            {
                const double f4 = J.j44 * invP4;
                m[3][0] = m[3][1] = 0.0;
                m[3][2] = -f4 * J.j53;
                m[3][3] = J.j45 - f4 * J.j55;
                rhs3 = d[4] - f4 * d[5];
            }
            m[0][0] = c[o1][0] - f1 * c[p1][0];
            m[0][1] = c[o1][2] - f1 * c[p1][2];
            m[0][2] = c[o1][3] - f1 * c[p1][3];
            m[0][3] = 0.0;
            m[1][0] = c[2][0];
            m[1][1] = c[2][2];
            m[1][2] = c[2][3];
            m[1][3] = J.j25;
            m[2][0] = c[3][0];
            m[2][1] = c[3][2];
            m[2][2] = c[3][3];
            m[2][3] = 0.0;
            double b[4] = { d[o1] - f1 * d[p1], d[2], d[3], rhs3 };
            if (! solveReduced (m, b))
                gaussSolve<4> (m, b);

            const double d1 = (d[p1] - c[p1][0] * b[0] - c[p1][2] * b[1] - c[p1][3] * b[2]) * invP1;
            const double d4 = (rowFourPivots ? d[4] - J.j45 * b[3] : (d[5] - J.j53 * b[2]) - J.j55 * b[3]) * invP4;
            d[0] = b[0];
            d[1] = d1;
            d[2] = b[1];
            d[3] = b[2];
            d[4] = d4;
            d[5] = b[3];
        }

        const double kDiodeCritA = kDiodeNVt * std::log (kDiodeNVt / (kDiodeIsA * std::sqrt (2.0)));
        const double kDiodeCritB = kDiodeNVt * std::log (kDiodeNVt / (kDiodeIsB * std::sqrt (2.0)));
    } // namespace

    MS20Filter::MS20Filter()
    {
        const double c = (1.0 / (1.1122027174819731e-7 + 3.7037037037037037e-6) / 4700.0 + 1.0) * 0.015606701708278582;
        lpRef = c;
        bpRef = c / 1.7579236139586927;
        hpRef = (kHighInject * c / kLowInject) / 0.8912509381337456;

        setSampleRate (44100.0);
        buildTable();
        reset();
    }

    void MS20Filter::setSampleRate (double sr)
    {
        if (sr > 0.0 && std::isfinite (sr))
            sampleRate = sr;
        T = 1.0 / sampleRate;
        G2 = 6.6e-9 / T;
        G3 = 2e-9 / T;
        G1 = 2e-9 / T;
        Rc = T / 2e-5;
        G5 = 1.6e-11 / T;
        avgCoeff = 1.0 - std::exp (-2.0 * kPi * T);
        cachedCutoff = -1.0;
        potComputedFor = std::nan ("");
        updatePot();
    }

    void MS20Filter::updatePot()
    {
        // Everything here follows from the pot and the rate: the same pot at the same
        // rate gives the same values (the vintage filter asks on every control update).
        if (resonancePot == potComputedFor)
            return;
        potComputedFor = resonancePot;

        const double p = resonancePot > 0.0 ? std::min (1.0, resonancePot) : 0.0;
        potTaper = std::clamp (std::log (1.0 - 0.950213 * p) / -3.0, 0.0, 1.0);
        gU = 1.0 / ((1.0 - potTaper) * 10000.0 + 1.0) + 1.0 / 2200.0;
        gL = 1.0 / (potTaper * 10000.0 + 1.0);
        gC = G1 + 1.0 / 5600.0;
        gR = 1.0 / 220.0;
        gSum = gL + gU + gC;
        Rth = 1.0 / (gR + gC - gC * gC / gSum);

        // The solve's terms fixed by the rate and the pot.
        invCap2 = 1.0 / (1.0 + Rth * G2);
        gCOverSum = gC / gSum;
        dvXdQ = gU * gCOverSum * Rth;
        kT = T / 0.0106;
        gCoupling = 1.0 / (Rc + 4700.0);
    }

    double MS20Filter::k35CornerAt (double vc, double (&w)[4]) const
    {
        double k[4];
        double jac[4][4];

        w[1] = vc;
        for (int iter = 0; iter < 200; ++iter)
        {
            coreCurrents (w, vc, 0.0, k, jac);
            double b[4] = { -k[0], -k[1], -k[2], -k[3] };
            gaussSolve<4> (jac, b);

            double largest = 0.0;
            for (int i = 0; i < 4; ++i)
            {
                const double d = std::clamp (b[i], -0.05, 0.05);
                w[i] += d;
                largest = std::max (largest, std::abs (d));
            }
            if (largest < 1e-13)
                break;
        }

        // Eliminate nodes 0 and 1: the conductance matrix seen by the two
        // capacitor nodes 2 and 3 is S - R P^-1 Q.
        coreCurrents (w, vc, 0.0, k, jac);
        const double detP = jac[0][0] * jac[1][1] - jac[0][1] * jac[1][0];
        const double pInv[2][2] = { { jac[1][1] / detP, -jac[0][1] / detP },
                                    { -jac[1][0] / detP, jac[0][0] / detP } };
        double m[2][2];
        for (int i = 0; i < 2; ++i)
        {
            for (int j = 0; j < 2; ++j)
            {
                double rpq = 0.0;
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        rpq += jac[2 + i][a] * pInv[a][b] * jac[b][2 + j];
                m[i][j] = jac[2 + i][2 + j] - rpq;
            }
        }
        const double d = m[0][0] * m[1][1] - m[0][1] * m[1][0];
        return std::sqrt (std::max (1e-30, d) / kCoreCapProduct);
    }

    void MS20Filter::buildTable()
    {
        constexpr int kSweep = 300;
        double dv[kSweep];
        double lnCorner[kSweep];
        double w[4] = { 0.55, -0.6, 0.0, 0.0 };
        for (int i = 0; i < kSweep; ++i)
        {
            dv[i] = i * 1.2 / 299.0 - 0.6;
            lnCorner[i] = std::log (k35CornerAt (dv[i], w) / (2.0 * kPi));
        }

        int j = 0;
        for (int k = 0; k < kTableSize; ++k)
        {
            const double e = lnCornerMin + k * lnCornerStep;
            while (j <= 297 && e > lnCorner[j + 1])
                ++j;
            const double t = std::clamp ((e - lnCorner[j]) / (lnCorner[j + 1] - lnCorner[j]), -4.0, 4.0);
            cvTable[k] = dv[j] + t * (dv[j + 1] - dv[j]);
        }
    }

    double MS20Filter::controlVoltageFor (double cutoffHz) const
    {
        const double f = (sampleRate / kPi) * std::tan (kPi * std::min (0.45 * sampleRate, cutoffHz) / sampleRate);
        const double lnF = std::log (std::min (0.49 * sampleRate, f));
        double z = (lnF - lnCornerMin) / lnCornerStep;
        z = z > 0.0 ? std::min (z, 108.999999999) : 0.0; // NaN (cutoff <= 0) maps to the first entry
        const int i = (int) z;
        return cvTable[i] + (z - i) * (cvTable[i + 1] - cvTable[i]);
    }

    void MS20Filter::reset()
    {
        const double vc = controlVoltageFor (cutoff);
        double w[4] = { 0.55, 0.0, 0.0, 0.0 };
        k35CornerAt (vc, w);

        for (int i = 0; i < 4; ++i)
            u[i] = w[i];
        u[4] = u[5] = 0.0;
        u3q = w[3];
        v2 = w[2];
        i2 = 0.0;
        v3 = w[3];
        i3 = 0.0;
        v1 = i1 = 0.0;
        v5 = i5 = 0.0;
        vCc = iCc = 0.0;
        u5Prev = drivePrev = 0.0;
        for (int i = 0; i < 6; ++i)
            uLast[i] = u[i];
        avgOut = 0.0;
        allowance = iterationReserve;
    }

    double MS20Filter::amplifierOutput() const
    {
        return kAmpLimit * fastTanh (u[5] / kAmpLimit);
    }

    double MS20Filter::restDeviation() const
    {
        double largest = 0.0;
        for (int i = 0; i < 6; ++i)
            largest = std::max (largest, std::abs (u[i] - uLast[i]));
        const double volts[] = { i1 / G1, i2 / G2, i3 / G3, i5 / G5, iCc * Rc };
        for (double v : volts)
            largest = std::max (largest, std::abs (v));

        const double hiW = std::max (0.0, 2.0 * mode - 1.0);
        const double loW = std::max (0.0, 1.0 - 2.0 * mode);
        const double bpW = 1.0 - loW - hiW;
        const double y = (amplifierOutput() - avgOut) / ((hiW * hpRef + loW * lpRef + bpW * bpRef) * kInputVolts) / outputDivisor;
        return std::max (largest, std::abs (y));
    }

    double MS20Filter::process (double s)
    {
        if (! std::isfinite (s))
            s = 0.0;

        const double v = s * inputGain * kInputVolts;
        const double hiW = std::max (0.0, 2.0 * mode - 1.0);
        const double loW = std::max (0.0, 1.0 - 2.0 * mode);
        const double bpW = 1.0 - loW - hiW;
        const double a = kLowInject * loW * v;
        const double b = kLowInject * bpW * v;
        const double h = kHighInject * hiW * v;

        if (cutoff != cachedCutoff)
        {
            cachedCutoff = cutoff;
            cachedVc = controlVoltageFor (cutoff);
        }
        const double vc = cachedVc;

        const double h2 = G2 * v2 + i2;
        const double h3 = G3 * v3 + i3;
        const double h1 = G1 * v1 + i1;
        const double h5 = G5 * v5 + i5;

        const double k2 = G2 * invCap2;
        const double cCoupling = vCc + Rc * iCc;

        const double k2dvXdQ = k2 * dvXdQ;
        const double j53 = -0.001 * kT * 1e5 * 1.0797;
        const double j54 = 0.001 * kT * 1e5;
        const double j55 = 0.001 * (1.0 + kT);
        auto potNode = [&] (double q) { return (((q - avgOut) * gU + h1) * gCOverSum + gR * b - h1) * Rth; };

        // Start from the straight-line extrapolation of the last two solutions:
        // it converges to the same solution as a start from the last one, in
        // about two thirds of the iterations.
        for (int i = 0; i < 6; ++i)
        {
            const double last = u[i];
            u[i] = 2.0 * u[i] - uLast[i];
            uLast[i] = last;
        }

        allowance = std::min (iterationReserve, allowance + iterationsPerSample);
        const int iterationLimit = (int) std::min (32.0, allowance);
        cutShort = false;
        iterations = 0;
        for (int iter = 0; iter < 32; ++iter)
        {
            if (iter == iterationLimit)
            {
                cutShort = true;
                break;
            }
            iterations = iter + 1;

            // The five exponentials first, one library call after another,
            // while little else is live across the calls.
            const double th = fastTanh (u[5] / kAmpLimit);
            const double q = kAmpLimit * th;
            const double vd = q - u[4];
            const CoreExps e = coreExps (u, a);
            const double sd = clampedExp (vd * kDiodeInvNVt);

            double res[6];
            LoopJacobian jac;
            coreCurrents (u, e, vc, res, jac.core);

            const double dq = 1.0 - th * th;
            const double vX = potNode (q);
            const double iCap2 = ((u[2] - vX) * G2 - h2) * invCap2;
            const double iCap3 = G3 * (u[3] - h) - h3;

            const double invSd = 1.0 / sd;
            const double iD = G5 * vd - h5 + kDiodeIsA * (sd - 1.0) - kDiodeIsB * (invSd - 1.0) + vd * kDiodeLeakG;
            const double gD = (kDiodeIsA * sd + kDiodeIsB * invSd) * kDiodeInvNVt + kDiodeLeakG + G5;
            const double iR = (u[4] - cCoupling) * gCoupling;
            const double drive = 1e5 * (1.0797 * (u[3] - u3q) - u[4]) - u[5];

            res[2] -= iCap2;
            res[3] -= iCap3;
            res[4] = iD - iR;
            res[5] = 0.001 * ((u[5] - u5Prev) - kT * (drive + drivePrev));

            jac.core[2][2] -= k2;
            jac.j25 = k2dvXdQ * dq;
            jac.core[3][3] -= G3;
            jac.j44 = -gD - gCoupling;
            jac.j45 = gD * dq;
            jac.j53 = j53;
            jac.j54 = j54;
            jac.j55 = j55;

            double d[6];
            for (int i = 0; i < 6; ++i)
                d[i] = -res[i];
            solveLoop (jac, d);

            // Limit the change of the diode pair's junction voltage.
            const double predicted = dq * d[5] - d[4];
            const double vdNew = vd + predicted;
            const double sign = vdNew < 0.0 ? -1.0 : 1.0;
            const double vcrit = vdNew > 0.0 ? kDiodeCritA : kDiodeCritB;
            const double mag = std::abs (vdNew);
            if (mag > vcrit && std::abs (mag - sign * vd) > 2.0 * kDiodeNVt)
            {
                double limited;
                if (sign * vd > 0.0)
                {
                    const double r = (mag - sign * vd) / kDiodeNVt + 1.0;
                    limited = r > 0.0 ? sign * (sign * vd + kDiodeNVt * std::log (r)) : sign * vcrit;
                }
                else
                {
                    limited = sign * kDiodeNVt * std::log (mag / kDiodeNVt);
                }
                if (predicted != 0.0)
                {
                    const double scale = std::clamp ((limited - vd) / predicted, 0.0, 1.0);
                    for (int i = 0; i < 6; ++i)
                        d[i] *= scale;
                }
            }

            double largest = 0.0;
            for (int i = 0; i < 4; ++i)
            {
                const double step = std::clamp (d[i], -0.1, 0.1);
                u[i] += step;
                largest = std::max (largest, std::abs (step));
            }
            for (int i = 4; i < 6; ++i)
            {
                const double step = std::clamp (d[i], -2.0, 2.0);
                u[i] += step;
                largest = std::max (largest, std::abs (step));
            }
            if (! (largest >= 1e-9))
                break;
        }

        allowance -= iterations;

        // Commit the capacitor memories at the solution.
        const double q = amplifierOutput();
        const double vd = q - u[4];
        const double vX = potNode (q);
        const double iCap2 = ((u[2] - vX) * G2 - h2) * invCap2;
        const double vM = Rth * iCap2 + vX;
        const double vN = (gC * vM + gU * (q - avgOut) + h1) / gSum;

        v2 = u[2] - vM;
        i2 = iCap2;
        v3 = u[3] - h;
        i3 = G3 * (u[3] - h) - h3;
        v5 = vd;
        i5 = G5 * vd - h5;
        v1 = vN - vM;
        i1 = G1 * (vN - vM) - h1;

        const double iR = (u[4] - cCoupling) * gCoupling;
        vCc += Rc * (iCc + iR);
        iCc = iR;
        drivePrev = 1e5 * (1.0797 * (u[3] - u3q) - u[4]) - u[5];
        u5Prev = u[5];

        const double y0 = q - avgOut;
        avgOut += avgCoeff * y0;

        // A state that has left the doubles (only an absurd overload gets
        // there) would stay broken for good: start again from rest instead.
        if (! std::isfinite (y0 + u[0] + u[1] + u[2] + u[3] + u[4] + u[5] + vCc + drivePrev))
        {
            reset();
            return 0.0;
        }
        return y0 / ((hiW * hpRef + loW * lpRef + bpW * bpRef) * kInputVolts) / outputDivisor;
    }
} // namespace dfl
