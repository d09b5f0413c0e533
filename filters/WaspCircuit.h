#pragma once

#include "IsaMath.h"

#include <cmath>

namespace dfl
{
    // The circuit of the Wasp filter: a state-variable filter built from CMOS
    // inverters used as amplifiers, two transconductance amplifiers whose bias
    // current sets the cutoff, an inverter input stage, a resonance
    // potentiometer network and an anti-parallel diode limiter in the
    // resonance path, with clamp diodes at both supply rails. Its components
    // are named here, and evaluate() is the one place its equations are
    // written: the currents into the eight nodes (Kirchhoff's law, with the
    // capacitors as trapezoidal companions) and every nonzero entry of their
    // Jacobian. Component tolerances, noise and supply sag are not modelled.
    //
    // Nodes: 0 the input stage's input (summing node), 1 its output, 2 and 4
    // the amplifiers' outputs, 3 and 5 the integrators' outputs (band-pass and
    // low-pass), 6 the limiter's far end, 7 the pot network's capacitor.
    class WaspCircuit
    {
    public:
        enum Revision : int
        {
            REV_0 = 0,
            REV_1 = 1
        };

        static constexpr int kNodes = 8;

        // Per-revision constants, indexed by Revision.
        static constexpr double R13[2] = { 100000.0, 1000000.0 };   // resonance path resistor, ohms
        static constexpr double INPUT_VOLTS[2] = { 0.46, 5.0 };     // volts per unit input
        static constexpr double MAKEUP_EXP[2] = { 0.92, 0.4 };
        static constexpr double VDD[2] = { 5.0, 12.0 };             // supply, volts
        static constexpr double BP_TRIM_DB[2] = { 6.2, 4.0 };
        static constexpr double HP_TRIM_DB[2] = { 6.9, 6.7 };

        // Settings of the board that nothing changes: input level, bias trim of
        // the first amplifier and supply trim, at their factory values.
        static constexpr double kLevelDb = 0.0;
        static constexpr double kBiasTrim = 0.0;
        static constexpr double kSupplyTrim = 1.0;

        // Resistors (ohms) and capacitors (farads).
        static constexpr double kFeedbackR = 27000.0;       // node 1 to 0 and node 5 to 0
        static constexpr double kInputR = 27000.0;          // in series with the input capacitor
        static constexpr double kInputC = 4.4e-7;
        static constexpr double kBiasR = 61500.0;           // amplifier inputs to their bias points
        static constexpr double kAmpInputScale = 1.0 / 61.5; // amplifier input per volt (0.016260162601626015)
        static constexpr double kCouplingR = 100000.0;      // node 6 to 7
        static constexpr double kPotR = 50000.0;            // resonance pot, its two halves
        static constexpr double kPotFloorR = 1.0;           // the upper half at the end of its travel
        static constexpr double kPotLowerR = 1000.0;        // in series with the lower half
        static constexpr double kWiperR = 27000.0;          // from the wiper to ground
        static constexpr double kC50 = 2e-10;               // node 5 to 0
        static constexpr double kC23 = 6.6e-10;             // node 2 to 3
        static constexpr double kC45 = 6.6e-10;             // node 4 to 5
        static constexpr double kC7 = 4.4e-7;               // node 7 to ground
        static constexpr double kBiasDividerR = 27000.0;    // second bias point: a divider of two
        static constexpr double kTopOffset = 1.1895;        // the amplifiers saturate this far below the supply

        // Diodes: clamps at the rails and the limiter between nodes 6 and 0.
        static constexpr double kThermalVoltage = 0.025865;
        static constexpr double kClampIs = 1e-14;
        static constexpr double kClampReach = 0.4;          // volts from a rail where the clamps are computed
        static constexpr double kClampKnee = 40.0;          // exponent beyond which the clamp continues linearly
        static constexpr double kLimiterIs = 2.52e-9;
        static constexpr double kLimiterNVt = 0.04531548;
        static constexpr double kLimiterExponentLimit = 80.0;

