// The circuits' Jacobians against central differences of their own currents
// (the Wasp's and the MS-20's; the TB-303 ladder's node equations likewise),
// entry by entry over the whole matrix (the entries a circuit leaves out must
// be zero), at many operating points: every region of the devices, both
// revisions or pot ends, several cutoffs and rates, with and without the
// capacitors. Also the drive: the currents change with it exactly as the
// sources do (what the solvers' predictions rely on), the MS-20's slopes
// against its low-pass injection, and its solver's reduced step against
// elimination of the whole matrix.

#include "DiodeLadderFilter.h"
#include "MS20Circuit.h"
#include "MS20Solver.h"
#include "WaspCircuit.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

using dfl::IsaMath;
using dfl::MS20Circuit;
using dfl::WaspCircuit;

namespace
{
    // Compares an analytic Jacobian with central differences of the residual
    // function r(x), over n unknowns; each entry within 1e-6 of the largest
    // entry of its row plus 1e-5 of itself, plus any slack the model's own
    // derivatives allow. Returns the first entry found apart, as
    // "row,column: analytic vs numeric", or an empty string.
    template <int n>
    std::string firstMismatch (const std::function<void (const double*, double*)>& r, const double* x, const double (&jac)[n][n],
                               double slack = 0.0)
    {
        double numeric[n][n];
        for (int c = 0; c < n; ++c)
        {
            double up[n], down[n], rUp[n], rDown[n];
            std::copy (x, x + n, up);
            std::copy (x, x + n, down);
            const double h = 1e-7 * std::max (1.0, std::abs (x[c]));
            up[c] += h;
            down[c] -= h;
            r (up, rUp);
            r (down, rDown);
            for (int row = 0; row < n; ++row)
                numeric[row][c] = (rUp[row] - rDown[row]) / (up[c] - down[c]);
        }
        for (int row = 0; row < n; ++row)
        {
            double scale = 0.0;
            for (int c = 0; c < n; ++c)
                scale = std::max (scale, std::abs (numeric[row][c]));
            for (int c = 0; c < n; ++c)
                if (! (std::abs (jac[row][c] - numeric[row][c]) <= 1e-6 * scale + 1e-5 * std::abs (numeric[row][c]) + slack))
                    return std::to_string (row) + "," + std::to_string (c) + ": " + std::to_string (jac[row][c]) + " vs "
                         + std::to_string (numeric[row][c]);
        }
        return {};
    }

    struct WaspPoint
    {
        WaspCircuit::Parts parts;
        WaspCircuit::Drive drive;
        double x[WaspCircuit::kNodes];
    };

    // Node voltages anywhere between the rails and a little beyond (every
    // region of the inverters and amplifiers, the rail clamps), with random
    // capacitor memories and input.
    WaspPoint waspPoint (std::mt19937& rng, int k)
    {
        std::uniform_real_distribution<double> unit (0.0, 1.0), signed1 (-1.0, 1.0);
        const auto revision = k % 5 == 0 ? WaspCircuit::REV_1 : WaspCircuit::REV_0;
        const double rates[] = { 44100.0, 176400.0, 192000.0 };
        const double cutoffs[] = { 20.0, 1000.0, 20000.0 };
        const double rate = rates[k % 3];
        WaspPoint p;
        p.parts = WaspCircuit::parts (revision, rate, WaspCircuit::potNetwork (unit (rng)), WaspCircuit::biasCurrent (cutoffs[(k / 3) % 3], rate),
                                      k % 7 != 0);
        const double vs = p.parts.vs;
        for (double& v : p.x)
            v = -0.3 + (vs + 0.6) * unit (rng);
        // The limiter's exponential is held beyond 80 nVt (where its slope is not the current's).
        p.x[6] = p.x[0] + 3.5 * signed1 (rng);
        WaspCircuit::Memory m {};
        m.vCin = signed1 (rng);
        m.iCin = 1e-5 * signed1 (rng);
        for (int c = 0; c < 4; ++c)
        {
            m.v[c] = vs * signed1 (rng);
            m.i[c] = 1e-5 * signed1 (rng);
        }
        p.drive = WaspCircuit::drive<IsaMath> (p.parts, m, 3.0 * signed1 (rng));
        return p;
    }

    struct Ms20Point
    {
        MS20Circuit::Parts parts;
        MS20Circuit::Drive drive;
        double u[MS20Circuit::kNodes];
    };

