#pragma once

#include "IsaMath.h"
#include "ModeWeights.h"

#include <cmath>

namespace dfl
{
    // The circuit of the MS-20 filter: a two-pole core whose cutoff follows a
    // control voltage through an exponential transistor network, a resonance
    // loop through an operational amplifier that clips at its rails, an
    // anti-parallel diode pair and a resonance potentiometer network. Its
    // components are named here, and evaluate() is the one place the per-sample
    // equations are written: the currents into the six nodes (capacitors as
    // trapezoidal companions) and every nonzero entry of their Jacobian.
    //
    // Nodes: 0 to 3 the core (3 its output), 4 the diode pair's far end, 5 the
    // amplifier's internal node, 6 its output, 13.5 tanh(u5 / 13.5). The
    // output is solved for like the others (its equation is u6 = 13.5 tanh(u5
    // / 13.5)), so that the diode pair's exponentials, taken at u6 - u4, need
    // not wait for the tanh.
    class MS20Circuit
    {
    public:
        static constexpr int kNodes = 7;

        // Settings of the board that nothing changes: input gain and output divisor.
        static constexpr double kInputGain = 1.0;
        static constexpr double kOutputDivisor = 1.0;

        // The core: junctions and their saturation currents, the bias from the
        // +15 V rail and the control voltage's resistor.
        static constexpr double kThermalVoltage = 0.025865;
        static constexpr double kIsA = 4.362197898714229e-15;
        static constexpr double kIsB = 4.275534441805226e-15;
        static constexpr double kIsC = 8.708272859216256e-17;
        static constexpr double kIsG = 1.8e-14;
        static constexpr double kExponentLimit = 80.0;
        static constexpr double kSupplyV = 15.0;
        static constexpr double kSupplyR = 470000.0;
        static constexpr double kControlR = 880.0279180937562;
        static constexpr double kSupplyG = 1.0 / kSupplyR, kControlG = 1.0 / kControlR;
        static constexpr double kCoreCapProduct = 3.3000000000000005e-18; // the core's two capacitors, multiplied

        // Capacitors (farads) and resistors (ohms) of the loop.
        static constexpr double kC2 = 6.6e-9;         // at node 2
        static constexpr double kC3 = 2e-9;           // at node 3
        static constexpr double kPotC = 2e-9;         // in the pot network
        static constexpr double kCouplingC = 2e-5;    // coupling the diode pair to the amplifier
        static constexpr double kDiodeC = 1.6e-11;    // across the diode pair
        static constexpr double kCouplingR = 4700.0;
        static constexpr double kPotR = 10000.0;      // resonance pot, its two halves
        static constexpr double kPotEndR = 1.0;       // in series with each half
        static constexpr double kPotUpperR = 2200.0;  // beside the upper half
        static constexpr double kPotMidR = 5600.0;    // from the pot's middle to the capacitor
        static constexpr double kPotFeedR = 220.0;    // from the network into node 2

        // The diode pair and its leakage.
        static constexpr double kDiodeIsA = 2.52e-9;
        static constexpr double kDiodeIsB = 2.52e-9;
        static constexpr double kDiodeNVt = 0.04531548;
        static constexpr double kDiodeLeakR = 270000.0;
        static constexpr double kDiodeLeakG = 1.0 / kDiodeLeakR;

        // The amplifier: open-loop gain, one pole, rails.
        static constexpr double kAmpGain = 1e5;
        static constexpr double kAmpInputScale = 1.0797;  // of node 3's swing
        static constexpr double kAmpPole = 0.0106;        // seconds
        static constexpr double kAmpLimit = 13.5;         // volts
        static constexpr double kResidualScale = 0.001;   // of the amplifier's equation

        // Input: volts per unit, and where each mode injects it.
        static constexpr double kInputVolts = 0.22;
        static constexpr double kLowInject = 0.01445466491458607;
        static constexpr double kHighInject = 0.002344490447448496;

        // Values that follow the rate, the pot and the cutoff: fixed for a sample.
        struct Parts
        {
            double T;                      // sample period
            double g1, g2, g3, g5, rc;     // capacitor companions: pot network, nodes 2 and 3, diode pair; the coupling one as a resistance
            double gU, gC, gR, gSum, rth;  // the pot network
            double invGSum;
            double cap2Share;              // 1 / (1 + rth g2): node 2's capacitor against the network's resistance
            double gCOverSum, dvXdQ;       // the network's node against the amplifier output
            double kT;                     // the amplifier's pole, per sample
            double gCoupling;              // the coupling branch
            double vc;                     // control voltage for the cutoff
            double diodeCriticalA, diodeCriticalB; // the diode pair's critical voltages, nVt ln(nVt / (Is sqrt 2))
        };

