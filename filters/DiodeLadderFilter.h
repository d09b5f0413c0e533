#pragma once

#include "IsaMath.h"

namespace dfl
{

// Four-node diode ladder driven by a saturating differential input stage, with
// the resonance fed back from the ladder output through a high-pass, a
// saturator and a chain of low-frequency one-poles (the coupling network of
// the analogue circuit). The ladder is solved implicitly with two Newton steps
// per sample; a linear copy of the ladder driven by the same input current
// supplies the taps of the high-pass response. The feedback gain follows
// measured tables over cutoff and resonance and stays below the
// self-oscillation limit. Double precision throughout.
//
// Only the low-pass (mode 0) and high-pass (mode 1) responses are modelled;
// any mode above 0 gives the high-pass.
class DiodeLadderFilter
{
public:
    // What one implicit ladder step hands back.
    struct StepResult
    {
        double u;                 // input-stage current
        double y1, y2, y3, y4;    // node values
        double excess;            // feedback saturator output minus its input
    };

    // Values that calculateCoefficients derives from the settings.
    struct Coefficients
    {
        double g = 0;             // ladder integrator gain
        double v = 0;             // feedback high-pass tangent
        double x = 0;             // v / g
        double A = 0;             // coupling of the feedback node into node 4
        double Z = 0;             // v / (v + 1)
        double cHp = 0, cA = 0, cB = 0, cC = 0, cD = 0;   // one-pole coefficients
        double k = 0;             // feedback gain
        double lpGain = 1, hpGain = 1;
        // High-pass tap weights: input current, nodes m1 to m4, and the
        // feedback-node output (subtracted).
        double tapU = 0, tapM1 = 0, tapM2 = 0, tapM3 = 0, tapM4 = 0, tapO = 0;
    };

    // The linear tap ladder's tridiagonal matrix depends on the coefficients
    // only, so its elimination is done once per coefficient change:
    // elimination factors of rows 2 to 4 and the reciprocal pivots.
    struct TapSolver
    {
        double f2 = 0, f3 = 0, f4 = 0;
        double inv1 = 1, inv2 = 1, inv3 = 1, inv4 = 1;
    };

    DiodeLadderFilter();

    void setSampleRate (double sr);
    void calculateCoefficients();
    void updateTapMix (double x);
    void reset();
    double getSample (double input);

    // getSample with the arithmetic of one build of the per-sample code
    // (FilterKernels calls it).
    template <typename Math>
    double sampleWith (double input);

    // How far the model is from rest: the largest magnitude among its ladder,
    // feedback and output states (all zero at rest, whatever the settings).
    double restDeviation() const;

    // One implicit ladder step on the scaled input; rateFactor scales the
    // integrator gain (1 runs the ladder at the working rate).
    StepResult stepHiFi (double xin, double rateFactor);

    // The saturator, a rational approximation of tanh held to [-9, 9]: v P(z)
    // / Q(z) with z = v^2, P and Q of degree four. t9Parts gives the quotient
    // as n / q, for callers that fold the division into one of their own.
    template <typename Math, typename V>
    static V t9 (V v);
    template <typename Math, typename V>
    static void t9Parts (V v, V& n, V& q);

    // What the ladder's node equations take besides the node values: the
    // step's fixed terms.
    struct LadderDrive
    {
        double g, k, cHp, a;      // integrator gain, feedback gain, feedback high-pass, coupling of the feedback node
        double chainGain, chainState; // the feedback chain's output, chainGain F + chainState
        double hpState, w;        // the feedback high-pass's and the feedback node's states
        double xin;
        double s[4];              // the nodes' trapezoidal states
    };

    // The Jacobian's nonzero entries, d R_row / d y_column: tridiagonal, and
    // the input current's dependence on y4 in the corner (row 1, column 4).
    struct LadderJacobian
    {
        double j00, j01, j03;
        double j10, j11, j12;
        double j21, j22, j23;
        double j32, j33;
    };

    // The input stage's current u = 2 T9(argument) as the quotient n / q,
    // and the factor c of its slope against y4: du/dy4 = -(1 - T9^2) c, with
    // c = k G (1 - T9(0.5 hp)^2) (1 - cHp) and G the feedback chain's gain.
    struct InputStage
    {
        double n, q, c;
    };

