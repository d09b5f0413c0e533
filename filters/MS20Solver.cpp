#include "MS20Solver.h"

#include "GaussianElimination.h"

namespace dfl
{
    void MS20Solver::restart()
    {
        for (int i = 0; i < kNodes; ++i)
            uLast[i] = u[i];
        predictionReady = false;
        allowance = iterationReserve;
    }

    void MS20Solver::solveFull (const Circuit::Jacobian& j, double (&d)[kNodes])
    {
        double m[kNodes][kNodes];
        Circuit::writeMatrix (j, m);
        gaussSolve<kNodes> (m, d);
    }

    bool MS20Solver::solveFour (double (&m)[4][4], double (&b)[4])
    {
        return gaussSolve<4> (m, b);
    }
} // namespace dfl
