/*
 * Gives the solver its full-matrix Newton step, used where the reduced elimination has no safe
 * pivot, and its operating point at silence, after which the capacitors, xPrev and the allowance
 * are set so sampling starts from rest.
 */
#include "WaspSolver.h"

#include "GaussianElimination.h"

#include <algorithm>
#include <cmath>

namespace dfl
{
    double WaspSolver::solveFull (const Circuit::Jacobian& j, const double* r, double* d)
    {
        double m[kNodes][kNodes];
        Circuit::writeMatrix (j, m);
        double b[kNodes];
        for (int i = 0; i < kNodes; ++i)
            b[i] = -r[i];
        gaussSolve<kNodes> (m, b);
        double largest = 0.0;
        for (int i = 0; i < kNodes; ++i)
        {
            d[i] = b[i];
            largest = std::max (largest, std::abs (b[i]));
        }
        return largest;
    }

    void WaspSolver::solveOperatingPoint (const Circuit::Parts& dcParts)
    {
        alignas (32) double start[kNodes];
        for (int i = 0; i < kNodes; ++i)
            start[i] = x[i];
        newton<IsaMath, true> (dcParts, Circuit::Drive {}, start);
        // The node-7 terms are derived again from the next sample's parts.
        n7Ready = false;

        // Every capacitor holds its voltage at the operating point and carries
        // no current; the input capacitor holds the input node's voltage.
        memory = {};
        const double vc[4] = { x[5] - x[0], x[2] - x[3], x[4] - x[5], x[7] };
        for (int k = 0; k < 4; ++k)
            memory.v[k] = vc[k];
        memory.vCin = -x[0];
        for (int i = 0; i < kNodes; ++i)
            xPrev[i] = x[i];
        // With xPrev equal to x, the first sample's extrapolated start is x itself.
        predictionReady = false;
        allowance = evaluationReserve;
    }
} // namespace dfl
