/*
 * Derives the per-sample constants of the Wasp circuit and expands its sparse Jacobian. The
 * resonance pot's position becomes three delta conductances, the cutoff becomes the amplifiers'
 * bias current, and both are gathered with the revision's supply and the rate's capacitor
 * companions into one Parts value.
 */
#include "WaspCircuit.h"

#include "ResonanceMap.h"

#include <algorithm>

namespace dfl
{
    WaspCircuit::PotNetwork WaspCircuit::potNetwork (double pot)
    {
        PotNetwork n;
        n.taper = std::clamp (resonancePotTaper (pot), 0.0, 1.0);

        // The pot's two halves and the wiper resistor form a star; these are
        // its delta equivalent between nodes 3, 7 and ground (0).
        const double gu = 1.0 / std::max (kPotFloorR, (1.0 - n.taper) * kPotR);
        const double gl = 1.0 / (n.taper * kPotR + kPotLowerR);
        const double gw = 1.0 / kWiperR;
        // Standard star-to-delta: each delta branch is the product of its two end conductances
        // over the sum of all three.
        const double s = gu + gl + gw;
        n.upper = gu;
        n.gP37 = gu * gl / s;
        n.gP30 = gl * gw / s;
        n.gP70 = gu * gw / s;
        return n;
    }

    double WaspCircuit::biasCurrent (double cutoffHz, double sampleRate)
    {
        constexpr double kPi = 3.141592653589793;
        const double T = 1.0 / sampleRate;
        // Bilinear pre-warp of the cutoff; limiting it to 0.45 of the rate keeps the tan argument
        // below pi/2.
        double w = (2.0 / T) * std::tan (kPi * std::min (0.45 * sampleRate, cutoffHz) * T);
        // Binds once tan exceeds about 1.54, which is cutoffs above roughly 0.317 of the rate.
        w = std::min (w, 3.078760800517997 * sampleRate); // 0.98 pi times the rate
        const double iabc = (2.0 * w * 3.3e-10 * kThermalVoltage) / (kAmpInputScale * kAmpGain * 0.9408);
        return std::clamp (iabc, 1e-13, 0.002);
    }

    WaspCircuit::Parts WaspCircuit::parts (Revision r, double sampleRate, const PotNetwork& pot, double iabc, bool withCapacitors)
    {
        Parts p {};
        p.vs = supply (r);
        p.vb1 = (0.15 * kBiasTrim + 0.5) * p.vs;
        // Equal divider resistors, so vb2 is half the supply; with kBiasTrim zero, vb1 is also
        // half.
        p.vb2 = kBiasDividerR * p.vs / (2.0 * kBiasDividerR);
        p.vTop = p.vs - kTopOffset;
        p.gB = 1.0 / kBiasR;
        p.gIn = kAmpInputScale;
        p.gR13 = 1.0 / R13[r];
        p.gCoupling = 1.0 / kCouplingR;
        p.gFeedback = 1.0 / kFeedbackR;
        p.gP37 = pot.gP37;
        p.gP30 = pot.gP30;
        p.gP70 = pot.gP70;

        const double T = 1.0 / sampleRate;
        p.rin = T / kInputC;
        // Without capacitors, gin and g stay zero from the value-initialised Parts, giving the
        // operating point.
        if (withCapacitors)
        {
            p.gin = 1.0 / (kInputR + p.rin);
            p.g[0] = kC50 / T;
            p.g[1] = kC23 / T;
            p.g[2] = kC45 / T;
            p.g[3] = kC7 / T;
        }

        p.ampMid = kAmpGain * iabc;
        p.ampSlope = kAmpGain * iabc * kAmpTanhScale;
        p.topSlope = -5.4144 * iabc - 7.2e-8;
        p.topConst = -1.13642 * iabc + 9.17e-8 - 170.11701 * iabc * iabc;
        p.lowSlope = 2.59819 * iabc + 1.27987e-7;
        p.lowConst = 0.67938 * iabc + 1e-9 + 101.18857 * iabc * iabc;
        return p;
    }

    void WaspCircuit::writeMatrix (const Jacobian& j, double (&m)[kNodes][kNodes])
    {
        // Only nonzero entries are written below, so every other entry must be cleared first.
        for (auto& row : m)
            for (double& e : row)
                e = 0.0;
        m[0][0] = j.j00; m[0][1] = j.j01; m[0][3] = j.j03; m[0][5] = j.j05; m[0][6] = j.j06; m[0][7] = j.j07;
        m[1][0] = j.j10; m[1][1] = j.j11;
        m[2][1] = j.j21; m[2][2] = j.j22; m[2][3] = j.j23;
        m[3][0] = j.j30; m[3][2] = j.j32; m[3][3] = j.j33; m[3][6] = j.j36; m[3][7] = j.j37;
        m[4][3] = j.j43; m[4][4] = j.j44; m[4][5] = j.j45;
        m[5][0] = j.j50; m[5][4] = j.j54; m[5][5] = j.j55;
        m[6][0] = j.j60; m[6][3] = j.j63; m[6][6] = j.j66; m[6][7] = j.j67;
        m[7][0] = j.j70; m[7][3] = j.j73; m[7][6] = j.j76; m[7][7] = j.j77;
    }
} // namespace dfl