        // What the capacitors and the amplifier remember from sample to sample.
        struct Memory
        {
            double v1, i1;   // capacitor in the pot network
            double v2, i2;   // capacitor at node 2
            double v3, i3;   // capacitor at node 3
            double v5, i5;   // capacitor across the diode pair
            double vCc, iCc; // coupling capacitor
            double u5Prev, drivePrev;
            double avgOut;   // 1 Hz average of the amplifier output
        };

        // The sample's drive: the injections of the input, the histories, and
        // the currents those inject linearly into the nodes (sources()).
        struct Drive
        {
            double a, b, h;          // input injected at the low-pass, band-pass and high-pass points
            double h1, h2, h3, h5;   // capacitor histories
            double cCoupling;        // the coupling capacitor's voltage and history as one
            double u3q;              // node 3 at rest, the amplifier's reference
            double src[kNodes];      // currents from the linear sources
        };

        // The Jacobian's nonzero entries, d R_row / d u_column: the core's 4x4
        // block (row 1 has nothing in columns 2 and 3, rows 2 and 3 nothing in
        // column 1), node 2's dependence on the amplifier's output, the diode
        // pair's row, the amplifier's row and its output's (whose slope in u6
        // is -1, not stored). da0 and da2 are the currents' slopes against the
        // low-pass injection a, which enters the core's exponentials.
        struct Jacobian
        {
            double j00, j01, j02, j03;
            double j10, j11;
            double j20, j22, j23, j26;
            double j30, j32, j33;
            double j44, j46;
            double j53, j54, j55;
            double j65;
            double da0, da2;
        };

        // The diode pair's junction voltage at the amplifier's output for u5
        // (Q - u4), and that output's slope: the solver limits the junction's change.
        struct Probe
        {
            double vd;    // diode pair voltage, Q - u4
            double dq;    // d Q / d u5
        };

        static Parts parts (double sampleRate, double potTaper, double controlVoltage);

        // Where the input goes for a mode (0 low-pass, 0.5 band-pass, 1 high-pass).
        using Weights = ModeWeights;
        static Weights weights (double mode) { return ModeWeights::of (mode); }

        // The amplifier's drive: its inputs' difference times the open-loop gain,
        // less its internal node.
        [[gnu::always_inline]] static double amplifierDrive (double u3, double u4, double u5, double u3q)
        {
            return kAmpGain * (kAmpInputScale * (u3 - u3q) - u4) - u5;
        }

        // The amplifier's output, clipped softly at its rails: 13.5 tanh(u5 / 13.5).
        template <typename Math>
        [[gnu::always_inline]] static double amplifierTanh (double u5)
        {
            using V2 = typename Math::V2;
            const double w = u5 * (1.0 / kAmpLimit);
            return __builtin_fabs (w) < Math::kTanhNear ? Math::tanhNear (V2 { w, 0.0 })[0] : Math::tanh (V2 { w, 0.0 })[0];
        }
        template <typename Math>
        static double amplifierOutput (double u5) { return kAmpLimit * amplifierTanh<Math> (u5); }

        template <typename Math>
        [[gnu::always_inline]] static Drive drive (const Parts& p, const Memory& m, double input, Weights w, double u3q);

        // The linear sources' currents into the nodes for a drive.
        [[gnu::always_inline]] static void sources (const Parts& p, const Memory& m, Drive& d);

        // The core's four junction exponentials, exp((u0 - u1) / Vt), exp((u0 - a) / Vt),
        // exp((u0 - u2) / Vt) and exp((u0 - u3) / Vt), their exponents held to +-80.
        template <typename Math>
        static typename Math::V4 coreExponentials (const double* u, double a);

        // The core alone: currents into nodes 0 to 3 (the control voltage's
        // resistor and the bias from the rail included) and their Jacobian
        // entries, from its exponentials.
        template <typename Math>
        static void core (const double* u, double vc, typename Math::V4 e, double* k, Jacobian& j);

        // The same as a 4x4 matrix, at control voltage vc and no injection:
        // the core's operating point for the control-voltage table.
        template <typename Math>
        static void coreCurrents (const double* u, double vc, double* k, double (*jac)[4]);

        // The currents into the nodes at u (residuals r, zero at the solution) and the Jacobian.
        template <typename Math>
        static Probe evaluate (const Parts& p, const Drive& d, const double* u, double* r, Jacobian& j);

        // The memory after a sample solved at u; returns the amplifier output
        // less its average (before the average takes this sample in).
        template <typename Math>
        static double advance (const Parts& p, const Drive& d, const double* u, Memory& m, double avgCoeff);

        // The Jacobian as a full matrix.
        static void writeMatrix (const Jacobian& j, double (&m)[kNodes][kNodes]);
    };