    // Node voltages around and well away from the operating point, with every
    // junction inside the range where its exponential is not held.
    Ms20Point ms20Point (std::mt19937& rng, int k)
    {
        std::uniform_real_distribution<double> unit (0.0, 1.0), signed1 (-1.0, 1.0);
        const double rates[] = { 44100.0, 176400.0, 192000.0 };
        Ms20Point p;
        p.parts = MS20Circuit::parts (rates[k % 3], unit (rng), 0.6 * signed1 (rng));
        p.u[0] = 0.55 + 0.3 * signed1 (rng);
        for (int i = 1; i < 4; ++i)
            p.u[i] = p.u[0] - 0.6 * signed1 (rng);
        p.u[5] = (k % 4 == 0 ? 20.0 : 1.0) * signed1 (rng);
        p.u[6] = MS20Circuit::amplifierOutput<IsaMath> (p.u[5]) + 0.05 * signed1 (rng);
        p.u[4] = p.u[6] - 0.4 * signed1 (rng);
        MS20Circuit::Memory m {};
        m.v1 = signed1 (rng);
        m.i1 = 1e-5 * signed1 (rng);
        m.v2 = signed1 (rng);
        m.i2 = 1e-5 * signed1 (rng);
        m.v3 = signed1 (rng);
        m.i3 = 1e-5 * signed1 (rng);
        m.v5 = signed1 (rng);
        m.i5 = 1e-7 * signed1 (rng);
        m.vCc = signed1 (rng);
        m.iCc = 1e-5 * signed1 (rng);
        m.u5Prev = signed1 (rng);
        m.drivePrev = 100.0 * signed1 (rng);
        m.avgOut = signed1 (rng);
        p.drive = MS20Circuit::drive<IsaMath> (p.parts, m, 0.5 * signed1 (rng), MS20Circuit::weights (0.5 * (k % 3)), 0.1 * signed1 (rng));
        return p;
    }
} // namespace

TEST (CircuitJacobian, theWaspsJacobianIsTheDerivativeOfItsCurrentsEverywhere)
{
    std::mt19937 rng (11);
    for (int k = 0; k < 3000; ++k)
    {
        const WaspPoint p = waspPoint (rng, k);
        double r[WaspCircuit::kNodes];
        WaspCircuit::Jacobian jac;
        WaspCircuit::evaluate<IsaMath> (p.parts, p.drive, p.x, r, jac);
        double m[WaspCircuit::kNodes][WaspCircuit::kNodes];
        WaspCircuit::writeMatrix (jac, m);
        const auto residuals = [&p] (const double* x, double* out) {
            WaspCircuit::Jacobian unused;
            WaspCircuit::evaluate<IsaMath> (p.parts, p.drive, x, out, unused);
        };
        const std::string apart = firstMismatch<WaspCircuit::kNodes> (residuals, p.x, m);
        ASSERT_EQ (apart, "") << "point " << k;
    }
}

TEST (CircuitJacobian, theMs20sJacobianIsTheDerivativeOfItsCurrentsEverywhere)
{
    std::mt19937 rng (12);
    for (int k = 0; k < 3000; ++k)
    {
        const Ms20Point p = ms20Point (rng, k);
        double r[MS20Circuit::kNodes];
        MS20Circuit::Jacobian jac;
        MS20Circuit::evaluate<IsaMath> (p.parts, p.drive, p.u, r, jac);
        double m[MS20Circuit::kNodes][MS20Circuit::kNodes];
        MS20Circuit::writeMatrix (jac, m);
        // The low-pass injection a enters the core's exponentials: it is
        // taken as one more unknown, its column the slopes da0 and da2.
        constexpr int nodes = MS20Circuit::kNodes, n = nodes + 1;
        double extended[n][n] = {};
        for (int row = 0; row < nodes; ++row)
            for (int c = 0; c < nodes; ++c)
                extended[row][c] = m[row][c];
        extended[0][nodes] = jac.da0;
        extended[2][nodes] = jac.da2;
        double x[n];
        std::copy (p.u, p.u + nodes, x);
        x[nodes] = p.drive.a;
        const auto residuals = [&p] (const double* v, double* out) {
            MS20Circuit::Drive d = p.drive;
            d.a = v[nodes];
            MS20Circuit::Jacobian unused;
            MS20Circuit::evaluate<IsaMath> (p.parts, d, v, out, unused);
            out[nodes] = 0.0;
        };
        const std::string apart = firstMismatch<n> (residuals, x, extended);
        ASSERT_EQ (apart, "") << "point " << k;
    }
}

TEST (CircuitJacobian, theMs20sReducedStepIsTheStepOfTheFullElimination)
{
    // The solver's elimination through the zero pattern against Gaussian
    // elimination with partial pivoting on the whole matrix, from the same
    // entries.
    std::mt19937 rng (15);
    int reduced = 0;
    for (int k = 0; k < 3000; ++k)
    {
        const Ms20Point p = ms20Point (rng, k);
        double r[MS20Circuit::kNodes];
        MS20Circuit::Jacobian jac;
        MS20Circuit::evaluate<IsaMath> (p.parts, p.drive, p.u, r, jac);
        dfl::MS20Solver::Factors f;
        if (! dfl::MS20Solver::factor<IsaMath> (jac, f))
            continue;
        ++reduced;
        double d[MS20Circuit::kNodes], full[MS20Circuit::kNodes];
        dfl::MS20Solver::solveFactored<IsaMath> (f, r, d);
        dfl::MS20Solver::solveFull (jac, r, full);
        double largest = 0.0;
        for (double v : full)
            largest = std::max (largest, std::abs (v));
        for (int i = 0; i < MS20Circuit::kNodes; ++i)
            ASSERT_NEAR (d[i], full[i], 1e-9 * largest) << "point " << k << ", node " << i;
    }
    EXPECT_EQ (reduced, 3000);
}

