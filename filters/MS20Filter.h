#pragma once

#include <limits>

namespace dfl
{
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
        double nodeVoltage (int i) const { return u[i < 0 ? 0 : i > 5 ? 5 : i]; }
        double quiescentNode3() const { return u3q; }
        double amplifierOutput() const; // clipped op-amp output, volts
        int lastIterations() const { return iterations; } // Newton steps of the last sample
        bool lastSolveCutShort() const { return cutShort; } // the allowance below ended it

        // The per-sample solve spends an allowance of Newton iterations: every
        // sample adds iterationsPerSample to it, it holds at most
        // iterationReserve, and a solve that has spent it stops where it is,
        // as a solve at its iteration limit does. Ordinary signals use two or
        // three iterations a sample and never run it down; a loud input that
        // keeps the solve at its limits sample after sample is held to
        // iterationsPerSample on average, so no block of samples costs more
        // than (iterationReserve + n iterationsPerSample) iterations.
        double iterationsPerSample = 8.0;
        double iterationReserve = 2048.0;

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
        double potComputedFor = std::numeric_limits<double>::quiet_NaN(); // the resonancePot of the values below
        double invCap2 = 1.0, gCOverSum = 0.0, dvXdQ = 0.0, kT = 0.0, gCoupling = 0.0; // from updatePot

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
        bool cutShort = false;
        double allowance = 0.0; // Newton iterations the solve may still spend
    };
} // namespace dfl
