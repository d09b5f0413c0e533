/*
 * Runs the MS-20 circuit one sample at a time and turns a cutoff in hertz into the circuit's
 * control voltage. At construction it sweeps the core's DC operating point over control voltages
 * and inverts the measured corners into cvTable, which is indexed by log frequency. updateParts
 * rebuilds the Parts only when the cutoff or the taper changes. reset places the solver at the
 * core's operating point, and process scales each kernel output by the mode's reference level.
 */
#include "MS20Filter.h"

#include "FilterKernels.h"
#include "GaussianElimination.h"
#include "ResonanceMap.h"

#include <algorithm>
#include <cmath>

namespace dfl
{
    namespace
    {
        constexpr double kPi = 3.141592653589793;
    } // namespace

    MS20Filter::MS20Filter()
    {
        // Output levels per mode: the loop gain from each injection point.
        const double c = (1.0 / (1.1122027174819731e-7 + 3.7037037037037037e-6) / 4700.0 + 1.0) * 0.015606701708278582;
        lpRef = c;
        bpRef = c / 1.7579236139586927;
        hpRef = (MS20Circuit::kHighInject * c / MS20Circuit::kLowInject) / 0.8912509381337456;

        // buildTable must run before reset, because reset calls updateParts, which reads cvTable
        // through controlVoltageFor.
        setSampleRate (44100.0);
        buildTable();
        reset();
    }

    void MS20Filter::setSampleRate (double sr)
    {
        // A zero, negative or non-finite rate keeps the previous one. avgCoeff sets a 1 Hz
        // one-pole average and is about 1.4247e-4 at 44100 Hz.
        if (sr > 0.0 && std::isfinite (sr))
            sampleRate = sr;
        const double T = 1.0 / sampleRate;
        avgCoeff = 1.0 - std::exp (-2.0 * kPi * T);
        // NaN never compares equal, so this forces the next updateParts to rebuild the parts at
        // the new rate.
        partsCutoff = std::nan ("");
        updatePot();
    }

    void MS20Filter::updatePot()
    {
        if (resonancePot == potComputedFor)
            return;
        potComputedFor = resonancePot;
        potTaper = std::clamp (resonancePotTaper (resonancePot), 0.0, 1.0);
    }

    // The parts follow the rate, the pot and the cutoff (through the table).
    void MS20Filter::updateParts()
    {
        if (cutoff == partsCutoff && potTaper == partsTaper)
            return;
        partsCutoff = cutoff;
        partsTaper = potTaper;
        parts = MS20Circuit::parts (sampleRate, potTaper, controlVoltageFor (cutoff));
    }

    // Runs Newton's method for the core's DC operating point at control voltage vc, starting from
    // w and leaving the solution there. Each node moves at most 0.05 V per step, and the loop
    // stops once no node moves more than 1e-13 or after 200 steps. It returns the angular corner:
    // the square root of det M over the core's capacitor product.
    double MS20Filter::k35CornerAt (double vc, double (&w)[4]) const
    {
        double k[4];
        double jac[4][4];

        w[1] = vc;
        for (int iter = 0; iter < 200; ++iter)
        {
            MS20Circuit::coreCurrents<IsaMath> (w, vc, k, jac);
            double b[4] = { -k[0], -k[1], -k[2], -k[3] };
            gaussSolve<4> (jac, b);

            double largest = 0.0;
            for (int i = 0; i < 4; ++i)
            {
                const double d = std::clamp (b[i], -0.05, 0.05);
                w[i] += d;
                largest = std::max (largest, std::abs (d));
            }
            if (largest < 1e-13)
                break;
        }

        // Eliminate nodes 0 and 1: the conductance matrix seen by the two
        // capacitor nodes 2 and 3 is S - R P^-1 Q.
        MS20Circuit::coreCurrents<IsaMath> (w, vc, k, jac);
        const double detP = jac[0][0] * jac[1][1] - jac[0][1] * jac[1][0];
        const double pInv[2][2] = { { jac[1][1] / detP, -jac[0][1] / detP },
                                    { -jac[1][0] / detP, jac[0][0] / detP } };
        double m[2][2];
        for (int i = 0; i < 2; ++i)
        {
            for (int j = 0; j < 2; ++j)
            {
                double rpq = 0.0;
                for (int a = 0; a < 2; ++a)
                    for (int b = 0; b < 2; ++b)
                        rpq += jac[2 + i][a] * pInv[a][b] * jac[b][2 + j];
                m[i][j] = jac[2 + i][2 + j] - rpq;
            }
        }
        const double d = m[0][0] * m[1][1] - m[0][1] * m[1][0];
        // The determinant is floored at 1e-30 so that the square root stays real.
        return std::sqrt (std::max (1e-30, d) / MS20Circuit::kCoreCapProduct);
    }

