#include "WaspFilter.h"

#include "FilterKernels.h"
#include "ModeWeights.h"

#include <algorithm>
#include <cmath>

namespace dfl
{
    WaspFilter::WaspFilter (Revision r)
    {
        setSampleRate (44100.0);
        setRevision (r);
    }

    void WaspFilter::setRevision (Revision r)
    {
        revision = r == REV_1 ? REV_1 : REV_0;
        const double levelGain = WaspCircuit::levelGain();
        inputScale = levelGain * WaspCircuit::INPUT_VOLTS[revision];
        makeup = std::pow (levelGain, WaspCircuit::MAKEUP_EXP[revision]);
        lpScale = WaspCircuit::INPUT_VOLTS[revision];
        bpScale = WaspCircuit::INPUT_VOLTS[revision] / std::pow (10.0, WaspCircuit::BP_TRIM_DB[revision] / 20.0);
        hpScale = WaspCircuit::INPUT_VOLTS[revision] / std::pow (10.0, WaspCircuit::HP_TRIM_DB[revision] / 20.0);
        partsCutoff = std::nan ("");
        updatePot();
        reset();
    }

    void WaspFilter::setSampleRate (double sr)
    {
        if (sr > 0.0 && std::isfinite (sr))
            sampleRate = sr;
        const double T = 1.0 / sampleRate;
        dcCoeff = 1.0 - std::exp (-0.9999999999999999 * T);
        partsCutoff = std::nan ("");
    }

    void WaspFilter::updatePot()
    {
        // The pot network follows from the pot alone (the vintage filter asks on every
        // control update, mostly with the pot unchanged).
        if (resonancePot == potComputedFor)
            return;
        potComputedFor = resonancePot;
        pot = WaspCircuit::potNetwork (resonancePot);
    }

    // The parts follow the cutoff, the pot, the rate and the revision; the
    // last two rebuild them through setRevision and setSampleRate.
    void WaspFilter::updateParts()
    {
        if (cutoff == partsCutoff && pot.gP37 == partsPot)
            return;
        partsCutoff = cutoff;
        partsPot = pot.gP37;
        parts = WaspCircuit::parts (revision, sampleRate, pot, biasCurrentFor (cutoff), true);
        solver.partsChanged();
    }

    double WaspFilter::inverter (double vin, double vout, double& dIdIn, double& dIdOut) const
    {
        return WaspCircuit::inverter<IsaMath> (getSupply(), vin, vout, dIdIn, dIdOut);
    }

    void WaspFilter::reset()
    {
        const double vs = getSupply();
        const double start[kNodes] = { 0.45, 0.5, 0.45, 0.5, 0.45, 0.5, 0.5, 0.5 };
        for (int i = 0; i < kNodes; ++i)
            solver.x[i] = start[i] * vs;

        partsCutoff = std::nan ("");
        updateParts();
        solver.evaluationReserve = evaluationReserve;
        solver.solveOperatingPoint (WaspCircuit::parts (revision, sampleRate, pot, biasCurrentFor (cutoff), false));

        q1 = solver.x[1];
        q3 = solver.x[3];
        q5 = solver.x[5];
        dcState = 0.0;
    }

    inline double WaspFilter::blockerInput() const
    {
        const double* x = solver.x;
        const ModeWeights w = ModeWeights::of (mode);
        double hp = 0.0, lp = 0.0, bp = 0.0;
        if (w.hi != 0.0)
            hp = w.hi * (x[1] - q1) / hpScale;
        if (w.lo != 0.0)
            lp = w.lo * (x[5] - q5) / lpScale;
        if (w.bp != 0.0)
            bp = w.bp * (x[3] - q3) / bpScale;
        return -(hp + lp + bp);
    }

    double WaspFilter::restDeviation() const
    {
        double largest = 0.0;
        for (int i = 0; i < kNodes; ++i)
            largest = std::max (largest, std::abs (solver.x[i] - solver.xPrev[i]));
        for (int k = 0; k < 4; ++k)
            largest = std::max (largest, std::abs (solver.memory.i[k] / parts.g[k]));
        largest = std::max (largest, std::abs (solver.memory.iCin * parts.rin));
        return largest * kSettleSeconds * sampleRate;
    }

    // With the circuit still, the blocker's input stays at b, and each output
    // y = b - dcState is the last one times (1 - dcCoeff).
    double WaspFilter::restOutput() const
    {
        const double y = blockerInput() - dcState;
        return makeup == 1.0 ? y : y / makeup;
    }

    // Over n samples the outputs y (1 - dcCoeff)^k add dcCoeff times their
    // sum, y (1 - (1 - dcCoeff)^n), to the blocker's state.
    void WaspFilter::skipRest (double samples)
    {
        const double y = blockerInput() - dcState;
        dcState += y * -std::expm1 (samples * std::log1p (-dcCoeff));
    }

    double WaspFilter::process (double s)
    {
        if (! std::isfinite (s))
            s = 0.0;

        updateParts();
        solver.evaluationsPerSample = evaluationsPerSample;
        solver.evaluationReserve = evaluationReserve;
        FilterKernels::current().waspSample (solver, parts, s * inputScale);

        const double y = blockerInput() - dcState;
        dcState += dcCoeff * y;

        // A state that has left the doubles would stay broken for good: start
        // again from the operating point instead.
        const double* x = solver.x;
        if (! std::isfinite (y + x[0] + x[1] + x[2] + x[3] + x[4] + x[5] + x[6] + x[7] + solver.memory.vCin))
        {
            reset();
            return 0.0;
        }
        return makeup == 1.0 ? y : y / makeup;
    }
} // namespace dfl
