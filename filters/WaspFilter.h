#pragma once

#include "GaussianElimination.h"
#include "WaspCircuit.h"
#include "WaspSolver.h"

#include <limits>

namespace dfl
{
    // The Wasp filter as the vintage filter plays it: its circuit (WaspCircuit)
    // solved sample by sample (WaspSolver) at the working rate, with the
    // cutoff setting the amplifiers' bias and the resonance pot the pot
    // network. Low-, band- and high-pass are read at nodes 5, 3 and 1, as
    // their differences from the operating point, through a slow DC blocker.
    class WaspFilter
    {
    public:
        using Revision = WaspCircuit::Revision;
        static constexpr Revision REV_0 = WaspCircuit::REV_0;
        static constexpr Revision REV_1 = WaspCircuit::REV_1;
        static constexpr int kNodes = WaspCircuit::kNodes;

        // Longer than the circuit's slowest time constant: node 7's capacitor
        // against the pot network, about 20 ms.
        static constexpr double kSettleSeconds = 0.1;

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
        // moved over the last sample and the capacitors' currents as volts
        // per sample, times the samples in kSettleSeconds, a bound on how far
        // it may yet go. At rest, with silence in, the circuit stays as it is and
        // the output is its DC blocker's decay alone: restOutput() shrinking by
        // restDecay() a sample (after a note the blocker holds an offset of a
        // few percent that takes seconds to decay).
        double restDeviation() const;
        double restOutput() const; // the next sample's output at rest
        double restDecay() const { return 1.0 - dcCoeff; }

        // Advances a filter at rest over that many samples of silence without
        // solving them: the DC blocker's decay in closed form.
        void skipRest (double samples);

        // Current one CMOS inverter drives into its output node, with its
        // derivatives with respect to the input and output voltages.
        double inverter (double vin, double vout, double& dIdIn, double& dIdOut) const;

        // Amplifier bias current for a cutoff in Hz at the current rate.
        double biasCurrentFor (double cutoffHz) const { return WaspCircuit::biasCurrent (cutoffHz, sampleRate); }

        template <std::size_t N>
        static bool solveLinear (double (&a)[N][N], double (&b)[N]);

        // Settings, read at control rate (cutoff every sample through the bias).
        double cutoff = 1000.0;     // Hz
        double resonancePot = 0.0;  // 0 to 1
        double mode = 0.0;          // 0 low-pass, 0.5 band-pass, 1 high-pass

        Revision getRevision() const { return revision; }
        double getSampleRate() const { return sampleRate; }
        double getSupply() const { return WaspCircuit::supply (revision); }
        double getPotTaper() const { return pot.taper; }
        double getPotUpperConductance() const { return pot.upper; }
        double nodeVoltage (int i) const { return solver.x[i & 7]; }
        double quiescentVoltage (int node) const { return node == 1 ? q1 : node == 3 ? q3 : node == 5 ? q5 : 0.0; }
        int lastIterations() const { return solver.iterations; }   // Newton steps of the last solve
        int lastEvaluations() const { return solver.evaluations; } // residual evaluations of the last solve
        bool lastSolveCutShort() const { return solver.cutShort; } // the allowance ran out

        // The per-sample solve's allowance of residual evaluations (see WaspSolver).
        double evaluationsPerSample = 8.0;
        double evaluationReserve = 2048.0;

    private:
        void updateParts();

        // The output before the DC blocker: the mode's node less its
        // quiescent voltage, scaled (a zero weight adds nothing, undivided).
        double blockerInput() const;

        WaspSolver solver;
        Revision revision = REV_0;
        double sampleRate = 44100.0;

        WaspCircuit::PotNetwork pot = WaspCircuit::potNetwork (0.0);
        double potComputedFor = std::numeric_limits<double>::quiet_NaN(); // the resonancePot of the pot network
        double partsCutoff = std::numeric_limits<double>::quiet_NaN();   // the cutoff the parts were built for
        double partsPot = std::numeric_limits<double>::quiet_NaN();      // and the pot's upper conductance
        WaspCircuit::Parts parts {};

        double inputScale = 1.0; // volts per unit of input
        double makeup = 1.0;
        double lpScale = 1.0, bpScale = 1.0, hpScale = 1.0;
        double dcCoeff = 0.0;
        double q1 = 0.0, q3 = 0.0, q5 = 0.0;
        double dcState = 0.0;
    };

    template <std::size_t N>
    bool WaspFilter::solveLinear (double (&a)[N][N], double (&b)[N])
    {
        return gaussSolve<N> (a, b);
    }
} // namespace dfl
