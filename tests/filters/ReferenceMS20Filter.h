#pragma once

// A plain copy of the MS20Filter as it was before its solve got an iteration
// budget and its arithmetic was rearranged for speed. The tests run it beside
// the library's model: bit for bit where nothing is meant to differ, within
// the last bits where only the order of operations changed.

#include "ReferenceNumerics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace reference::ms20
{
    using reference::fastTanh;
    using reference::gaussSolve;

    // Transistor-level model of a two-pole filter core whose cutoff follows a
    // control voltage through an exponential transistor network, with a
    // resonance loop through an operational amplifier that clips at its rails,
    // an anti-parallel diode pair and a resonance potentiometer network. The
    // control voltage for a cutoff comes from a table of the core's small-signal
    // corner, built once at construction. Each sample six node voltages are
    // solved by Newton's method with junction-voltage limiting on the diode pair,
    // starting from a linear extrapolation of the last two solutions. Low-,
    // band- and high-pass differ only in where the input is injected.
    class MS20Filter
    {
    public:
        static constexpr int kTableSize = 110;
        static constexpr double lnCornerMin = 1.6094379124341003;    // ln 5 Hz
        static constexpr double lnCornerStep = 0.09085768396822137;  // table spans 5 Hz to 100 kHz

        MS20Filter();

        void setSampleRate (double sr);

        // Recomputes the tapered pot position and the pot network from resonancePot.
        void updatePot();

        // Puts the core at its operating point for the current cutoff and clears
        // every capacitor, the amplifier and the output average.
        void reset();

        // One sample at the working rate: input sample in, filtered sample out.
        double process (double s);

        // Small-signal corner of the core (rad/s) at control voltage vc. The
        // working point w (node voltages 0 to 3) is the Newton start and is
        // replaced by the DC solution.
        double k35CornerAt (double vc, double (&w)[4]) const;

        // Control voltage that puts the core's corner at the given cutoff (Hz),
        // after prewarping, from the table.
        double controlVoltageFor (double cutoffHz) const;

        double tableEntry (int i) const { return cvTable[i < 0 ? 0 : i >= kTableSize ? kTableSize - 1 : i]; }

        // Settings.
        double cutoff = 1000.0;     // Hz
        double resonancePot = 0.0;  // 0 to 1
        double mode = 0.0;          // 0 low-pass, 0.5 band-pass, 1 high-pass

        double getSampleRate() const { return sampleRate; }
        double getPotTaper() const { return potTaper; }
        double nodeVoltage (int i) const { return u[i < 0 ? 0 : i > 5 ? 5 : i]; }
        double quiescentNode3() const { return u3q; }
        double amplifierOutput() const; // clipped op-amp output, volts
        int lastIterations() const { return iterations; } // Newton steps of the last sample

    private:
        void buildTable();

        double sampleRate = 44100.0;
        double T = 1.0 / 44100.0;
        double inputGain = 1.0, outputDivisor = 1.0;
        double lpRef = 1.0, bpRef = 1.0, hpRef = 1.0; // output level per mode

        double potTaper = 0.0;
        double G1 = 0.0, G2 = 0.0, G3 = 0.0, G5 = 0.0, Rc = 0.0;
        double avgCoeff = 0.0;
        double gU = 0.0, gL = 0.0, gC = 0.0, gR = 1.0 / 220.0, gSum = 0.0, Rth = 0.0;

        double cvTable[kTableSize] = {};
        double cachedCutoff = -1.0, cachedVc = 0.0;

        double u[6] = {};
        double uLast[6] = {};        // node voltages one sample earlier (for the extrapolated start)
        double v2 = 0.0, i2 = 0.0;   // capacitor at node 2
        double v3 = 0.0, i3 = 0.0;   // capacitor at node 3
        double v1 = 0.0, i1 = 0.0;   // capacitor in the pot network
        double v5 = 0.0, i5 = 0.0;   // capacitor across the diode pair
        double vCc = 0.0, iCc = 0.0; // coupling capacitor
        double u5Prev = 0.0, drivePrev = 0.0;
        double u3q = 0.0;
        double avgOut = 0.0;
        int iterations = 0;
    };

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

        // Core residuals K0..K3 (currents into nodes 0..3) and their Jacobian
        // with respect to u0..u3, for control voltage vc and low-pass injection a.
        inline void coreCurrents (const double* u, double vc, double a, double* k, double (*jac)[4])
        {
            const double e01 = clampedExp ((u[0] - u[1]) * kInvVt);
            const double e0a = clampedExp ((u[0] - a) * kInvVt);
            const double e02 = clampedExp ((u[0] - u[2]) * kInvVt);
            const double e03 = clampedExp ((u[0] - u[3]) * kInvVt);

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

        // Solves J d = rhs (d holds rhs on entry) through the loop's zero pattern:
        // column 1 is nonzero only in rows 0 and 1, column 4 only in rows 4 and 5.
        // Each is eliminated first with the larger of its two entries as pivot,
        // which leaves a 4x4 system in d0, d2, d3, d5, solved with partial pivoting.
        inline void solveLoop (const double (&jac)[6][6], double (&d)[6])
        {
            const int p1 = std::abs (jac[1][1]) >= std::abs (jac[0][1]) ? 1 : 0;
            const int o1 = 1 - p1;
            const int p4 = std::abs (jac[4][4]) >= std::abs (jac[5][4]) ? 4 : 5;
            const int o4 = 9 - p4;
            if (! (jac[p1][1] != 0.0 && jac[p4][4] != 0.0))
            {
                double full[6][6];
                for (int i = 0; i < 6; ++i)
                    for (int j = 0; j < 6; ++j)
                        full[i][j] = jac[i][j];
                gaussSolve<6> (full, d);
                return;
            }

            constexpr int kCols[4] = { 0, 2, 3, 5 };
            const double f1 = jac[o1][1] / jac[p1][1];
            const double f4 = jac[o4][4] / jac[p4][4];
            double m[4][4];
            for (int c = 0; c < 4; ++c)
            {
                const int col = kCols[c];
                m[0][c] = jac[o1][col] - f1 * jac[p1][col];
                m[1][c] = jac[2][col];
                m[2][c] = jac[3][col];
                m[3][c] = jac[o4][col] - f4 * jac[p4][col];
            }
            double b[4] = { d[o1] - f1 * d[p1], d[2], d[3], d[o4] - f4 * d[p4] };
            gaussSolve<4> (m, b);

            const double d1 = (d[p1] - jac[p1][0] * b[0] - jac[p1][2] * b[1] - jac[p1][3] * b[2] - jac[p1][5] * b[3]) / jac[p1][1];
            const double d4 = (d[p4] - jac[p4][0] * b[0] - jac[p4][2] * b[1] - jac[p4][3] * b[2] - jac[p4][5] * b[3]) / jac[p4][4];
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

    inline MS20Filter::MS20Filter()
    {
        const double c = (1.0 / (1.1122027174819731e-7 + 3.7037037037037037e-6) / 4700.0 + 1.0) * 0.015606701708278582;
        lpRef = c;
        bpRef = c / 1.7579236139586927;
        hpRef = (kHighInject * c / kLowInject) / 0.8912509381337456;

        setSampleRate (44100.0);
        buildTable();
        reset();
    }

    inline void MS20Filter::setSampleRate (double sr)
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
        updatePot();
    }

    inline void MS20Filter::updatePot()
    {
        const double p = resonancePot > 0.0 ? std::min (1.0, resonancePot) : 0.0;
        potTaper = std::clamp (std::log (1.0 - 0.950213 * p) / -3.0, 0.0, 1.0);
        gU = 1.0 / ((1.0 - potTaper) * 10000.0 + 1.0) + 1.0 / 2200.0;
        gL = 1.0 / (potTaper * 10000.0 + 1.0);
        gC = G1 + 1.0 / 5600.0;
        gR = 1.0 / 220.0;
        gSum = gL + gU + gC;
        Rth = 1.0 / (gR + gC - gC * gC / gSum);
    }

    inline double MS20Filter::k35CornerAt (double vc, double (&w)[4]) const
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

    inline void MS20Filter::buildTable()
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

    inline double MS20Filter::controlVoltageFor (double cutoffHz) const
    {
        const double f = (sampleRate / kPi) * std::tan (kPi * std::min (0.45 * sampleRate, cutoffHz) / sampleRate);
        const double lnF = std::log (std::min (0.49 * sampleRate, f));
        double z = (lnF - lnCornerMin) / lnCornerStep;
        z = z > 0.0 ? std::min (z, 108.999999999) : 0.0; // NaN (cutoff <= 0) maps to the first entry
        const int i = (int) z;
        return cvTable[i] + (z - i) * (cvTable[i + 1] - cvTable[i]);
    }

    inline void MS20Filter::reset()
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
    }

    inline double MS20Filter::amplifierOutput() const
    {
        return kAmpLimit * fastTanh (u[5] / kAmpLimit);
    }

    inline double MS20Filter::process (double s)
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

        const double invCap2 = 1.0 / (1.0 + Rth * G2);
        const double k2 = G2 * invCap2;
        const double dvXdQ = gU * (gC / gSum) * Rth;
        const double kT = T / 0.0106;
        const double gCoupling = 1.0 / (Rc + 4700.0);
        const double cCoupling = vCc + Rc * iCc;

        const double gCOverSum = gC / gSum;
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

        iterations = 0;
        for (int iter = 0; iter < 32; ++iter)
        {
            iterations = iter + 1;

            double res[6];
            double jac[6][6];
            double core[4][4];
            coreCurrents (u, vc, a, res, core);
            for (int i = 0; i < 4; ++i)
            {
                for (int j = 0; j < 4; ++j)
                    jac[i][j] = core[i][j];
                jac[i][4] = jac[i][5] = 0.0;
            }
            for (int j = 0; j < 4; ++j)
                jac[4][j] = 0.0;
            jac[5][0] = jac[5][1] = jac[5][2] = 0.0;

            const double th = fastTanh (u[5] / kAmpLimit);
            const double q = kAmpLimit * th;
            const double dq = 1.0 - th * th;
            const double vd = q - u[4];

            const double vX = potNode (q);
            const double iCap2 = ((u[2] - vX) * G2 - h2) * invCap2;
            const double iCap3 = G3 * (u[3] - h) - h3;

            const double sd = clampedExp (vd * kDiodeInvNVt);
            const double invSd = 1.0 / sd;
            const double iD = G5 * vd - h5 + kDiodeIsA * (sd - 1.0) - kDiodeIsB * (invSd - 1.0) + vd * kDiodeLeakG;
            const double gD = (kDiodeIsA * sd + kDiodeIsB * invSd) * kDiodeInvNVt + kDiodeLeakG + G5;
            const double iR = (u[4] - cCoupling) * gCoupling;
            const double drive = 1e5 * (1.0797 * (u[3] - u3q) - u[4]) - u[5];

            res[2] -= iCap2;
            res[3] -= iCap3;
            res[4] = iD - iR;
            res[5] = 0.001 * ((u[5] - u5Prev) - kT * (drive + drivePrev));

            jac[2][2] -= k2;
            jac[2][5] = k2 * dvXdQ * dq;
            jac[3][3] -= G3;
            jac[4][4] = -gD - gCoupling;
            jac[4][5] = gD * dq;
            jac[5][3] = -0.001 * kT * 1e5 * 1.0797;
            jac[5][4] = 0.001 * kT * 1e5;
            jac[5][5] = 0.001 * (1.0 + kT);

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
            for (int i = 0; i < 6; ++i)
            {
                const double lim = i < 4 ? 0.1 : 2.0;
                const double step = std::clamp (d[i], -lim, lim);
                u[i] += step;
                largest = std::max (largest, std::abs (step));
            }
            if (! (largest >= 1e-9))
                break;
        }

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
} // namespace reference::ms20
