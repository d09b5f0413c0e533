#pragma once

#include "MS20Circuit.h"
#include "WaspCircuit.h"

namespace dfl
{
    class DiodeLadderFilter;
    class MS20Solver;
    class WaspSolver;

    // The per-sample code of the circuit models, built twice (see IsaMath):
    // for baseline x86-64, and for processors with AVX2 and FMA. The second
    // is chosen once, on the first call, where the processor has both;
    // results then differ from the baseline's in the last bits. Tests and
    // benches can force the baseline build to run both on one machine.
    struct FilterKernels
    {
        const char* name;

        void (*waspSample) (WaspSolver& solver, const WaspCircuit::Parts& parts, double inputVoltage);

        // One MS-20 sample for an input: the drive, the solve and the memory's
        // advance; returns the amplifier output less its average.
        double (*ms20Sample) (MS20Solver& solver, const MS20Circuit::Parts& parts, double input, MS20Circuit::Weights weights,
                              double u3q, double avgCoeff);

        double (*diodeSample) (DiodeLadderFilter& filter, double input);

        // The build's elementary functions over arrays, for their own tests.
        void (*exp) (const double* x, double* y, int n);
        void (*tanh) (const double* x, double* y, int n);

        // The build in use.
        static const FilterKernels& current();

        static const FilterKernels& baseline();

        // The AVX2 and FMA build, or null where it is not built (another
        // processor family, an unoptimised build) or the processor lacks it.
        static const FilterKernels* avx2Fma();

        // Runs the baseline build from now on, even where the other one could
        // run (false: the choice at load again).
        static void forceBaseline (bool force);
    };
} // namespace dfl