        // Transconductance amplifiers: the tanh core, and linear models near
        // either rail that take over through switching weights.
        static constexpr double kAmpGain = 0.8635;
        static constexpr double kAmpTanhScale = 0.9408 / 0.05173;
        static constexpr double kLowCentre = 0.6093, kLowWidth = 0.6, kLowSteepness = 30.14;
        static constexpr double kHighWidth = 1.2, kHighSteepness = 16.0255;

        // Values that follow the rate, the revision, the pot and the bias
        // current: fixed for a sample. Without the capacitors (the operating
        // point) g, gin and every history are zero.
        struct Parts
        {
            double vs, vb1, vb2, vTop;  // supply, bias points, top of the amplifiers' range
            double gB, gIn;             // bias resistor conductance, amplifier input scale
            double gR13, gCoupling, gFeedback;
            double gP37, gP30, gP70;    // pot network between nodes 3-7, 3-0 and 7-0
            double gin, rin;            // input network: its conductance, and the input capacitor as a resistance
            double g[4];                // capacitors 5-0, 2-3, 4-5, 7-ground
            // The amplifiers' terms that follow their bias current alone.
            double ampMid, ampSlope;    // tanh core: current scale and slope scale
            double topSlope, topConst;  // linear model near the top rail
            double lowSlope, lowConst;  // linear model near ground
        };

        // The sample's sources: the input behind its network, and the
        // capacitors' histories.
        struct Drive
        {
            double vEff;                 // input voltage less the input capacitor's
            double h[4];                 // trapezoidal histories of the four capacitors
            alignas (32) double b[kNodes]; // the currents they inject into the nodes (sources())
        };

        // What the capacitors remember from sample to sample: each one's
        // voltage and current, and the input capacitor's.
        struct Memory
        {
            double vCin, iCin;
            double v[4], i[4]; // capacitors 5-0, 2-3, 4-5, 7-ground
        };

        // The Jacobian's nonzero entries, d R_row / d x_column; every other
        // entry is zero.
        struct Jacobian
        {
            double j00, j01, j03, j05, j06, j07;
            double j10, j11;
            double j21, j22, j23;
            double j30, j32, j33, j36, j37;
            double j43, j44, j45;
            double j50, j54, j55;
            double j60, j63, j66, j67;
            double j70, j73, j76, j77;
        };

        // The star of the pot's halves and the wiper resistor as the delta
        // between nodes 3, 7 and ground.
        struct PotNetwork
        {
            double taper, upper;  // tapered position, conductance of the upper half
            double gP37, gP30, gP70;
        };
        static PotNetwork potNetwork (double pot);

        // Amplifier bias current (amperes) for a cutoff at a working rate.
        static double biasCurrent (double cutoffHz, double sampleRate);

        static Parts parts (Revision r, double sampleRate, const PotNetwork& pot, double iabc, bool withCapacitors);

        // The supply of a revision, and the gain of the fixed input level.
        static double supply (Revision r) { return VDD[r] * (1.0 - 0.3 * (1.0 - kSupplyTrim)); }
        static double levelGain() { return std::pow (10.0, kLevelDb / 20.0); }

        // The sample's drive for an input voltage.
        template <typename Math>
        [[gnu::always_inline]] static Drive drive (const Parts& p, const Memory& m, double inputVoltage)
        {
            Drive d;
            d.vEff = inputVoltage - m.vCin - p.rin * m.iCin;
            for (int k = 0; k < 4; ++k)
                d.h[k] = p.g[k] * m.v[k] + m.i[k];
            double b[kNodes];
            sources (p, d.vEff, d.h, b);
            Math::store (d.b, typename Math::V4 { b[0], b[1], b[2], b[3] });
            Math::store (d.b + 4, typename Math::V4 { b[4], b[5], b[6], b[7] });
            return d;
        }