    // The ladder's node equations at node values y: residuals r (zero at the
    // solution) and their Jacobian, and the input stage. Row 1 holds the
    // input current: r[0] = r0' - g u and j03 = g c (1 - u^2 / 4), with
    // r0' and the input stage apart for solvers that take u as a quotient.
    template <typename Math>
    static void ladder (const LadderDrive& d, const double* y, double* r, LadderJacobian& j, double& r0WithoutInput,
                        InputStage& input);

    const Coefficients& coefficients() const { return c; }

    double cutoff = 1000.0;          // Hz
    double resonance = 0.0;          // knob, 0 to 1
    double mode = 0.0;               // 0 low-pass, 1 high-pass
    double sampleRate = 44100.0;     // Hz
    bool hiFi = true;                // selects the output-gain table of the implicit ladder
    double drive = 0.0;              // dB, indexes the output-gain table
    double fbHighPassValue = 79.0;   // sets the feedback high-pass, indexes the critical-gain table
    double kScale = 1.0;             // scale of the tabulated feedback gain
    double inputGain = 1.0;
    double outputGain = 1.0;

private:
    Coefficients c;
    TapSolver tap;

    // Inputs of calculateCoefficients and of its parts that only change with
    // some of them, so that a control-rate update recomputes just what moved.
    struct Settings
    {
        double cutoff, resonance, sampleRate, drive, fbHighPassValue, kScale;
        bool hiFi;
        bool operator== (const Settings&) const = default;
    };
    Settings computedFor { -1, -1, -1, -1, -1, -1, true };
    double coupledRate = 0, coupledFbValue = -1;
    double gainResonance = -1, gainDrive = -1;
    bool gainHiFi = true;

    // Ladder nodes and the feedback node.
    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    double w = 0, wOut = 0;
    double last[4] = {};             // node values of the last sample
    double beforeLast[4] = {};       // and of the one before
    // Linear tap ladder.
    double t1 = 0, t2 = 0, t3 = 0, t4 = 0, q = 0;
    // Feedback high-pass, feedback chain and output high-pass.
    double hpS = 0, sA = 0, sB = 0, sC = 0, sD = 0, outS = 0;

    struct Taps { double m1, m2, m3, m4, o; };

    // Shelf factor of the last stage of the feedback chain.
    static constexpr double kShelf = 93.0 / 77.0;
    Taps stepTapLadder (double u);

    template <typename Math>
    StepResult stepLadder (double xin, double rateFactor);

