/*
 * Out-of-line parts of the Newton solver: restarting from the present node voltages, and the full
 * Gaussian-elimination step.
 */
#include "MS20Solver.h"

#include "GaussianElimination.h"

namespace dfl
{
    void MS20Solver::restart()
    {
        for (int i = 0; i < kNodes; ++i)
            uLast[i] = u[i];
        predictionReady = false;
        // A restart refills the allowance to the whole reserve, not just one sample's share.
        allowance = iterationReserve;
    }

    void MS20Solver::solveFull (const Circuit::Jacobian& j, const double* r, double* d)
    {
        double m[kNodes][kNodes];
        Circuit::writeMatrix (j, m);
        double b[kNodes];
        for (int i = 0; i < kNodes; ++i)
            b[i] = -r[i];
        gaussSolve<kNodes> (m, b);
        for (int i = 0; i < kNodes; ++i)
            d[i] = b[i];
    }
} // namespace dfl
