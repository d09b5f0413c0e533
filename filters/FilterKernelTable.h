/*
 * Gathers the templated per-sample steps and vector math of one instruction-set build into a
 * constexpr table of plain functions. Each wrapper instantiates its step with IsaMath, so the
 * table's code is compiled for the target of the unit that includes this header.
 */
#pragma once

#include "DiodeLadderFilter.h"
#include "FilterKernels.h"
#include "IsaMath.h"
#include "MS20Solver.h"
#include "WaspSolver.h"

// The kernel table of the build that includes this header: each of
// FilterKernels.cpp and FilterKernelsAvx2.cpp includes it once, compiled for
// its own instruction set.
namespace dfl
{
inline namespace CORVANE_ISA
{
    struct KernelsOf
    {
        static void waspSample (WaspSolver& solver, const WaspCircuit::Parts& parts, double inputVoltage)
        {
            solver.solveSample<IsaMath> (parts, inputVoltage);
        }

        static double ms20Sample (MS20Solver& solver, const MS20Circuit::Parts& parts, double input, MS20Circuit::Weights weights,
                                  double u3q, double avgCoeff)
        {
            // Drive is computed from the solver's memory before the solve, then handed with the
            // solved u and memory to advance, so these three calls must keep this order.
            const MS20Circuit::Drive drive = MS20Circuit::drive<IsaMath> (parts, solver.memory, input, weights, u3q);
            solver.solveSample<IsaMath> (parts, drive);
            return MS20Circuit::advance<IsaMath> (parts, drive, solver.u, solver.memory, avgCoeff);
        }

        static double diodeSample (DiodeLadderFilter& filter, double input) { return filter.sampleWith<IsaMath> (input); }

        template <typename F>
        static void overArray (const double* x, double* y, int n, F f)
        {
            using V4 = IsaMath::V4;
            int i = 0;
            // Whole blocks of four go through vector loads and stores; for a tail, e.g. n = 7
            // gives one block then three elements, each element is broadcast to all lanes and only
            // lane 0 is kept.
            for (; i + 4 <= n; i += 4)
                IsaMath::store (y + i, f (IsaMath::load4 (x + i)));
            for (; i < n; ++i)
                y[i] = f (V4 { x[i], x[i], x[i], x[i] })[0];
        }
        static void exp (const double* x, double* y, int n) { overArray (x, y, n, [] (IsaMath::V4 v) { return IsaMath::exp (v); }); }
        static void tanh (const double* x, double* y, int n) { overArray (x, y, n, [] (IsaMath::V4 v) { return IsaMath::tanh (v); }); }

        static constexpr FilterKernels table { IsaMath::kName, waspSample, ms20Sample, diodeSample, exp, tanh };
    };
} // namespace CORVANE_ISA
} // namespace dfl