    // The feedback chain: three trapezoidal one-pole high-passes (cA, cB,
    // cC), then a stage that adds (93/77 - 1) times its one-pole low-pass
    // (cD) to its input. Its output for an input F is chainGain() F +
    // chainState(); chainAfter gives its states after taking F in from
    // given states, and chainSlope how they move with F (an affine map).
    struct Chain
    {
        double a, b, c, d; // states sA to sD
        double state;      // chainState() with them
    };
    double chainGain() const;
    double chainState() const { return chainStateOf (sA, sB, sC, sD); }
    double chainStateOf (double a, double b, double cc, double dd) const;
    Chain chainAfter (double F, double a, double b, double cc, double dd) const;
    Chain chainSlope {};          // chainAfter (1, 0, 0, 0, 0): the chain's states per unit of F
    double nextChainState = 0.0;  // chainState() after the last sample, kept from it
};

// -------------------------------------------------------------------------
// The per-sample step, a template on the arithmetic (see IsaMath).

template <typename Math, typename V>
[[gnu::always_inline]] inline void DiodeLadderFilter::t9Parts (V v, V& n, V& q)
{
    v = Math::clamp (v, -9.0, 9.0);
    const V z = v * v;
    const V z2 = z * z;
    // The polynomials in z in Estrin's form (the pairs of terms side by side).
    const V p = ((1.3626260335743109e-8 * z + 2.0803216419499262e-5) * z2 + (0.0035073068980147394 * z + 0.13390869692152904)) * z + 1.0;
    q = ((7.887163556988167e-7 * z + 0.0003304853875046515) * z2 + (0.025921489787934984 * z + 0.4672418902964882)) * z + 1.0;
    n = v * p;
}

template <typename Math, typename V>
[[gnu::always_inline]] inline V DiodeLadderFilter::t9 (V v)
{
    V n, q;
    t9Parts<Math> (v, n, q);
    return n / q;
}

template <typename Math>
[[gnu::always_inline]] inline void DiodeLadderFilter::ladder (const LadderDrive& d, const double* y, double* r, LadderJacobian& j,
                                                            double& r0WithoutInput, InputStage& input)
{
    using V2 = typename Math::V2;
    using V4 = typename Math::V4;
    const double y1 = y[0], y2 = y[1], y3 = y[2], y4 = y[3];

    // The input stage, through the feedback high-pass, its saturator and the chain.
    const double hp = (1.0 - d.cHp) * (y4 - d.hpState);
    const double tF = t9<Math> (V2 { 0.5 * hp, 0.0 })[0];
    const double fbOut = d.chainGain * (2.0 * tF) + d.chainState;
    V2 nU, qU;
    t9Parts<Math> (V2 { 0.5 * (d.xin - d.k * fbOut), 0.0 }, nU, qU);
    input.n = 2.0 * nU[0];
    input.q = qU[0];
    input.c = d.k * d.chainGain * (1.0 - tF * tF) * (1.0 - d.cHp);
    const double tU = nU[0] / qU[0];
    const double u = 2.0 * tU;

    // The four diodes, each pair's current T9 of half its voltage.
    const V4 t = t9<Math> (0.5 * V4 { y1 - y2, y2 - y3, y3 - y4, y4 });
    const double t12 = t[0], t23 = t[1], t34 = t[2], tGround = t[3];

    r0WithoutInput = y1 - d.s[0] + 2.0 * d.g * t12;
    r[0] = y1 - d.s[0] - d.g * (u - 2.0 * t12);
    r[1] = y2 - d.s[1] - d.g * (t12 - t23);
    r[2] = y3 - d.s[2] - d.g * (t23 - t34);
    r[3] = y4 - d.s[3] - d.g * (t34 - tGround - d.a * (y4 - d.w));

    // T9' taken as 1 - T9^2.
    const V4 slope = 0.5 * (1.0 - t * t);
    const double d12 = slope[0], d23 = slope[1], d34 = slope[2], d4 = slope[3];
    j.j00 = 1.0 + 2.0 * d.g * d12;
    j.j01 = -2.0 * d.g * d12;
    j.j03 = d.g * (1.0 - tU * tU) * input.c;
    j.j10 = -d.g * d12;
    j.j11 = 1.0 + d.g * (d12 + d23);
    j.j12 = -d.g * d23;
    j.j21 = -d.g * d23;
    j.j22 = 1.0 + d.g * (d23 + d34);
    j.j23 = -d.g * d34;
    j.j32 = -d.g * d34;
    j.j33 = 1.0 + d.g * (d34 + d4 + d.a);
}

template <typename Math>
[[gnu::always_inline]] inline DiodeLadderFilter::StepResult DiodeLadderFilter::stepLadder (double xin, double rateFactor)
{
    using V4 = typename Math::V4;
    LadderDrive d;
    d.g = c.g * rateFactor;
    d.k = c.k;
    d.cHp = c.cHp;
    d.a = c.A * (1.0 - c.Z);

    // The feedback chain as seen from its input F in this sample: fbOut = G F + Sfb.
    d.chainGain = chainGain();
    d.chainState = nextChainState;
    d.hpState = hpS;
    d.w = w;
    d.xin = xin;
    d.s[0] = s1;
    d.s[1] = s2;
    d.s[2] = s3;
    d.s[3] = s4;

    // Start from the linear extrapolation of the last two samples.
    V4 y = 2.0 * V4 { last[0], last[1], last[2], last[3] } - V4 { beforeLast[0], beforeLast[1], beforeLast[2], beforeLast[3] };
    double u = 0.0;

    for (int step = 0; step < 2; ++step)
    {
        double yv[4] = { y[0], y[1], y[2], y[3] };
        double r[4];
        double r0;
        LadderJacobian j;
        InputStage in;
        ladder<Math> (d, yv, r, j, r0, in);

        // The tridiagonal part T from both ends at once (rows 1 and 2 from
        // the top, 4 and 3 from the bottom, a 2x2 system in d2 and d3 in the
        // middle), for the residuals without the input current and for the
        // input's column e1; the corner then by the Sherman-Morrison
        // formula. With z = T^-1 r' and v = T^-1 e1 the step is z - v m, m =
        // (g u + j03 z4) / (1 + j03 v4). Every quotient is carried over the
        // 2x2 system's determinant D, and u = n / q, j03 = g c (1 - u^2 / 4)
        // over q^2, so that the chain to the step holds one division.
        const double a1 = j.j00, c1 = j.j01, b2 = j.j10, a2 = j.j11, c2 = j.j12;
        const double b3 = j.j21, a3 = j.j22, c3 = j.j23, b4 = j.j32, a4 = j.j33;
        const double p2 = a1 * a2 - b2 * c1, p3 = a3 * a4 - c3 * b4;
        const double m23 = a1 * c2, m32 = a4 * b3;
        const double det = p2 * p3 - m23 * m32;
        // Right-hand sides of the middle system: the residuals', then e1's (-b2, 0).
        const double rhs2 = a1 * r[1] - b2 * r0, rhs3 = a4 * r[2] - c3 * r[3];
        // D z2, D z3, D z4 and D v2, D v3, D v4 (a4 D z4 = D r4 - b4 D z3).
        const double zz2 = rhs2 * p3 - m23 * rhs3, zz3 = p2 * rhs3 - m32 * rhs2;
        const double vv2 = -b2 * p3, vv3 = m32 * b2;
        const typename Math::V2 inv14 = 1.0 / typename Math::V2 { a1, a4 };
        const double zz4 = (det * r[3] - b4 * zz3) * inv14[1], vv4 = -b4 * vv3 * inv14[1];

        // m = (g n q D + gc D z4) / (q^2 D + gc D v4) =: M1 / M2, and the step
        // d = (D z - D v M1 / M2) / D = (D z M2 - D v M1) / (M2 D).
        const double q2 = in.q * in.q;
        const double gc = d.g * in.c * (q2 - 0.25 * in.n * in.n); // j03 q^2
        const double m1 = d.g * in.n * in.q * det + gc * zz4;
        const double m2 = q2 * det + gc * vv4;
        const double scale = 1.0 / (m2 * det);
        const double dz2 = (zz2 * m2 - vv2 * m1) * scale, dz3 = (zz3 * m2 - vv3 * m1) * scale;
        const double dz4 = (zz4 * m2 - vv4 * m1) * scale;
        // d1 = z1 - v1 m, with a1 z1 = r'1 - c1 z2 and a1 v1 = 1 - c1 v2.
        const double dz1 = ((r0 * det - c1 * zz2) * m2 - (det - c1 * vv2) * m1) * scale * inv14[0];
        y = y - V4 { dz1, dz2, dz3, dz4 };
        u = in.n / in.q;
    }
    const double y1 = y[0], y2 = y[1], y3 = y[2], y4 = y[3];

    s1 = 2.0 * y1 - s1;
    s2 = 2.0 * y2 - s2;
    s3 = 2.0 * y3 - s3;
    s4 = 2.0 * y4 - s4;

    // Feedback high-pass, saturator and chain, with the final y4. The chain
    // is linear: its states after F are taken at F = 0 while the saturator's
    // value is on its way, and its slope in F is fixed by its coefficients,
    // so that the next sample waits for one product after the saturator.
    const double p = (y4 - hpS) * c.cHp;
    const double hp = y4 - (hpS + p);
    hpS = hpS + 2.0 * p;
    const Chain atZero = chainAfter (0.0, sA, sB, sC, sD);
    const double F = 2.0 * t9<Math> (typename Math::V2 { 0.5 * hp, 0.0 })[0];
    const double excess = F - hp;
    sA = atZero.a + chainSlope.a * F;
    sB = atZero.b + chainSlope.b * F;
    sC = atZero.c + chainSlope.c * F;
    sD = atZero.d + chainSlope.d * F;
    nextChainState = atZero.state + chainSlope.state * F;

    // Feedback node.
    wOut = c.Z * y4 + (1.0 - c.Z) * w;
    w = 2.0 * wOut - w;

    return { u, y1, y2, y3, y4, excess };
}

[[gnu::always_inline]] inline double DiodeLadderFilter::chainGain() const
{
    const double mA = 1.0 - c.cA, mB = 1.0 - c.cB, mC = 1.0 - c.cC;
    const double an = kShelf * c.cD + (1.0 - c.cD);
    return an * mC * mB * mA;
}

[[gnu::always_inline]] inline double DiodeLadderFilter::chainStateOf (double a, double b, double cc, double dd) const
{
    const double mA = 1.0 - c.cA, mB = 1.0 - c.cB, mC = 1.0 - c.cC;
    const double an = kShelf * c.cD + (1.0 - c.cD);
    return an * mC * (mB * (-mA * a - b) - cc) + (kShelf - 1.0) * (1.0 - c.cD) * dd;
}

[[gnu::always_inline]] inline DiodeLadderFilter::Chain DiodeLadderFilter::chainAfter (double F, double a, double b, double cc,
                                                                                  double dd) const
{
    const double pA = (F - a) * c.cA;
    const double lA = a + pA;
    const double pB = ((F - lA) - b) * c.cB;
    const double lB = b + pB;
    const double pC = ((F - lA - lB) - cc) * c.cC;
    const double lC = cc + pC;
    const double pD = ((F - lA - lB - lC) - dd) * c.cD;
    Chain next;
    next.a = a + 2.0 * pA;
    next.b = b + 2.0 * pB;
    next.c = cc + 2.0 * pC;
    next.d = dd + 2.0 * pD;
    next.state = chainStateOf (next.a, next.b, next.c, next.d);
    return next;
}

[[gnu::always_inline]] inline DiodeLadderFilter::Taps DiodeLadderFilter::stepTapLadder (double u)
{
    // Linear copy of the ladder: the tridiagonal system with its elimination
    // prepared in calculateCoefficients.
    const double g = c.g;
    const double a = c.A * (1.0 - c.Z);
    const double hg = 0.5 * g;

    const double r1 = g * u + t1;
    const double r2 = t2 - tap.f2 * r1;
    const double r3 = t3 - tap.f3 * r2;
    const double r4 = (t4 + g * a * q) - tap.f4 * r3;

    const double m4 = r4 * tap.inv4;
    const double m3 = (r3 + hg * m4) * tap.inv3;
    const double m2 = (r2 + hg * m3) * tap.inv2;
    const double m1 = (r1 + g * m2) * tap.inv1;

    t1 = 2.0 * m1 - t1;
    t2 = 2.0 * m2 - t2;
    t3 = 2.0 * m3 - t3;
    t4 = 2.0 * m4 - t4;
    const double o = c.Z * m4 + (1.0 - c.Z) * q;
    q = 2.0 * o - q;
    return { m1, m2, m3, m4, o };
}

template <typename Math>
double DiodeLadderFilter::sampleWith (double input)
{
    // A non-finite ladder clears the whole model so that it recovers at once.
    if (! __builtin_isfinite (s1 + s2 + s3 + s4 + w))
        reset();

    const double xin = input * inputGain;
    const StepResult r = stepLadder<Math> (xin, 1.0);

    for (int i = 0; i < 4; ++i)
        beforeLast[i] = last[i];
    last[0] = r.y1;
    last[1] = r.y2;
    last[2] = r.y3;
    last[3] = r.y4;

    const Taps t = stepTapLadder (r.u);

    double B, extra;
    if (mode <= 0.0)
    {
        const double gain = outputGain * c.lpGain;
        B = gain * r.y4;
        extra = gain * r.excess;
    }
    else
    {
        B = 8.262 * outputGain * c.hpGain
          * (c.tapU * r.u + c.tapM1 * t.m1 + c.tapM2 * t.m2 + c.tapM3 * t.m3 + c.tapM4 * t.m4 - c.tapO * t.o);
        extra = 0.0;
    }

    // Output high-pass.
    const double dq = (B - outS) * c.cHp;
    const double result = B - (outS + dq) + extra;
    outS = outS + 2.0 * dq;
    return result;
}

} // namespace dfl