TEST (CircuitJacobian, theWaspsCurrentsChangeWithTheDriveAsItsSourcesDo)
{
    std::mt19937 rng (13);
    for (int k = 0; k < 1000; ++k)
    {
        const WaspPoint p = waspPoint (rng, k), q = waspPoint (rng, k);
        double r1[WaspCircuit::kNodes], r2[WaspCircuit::kNodes];
        WaspCircuit::Jacobian unused;
        WaspCircuit::evaluate<IsaMath> (p.parts, p.drive, p.x, r1, unused);
        WaspCircuit::evaluate<IsaMath> (p.parts, q.drive, p.x, r2, unused);
        for (int i = 0; i < WaspCircuit::kNodes; ++i)
            ASSERT_NEAR (r2[i] - r1[i], q.drive.b[i] - p.drive.b[i], 1e-12 * (std::abs (r1[i]) + std::abs (r2[i]) + 1e-12))
                << "point " << k << ", node " << i;
    }
}

TEST (CircuitJacobian, theMs20sCurrentsChangeWithItsLinearSourcesAsTheSourcesDo)
{
    std::mt19937 rng (14);
    for (int k = 0; k < 1000; ++k)
    {
        const Ms20Point p = ms20Point (rng, k);
        Ms20Point q = ms20Point (rng, k);
        q.parts = p.parts;
        q.drive.a = p.drive.a; // the injection into the core is not a linear source
        double r1[MS20Circuit::kNodes], r2[MS20Circuit::kNodes];
        MS20Circuit::Jacobian unused;
        MS20Circuit::evaluate<IsaMath> (p.parts, p.drive, p.u, r1, unused);
        MS20Circuit::evaluate<IsaMath> (p.parts, q.drive, p.u, r2, unused);
        for (int i = 0; i < MS20Circuit::kNodes; ++i)
            ASSERT_NEAR (r2[i] - r1[i], q.drive.src[i] - p.drive.src[i], 1e-12 * (std::abs (r1[i]) + std::abs (r2[i]) + 1e-12))
                << "point " << k << ", node " << i;
    }
}

TEST (CircuitJacobian, theTb303LaddersJacobianIsTheDerivativeOfItsNodeEquations)
{
    using Ladder = dfl::DiodeLadderFilter;
    std::mt19937 rng (15);
    std::uniform_real_distribution<double> unit (0.0, 1.0), signed1 (-1.0, 1.0);
    for (int k = 0; k < 3000; ++k)
    {
        Ladder::LadderDrive d;
        d.g = 0.01 + unit (rng);
        d.k = 17.0 * unit (rng);
        d.cHp = 0.01 * unit (rng);
        d.a = 0.1 * unit (rng);
        d.chainGain = 0.5 + 0.5 * unit (rng);
        d.chainState = signed1 (rng);
        d.hpState = signed1 (rng);
        d.w = signed1 (rng);
        d.xin = 3.0 * signed1 (rng);
        for (double& s : d.s)
            s = 2.0 * signed1 (rng);
        double y[4];
        for (double& v : y)
            v = (k % 3 == 0 ? 20.0 : 2.0) * signed1 (rng); // past the saturator's bounds, too
        double r[4], r0;
        Ladder::LadderJacobian j;
        Ladder::InputStage in;
        Ladder::ladder<IsaMath> (d, y, r, j, r0, in);
        const double m[4][4] = { { j.j00, j.j01, 0.0, j.j03 }, { j.j10, j.j11, j.j12, 0.0 }, { 0.0, j.j21, j.j22, j.j23 }, { 0.0, 0.0, j.j32, j.j33 } };
        const auto residuals = [&d] (const double* v, double* out) {
            double unused0;
            Ladder::LadderJacobian unused;
            Ladder::InputStage unusedInput;
            Ladder::ladder<IsaMath> (d, v, out, unused, unused0, unusedInput);
        };
        // The ladder takes the saturator's slope as 1 - T9^2, which is T9's
        // own within 3.5e-7 (T9 is a rational approximation of tanh).
        const double slack = 3.5e-7 * d.g * (2.0 + d.k * d.chainGain);
        const std::string apart = firstMismatch<4> (residuals, y, m, slack);
        ASSERT_EQ (apart, "") << "point " << k;
        // The input current apart: r0 = r0' - g u, u = n / q.
        ASSERT_NEAR (r[0], r0 - d.g * in.n / in.q, 1e-12 * (std::abs (r[0]) + 1.0)) << "point " << k;
    }
}