        // The currents the drive injects into the nodes: the input through its
        // network, and each capacitor's history as a current source beside its
        // companion conductance. The residuals are these plus the currents of
        // the network and devices at the node voltages, so they change with
        // the drive by exactly the change of these (which are linear in it).
        [[gnu::always_inline]] static void sources (const Parts& p, double vEff, const double* h, double* b)
        {
            b[0] = p.gin * vEff - h[0];
            b[1] = 0.0;
            b[2] = h[1];
            b[3] = -h[1];
            b[4] = h[2];
            b[5] = h[0] - h[2];
            b[6] = 0.0;
            b[7] = h[3];
        }

        // The capacitors' memory after a sample solved at node voltages x.
        [[gnu::always_inline]] static void advance (const Parts& p, const Drive& d, const double* x, Memory& m)
        {
            const double iNew = (d.vEff - x[0]) * p.gin;
            m.vCin += (m.iCin + iNew) * p.rin;
            m.iCin = iNew;
            const double vc[4] = { x[5] - x[0], x[2] - x[3], x[4] - x[5], x[7] };
            for (int k = 0; k < 4; ++k)
            {
                m.i[k] = p.g[k] * vc[k] - d.h[k];
                m.v[k] = vc[k];
            }
        }

        // Whether any of nodes 0 to 5 is within reach of its rail clamps.
        template <typename Math>
        static bool nearRails (const double* x, double vs);

        // Current one CMOS inverter drives into its output node, with its
        // derivatives with respect to the input and output voltages.
        template <typename Math>
        static double inverter (double vs, double vin, double vout, double& dIdIn, double& dIdOut);

        // The currents into the nodes at node voltages x (residuals r, zero at
        // the solution) and the Jacobian; returns the sum of the squared
        // residuals. Rail clamps are computed only when nearRails.
        template <typename Math, bool nearRails>
        static double evaluate (const Parts& p, const Drive& d, const double* x, double* r, Jacobian& jac);

        template <typename Math>
        static double evaluate (const Parts& p, const Drive& d, const double* x, double* r, Jacobian& jac)
        {
            return nearRails<Math> (x, p.vs) ? evaluate<Math, true> (p, d, x, r, jac) : evaluate<Math, false> (p, d, x, r, jac);
        }

        // The Jacobian as a full matrix.
        static void writeMatrix (const Jacobian& jac, double (&m)[kNodes][kNodes]);
    };

    // ---------------------------------------------------------------------
    // The equations. Templates on the arithmetic, so that each build of the
    // per-sample code has its own copy.

    namespace wasp_detail
    {
        // Helpers compiled into both builds of the per-sample code are always
        // inlined, so that no shared copy exists for the linker to pick.

        // Current leaving a node through its two rail clamp diodes, and its conductance.
        [[gnu::always_inline]] inline void railClamp (double v, double vs, double& current, double& conductance)
        {
            using C = WaspCircuit;
            const double exp40 = 2.3538526683701998e17; // exp(40)
            current = 0.0;
            conductance = 0.0;
            double z = 0.0, sign = 0.0;
            if (v > vs - C::kClampReach)
            {
                z = (v - vs) / C::kThermalVoltage;
                sign = 1.0;
            }
            else if (v < C::kClampReach)
            {
                z = -v / C::kThermalVoltage;
                sign = -1.0;
            }
            else
            {
                return;
            }
            if (z <= C::kClampKnee)
            {
                const double e = std::exp (z);
                current = sign * C::kClampIs * (e - 1.0);
                conductance = C::kClampIs * e / C::kThermalVoltage;
            }
            else
            {
                current = sign * C::kClampIs * (exp40 * (z - 39.0) - 1.0);
                conductance = C::kClampIs * exp40 / C::kThermalVoltage;
            }
        }
    } // namespace wasp_detail

    template <typename Math>
    bool WaspCircuit::nearRails (const double* x, double vs)
    {
        using V4 = typename Math::V4;
        using V2 = typename Math::V2;
        const V4 a = Math::load4 (x);
        const V2 b = Math::load2 (x + 4);
        return Math::any ((a < kClampReach) | (a > vs - kClampReach)) || Math::any ((b < kClampReach) | (b > vs - kClampReach));
    }