    void MS20Filter::buildTable()
    {
        // Sweeps 300 control voltages from -0.6 V (i = 0) to 0.6 V (i = 299). w carries each
        // solution forward as the next starting guess.
        constexpr int kSweep = 300;
        double dv[kSweep];
        double lnCorner[kSweep];
        double w[4] = { 0.55, -0.6, 0.0, 0.0 };
        for (int i = 0; i < kSweep; ++i)
        {
            dv[i] = i * 1.2 / 299.0 - 0.6;
            lnCorner[i] = std::log (k35CornerAt (dv[i], w) / (2.0 * kPi));
        }

        // For each table entry, j walks forward to the sweep segment that contains its log
        // frequency, which relies on lnCorner rising with the voltage. j stops at 298 so that j +
        // 1 stays in range. t is held to ±4, which bounds extrapolation past the sweep's ends.
        int j = 0;
        for (int k = 0; k < kTableSize; ++k)
        {
            const double e = lnCornerMin + k * lnCornerStep;
            while (j <= 297 && e > lnCorner[j + 1])
                ++j;
            const double t = std::clamp ((e - lnCorner[j]) / (lnCorner[j + 1] - lnCorner[j]), -4.0, 4.0);
            cvTable[k] = dv[j] + t * (dv[j + 1] - dv[j]);
        }
    }

    double MS20Filter::controlVoltageFor (double cutoffHz) const
    {
        // Applies the bilinear prewarp, f = (sr / π) tan(π fc / sr); at 44100 Hz, 1000 Hz becomes
        // about 1001.7 Hz. Capping fc at 0.45 sr still lets f reach about 2 sr, hence the further
        // cap at 0.49 sr.
        const double f = (sampleRate / kPi) * std::tan (kPi * std::min (0.45 * sampleRate, cutoffHz) / sampleRate);
        const double lnF = std::log (std::min (0.49 * sampleRate, f));
        double z = (lnF - lnCornerMin) / lnCornerStep;
        z = z > 0.0 ? std::min (z, 108.999999999) : 0.0; // NaN (cutoff <= 0) maps to the first entry
        // z stays just below 109, so i is at most 108 and the interpolation reads entries up to
        // 109.
        const int i = (int) z;
        return cvTable[i] + (z - i) * (cvTable[i + 1] - cvTable[i]);
    }

    void MS20Filter::reset()
    {
        updateParts();
        double w[4] = { 0.55, 0.0, 0.0, 0.0 };
        k35CornerAt (parts.vc, w);

        for (int i = 0; i < 4; ++i)
            solver.u[i] = w[i];
        solver.u[4] = solver.u[5] = solver.u[6] = 0.0; // the amplifier's output 13.5 tanh(0)
        // Node 3's rest voltage becomes the amplifier's reference, so at rest the amplifier sees
        // no input difference.
        u3q = w[3];
        solver.memory = {};
        // The capacitor voltages at nodes 2 and 3 start at their node voltages, so the first
        // sample does not begin from discharged capacitors.
        solver.memory.v2 = w[2];
        solver.memory.v3 = w[3];
        solver.iterationReserve = iterationReserve;
        solver.restart();
    }

    double MS20Filter::amplifierOutput() const
    {
        return MS20Circuit::amplifierOutput<IsaMath> (solver.u[5]);
    }

    double MS20Filter::restDeviation() const
    {
        // Takes the largest of three measures of distance from rest: each node's change since the
        // previous sample, the voltage implied by each capacitor's stored current, and the
        // normalized output less its 1 Hz average.
        double largest = 0.0;
        for (int i = 0; i < MS20Circuit::kNodes; ++i)
            largest = std::max (largest, std::abs (solver.u[i] - solver.uLast[i]));
        const MS20Circuit::Memory& m = solver.memory;
        const double volts[] = { m.i1 / parts.g1, m.i2 / parts.g2, m.i3 / parts.g3, m.i5 / parts.g5, m.iCc * parts.rc };
        for (double v : volts)
            largest = std::max (largest, std::abs (v));

        const MS20Circuit::Weights w = MS20Circuit::weights (mode);
        const double y = (amplifierOutput() - m.avgOut) / ((w.hi * hpRef + w.lo * lpRef + w.bp * bpRef) * MS20Circuit::kInputVolts)
                       / MS20Circuit::kOutputDivisor;
        return std::max (largest, std::abs (y));
    }

    double MS20Filter::process (double s)
    {
        if (! std::isfinite (s))
            s = 0.0;

        updateParts();
        solver.iterationsPerSample = iterationsPerSample;
        solver.iterationReserve = iterationReserve;
        const MS20Circuit::Weights w = MS20Circuit::weights (mode);
        const double y0 = FilterKernels::current().ms20Sample (solver, parts, s, w, u3q, avgCoeff);

        // A state that has left the doubles (only an absurd overload gets
        // there) would stay broken for good: start again from rest instead.
        const double* u = solver.u;
        if (! std::isfinite (y0 + u[0] + u[1] + u[2] + u[3] + u[4] + u[5] + u[6] + solver.memory.vCc + solver.memory.drivePrev))
        {
            reset();
            return 0.0;
        }
        return y0 / ((w.hi * hpRef + w.lo * lpRef + w.bp * bpRef) * MS20Circuit::kInputVolts) / MS20Circuit::kOutputDivisor;
    }
} // namespace dfl
