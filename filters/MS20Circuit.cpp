/*
 * Computes the per-sample constants of the MS-20 circuit from the sample rate, the pot taper and
 * the control voltage, and spreads the sparse Jacobian into a full 7x7 matrix.
 */
#include "MS20Circuit.h"

#include <algorithm>

namespace dfl
{
    MS20Circuit::Parts MS20Circuit::parts (double sampleRate, double potTaper, double controlVoltage)
    {
        Parts p {};
        const double T = 1.0 / sampleRate;
        p.T = T;
        // Capacitors become C / T companions, except the coupling capacitor. It is kept as the
        // resistance T / C because it sits in series with kCouplingR, which gCoupling below
        // combines.
        p.g2 = kC2 / T;
        p.g3 = kC3 / T;
        p.g1 = kPotC / T;
        p.rc = T / kCouplingC;
        p.g5 = kDiodeC / T;

        // The pot's halves with their end resistors and the upper one's
        // neighbour, the middle resistor with the network's capacitor, and the
        // feed into node 2, reduced to a Thevenin resistance seen from node 2.
        const double gU = 1.0 / ((1.0 - potTaper) * kPotR + kPotEndR) + 1.0 / kPotUpperR;
        const double gL = 1.0 / (potTaper * kPotR + kPotEndR);
        p.gU = gU;
        p.gC = p.g1 + 1.0 / kPotMidR;
        p.gR = 1.0 / kPotFeedR;
        p.gSum = gL + gU + p.gC;
        p.invGSum = 1.0 / p.gSum;
        // gC - gC² / gSum is gC in series with gL + gU once the network's middle node is
        // eliminated. That sits in parallel with gR, and rth is the inverse of the total.
        p.rth = 1.0 / (p.gR + p.gC - p.gC * p.gC / p.gSum);

        p.cap2Share = 1.0 / (1.0 + p.rth * p.g2);
        p.gCOverSum = p.gC / p.gSum;
        p.dvXdQ = gU * p.gCOverSum * p.rth;
        p.kT = T / kAmpPole;
        p.gCoupling = 1.0 / (p.rc + kCouplingR);
        p.vc = controlVoltage;
        p.diodeCriticalA = kDiodeNVt * std::log (kDiodeNVt / (kDiodeIsA * std::sqrt (2.0)));
        p.diodeCriticalB = kDiodeNVt * std::log (kDiodeNVt / (kDiodeIsB * std::sqrt (2.0)));
        return p;
    }

    void MS20Circuit::writeMatrix (const Jacobian& j, double (&m)[kNodes][kNodes])
    {
        // Entries outside the sparse pattern must read as zero, so the whole matrix is cleared
        // first.
        for (auto& row : m)
            for (double& e : row)
                e = 0.0;
        m[0][0] = j.j00; m[0][1] = j.j01; m[0][2] = j.j02; m[0][3] = j.j03;
        m[1][0] = j.j10; m[1][1] = j.j11;
        m[2][0] = j.j20; m[2][2] = j.j22; m[2][3] = j.j23; m[2][6] = j.j26;
        m[3][0] = j.j30; m[3][2] = j.j32; m[3][3] = j.j33;
        m[4][4] = j.j44; m[4][6] = j.j46;
        m[5][3] = j.j53; m[5][4] = j.j54; m[5][5] = j.j55;
        // Row 6 is the output's equation, q - u6, so its slope in u6 is the constant -1 that the
        // Jacobian does not store.
        m[6][5] = j.j65; m[6][6] = -1.0;
    }
} // namespace dfl