    // A CMOS inverter is a P and an N device, square law with polynomial
    // threshold and gain. The devices of one or two inverters sit in the
    // lanes of a vector, P in even lanes and N in odd ones; the P device's
    // polynomials are written in its gate drive Vs - vin and its drain
    // voltage Vs - vout, which gives both devices the same form.
    namespace wasp_detail
    {
        template <typename V>
        [[gnu::always_inline]] inline V alternate (double p, double n)
        {
            if constexpr (sizeof (V) == 2 * sizeof (double))
                return V { p, n };
            else
                return V { p, n, p, n };
        }

        // Currents and slopes of the devices in the lanes, given their gate
        // drive u and drain voltage vds: the current, its slope against the
        // gate drive and against the drain voltage (each device's own sign).
        template <typename Math, typename V>
        [[gnu::always_inline]] inline void devices (V u, V vds, V& cur, V& in, V& out)
        {
            const V e = u - ((alternate<V> (0.0135, 0.0149) * u + alternate<V> (0.1941, 0.2212)) * u
                             + alternate<V> (0.6239, 0.8655));
            V k = ((alternate<V> (2.7258e-6, 0.0) * u + alternate<V> (-6.7622e-5, 3.1252e-6)) * u
                   + alternate<V> (5.1393e-4, -1.0471e-4)) * u
                + alternate<V> (-4.9942e-4, 0.0022);
            V l = (alternate<V> (8.177399999999999e-6, 0.0) * u + alternate<V> (-1.35244e-4, 6.2504e-6)) * u
                + alternate<V> (5.1393e-4, -1.0471e-4);
            const V de = 1.0 - (alternate<V> (0.027, 0.0298) * u + alternate<V> (0.1941, 0.2212));
            const V lambda = alternate<V> (0.06, 0.001);
            const V fac = lambda * vds + 1.0;

            const auto plain = (e > 0.0) & (e <= vds) & (k > 1e-6);
            if (Math::all (plain))
            {
                // Both conducting in saturation with their gains above the floor, as on ordinary signals.
                const V q = 0.5 * e * e;
                cur = q * k * fac;
                in = (l * q + de * e * k) * fac;
                out = lambda * q * k;
                return;
            }
            const auto live = k > 1e-6;
            k = Math::select (live, k, V {} + 1e-6);
            l = Math::select (live, l, V {});
            const auto on = e > 0.0;
            const auto triode = e > vds;
            const V q = Math::select (triode, (-0.5 * vds + e) * vds, 0.5 * e * e);
            const V zero = {};
            cur = Math::select (on, q * k * fac, zero);
            in = Math::select (on, (l * q + Math::select (triode, de * k * vds, de * e * k)) * fac, zero);
            const V lq = lambda * q;
            out = Math::select (on, Math::select (triode, ((e - vds) * fac + lq) * k, lq * k), zero);
        }
    } // namespace wasp_detail

    template <typename Math>
    double WaspCircuit::inverter (double vs, double vin, double vout, double& dIdIn, double& dIdOut)
    {
        using V2 = typename Math::V2;
        V2 c, n, o;
        wasp_detail::devices<Math> (V2 { vs - vin, vin }, V2 { vs - vout, vout }, c, n, o);
        dIdIn = -n[0] - n[1];
        dIdOut = -o[0] - o[1];
        return c[0] - c[1];
    }

