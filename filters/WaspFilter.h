#pragma once

#include "GaussianElimination.h"

#include <limits>

namespace dfl
{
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

        // How far the circuit is from rest: the largest of how far each node
        // moved over the last sample, the capacitors' currents as volts per
        // sample, and the output (which at rest is zero, the output average
        // having taken up any offset of the operating point).
        double restDeviation() const;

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
        int lastIterations() const { return iterations; }   // Newton steps of the last solve
        int lastEvaluations() const { return evaluations; } // residual evaluations of the last solve
        bool lastSolveCutShort() const { return cutShort; } // the allowance below ended it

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

    private:
        // The transconductance amplifiers' terms that depend on the bias
        // current alone.
        struct AmpBias
        {
            double mid, dMid;          // tanh core: current scale and its slope scale
            double topSlope, topConst; // linear model near the top rail
            double lowSlope, lowConst; // linear model near ground
        };

        struct Drive
        {
            double vEff, gin, iabc;
            double g[4], h[4]; // capacitor companion conductances and histories
            double gR13;       // 1 / R13
            // Fixed for the sample: the amplifiers' bias terms and the parts of
            // the Jacobian that do not move with the node voltages, with row 7
            // (fixed altogether) already eliminated from rows 0, 3 and 6.
            AmpBias amp;
            double j00, j05, j11, j33, j55, j66;
            double inv77, f0, f1, f2;
            double p00, p01, q02, p10, p11, m12, p20, m21, p22;
        };

        // The Jacobian's entries that move with the node voltages; the others
        // are conductances fixed for the sample, and the rest of the 8x8
        // matrix is zero (fullJacobian() writes it out).
        struct Slopes
        {
            double gd;                          // limiter diodes, between nodes 6 and 0
            double clampG[6];                   // rail clamp diodes, nodes 0 to 5
            double inv1In, inv1Out, inv2In, inv2Out, inv3In, inv3Out;
            double amp1du, amp1dy, amp2du, amp2dy;
        };

        void prepareDrive (Drive& d) const;
        double evaluate (const double* v, const Drive& d, double* r, Slopes& jac) const;
        template <bool nearRails>
        double evaluateAt (const double* v, const Drive& d, double* r, Slopes& jac) const;
        // Evaluates at v and returns the merit, with the Newton step from there
        // and its largest magnitude.
        double evaluateAndStep (const double* v, const Drive& d, double* step, double& largest) const;
        double reducedStep (const Drive& d, const Slopes& s, const double* r, double* step) const;
        void fullJacobian (const Drive& d, const Slopes& s, double (&jac)[kNodes][kNodes]) const;
        // Writes the Newton step and returns its largest magnitude.
        double newtonStep (const Drive& d, const Slopes& s, const double* r, double* step) const;
        // The same on the full system with partial pivoting (the operating point, or a
        // zero pattern that cannot be reduced without pivoting).
        [[gnu::noinline]] double fullStep (const Drive& d, const Slopes& s, const double* r, double* step) const;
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
        Drive fixedDrive {};         // the last sample's drive, its per-sample parts aside
        double preparedPot[3] = {};  // gP37, gP30 and gP70 it was prepared with
        bool drivePrepared = false;
        double potComputedFor = std::numeric_limits<double>::quiet_NaN(); // the resonancePot of the pot network

        alignas (16) double x[kNodes] = {};
        alignas (16) double xPrev[kNodes] = {};
        double vCin = 0.0, iCin = 0.0;
        double capV[4] = {}, capI[4] = {};
        double q1 = 0.0, q3 = 0.0, q5 = 0.0;
        double dcState = 0.0;
        bool dcMode = false;
        int iterations = 0;
        int evaluations = 0;
        bool cutShort = false;
        double allowance = 0.0; // residual evaluations the solve may still spend
    };
} // namespace dfl