    // ---------------------------------------------------------------------
    // The equations. Templates on the arithmetic, so that each build of the
    // per-sample code has its own copy.

    template <typename Math>
    [[gnu::always_inline]] inline MS20Circuit::Drive MS20Circuit::drive (const Parts& p, const Memory& m, double input, Weights w,
                                                                        double u3q)
    {
        Drive d;
        const double v = input * kInputGain * kInputVolts;
        d.a = kLowInject * w.lo * v;
        d.b = kLowInject * w.bp * v;
        d.h = kHighInject * w.hi * v;
        d.h2 = p.g2 * m.v2 + m.i2;
        d.h3 = p.g3 * m.v3 + m.i3;
        d.h1 = p.g1 * m.v1 + m.i1;
        d.h5 = p.g5 * m.v5 + m.i5;
        d.cCoupling = m.vCc + p.rc * m.iCc;
        d.u3q = u3q;
        sources (p, m, d);
        return d;
    }

    [[gnu::always_inline]] inline void MS20Circuit::sources (const Parts& p, const Memory& m, Drive& d)
    {
        // The pot network's node without the amplifier's share, which is
        // evaluate()'s (vX = sourceShare + dvXdQ' Q).
        const double vXSource = ((-m.avgOut * p.gU + d.h1) * p.gCOverSum + p.gR * d.b - d.h1) * p.rth;
        d.src[0] = 0.0;
        d.src[1] = p.vc * kControlG;
        d.src[2] = (p.g2 * vXSource + d.h2) * p.cap2Share;
        d.src[3] = p.g3 * d.h + d.h3;
        d.src[4] = -d.h5 + d.cCoupling * p.gCoupling;
        d.src[5] = kResidualScale * (-m.u5Prev - p.kT * m.drivePrev + p.kT * kAmpGain * kAmpInputScale * d.u3q);
        d.src[6] = 0.0;
    }

    template <typename Math>
    [[gnu::always_inline]] inline typename Math::V4 MS20Circuit::coreExponentials (const double* u, double a)
    {
        using V4 = typename Math::V4;
        const V4 z = V4 { u[0] - u[1], u[0] - a, u[0] - u[2], u[0] - u[3] } * (1.0 / kThermalVoltage);
        return Math::exp (Math::min (Math::max (z, Math::splat4 (-kExponentLimit)), Math::splat4 (kExponentLimit)));
    }

    template <typename Math>
    [[gnu::always_inline]] inline void MS20Circuit::core (const double* u, double vc, typename Math::V4 e, double* k, Jacobian& j)
    {
        constexpr double invVt = 1.0 / kThermalVoltage;
        const double e01 = e[0], e0a = e[1], e02 = e[2], e03 = e[3];

        const double ia = kIsA * (e01 - 1.0);
        const double ib = kIsB * (e0a - 1.0);
        const double ic = kIsC * (e02 - 1.0);
        const double id = kIsC * (e03 - 1.0);
        const double ie = kIsB * (e02 - 1.0);
        const double ig = kIsG * (e02 - e0a);
        const double ih = kIsG * (e03 - e02);

        k[0] = (kSupplyV - u[0]) * kSupplyG - ia - ib - ic - id - ie;
        k[1] = ia - (u[1] - vc) * kControlG;
        k[2] = ig + ic - ih + ie;
        k[3] = ih + id;

        const double dA = kIsA * invVt * e01;
        const double dB = kIsB * invVt * e0a;
        const double dC2 = kIsC * invVt * e02;
        const double dC3 = kIsC * invVt * e03;
        const double dE = kIsB * invVt * e02;
        const double dG2 = kIsG * invVt * e02;
        const double dG3 = kIsG * invVt * e03;
        const double dGa = kIsG * invVt * e0a;

        j.j00 = -kSupplyG - dA - dB - dC2 - dC3 - dE;
        j.j01 = dA;
        j.j02 = dC2 + dE;
        j.j03 = dC3;
        j.j10 = dA;
        j.j11 = -dA - kControlG;
        j.j20 = (dG2 - dGa) + dC2 - (dG3 - dG2) + dE;
        j.j22 = -dG2 - dC2 - dG2 - dE;
        j.j23 = dG3;
        j.j30 = (dG3 - dG2) + dC3;
        j.j32 = dG2;
        j.j33 = -dG3 - dC3;
        j.da0 = dB;
        j.da2 = dGa;
    }