    template <typename Math, bool withRails>
    [[gnu::always_inline]] inline double WaspCircuit::evaluate (const Parts& p, const Drive& d, const double* x, double* r,
                                                               Jacobian& jac)
    {
        using V2 = typename Math::V2;
        using V4 = typename Math::V4;
        const double x0 = x[0], x1 = x[1], x2 = x[2], x3 = x[3];
        const double x4 = x[4], x5 = x[5], x6 = x[6], x7 = x[7];

        // Rail clamps: current D and conductance D' leaving nodes 0 to 5.
        double dI[6] = {}, dG[6] = {};
        if constexpr (withRails)
            for (int n = 0; n < 6; ++n)
                wasp_detail::railClamp (x[n], p.vs, dI[n], dG[n]);

        // Limiter diodes from node 6 to 0: Is (S - 1/S), S = exp((x6 - x0) / nVt).
        double z = (x6 - x0) * (1.0 / kLimiterNVt);
        z = z < -kLimiterExponentLimit ? -kLimiterExponentLimit : (z > kLimiterExponentLimit ? kLimiterExponentLimit : z);
        const V2 s = Math::exp (V2 { z, -z });
        const double id = kLimiterIs * (s[0] - s[1]);
        const double gd = kLimiterIs * (s[0] + s[1]) * (1.0 / kLimiterNVt);

        // Capacitor currents through their companion conductances (their
        // histories are among the sources).
        const double i1 = p.g[0] * (x5 - x0);
        const double i2 = p.g[1] * (x2 - x3);
        const double i3 = p.g[2] * (x4 - x5);
        const double i4 = p.g[3] * x7;
        const double* b = d.b;

        // The three inverters, 0 to 1, 2 to 3 and 4 to 5: I = Ip - In,
        // dI/dvin = -(P slope) - (N slope), dI/dvout likewise.
        V4 c12, n12, o12;
        V2 c3, n3, o3;
        wasp_detail::devices<Math> (V4 { p.vs - x0, x0, p.vs - x2, x2 }, V4 { p.vs - x1, x1, p.vs - x3, x3 }, c12, n12, o12);
        wasp_detail::devices<Math> (V2 { p.vs - x4, x4 }, V2 { p.vs - x5, x5 }, c3, n3, o3);
        const double inv1 = c12[0] - c12[1], inv2 = c12[2] - c12[3], inv3 = c3[0] - c3[1];
        const double inv1In = -n12[0] - n12[1], inv2In = -n12[2] - n12[3], inv3In = -n3[0] - n3[1];
        const double inv1Out = -o12[0] - o12[1], inv2Out = -o12[2] - o12[3], inv3Out = -o3[0] - o3[1];

        // The amplifiers, input u from nodes 1 and 3, outputs at nodes 2 and 4:
        // (1 - lo - hi) mid + hi top + lo low, mid = gain I tanh(u scale).
        const V2 u = -p.gIn * (V2 { x1, x3 } - V2 { p.vb1, p.vb2 });
        const V2 y = { x2, x4 };
        const V2 w = u * kAmpTanhScale;
        const auto lowSide = y < kLowCentre + kLowWidth;
        const auto highSide = y > p.vTop - kHighWidth;
        V2 ampI, ampDu, ampDy;
        if (! Math::any (lowSide | highSide) && Math::all (Math::abs (w) < Math::kTanhNear))
        {
            // Both amplifiers in their tanh core, and its quotient near the origin.
            const V2 v = Math::tanhNear (w);
            ampI = p.ampMid * v;
            ampDu = p.ampSlope * (1.0 - v * v);
            ampDy = V2 {};
        }
        else
        {
            // The switching weight of each amplifier's side (low, high or none) from one more tanh.
            const V2 steep = Math::select (lowSide, Math::splat2 (kLowSteepness), Math::splat2 (kHighSteepness));
            const V2 centre = Math::select (lowSide, Math::splat2 (kLowCentre), Math::splat2 (p.vTop));
            const V4 t = Math::tanh (V4 { w[0], w[1], steep[0] * (y[0] - centre[0]), steep[1] * (y[1] - centre[1]) });
            const V2 v = { t[0], t[1] }, th = { t[2], t[3] };
            const V2 mid = p.ampMid * v;
            const V2 dMid = p.ampSlope * (1.0 - v * v);
            const V2 top = p.topSlope * u + p.topConst;
            const V2 low = p.lowSlope * u + p.lowConst;
            const V2 zero = {};
            const V2 lo = Math::select (lowSide, (1.0 - th) * 0.5, zero);
            const V2 hi = Math::select (highSide, (1.0 + th) * 0.5, zero);
            const V2 dW = 0.5 * steep * (1.0 - th * th);
            const V2 dLo = Math::select (lowSide, -dW, zero);
            const V2 dHi = Math::select (highSide, dW, zero);
            const V2 wMid = 1.0 - lo - hi;
            ampI = wMid * mid + hi * top + lo * low;
            ampDu = wMid * dMid + hi * p.topSlope + lo * p.lowSlope;
            ampDy = -(dLo + dHi) * mid + dHi * top + dLo * low;
        }

        const double gF = p.gFeedback;
        const double r0 = b[0] + p.gP70 * (x7 - x0) + p.gP30 * (x3 - x0) - p.gin * x0 + (x5 - x0) * gF + i1
                        + (x1 - x0) * gF + id - dI[0];
        const double r1 = b[1] + inv1 - (x1 - x0) * gF - p.gB * (x1 - p.vb1) - dI[1];
        const double r2 = b[2] + ampI[0] - i2 - dI[2];
        const double r3 = b[3] + inv2 + i2 - p.gB * (x3 - p.vb2) - (x3 - x6) * p.gR13 - p.gP37 * (x3 - x7) - p.gP30 * (x3 - x0)
                        - dI[3];
        const double r4 = b[4] + ampI[1] - i3 - dI[4];
        const double r5 = b[5] + inv3 + i3 - i1 - (x5 - x0) * gF - dI[5];
        const double r6 = b[6] + (x3 - x6) * p.gR13 - p.gCoupling * (x6 - x7) - id;
        const double r7 = b[7] + p.gP70 * (x0 - x7) + p.gCoupling * (x6 - x7) + p.gP37 * (x3 - x7) - i4;
        r[0] = r0;
        r[1] = r1;
        r[2] = r2;
        r[3] = r3;
        r[4] = r4;
        r[5] = r5;
        r[6] = r6;
        r[7] = r7;

        const double g0 = p.g[0], g1 = p.g[1], g2 = p.g[2], g3 = p.g[3];
        jac.j00 = -p.gP70 - p.gP30 - p.gin - gF - g0 - gF - gd - dG[0];
        jac.j01 = gF;
        jac.j03 = p.gP30;
        jac.j05 = gF + g0;
        jac.j06 = gd;
        jac.j07 = p.gP70;

        jac.j10 = inv1In + gF;
        jac.j11 = inv1Out - gF - p.gB - dG[1];

        jac.j21 = -p.gIn * ampDu[0];
        jac.j22 = ampDy[0] - g1 - dG[2];
        jac.j23 = g1;

        jac.j30 = p.gP30;
        jac.j32 = inv2In + g1;
        jac.j33 = inv2Out - g1 - p.gB - p.gR13 - p.gP37 - p.gP30 - dG[3];
        jac.j36 = p.gR13;
        jac.j37 = p.gP37;

        jac.j43 = -p.gIn * ampDu[1];
        jac.j44 = ampDy[1] - g2 - dG[4];
        jac.j45 = g2;

        jac.j50 = g0 + gF;
        jac.j54 = inv3In + g2;
        jac.j55 = inv3Out - g2 - g0 - gF - dG[5];

        jac.j60 = gd;
        jac.j63 = p.gR13;
        jac.j66 = -p.gR13 - p.gCoupling - gd;
        jac.j67 = p.gCoupling;

        jac.j70 = p.gP70;
        jac.j73 = p.gP37;
        jac.j76 = p.gCoupling;
        jac.j77 = -p.gP70 - p.gCoupling - p.gP37 - g3;

        return ((r0 * r0 + r1 * r1) + (r2 * r2 + r3 * r3)) + ((r4 * r4 + r5 * r5) + (r6 * r6 + r7 * r7));
    }
} // namespace dfl
