#include "WaspFilter.h"

#include "ExpPair.h"
#include "FastTanh.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace dfl
{
    namespace
    {
        constexpr double kPi = 3.141592653589793;

        // Two doubles in one SSE2 register (the compiler's vector extension).
        using Pair = double __attribute__ ((vector_size (16)));
        inline Pair loadPair (const double* p)
        {
            Pair v;
            std::memcpy (&v, p, sizeof v);
            return v;
        }
        inline void storePair (double* p, Pair v) { std::memcpy (p, &v, sizeof v); }
        constexpr double kClampIs = 1e-14;         // rail clamp diodes, saturation current
        constexpr double kVt = 0.025865;           // thermal voltage
        constexpr double kLimiterIs = 2.52e-9;     // resonance limiter diodes
        constexpr double kLimiterNVt = 0.04531548;
        constexpr double kLimiterInvNVt = 1.0 / kLimiterNVt;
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

        // Transconductance amplifier with differential input u and output node
        // voltage y, its bias current's terms in b: a tanh core that hands over
        // to linear models near either rail.
        template <typename Bias>
        [[gnu::always_inline]] inline AmpCurrent amplifier (const Bias& b, double u, double y, double vTop)
        {
            const double v = fastTanh (u * kAmpTanhScale);
            const double mid = b.mid * v;
            const double dMid = b.dMid * (1.0 - v * v);
            const double aTop = b.topSlope * u + b.topConst;
            const double aLow = b.lowSlope * u + b.lowConst;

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
                     wMid * dMid + hi * b.topSlope + lo * b.lowSlope,
                     -(dLo + dHi) * mid + dHi * aTop + dLo * aLow };
        }

        // A CMOS inverter, square law with polynomial threshold and gain, with
        // its P device in lane 0 and its N device in lane 1 of the same SSE2
        // registers. The P device's polynomials are written in u = Vs - vin
        // (its gate drive; the exact negation of vin - Vs, so nothing rounds
        // differently) and its drain voltage as Vs - vout, which gives both
        // devices the same form, the N device's gain and its slope with a zero
        // leading coefficient.
        struct DevicePair
        {
            Pair e;   // overdrive
            Pair vds; // drain voltage (P: Vs - vout, N: vout)
            Pair k;   // gain
            Pair l;   // slope of the gain
            Pair de;  // slope of the overdrive
            Pair fac; // channel-length factor
        };

        [[gnu::always_inline]] inline DevicePair devicePair (double Vs, double vin, double vout)
        {
            const Pair flip = { -1.0, 1.0 };
            const Pair base = { Vs, 0.0 };
            const Pair u = base + flip * vin;     // P: Vs - vin, N: vin
            const Pair vds = base + flip * vout;
            const Pair e = u - ((Pair { 0.0135, 0.0149 } * u + Pair { 0.1941, 0.2212 }) * u + Pair { 0.6239, 0.8655 });
            const Pair k = ((Pair { 2.7258e-6, 0.0 } * u + Pair { -6.7622e-5, 3.1252e-6 }) * u + Pair { 5.1393e-4, -1.0471e-4 }) * u
                         + Pair { -4.9942e-4, 0.0022 };
            const Pair l = (Pair { 8.177399999999999e-6, 0.0 } * u + Pair { -1.35244e-4, 6.2504e-6 }) * u + Pair { 5.1393e-4, -1.0471e-4 };
            const Pair de = 1.0 - (Pair { 0.027, 0.0298 } * u + Pair { 0.1941, 0.2212 });
            const Pair fac = Pair { 0.06, 0.001 } * vds + 1.0;
            return { e, vds, k, l, de, fac };
        }

        // Both devices conducting, in saturation, with their gains above the floor.
        [[gnu::always_inline]] inline bool plainlySaturated (const DevicePair& d)
        {
            const auto ok = (d.e > 0.0) & (d.e <= d.vds) & (d.k > 1e-6);
            return (ok[0] & ok[1]) != 0;
        }

        // The currents (lane 0 P, lane 1 N) and their input and output slopes
        // in the case plainlySaturated() names.
        [[gnu::always_inline]] inline void saturatedCurrents (const DevicePair& d, Pair& cur, Pair& in, Pair& out)
        {
            const Pair q = 0.5 * d.e * d.e;
            cur = q * d.k * d.fac;
            in = (d.l * q + d.de * d.e * d.k) * d.fac;
            out = Pair { 0.06, 0.001 } * q * d.k;
        }

        // The same in any case: both regions of each device are computed and
        // the right one kept.
        [[gnu::always_inline]] inline void anyCurrents (DevicePair d, Pair& cur, Pair& in, Pair& out)
        {
            const auto live = d.k > 1e-6;
            d.k = live ? d.k : Pair { 1e-6, 1e-6 };
            d.l = live ? d.l : Pair {};
            const Pair lambda = { 0.06, 0.001 };
            const auto on = d.e > 0.0;
            const auto triode = d.e > d.vds;
            const Pair q = triode ? (-0.5 * d.vds + d.e) * d.vds : 0.5 * d.e * d.e;
            const Pair zero = {};
            cur = on ? q * d.k * d.fac : zero;
            in = on ? (d.l * q + (triode ? d.de * d.k * d.vds : d.de * d.e * d.k)) * d.fac : zero;
            const Pair lq = lambda * q;
            out = on ? (triode ? ((d.e - d.vds) * d.fac + lq) * d.k : lq * d.k) : zero;
        }

        struct InverterCurrents
        {
            double i[3];    // current into each inverter's output node
            double dIn[3];  // its slope against the inverter's input voltage
            double dOut[3]; // and against its output voltage
        };

        // The three inverters (inputs and outputs at nodes 0-1, 2-3, 4-5), each
        // on a shorter path where both its devices are plainly saturated, as on
        // ordinary signals.
        [[gnu::always_inline]] inline InverterCurrents inverterTriple (double Vs, double x0, double x1, double x2, double x3,
                                                                     double x4, double x5)
        {
            // One inverter after the other, each with its own choice of path,
            // so that only one set of device terms is alive at a time.
            Pair c1, c2, c3, n1, n2, n3, o1, o2, o3;
            const auto currents = [Vs] (double vin, double vout, Pair& c, Pair& n, Pair& o) __attribute__ ((always_inline)) {
                const DevicePair d = devicePair (Vs, vin, vout);
                if (plainlySaturated (d))
                    saturatedCurrents (d, c, n, o);
                else
                    anyCurrents (d, c, n, o);
            };
            currents (x0, x1, c1, n1, o1);
            currents (x2, x3, c2, n2, o2);
            currents (x4, x5, c3, n3, o3);
            // I = Ip - In, dI/dIn = -(P term) - (N term), dI/dOut likewise;
            // the first two inverters side by side.
            const Pair i12 = Pair { c1[0], c2[0] } - Pair { c1[1], c2[1] };
            const Pair in12 = -Pair { n1[0], n2[0] } - Pair { n1[1], n2[1] };
            const Pair out12 = -Pair { o1[0], o2[0] } - Pair { o1[1], o2[1] };
            return { { i12[0], i12[1], c3[0] - c3[1] },
                     { in12[0], in12[1], -n3[0] - n3[1] },
                     { out12[0], out12[1], -o3[0] - o3[1] } };
        }

        // One inverter on its own, the same way.
        inline double inverterCurrent (double Vs, double vin, double vout, double& dIdIn, double& dIdOut)
        {
            const DevicePair d = devicePair (Vs, vin, vout);
            Pair c, n, o;
            if (plainlySaturated (d))
                saturatedCurrents (d, c, n, o);
            else
                anyCurrents (d, c, n, o);
            dIdIn = -n[0] - n[1];
            dIdOut = -o[0] - o[1];
            return c[0] - c[1];
        }

        // Both transconductance amplifiers at once, where neither switching
        // weight is active and amplifier()'s tanh takes its rational branch or
        // its tiny-argument one (tanh w = w): the current is then the tanh
        // core alone. Returns false (and leaves the outputs alone) where either
        // amplifier needs the general code.
        template <typename Bias>
        [[gnu::always_inline]] inline bool amplifierPairCore (const Bias& b, Pair u, Pair y, double vTop, AmpCurrent& a1, AmpCurrent& a2)
        {
            const Pair w = u * kAmpTanhScale;
            const Pair aw = w < 0.0 ? -w : w;
            const auto plain = (aw < 0.55) & (y >= 0.6093 + 0.6) & (y <= vTop - 1.2);
            if (! (plain[0] & plain[1]))
                return false;
            // A tiny argument enters the fraction as 0, so that its powers never
            // fall into the denormals; its own lane takes w itself.
            const auto tiny = aw < 1e-9;
            const Pair wf = tiny ? Pair {} : w;
            const Pair z = wf * wf;
            const Pair z2 = z * z;
            const Pair n = wf * ((36.0 * z + 6930.0) * z2 + (270270.0 * z + 2027025.0));
            const Pair m = (z2 + (630.0 * z + 51975.0)) * z2 + (945945.0 * z + 2027025.0);
            const Pair v = tiny ? w : n / m;
            const Pair mid = b.mid * v;
            const Pair dMid = b.dMid * (1.0 - v * v);
            a1 = { mid[0], dMid[0], 0.0 };
            a2 = { mid[1], dMid[1], 0.0 };
            return true;
        }
    } // namespace

    WaspFilter::WaspFilter (Revision r)
    {
        setSampleRate (44100.0);
        setRevision (r);
    }

    void WaspFilter::setRevision (Revision r)
    {
        revision = r == REV_1 ? REV_1 : REV_0;
        deriveRevision();
        updatePot();
        reset();
    }

    void WaspFilter::deriveRevision()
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
        drivePrepared = false;
    }

    void WaspFilter::setSampleRate (double sr)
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
        drivePrepared = false;
    }

    void WaspFilter::updatePot()
    {
        // The pot network follows from the pot alone (the vintage filter asks on every
        // control update, mostly with the pot unchanged).
        if (resonancePot == potComputedFor)
            return;
        potComputedFor = resonancePot;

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

    double WaspFilter::biasCurrentFor (double cutoffHz) const
    {
        double w = (2.0 / T) * std::tan (kPi * std::min (0.45 * sampleRate, cutoffHz) * T);
        w = std::min (w, 3.078760800517997 * sampleRate);
        const double iabc = (2.0 * w * 3.3e-10 * 0.025865) / (gIn1 * 0.8635 * 0.9408);
        return std::clamp (iabc, 1e-13, 0.002);
    }

    double WaspFilter::inverter (double vin, double vout, double& dIdIn, double& dIdOut) const
    {
        return inverterCurrent (Vs, vin, vout, dIdIn, dIdOut);
    }

    void WaspFilter::prepareDrive (Drive& dr) const
    {
        const double iabc = dr.iabc;
        dr.amp.mid = 0.8635 * iabc;
        dr.amp.dMid = 0.8635 * iabc * kAmpTanhScale;
        dr.amp.topSlope = -5.4144 * iabc - 7.2e-8;
        dr.amp.topConst = -1.13642 * iabc + 9.17e-8 - 170.11701 * iabc * iabc;
        dr.amp.lowSlope = 2.59819 * iabc + 1.27987e-7;
        dr.amp.lowConst = 0.67938 * iabc + 1e-9 + 101.18857 * iabc * iabc;

        const double g0 = dr.g[0], g1 = dr.g[1], g2 = dr.g[2], g3 = dr.g[3];
        dr.j00 = -gP70 - gP30 - dr.gin - 2.0 * kFeedbackG - g0;
        dr.j05 = kFeedbackG + g0;
        dr.j11 = -kFeedbackG - gB1;
        dr.j33 = -g1 - gB2 - dr.gR13 - gP37 - gP30;
        dr.j55 = -g2 - g0 - kFeedbackG;
        dr.j66 = -dr.gR13 - kCouplingG;

        const double j77 = -gP70 - kCouplingG - gP37 - g3;
        dr.inv77 = 1.0 / j77;
        dr.f0 = gP70 * dr.inv77;
        dr.f1 = gP37 * dr.inv77;
        dr.f2 = kCouplingG * dr.inv77;
        dr.p00 = dr.f0 * gP70;
        dr.p01 = dr.f0 * gP37;
        dr.q02 = dr.f0 * kCouplingG;
        dr.p10 = dr.f1 * gP70;
        dr.p11 = dr.f1 * gP37;
        dr.m12 = dr.gR13 - dr.f1 * kCouplingG;
        dr.p20 = dr.f2 * gP70;
        dr.m21 = dr.gR13 - dr.f2 * gP37;
        dr.p22 = dr.f2 * kCouplingG;
    }

    template <bool nearRails>
    [[gnu::always_inline]] inline double WaspFilter::evaluateAt (const double* v, const Drive& dr, double* r, Slopes& jac) const
    {
        const double x0 = v[0], x1 = v[1], x2 = v[2], x3 = v[3];
        const double x4 = v[4], x5 = v[5], x6 = v[6], x7 = v[7];

        double dI[6] = {};
        if constexpr (nearRails)
        {
            for (int n = 0; n < 6; ++n)
                railClamp (v[n], Vs, dI[n], jac.clampG[n]);
        }
        else
        {
            for (double& g : jac.clampG)
                g = 0.0;
        }

        double s, invS;
        expPair (std::clamp ((x6 - x0) * kLimiterInvNVt, -80.0, 80.0), s, invS);
        const double id = kLimiterIs * (s - invS);
        jac.gd = kLimiterIs * (s + invS) * kLimiterInvNVt;

        const double g0 = dr.g[0], g1 = dr.g[1], g2 = dr.g[2], g3 = dr.g[3];
        const double i1 = g0 * (x5 - x0) - dr.h[0];
        const double i2 = g1 * (x2 - x3) - dr.h[1];
        const double i3 = g2 * (x4 - x5) - dr.h[2];
        const double i4 = g3 * x7 - dr.h[3];

        const InverterCurrents inv = inverterTriple (Vs, x0, x1, x2, x3, x4, x5);
        const double inv1 = inv.i[0], inv2 = inv.i[1], inv3 = inv.i[2];
        jac.inv1In = inv.dIn[0];
        jac.inv1Out = inv.dOut[0];
        jac.inv2In = inv.dIn[1];
        jac.inv2Out = inv.dOut[1];
        jac.inv3In = inv.dIn[2];
        jac.inv3Out = inv.dOut[2];

        AmpCurrent amp1, amp2;
        const Pair u = Pair { -gIn1, -gIn2 } * (Pair { x1, x3 } - Pair { Vb1, Vb2 });
        if (! amplifierPairCore (dr.amp, u, Pair { x2, x4 }, Vtop, amp1, amp2))
        {
            amp1 = amplifier (dr.amp, u[0], x2, Vtop);
            amp2 = amplifier (dr.amp, u[1], x4, Vtop);
        }
        jac.amp1du = amp1.du;
        jac.amp1dy = amp1.dy;
        jac.amp2du = amp2.du;
        jac.amp2dy = amp2.dy;

        const double gR13 = dr.gR13;
        const double r0 = gP70 * (x7 - x0) + gP30 * (x3 - x0) + dr.gin * (dr.vEff - x0) + (x5 - x0) * kFeedbackG + i1
                        + (x1 - x0) * kFeedbackG + id - dI[0];
        const double r1 = inv1 - (x1 - x0) * kFeedbackG - gB1 * (x1 - Vb1) - dI[1];
        const double r2 = amp1.i - i2 - dI[2];
        const double r3 = inv2 + i2 - gB2 * (x3 - Vb2) - (x3 - x6) * gR13 - gP37 * (x3 - x7) - gP30 * (x3 - x0) - dI[3];
        const double r4 = amp2.i - i3 - dI[4];
        const double r5 = inv3 + i3 - i1 - (x5 - x0) * kFeedbackG - dI[5];
        const double r6 = (x3 - x6) * gR13 - kCouplingG * (x6 - x7) - id;
        const double r7 = gP70 * (x0 - x7) + kCouplingG * (x6 - x7) + gP37 * (x3 - x7) - i4;
        r[0] = r0;
        r[1] = r1;
        r[2] = r2;
        r[3] = r3;
        r[4] = r4;
        r[5] = r5;
        r[6] = r6;
        r[7] = r7;

        // Summed from the registers in pairs: the residuals were just stored
        // one by one, and reading them back two at a time would stall on the
        // store buffer.
        return ((r0 * r0 + r1 * r1) + (r2 * r2 + r3 * r3)) + ((r4 * r4 + r5 * r5) + (r6 * r6 + r7 * r7));
    }


    namespace
    {
        // Whether any of nodes 0 to 5 is within reach of its rail clamp diodes.
        inline bool nearRails (const double* v, double vs)
        {
            const Pair low = { 0.4, 0.4 }, high = { vs - 0.4, vs - 0.4 };
            const Pair a = loadPair (v), b = loadPair (v + 2), c = loadPair (v + 4);
            const auto m = (a < low) | (a > high) | (b < low) | (b > high) | (c < low) | (c > high);
            return (m[0] | m[1]) != 0;
        }
    } // namespace

    double WaspFilter::evaluate (const double* v, const Drive& dr, double* r, Slopes& jac) const
    {
        return nearRails (v, Vs) ? evaluateAt<true> (v, dr, r, jac) : evaluateAt<false> (v, dr, r, jac);
    }

    double WaspFilter::evaluateAndStep (const double* v, const Drive& dr, double* step, double& largest) const
    {
        double r[kNodes];
        Slopes jac;
        if (dcMode)
        {
            const double merit = evaluate (v, dr, r, jac);
            largest = newtonStep (dr, jac, r, step);
            return merit;
        }
        // Per sample everything stays in registers: the evaluation and the
        // reduced solve are inlined here, once for nodes clear of the rails.
        const double merit = nearRails (v, Vs) ? evaluateAt<true> (v, dr, r, jac) : evaluateAt<false> (v, dr, r, jac);
        largest = reducedStep (dr, jac, r, step);
        return merit;
    }

    void WaspFilter::fullJacobian (const Drive& dr, const Slopes& s, double (&jac)[kNodes][kNodes]) const
    {
        for (auto& row : jac)
            for (double& e : row)
                e = 0.0;

        const double g0 = dr.g[0], g1 = dr.g[1], g2 = dr.g[2], g3 = dr.g[3];
        const double gR13 = dr.gR13, gd = s.gd;

        jac[0][0] = -gP70 - gP30 - dr.gin - 2.0 * kFeedbackG - g0 - gd - s.clampG[0];
        jac[0][1] = kFeedbackG;
        jac[0][3] = gP30;
        jac[0][5] = kFeedbackG + g0;
        jac[0][6] = gd;
        jac[0][7] = gP70;

        jac[1][0] = s.inv1In + kFeedbackG;
        jac[1][1] = s.inv1Out - kFeedbackG - gB1 - s.clampG[1];

        jac[2][1] = -gIn1 * s.amp1du;
        jac[2][2] = s.amp1dy - g1 - s.clampG[2];
        jac[2][3] = g1;

        jac[3][0] = gP30;
        jac[3][2] = s.inv2In + g1;
        jac[3][3] = s.inv2Out - g1 - gB2 - gR13 - gP37 - gP30 - s.clampG[3];
        jac[3][6] = gR13;
        jac[3][7] = gP37;

        jac[4][3] = -gIn2 * s.amp2du;
        jac[4][4] = s.amp2dy - g2 - s.clampG[4];
        jac[4][5] = g2;

        jac[5][0] = g0 + kFeedbackG;
        jac[5][4] = s.inv3In + g2;
        jac[5][5] = s.inv3Out - g2 - g0 - kFeedbackG - s.clampG[5];

        jac[6][0] = gd;
        jac[6][3] = gR13;
        jac[6][6] = -gR13 - kCouplingG - gd;
        jac[6][7] = kCouplingG;

        jac[7][0] = gP70;
        jac[7][3] = gP37;
        jac[7][6] = kCouplingG;
        jac[7][7] = -gP70 - kCouplingG - gP37 - g3;
    }

    double WaspFilter::fullStep (const Drive& dr, const Slopes& s, const double* r, double* step) const
    {
        double full[kNodes][kNodes];
        fullJacobian (dr, s, full);
        double b[kNodes];
        for (int i = 0; i < kNodes; ++i)
            b[i] = -r[i];
        solveLinear<kNodes> (full, b);
        double largest = 0.0;
        for (int i = 0; i < kNodes; ++i)
        {
            step[i] = b[i];
            largest = std::max (largest, std::abs (b[i]));
        }
        return largest;
    }

    double WaspFilter::newtonStep (const Drive& dr, const Slopes& s, const double* r, double* step) const
    {
        return reducedStep (dr, s, r, step);
    }

    [[gnu::always_inline]] inline double WaspFilter::reducedStep (const Drive& dr, const Slopes& s, const double* r, double* step) const
    {
        // Per sample the system is reduced through its zero pattern: rows 1 and 2
        // give d1 and d2, rows 4 and 5 give d4 and d5, all in terms of d0 and d3;
        // what is left of rows 0, 3, 6 and 7 is a 4x4 system in d0, d3, d6, d7.
        // Row 7 is strictly diagonally dominant (the node-7 capacitor), and row 6
        // stays so once d7 is gone, so d7 and then d6 are eliminated in that
        // order without pivoting; a 2x2 system in d0 and d3 remains. Without
        // the capacitors (operating point) node 2 has no diagonal term to
        // speak of, so that solve takes the full system.
        const double g1 = dr.g[1], g2 = dr.g[2];
        const double gd = s.gd;

        const double j00 = dr.j00 - gd - s.clampG[0];
        const double j05 = dr.j05, j50 = dr.j05;
        const double j10 = s.inv1In + kFeedbackG;
        const double j11 = s.inv1Out + dr.j11 - s.clampG[1];
        const double j21 = -gIn1 * s.amp1du;
        const double j22 = s.amp1dy - g1 - s.clampG[2];
        const double j32 = s.inv2In + g1;
        const double j33 = s.inv2Out + dr.j33 - s.clampG[3];
        const double j43 = -gIn2 * s.amp2du;
        const double j44 = s.amp2dy - g2 - s.clampG[4];
        const double j54 = s.inv3In + g2;
        const double j55 = s.inv3Out + dr.j55 - s.clampG[5];
        const double j66 = dr.j66 - gd;

        const double det45 = j44 * j55 - g2 * j54;
        const bool reducible = ! dcMode && std::abs (j11) > 1e-15 && std::abs (j22) > 1e-15
                            && std::abs (det45) > 1e-30 && std::isfinite (det45);

        if (! reducible)
        {
            // Copies, so that the caller's locals need not live in memory.
            const Slopes slopes = s;
            double residuals[kNodes];
            for (int i = 0; i < kNodes; ++i)
                residuals[i] = r[i];
            return fullStep (dr, slopes, residuals, step);
        }

        // d1 = a1 + b1 d0
        const double inv11 = 1.0 / j11;
        const double a1 = -r[1] * inv11;
        const double b1 = -j10 * inv11;
        // d2 = a2 + b2 d0 + c2 d3
        const double inv22 = 1.0 / j22;
        const double a2 = (-r[2] - j21 * a1) * inv22;
        const double b2 = -j21 * b1 * inv22;
        const double c2 = -g1 * inv22;
        // d4 = a4 + b4 d0 + c4 d3, d5 = a5 + b5 d0 + c5 d3
        const double inv = 1.0 / det45;
        const double a4 = (-j55 * r[4] + g2 * r[5]) * inv;
        const double b4 = g2 * j50 * inv;
        const double c4 = -j55 * j43 * inv;
        const double a5 = (-j44 * r[5] + j54 * r[4]) * inv;
        const double b5 = -j44 * j50 * inv;
        const double c5 = j54 * j43 * inv;

        // Rows 0, 3, 6, 7 in d0, d3, d6, d7, with d7 = (e3 - gP70 d0 - gP37 d3
        // - kCouplingG d6) / j77 already put into rows 0, 3 and 6 (the p and
        // q terms of the Drive).
        const double e3 = -r[7];
        double m00 = (j00 + kFeedbackG * b1 + j05 * b5) - dr.p00, m01 = (gP30 + j05 * c5) - dr.p01;
        const double m02 = gd - dr.q02;
        double m10 = (gP30 + j32 * b2) - dr.p10, m11 = (j33 + j32 * c2) - dr.p11;
        const double m12 = dr.m12;
        double e0 = (-r[0] - kFeedbackG * a1 - j05 * a5) - dr.f0 * e3, e1 = (-r[3] - j32 * a2) - dr.f1 * e3;
        const double m20 = gd - dr.p20, m21 = dr.m21, m22 = j66 - dr.p22;
        const double e2 = -r[6] - dr.f2 * e3;

        // d6 = (e2 - m20 d0 - m21 d3) / m22, into rows 0 and 1, which are
        // scaled by m22 instead of dividing by it (their solution is the same):
        // the division then waits for nothing but the last substitution.
        const double inv66 = 1.0 / m22;
        m00 = m00 * m22 - m02 * m20; m01 = m01 * m22 - m02 * m21; e0 = e0 * m22 - m02 * e2;
        m10 = m10 * m22 - m12 * m20; m11 = m11 * m22 - m12 * m21; e1 = e1 * m22 - m12 * e2;

        // The 2x2 system in d0 and d3 by Cramer's rule; a singular one leaves
        // both at 0, as the elimination leaves an unknown without a pivot.
        const double det = m00 * m11 - m01 * m10;
        double d0 = 0.0, d3 = 0.0;
        if (det != 0.0 && std::isfinite (det))
        {
            const double invDet = 1.0 / det;
            d0 = (e0 * m11 - m01 * e1) * invDet;
            d3 = (m00 * e1 - m10 * e0) * invDet;
        }
        const double d6 = (e2 - m20 * d0 - m21 * d3) * inv66;
        const double d7 = (e3 - gP70 * d0 - gP37 * d3 - kCouplingG * d6) * dr.inv77;

        const double d1 = a1 + b1 * d0;
        const double d2 = a2 + b2 * d0 + c2 * d3;
        const double d4 = a4 + b4 * d0 + c4 * d3;
        const double d5 = a5 + b5 * d0 + c5 * d3;
        storePair (step, Pair { d0, d1 });
        storePair (step + 2, Pair { d2, d3 });
        storePair (step + 4, Pair { d4, d5 });
        storePair (step + 6, Pair { d6, d7 });

        // The largest |d_i| in the order of the nodes (a NaN is passed over, as
        // std::max passes it over), from the registers.
        double largest = std::max (0.0, std::abs (d0));
        largest = std::max (largest, std::abs (d1));
        largest = std::max (largest, std::abs (d2));
        largest = std::max (largest, std::abs (d3));
        largest = std::max (largest, std::abs (d4));
        largest = std::max (largest, std::abs (d5));
        largest = std::max (largest, std::abs (d6));
        return std::max (largest, std::abs (d7));
    }

    void WaspFilter::solve (double inputVoltage, double iabc)
    {
        const int maxIterations = dcMode ? 200 : 50;
        const double stepCap = dcMode ? 0.2 : 0.2 * Vs;
        const double tolerance = dcMode ? 1e-10 : 1e-6;

        // The parts of the drive fixed for the sample change only with the bias, the pot,
        // the rate and the revision: they are kept from one sample to the next.
        if (dcMode || ! drivePrepared || iabc != fixedDrive.iabc || gP37 != preparedPot[0] || gP30 != preparedPot[1]
            || gP70 != preparedPot[2])
        {
            fixedDrive = Drive {};
            fixedDrive.iabc = iabc;
            fixedDrive.gR13 = 1.0 / R13[revision];
            if (! dcMode)
            {
                fixedDrive.gin = 1.0 / (27000.0 + Rin);
                for (int k = 0; k < 4; ++k)
                    fixedDrive.g[k] = G[k];
            }
            prepareDrive (fixedDrive);
            drivePrepared = ! dcMode;
            preparedPot[0] = gP37;
            preparedPot[1] = gP30;
            preparedPot[2] = gP70;
        }
        Drive& dr = fixedDrive; // the per-sample parts are written over on every sample
        dr.vEff = inputVoltage - vCin - Rin * iCin;
        if (! dcMode)
            for (int k = 0; k < 4; ++k)
                dr.h[k] = G[k] * capV[k] + capI[k];

        // The node vectors are handled two nodes at a time, and the point the
        // iteration stands on and the line search's trial point swap places
        // rather than being copied.
        alignas (16) double xOld[kNodes];
        alignas (16) double pointA[kNodes], pointB[kNodes];
        double* at = pointA;
        double* trial = pointB;
        if (dcMode)
        {
#pragma GCC unroll 4
            for (int i = 0; i < kNodes; i += 2)
            {
                storePair (xOld + i, loadPair (x + i));
                storePair (at + i, loadPair (x + i));
            }
        }
        else
        {
#pragma GCC unroll 4
            for (int i = 0; i < kNodes; i += 2)
            {
                const Pair now = loadPair (x + i);
                storePair (xOld + i, now);
                Pair predicted = 2.0 * now - loadPair (xPrev + i);
                predicted = predicted < 0.0 ? Pair {} : predicted;
                predicted = Vs < predicted ? Pair { Vs, Vs } : predicted;
                storePair (at + i, predicted);
                storePair (xPrev + i, now);
            }
        }

        // Every evaluation comes with the Newton step from its point, used
        // when the point is accepted; the step of a rejected trial point is
        // thrown away.
        alignas (16) double stepA[kNodes], stepB[kNodes];
        double* step = stepA;
        double* trialStep = stepB;
        double largest = 0.0, trialLargest = 0.0;

        // The operating-point solve runs once per reset and is not rationed.
        allowance = dcMode ? HUGE_VAL : std::min (evaluationReserve, allowance + evaluationsPerSample);
        const auto canEvaluate = [this] {
            if (evaluations + 1 > allowance)
            {
                cutShort = true;
                return false;
            }
            return true;
        };

        cutShort = false;
        double merit = evaluateAndStep (at, dr, step, largest);
        evaluations = 1;
        iterations = 0;

        for (int iter = 0; iter < maxIterations; ++iter)
        {
            iterations = iter + 1;

            if (iter == 30 && ! dcMode)
            {
                if (! canEvaluate())
                    break;
                ++evaluations;
                const double meritOld = evaluateAndStep (xOld, dr, trialStep, trialLargest);
                if (meritOld < merit)
                {
                    for (int i = 0; i < kNodes; i += 2)
                        storePair (at + i, loadPair (xOld + i));
                    merit = meritOld;
                    std::swap (step, trialStep);
                    largest = trialLargest;
                }
            }

            if (largest > stepCap)
            {
                const double scale = stepCap / largest;
                for (int i = 0; i < kNodes; i += 2)
                    storePair (step + i, loadPair (step + i) * scale);
                largest = stepCap;
            }

            if (largest < tolerance)
            {
#pragma GCC unroll 4
                for (int i = 0; i < kNodes; i += 2)
                    storePair (at + i, loadPair (at + i) + loadPair (step + i));
                break;
            }

            double lambda = 1.0;
            bool accepted = false;
            for (int k = 0; k <= 6; ++k, lambda *= 0.5)
            {
                if (! canEvaluate())
                    break;
                ++evaluations;
#pragma GCC unroll 4
                for (int i = 0; i < kNodes; i += 2)
                    storePair (trial + i, loadPair (at + i) + lambda * loadPair (step + i));
                const double meritTrial = evaluateAndStep (trial, dr, trialStep, trialLargest);
                if (meritTrial <= (1.0 - 2e-4 * lambda) * merit || meritTrial < 1e-24 || k == 6)
                {
                    std::swap (at, trial);
                    merit = meritTrial;
                    std::swap (step, trialStep);
                    largest = trialLargest;
                    accepted = true;
                    break;
                }
            }
            if (! accepted)
                break; // the allowance ran out during the line search
        }
#pragma GCC unroll 4
        for (int i = 0; i < kNodes; i += 2)
            storePair (x + i, loadPair (at + i));

        if (! dcMode)
            allowance -= evaluations;

        if (! dcMode)
        {
            const double iNew = (dr.vEff - x[0]) * dr.gin;
            vCin += (iCin + iNew) * Rin;
            iCin = iNew;

            // Written out: a local array of the voltages, filled one by one and
            // read two at a time, would stall on the store buffer.
            const double vc0 = x[5] - x[0], vc1 = x[2] - x[3], vc2 = x[4] - x[5], vc3 = x[7];
            capI[0] = G[0] * vc0 - dr.h[0];
            capI[1] = G[1] * vc1 - dr.h[1];
            capI[2] = G[2] * vc2 - dr.h[2];
            capI[3] = G[3] * vc3 - dr.h[3];
            capV[0] = vc0;
            capV[1] = vc1;
            capV[2] = vc2;
            capV[3] = vc3;
        }
    }

    void WaspFilter::reset()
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
        allowance = evaluationReserve;
    }

    double WaspFilter::restDeviation() const
    {
        double largest = 0.0;
        for (int i = 0; i < kNodes; ++i)
            largest = std::max (largest, std::abs (x[i] - xPrev[i]));
        for (int k = 0; k < 4; ++k)
            largest = std::max (largest, std::abs (capI[k] / G[k]));
        largest = std::max (largest, std::abs (iCin * Rin));

        const double hiW = std::max (0.0, 2.0 * mode - 1.0);
        const double loW = std::max (0.0, 1.0 - 2.0 * mode);
        const double bpW = 1.0 - loW - hiW;
        const double y = -(hiW * (x[1] - q1) / hpScale + loW * (x[5] - q5) / lpScale + bpW * (x[3] - q3) / bpScale)
                       - dcState;
        return std::max (largest, std::abs (y / makeup));
    }

    double WaspFilter::process (double s)
    {
        if (! std::isfinite (s))
            s = 0.0;

        if (cutoff != cachedCutoff)
        {
            cachedCutoff = cutoff;
            cachedBias = biasCurrentFor (cutoff);
        }

        solve (s * levelGain * INPUT_VOLTS[revision], cachedBias);

        // A mode weight of zero adds nothing but a zero: its division is skipped.
        const double hiW = std::max (0.0, 2.0 * mode - 1.0);
        const double loW = std::max (0.0, 1.0 - 2.0 * mode);
        const double bpW = 1.0 - loW - hiW;
        double hp = 0.0, lp = 0.0, bp = 0.0;
        if (hiW != 0.0)
            hp = hiW * (x[1] - q1) / hpScale;
        if (loW != 0.0)
            lp = loW * (x[5] - q5) / lpScale;
        if (bpW != 0.0)
            bp = bpW * (x[3] - q3) / bpScale;
        const double y = -(hp + lp + bp) - dcState;
        dcState += dcCoeff * y;

        // A state that has left the doubles would stay broken for good: start
        // again from the operating point instead.
        if (! std::isfinite (y + x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7] + vCin))
        {
            reset();
            return 0.0;
        }
        return makeup == 1.0 ? y : y / makeup;
    }
} // namespace dfl
