#pragma once

// A plain copy of the WaspFilter as it was before its solve got an iteration
// budget and its arithmetic was rearranged for speed. The tests run it beside
// the library's model: bit for bit where nothing is meant to differ, within
// the last bits where only the order of operations changed.

#include "ReferenceNumerics.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace reference::wasp
{
    using reference::fastTanh;
    using reference::gaussSolve;

    // Circuit model of a CMOS-inverter state-variable filter: two inverter
    // integrator stages driven by transconductance amplifiers whose bias current
    // sets the cutoff, an inverter input stage, a resonance potentiometer network
    // and an anti-parallel diode limiter in the resonance path, plus clamp diodes
    // at both supply rails. Each sample the eight node voltages are solved by a
    // damped Newton iteration on Kirchhoff's current law with trapezoidal
    // capacitors. Low-, band- and high-pass are read at nodes 5, 3 and 1.
    // Component tolerances, noise and supply sag are not modelled.
    class WaspFilter
    {
    public:
        enum Revision : int
        {
            REV_0 = 0,
            REV_1 = 1
        };

        // Per-revision constants, indexed by Revision.
        static constexpr double R13[2] = { 100000.0, 1000000.0 };   // resonance path resistor, ohms
        static constexpr double INPUT_VOLTS[2] = { 0.46, 5.0 };     // volts per unit input
        static constexpr double MAKEUP_EXP[2] = { 0.92, 0.4 };
        static constexpr double VDD[2] = { 5.0, 12.0 };             // supply, volts
        static constexpr double BP_TRIM_DB[2] = { 6.2, 4.0 };
        static constexpr double HP_TRIM_DB[2] = { 6.9, 6.7 };

        static constexpr int kNodes = 8;

        explicit WaspFilter (Revision r = REV_0);

        void setRevision (Revision r);
        void setSampleRate (double sr);

        // Recomputes the tapered pot position and the pot network from resonancePot.
        void updatePot();

        // Finds the operating point at silence for the current cutoff and clears
        // all dynamic state.
        void reset();

        // One sample at the working rate: input sample in, filtered sample out.
        double process (double s);

        // One Newton solve of the node voltages for an input voltage and an
        // amplifier bias current (amperes).
        void solve (double inputVoltage, double iabc);

        // Current one CMOS inverter drives into its output node, with its
        // derivatives with respect to the input and output voltages.
        double inverter (double vin, double vout, double& dIdIn, double& dIdOut) const;

        // Amplifier bias current for a cutoff in Hz at the current rate.
        double biasCurrentFor (double cutoffHz) const;

        template <std::size_t N>
        static bool solveLinear (double (&a)[N][N], double (&b)[N]) { return gaussSolve<N> (a, b); }

        // Settings, read at control rate (cutoff every sample through the bias).
        double cutoff = 1000.0;     // Hz
        double resonancePot = 0.0;  // 0 to 1
        double mode = 0.0;          // 0 low-pass, 0.5 band-pass, 1 high-pass

        Revision getRevision() const { return revision; }
        double getSampleRate() const { return sampleRate; }
        double getSupply() const { return Vs; }
        double getPotTaper() const { return potTaper; }
        double getPotUpperConductance() const { return potUpper; }
        double nodeVoltage (int i) const { return x[i & 7]; }
        double quiescentVoltage (int node) const { return node == 1 ? q1 : node == 3 ? q3 : node == 5 ? q5 : 0.0; }
        int lastIterations() const { return iterations; } // Newton steps of the last solve

    private:
        struct Drive
        {
            double vEff, gin, iabc;
            double g[4], h[4]; // capacitor companion conductances and histories
        };

        double evaluate (const double* v, const Drive& d, double* r, double (*jac)[kNodes]) const;
        void newtonStep (const double (*jac)[kNodes], const double* r, double* step) const;
        void deriveRevision();

        Revision revision = REV_0;
        double sampleRate = 44100.0;
        double T = 1.0 / 44100.0;

        double potTaper = 0.0, potUpper = 1.0;
        double levelDb = 0.0, levelGain = 1.0, makeup = 1.0;
        double biasTrim = 0.0, supplyTrim = 1.0;
        double Vs = 5.0, Vb1 = 2.5, Vb2 = 2.5, Vtop = 3.8105;
        double gIn1 = 0.016260162601626015, gIn2 = 0.016260162601626015;
        double gB1 = 1.6260162601626015e-5, gB2 = 1.6260162601626015e-5;
        double gP37 = 0.0, gP30 = 0.0, gP70 = 0.0;
        double Rin = 0.0;
        double G[4] = {};   // capacitors 5-0, 2-3, 4-5 and 7-0
        double lpScale = 1.0, bpScale = 1.0, hpScale = 1.0;
        double dcCoeff = 0.0;

        double cachedCutoff = -1.0, cachedBias = 0.0;

        double x[kNodes] = {};
        double xPrev[kNodes] = {};
        double vCin = 0.0, iCin = 0.0;
        double capV[4] = {}, capI[4] = {};
        double q1 = 0.0, q3 = 0.0, q5 = 0.0;
        double dcState = 0.0;
        bool dcMode = false;
        int iterations = 0;
    };

    namespace
    {
        constexpr double kPi = 3.141592653589793;
        constexpr double kClampIs = 1e-14;         // rail clamp diodes, saturation current
        constexpr double kVt = 0.025865;           // thermal voltage
        constexpr double kLimiterIs = 2.52e-9;     // resonance limiter diodes
        constexpr double kLimiterNVt = 0.04531548;
        constexpr double kFeedbackG = 1.0 / 27000.0;
        constexpr double kCouplingG = 1e-5;        // 100 kilohms between nodes 6 and 7
        constexpr double kAmpTanhScale = 0.9408 / 0.05173;
        const double kExp40 = std::exp (40.0);

        // Current leaving a node through its two rail clamp diodes, and its conductance.
        inline void railClamp (double v, double vs, double& current, double& conductance)
        {
            current = 0.0;
            conductance = 0.0;
            if (v > vs - 0.4)
            {
                const double z = (v - vs) / kVt;
                if (z <= 40.0)
                {
                    const double e = std::exp (z);
                    current = kClampIs * (e - 1.0);
                    conductance = kClampIs * e / kVt;
                }
                else
                {
                    current = kClampIs * (kExp40 * (z - 39.0) - 1.0);
                    conductance = kClampIs * kExp40 / kVt;
                }
            }
            else if (v < 0.4)
            {
                const double z = -v / kVt;
                if (z <= 40.0)
                {
                    const double e = std::exp (z);
                    current = -kClampIs * (e - 1.0);
                    conductance = kClampIs * e / kVt;
                }
                else
                {
                    current = -kClampIs * (kExp40 * (z - 39.0) - 1.0);
                    conductance = kClampIs * kExp40 / kVt;
                }
            }
        }

        struct AmpCurrent
        {
            double i;   // output current
            double du;  // d i / d u
            double dy;  // d i / d (output node voltage)
        };

        // Transconductance amplifier with bias current iabc, differential input u
        // and output node voltage y: a tanh core that hands over to linear models
        // near either rail.
        inline AmpCurrent amplifier (double iabc, double u, double y, double vTop)
        {
            const double v = fastTanh (u * kAmpTanhScale);
            const double mid = 0.8635 * iabc * v;
            const double dMid = 0.8635 * iabc * (1.0 - v * v) * kAmpTanhScale;
            const double aTop = -5.4144 * iabc * u - 7.2e-8 * u - 1.13642 * iabc + 9.17e-8 - 170.11701 * iabc * iabc;
            const double dTop = -5.4144 * iabc - 7.2e-8;
            const double aLow = 2.59819 * iabc * u + 1.27987e-7 * u + 0.67938 * iabc + 1e-9 + 101.18857 * iabc * iabc;
            const double dLow = 2.59819 * iabc + 1.27987e-7;

            double lo = 0.0, dLo = 0.0;
            if (y < 0.6093 + 0.6)
            {
                const double th = fastTanh (30.14 * (y - 0.6093));
                lo = (1.0 - th) * 0.5;
                dLo = -15.07 * (1.0 - th * th);
            }
            double hi = 0.0, dHi = 0.0;
            if (y > vTop - 1.2)
            {
                const double th = fastTanh (16.0255 * (y - vTop));
                hi = (1.0 + th) * 0.5;
                dHi = 8.01275 * (1.0 - th * th);
            }

            const double wMid = 1.0 - lo - hi;
            return { wMid * mid + hi * aTop + lo * aLow,
                     wMid * dMid + hi * dTop + lo * dLow,
                     -(dLo + dHi) * mid + dHi * aTop + dLo * aLow };
        }
    } // namespace

    inline WaspFilter::WaspFilter (Revision r)
    {
        setSampleRate (44100.0);
        setRevision (r);
    }

    inline void WaspFilter::setRevision (Revision r)
    {
        revision = r == REV_1 ? REV_1 : REV_0;
        deriveRevision();
        updatePot();
        reset();
    }

    inline void WaspFilter::deriveRevision()
    {
        const int rv = revision;
        Vs = VDD[rv] * (1.0 - 0.3 * (1.0 - supplyTrim));
        Vb1 = (0.15 * biasTrim + 0.5) * Vs;
        Vb2 = 27000.0 * Vs / 54000.0;
        Vtop = Vs - 1.1895;
        gIn1 = gIn2 = 0.016260162601626015;
        gB1 = gB2 = 1.6260162601626015e-5;
        levelGain = std::pow (10.0, levelDb / 20.0);
        makeup = std::pow (levelGain, MAKEUP_EXP[rv]);
        lpScale = INPUT_VOLTS[rv];
        bpScale = INPUT_VOLTS[rv] / std::pow (10.0, BP_TRIM_DB[rv] / 20.0);
        hpScale = INPUT_VOLTS[rv] / std::pow (10.0, HP_TRIM_DB[rv] / 20.0);
        cachedCutoff = -1.0;
    }

    inline void WaspFilter::setSampleRate (double sr)
    {
        if (sr > 0.0 && std::isfinite (sr))
            sampleRate = sr;
        T = 1.0 / sampleRate;
        Rin = T / 4.4e-7;
        G[0] = 2e-10 / T;
        G[1] = 6.6e-10 / T;
        G[2] = 6.6e-10 / T;
        G[3] = 4.4e-7 / T;
        dcCoeff = 1.0 - std::exp (-0.9999999999999999 * T);
        cachedCutoff = -1.0;
    }

    inline void WaspFilter::updatePot()
    {
        const double p = std::clamp (resonancePot, 0.0, 1.0);
        potTaper = std::clamp (std::log (1.0 - 0.950213 * p) / -3.0, 0.0, 1.0);
        if (! (potTaper >= 0.0)) // NaN pot position
            potTaper = 0.0;

        // The pot's two halves and the 27 kilohm wiper resistor form a star;
        // these are its delta equivalent between nodes 3, 7 and ground (0).
        const double gu = 1.0 / std::max (1.0, (1.0 - potTaper) * 50000.0);
        const double gl = 1.0 / (potTaper * 50000.0 + 1000.0);
        const double gw = 1.0 / 27000.0;
        const double s = gu + gl + gw;
        potUpper = gu;
        gP37 = gu * gl / s;
        gP30 = gl * gw / s;
        gP70 = gu * gw / s;
    }

    inline double WaspFilter::biasCurrentFor (double cutoffHz) const
    {
        double w = (2.0 / T) * std::tan (kPi * std::min (0.45 * sampleRate, cutoffHz) * T);
        w = std::min (w, 3.078760800517997 * sampleRate);
        const double iabc = (2.0 * w * 3.3e-10 * 0.025865) / (gIn1 * 0.8635 * 0.9408);
        return std::clamp (iabc, 1e-13, 0.002);
    }

    inline double WaspFilter::inverter (double vin, double vout, double& dIdIn, double& dIdOut) const
    {
        // P device: square law with a polynomial threshold and gain.
        const double d = vin - Vs;
        const double e = -d - ((0.0135 * d - 0.1941) * d + 0.6239); // overdrive
        const double c = Vs - vout;
        const double f = 0.06 * c + 1.0;
        double kp = ((-2.7258e-6 * d - 6.7622e-5) * d - 5.1393e-4) * d - 4.9942e-4;
        double lp = 0.0;
        if (kp > 1e-6)
            lp = -((-8.177399999999999e-6 * d - 1.35244e-4) * d - 5.1393e-4);
        else
            kp = 1e-6;
        const double dp = 0.027 * d - 0.1941 + 1.0;

        double ip = 0.0, pIn = 0.0, pOut = 0.0;
        if (e > 0.0)
        {
            if (e > c)
            {
                const double m = (-0.5 * c + e) * c;
                ip = m * kp * f;
                pIn = -(lp * m + dp * kp * c) * f;
                pOut = -((e - c) * f + 0.06 * m) * kp;
            }
            else
            {
                const double o = 0.5 * e * e;
                ip = o * kp * f;
                pIn = -(lp * o + dp * e * kp) * f;
                pOut = -0.06 * o * kp;
            }
        }

        // N device.
        const double r = vin - ((0.0149 * vin + 0.2212) * vin + 0.8655);
        const double t = 0.001 * vout + 1.0;
        double kn = (3.1252e-6 * vin - 1.0471e-4) * vin + 0.0022;
        double ln = 0.0;
        if (kn > 1e-6)
            ln = 6.2504e-6 * vin - 1.0471e-4;
        else
            kn = 1e-6;
        const double an = 1.0 - (0.0298 * vin + 0.2212);

        double in = 0.0, nIn = 0.0, nOut = 0.0;
        if (r > 0.0)
        {
            if (vout < r)
            {
                const double w = (-0.5 * vout + r) * vout;
                in = w * kn * t;
                nIn = (ln * w + an * kn * vout) * t;
                nOut = ((r - vout) * t + 0.001 * w) * kn;
            }
            else
            {
                const double a = 0.5 * r * r;
                in = a * kn * t;
                nIn = (ln * a + an * r * kn) * t;
                nOut = 0.001 * a * kn;
            }
        }

        dIdIn = pIn - nIn;
        dIdOut = pOut - nOut;
        return ip - in;
    }

    inline double WaspFilter::evaluate (const double* v, const Drive& dr, double* r, double (*jac)[kNodes]) const
    {
        for (int i = 0; i < kNodes; ++i)
            for (int j = 0; j < kNodes; ++j)
                jac[i][j] = 0.0;

        const double x0 = v[0], x1 = v[1], x2 = v[2], x3 = v[3];
        const double x4 = v[4], x5 = v[5], x6 = v[6], x7 = v[7];

        double dI[6], dG[6];
        for (int n = 0; n < 6; ++n)
            railClamp (v[n], Vs, dI[n], dG[n]);

        const double s = std::exp (std::clamp ((x6 - x0) / kLimiterNVt, -80.0, 80.0));
        const double invS = 1.0 / s;
        const double id = kLimiterIs * (s - invS);
        const double gd = kLimiterIs * (s + invS) / kLimiterNVt;

        const double g0 = dr.g[0], g1 = dr.g[1], g2 = dr.g[2], g3 = dr.g[3];
        const double i1 = g0 * (x5 - x0) - dr.h[0];
        const double i2 = g1 * (x2 - x3) - dr.h[1];
        const double i3 = g2 * (x4 - x5) - dr.h[2];
        const double i4 = g3 * x7 - dr.h[3];

        double inv1In, inv1Out, inv2In, inv2Out, inv3In, inv3Out;
        const double inv1 = inverter (x0, x1, inv1In, inv1Out);
        const double inv2 = inverter (x2, x3, inv2In, inv2Out);
        const double inv3 = inverter (x4, x5, inv3In, inv3Out);

        const AmpCurrent amp1 = amplifier (dr.iabc, -gIn1 * (x1 - Vb1), x2, Vtop);
        const AmpCurrent amp2 = amplifier (dr.iabc, -gIn2 * (x3 - Vb2), x4, Vtop);

        const double gR13 = 1.0 / R13[revision];

        r[0] = gP70 * (x7 - x0) + gP30 * (x3 - x0) + dr.gin * (dr.vEff - x0) + (x5 - x0) * kFeedbackG + i1
             + (x1 - x0) * kFeedbackG + id - dI[0];
        jac[0][0] = -gP70 - gP30 - dr.gin - 2.0 * kFeedbackG - g0 - gd - dG[0];
        jac[0][1] = kFeedbackG;
        jac[0][3] = gP30;
        jac[0][5] = kFeedbackG + g0;
        jac[0][6] = gd;
        jac[0][7] = gP70;

        r[1] = inv1 - (x1 - x0) * kFeedbackG - gB1 * (x1 - Vb1) - dI[1];
        jac[1][0] = inv1In + kFeedbackG;
        jac[1][1] = inv1Out - kFeedbackG - gB1 - dG[1];

        r[2] = amp1.i - i2 - dI[2];
        jac[2][1] = -gIn1 * amp1.du;
        jac[2][2] = amp1.dy - g1 - dG[2];
        jac[2][3] = g1;

        r[3] = inv2 + i2 - gB2 * (x3 - Vb2) - (x3 - x6) * gR13 - gP37 * (x3 - x7) - gP30 * (x3 - x0) - dI[3];
        jac[3][0] = gP30;
        jac[3][2] = inv2In + g1;
        jac[3][3] = inv2Out - g1 - gB2 - gR13 - gP37 - gP30 - dG[3];
        jac[3][6] = gR13;
        jac[3][7] = gP37;

        r[4] = amp2.i - i3 - dI[4];
        jac[4][3] = -gIn2 * amp2.du;
        jac[4][4] = amp2.dy - g2 - dG[4];
        jac[4][5] = g2;

        r[5] = inv3 + i3 - i1 - (x5 - x0) * kFeedbackG - dI[5];
        jac[5][0] = g0 + kFeedbackG;
        jac[5][4] = inv3In + g2;
        jac[5][5] = inv3Out - g2 - g0 - kFeedbackG - dG[5];

        r[6] = (x3 - x6) * gR13 - kCouplingG * (x6 - x7) - id;
        jac[6][0] = gd;
        jac[6][3] = gR13;
        jac[6][6] = -gR13 - kCouplingG - gd;
        jac[6][7] = kCouplingG;

        r[7] = gP70 * (x0 - x7) + kCouplingG * (x6 - x7) + gP37 * (x3 - x7) - i4;
        jac[7][0] = gP70;
        jac[7][3] = gP37;
        jac[7][6] = kCouplingG;
        jac[7][7] = -gP70 - kCouplingG - gP37 - g3;

        double merit = 0.0;
        for (int i = 0; i < kNodes; ++i)
            merit += r[i] * r[i];
        return merit;
    }

    inline void WaspFilter::newtonStep (const double (*jac)[kNodes], const double* r, double* step) const
    {
        // Per sample the system is reduced through its zero pattern: rows 1 and 2
        // give d1 and d2, rows 4 and 5 give d4 and d5, all in terms of d0 and d3;
        // what is left of rows 0, 3, 6 and 7 is a 4x4 system in d0, d3, d6, d7.
        // Without the capacitors (operating point) node 2 has no diagonal term
        // to speak of, so that solve takes the full system.
        const double det45 = jac[4][4] * jac[5][5] - jac[4][5] * jac[5][4];
        const bool reducible = ! dcMode && std::abs (jac[1][1]) > 1e-15 && std::abs (jac[2][2]) > 1e-15
                            && std::abs (det45) > 1e-30 && std::isfinite (det45);

        if (! reducible)
        {
            double full[kNodes][kNodes];
            double b[kNodes];
            for (int i = 0; i < kNodes; ++i)
            {
                for (int j = 0; j < kNodes; ++j)
                    full[i][j] = jac[i][j];
                b[i] = -r[i];
            }
            solveLinear<kNodes> (full, b);
            for (int i = 0; i < kNodes; ++i)
                step[i] = b[i];
            return;
        }

        double rhs[kNodes];
        for (int i = 0; i < kNodes; ++i)
            rhs[i] = -r[i];

        // d1 = a1 + b1 d0
        const double inv11 = 1.0 / jac[1][1];
        const double a1 = rhs[1] * inv11;
        const double b1 = -jac[1][0] * inv11;
        // d2 = a2 + b2 d0 + c2 d3
        const double inv22 = 1.0 / jac[2][2];
        const double a2 = (rhs[2] - jac[2][1] * a1) * inv22;
        const double b2 = -jac[2][1] * b1 * inv22;
        const double c2 = -jac[2][3] * inv22;
        // d4 = a4 + b4 d0 + c4 d3, d5 = a5 + b5 d0 + c5 d3
        const double inv = 1.0 / det45;
        const double a4 = (jac[5][5] * rhs[4] - jac[4][5] * rhs[5]) * inv;
        const double b4 = jac[4][5] * jac[5][0] * inv;
        const double c4 = -jac[5][5] * jac[4][3] * inv;
        const double a5 = (jac[4][4] * rhs[5] - jac[5][4] * rhs[4]) * inv;
        const double b5 = -jac[4][4] * jac[5][0] * inv;
        const double c5 = jac[5][4] * jac[4][3] * inv;

        double m[4][4] = {
            { jac[0][0] + jac[0][1] * b1 + jac[0][5] * b5, jac[0][3] + jac[0][5] * c5, jac[0][6], jac[0][7] },
            { jac[3][0] + jac[3][2] * b2, jac[3][3] + jac[3][2] * c2, jac[3][6], jac[3][7] },
            { jac[6][0], jac[6][3], jac[6][6], jac[6][7] },
            { jac[7][0], jac[7][3], jac[7][6], jac[7][7] },
        };
        double b[4] = { rhs[0] - jac[0][1] * a1 - jac[0][5] * a5, rhs[3] - jac[3][2] * a2, rhs[6], rhs[7] };
        solveLinear<4> (m, b);

        const double d0 = b[0], d3 = b[1];
        step[0] = d0;
        step[1] = a1 + b1 * d0;
        step[2] = a2 + b2 * d0 + c2 * d3;
        step[3] = d3;
        step[4] = a4 + b4 * d0 + c4 * d3;
        step[5] = a5 + b5 * d0 + c5 * d3;
        step[6] = b[2];
        step[7] = b[3];
    }

    inline void WaspFilter::solve (double inputVoltage, double iabc)
    {
        const int maxIterations = dcMode ? 200 : 50;
        const double stepCap = dcMode ? 0.2 : 0.2 * Vs;
        const double tolerance = dcMode ? 1e-10 : 1e-6;

        Drive dr {};
        dr.iabc = iabc;
        dr.vEff = inputVoltage - vCin - Rin * iCin;
        if (! dcMode)
        {
            dr.gin = 1.0 / (27000.0 + Rin);
            for (int k = 0; k < 4; ++k)
            {
                dr.g[k] = G[k];
                dr.h[k] = G[k] * capV[k] + capI[k];
            }
        }

        double xOld[kNodes];
        for (int i = 0; i < kNodes; ++i)
            xOld[i] = x[i];

        if (! dcMode)
        {
            for (int i = 0; i < kNodes; ++i)
            {
                x[i] = std::clamp (2.0 * x[i] - xPrev[i], 0.0, Vs);
                xPrev[i] = xOld[i];
            }
        }

        double resA[kNodes], resB[kNodes];
        double jacA[kNodes][kNodes], jacB[kNodes][kNodes];
        double* res = resA;
        double* resTrial = resB;
        double (*jac)[kNodes] = jacA;
        double (*jacTrial)[kNodes] = jacB;

        double merit = evaluate (x, dr, res, jac);
        iterations = 0;

        for (int iter = 0; iter < maxIterations; ++iter)
        {
            iterations = iter + 1;

            if (iter == 30 && ! dcMode)
            {
                const double meritOld = evaluate (xOld, dr, resTrial, jacTrial);
                if (meritOld < merit)
                {
                    for (int i = 0; i < kNodes; ++i)
                        x[i] = xOld[i];
                    merit = meritOld;
                    std::swap (res, resTrial);
                    std::swap (jac, jacTrial);
                }
            }

            double step[kNodes];
            newtonStep (jac, res, step);

            double largest = 0.0;
            for (int i = 0; i < kNodes; ++i)
                largest = std::max (largest, std::abs (step[i]));
            if (largest > stepCap)
            {
                const double scale = stepCap / largest;
                for (int i = 0; i < kNodes; ++i)
                    step[i] *= scale;
                largest = stepCap;
            }

            if (largest < tolerance)
            {
                for (int i = 0; i < kNodes; ++i)
                    x[i] += step[i];
                break;
            }

            double lambda = 1.0;
            for (int k = 0; k <= 6; ++k, lambda *= 0.5)
            {
                double trial[kNodes];
                for (int i = 0; i < kNodes; ++i)
                    trial[i] = x[i] + lambda * step[i];
                const double meritTrial = evaluate (trial, dr, resTrial, jacTrial);
                if (meritTrial <= (1.0 - 2e-4 * lambda) * merit || meritTrial < 1e-24 || k == 6)
                {
                    for (int i = 0; i < kNodes; ++i)
                        x[i] = trial[i];
                    merit = meritTrial;
                    std::swap (res, resTrial);
                    std::swap (jac, jacTrial);
                    break;
                }
            }
        }

        if (! dcMode)
        {
            const double iNew = (dr.vEff - x[0]) * dr.gin;
            vCin += (iCin + iNew) * Rin;
            iCin = iNew;

            const double vc[4] = { x[5] - x[0], x[2] - x[3], x[4] - x[5], x[7] };
            for (int k = 0; k < 4; ++k)
            {
                capI[k] = G[k] * vc[k] - dr.h[k];
                capV[k] = vc[k];
            }
        }
    }

    inline void WaspFilter::reset()
    {
        const double start[kNodes] = { 0.45, 0.5, 0.45, 0.5, 0.45, 0.5, 0.5, 0.5 };
        for (int i = 0; i < kNodes; ++i)
            x[i] = start[i] * Vs;

        vCin = 0.0;
        iCin = 0.0;
        dcMode = true;
        solve (0.0, biasCurrentFor (cutoff));
        dcMode = false;

        const double vc[4] = { x[5] - x[0], x[2] - x[3], x[4] - x[5], x[7] };
        for (int k = 0; k < 4; ++k)
        {
            capV[k] = vc[k];
            capI[k] = 0.0;
        }
        for (int i = 0; i < kNodes; ++i)
            xPrev[i] = x[i];
        q1 = x[1];
        q3 = x[3];
        q5 = x[5];
        iCin = 0.0;
        vCin = -x[0];
        dcState = 0.0;
    }

    inline double WaspFilter::process (double s)
    {
        if (! std::isfinite (s))
            s = 0.0;

        if (cutoff != cachedCutoff)
        {
            cachedCutoff = cutoff;
            cachedBias = biasCurrentFor (cutoff);
        }

        solve (s * levelGain * INPUT_VOLTS[revision], cachedBias);

        const double hiW = std::max (0.0, 2.0 * mode - 1.0);
        const double loW = std::max (0.0, 1.0 - 2.0 * mode);
        const double bpW = 1.0 - loW - hiW;
        const double y = -(hiW * (x[1] - q1) / hpScale + loW * (x[5] - q5) / lpScale + bpW * (x[3] - q3) / bpScale)
                       - dcState;
        dcState += dcCoeff * y;

        // A state that has left the doubles would stay broken for good: start
        // again from the operating point instead.
        if (! std::isfinite (y + x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7] + vCin))
        {
            reset();
            return 0.0;
        }
        return y / makeup;
    }
} // namespace reference::wasp