    template <typename Math>
    inline void MS20Circuit::coreCurrents (const double* u, double vc, double* k, double (*jac)[4])
    {
        Jacobian j {};
        core<Math> (u, vc, coreExponentials<Math> (u, 0.0), k, j);
        const double m[4][4] = { { j.j00, j.j01, j.j02, j.j03 },
                                 { j.j10, j.j11, 0.0, 0.0 },
                                 { j.j20, 0.0, j.j22, j.j23 },
                                 { j.j30, 0.0, j.j32, j.j33 } };
        for (int r = 0; r < 4; ++r)
            for (int c = 0; c < 4; ++c)
                jac[r][c] = m[r][c];
    }

    template <typename Math>
    [[gnu::always_inline]] inline MS20Circuit::Probe MS20Circuit::evaluate (const Parts& p, const Drive& d, const double* u, double* r,
                                                                           Jacobian& j)
    {
        using V2 = typename Math::V2;
        constexpr double invNVt = 1.0 / kDiodeNVt;

        // The amplifier's output for u5, and the diode pair at the output node:
        // the tanh and the diode's exponentials side by side.
        const double th = amplifierTanh<Math> (u[5]);
        const double q = kAmpLimit * th;
        const double dq = 1.0 - th * th;
        const double vd = u[6] - u[4];
        double zd = vd * invNVt;
        zd = zd < -kExponentLimit ? -kExponentLimit : (zd > kExponentLimit ? kExponentLimit : zd);
        const V2 s = Math::exp (V2 { zd, -zd });
        const double sd = s[0], invSd = s[1];

        // The core, less the control voltage's share (a source).
        double k[4];
        core<Math> (u, 0.0, coreExponentials<Math> (u, d.a), k, j);

        // Node 2's capacitor against the pot network's node, whose amplifier
        // share is dvXdQ u6 (the rest is a source); node 3's capacitor.
        const double k2 = p.g2 * p.cap2Share;
        const double i2 = (u[2] - p.dvXdQ * u[6]) * k2;
        const double i3 = p.g3 * u[3];

        // The diode pair with its capacitor and leakage; the coupling branch.
        const double iD = p.g5 * vd + kDiodeIsA * (sd - 1.0) - kDiodeIsB * (invSd - 1.0) + vd * kDiodeLeakG;
        const double gD = (kDiodeIsA * sd + kDiodeIsB * invSd) * invNVt + kDiodeLeakG + p.g5;
        const double iR = u[4] * p.gCoupling;

        // The amplifier's one pole, trapezoidal (its memory is a source).
        const double driveNow = amplifierDrive (u[3], u[4], u[5], 0.0);

        r[0] = d.src[0] + k[0];
        r[1] = d.src[1] + k[1];
        r[2] = d.src[2] + k[2] - i2;
        r[3] = d.src[3] + k[3] - i3;
        r[4] = d.src[4] + iD - iR;
        r[5] = d.src[5] + kResidualScale * (u[5] - p.kT * driveNow);
        r[6] = d.src[6] + q - u[6];

        j.j22 -= k2;
        j.j26 = k2 * p.dvXdQ;
        j.j33 -= p.g3;
        j.j44 = -gD - p.gCoupling;
        j.j46 = gD;
        j.j53 = -kResidualScale * p.kT * kAmpGain * kAmpInputScale;
        j.j54 = kResidualScale * p.kT * kAmpGain;
        j.j55 = kResidualScale * (1.0 + p.kT);
        j.j65 = dq;
        return { q - u[4], dq };
    }

    template <typename Math>
    [[gnu::always_inline]] inline double MS20Circuit::advance (const Parts& p, const Drive& d, const double* u, Memory& m, double avgCoeff)
    {
        const double q = u[6];
        const double vd = q - u[4];
        const double vX = (((q - m.avgOut) * p.gU + d.h1) * p.gCOverSum + p.gR * d.b - d.h1) * p.rth;
        const double iCap2 = ((u[2] - vX) * p.g2 - d.h2) * p.cap2Share;
        const double vM = p.rth * iCap2 + vX;
        const double vN = (p.gC * vM + p.gU * (q - m.avgOut) + d.h1) * p.invGSum;

        m.v2 = u[2] - vM;
        m.i2 = iCap2;
        m.v3 = u[3] - d.h;
        m.i3 = p.g3 * (u[3] - d.h) - d.h3;
        m.v5 = vd;
        m.i5 = p.g5 * vd - d.h5;
        m.v1 = vN - vM;
        m.i1 = p.g1 * (vN - vM) - d.h1;

        const double iR = (u[4] - d.cCoupling) * p.gCoupling;
        m.vCc += p.rc * (m.iCc + iR);
        m.iCc = iR;
        m.drivePrev = amplifierDrive (u[3], u[4], u[5], d.u3q);
        m.u5Prev = u[5];
        const double y = q - m.avgOut;
        m.avgOut += avgCoeff * y;
        return y;
    }
} // namespace dfl
