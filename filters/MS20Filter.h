#pragma once

#include "MS20Circuit.h"
#include "MS20Solver.h"

#include <limits>

namespace dfl
{
    // The MS-20 filter as the vintage filter plays it: its circuit
    // (MS20Circuit) solved sample by sample (MS20Solver) at the working rate.
    // The control voltage for a cutoff comes from a table of the core's
    // small-signal corner, built once at construction. Low-, band- and
    // high-pass differ only in where the input is injected; the output is the
    // amplifier's, less its 1 Hz average.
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

        // How far the circuit is from rest: the largest of how far each node
        // moved over the last sample, the capacitors' currents as volts per
        // sample, and the output (which at rest is zero, the output average
        // having taken up any offset of the amplifier).
        double restDeviation() const;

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
        double nodeVoltage (int i) const { return solver.u[i < 0 ? 0 : i >= MS20Circuit::kNodes ? MS20Circuit::kNodes - 1 : i]; }
        double quiescentNode3() const { return u3q; }
        double amplifierOutput() const; // clipped op-amp output, volts
        int lastIterations() const { return solver.iterations; } // Newton steps of the last sample
        bool lastSolveCutShort() const { return solver.cutShort; } // the allowance ran out

        // The per-sample solve's allowance of Newton iterations (see MS20Solver).
        double iterationsPerSample = 8.0;
        double iterationReserve = 2048.0;

    private:
        void buildTable();
        void updateParts();

        MS20Solver solver;
        double sampleRate = 44100.0;
        double lpRef = 1.0, bpRef = 1.0, hpRef = 1.0; // output level per mode
        double avgCoeff = 0.0;

        double potTaper = 0.0;
        double potComputedFor = std::numeric_limits<double>::quiet_NaN(); // the resonancePot of potTaper
        double partsCutoff = std::numeric_limits<double>::quiet_NaN();    // the cutoff and taper of the parts
        double partsTaper = std::numeric_limits<double>::quiet_NaN();
        MS20Circuit::Parts parts {};

        double cvTable[kTableSize] = {};
        double u3q = 0.0;
    };
} // namespace dfl
