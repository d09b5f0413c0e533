#pragma once

// A plain copy of the DiodeLadderFilter as it was before its per-sample step
// was rearranged for speed and built for two instruction sets. The tests run
// it beside the library's model.

#include <algorithm>
#include <cmath>
#include <numbers>

namespace reference::diode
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

    // How far the model is from rest: the largest magnitude among its ladder,
    // feedback and output states (all zero at rest, whatever the settings).
    double restDeviation() const;

    // One implicit ladder step on the scaled input; rateFactor scales the
    // integrator gain (1 runs the ladder at the working rate).
    StepResult stepHiFi (double xin, double rateFactor);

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
    Taps stepTapLadder (double u);
};




namespace detail
{

// Measured tables of the circuit. Cutoff knots in Hz.
constexpr double CN[11] = { 300, 500, 800, 1000, 2000, 3000, 5000, 8000, 12000, 16000, 20000 };

// Knots of the tapered resonance.
constexpr double AN[7] = { 0, 0.2, 0.4, 0.6, 0.8, 0.9, 1.0 };

// Feedback gain over cutoff (rows, CN) and tapered resonance (columns, AN).
constexpr double KNT[11][7] = {
    { 0, 3.438, 7.573, 8.984, 12.574, 14.438, 16.671 },
    { 0, 3.198, 6.025, 8.883, 12.397, 14.466, 16.893 },
    { 0, 3.169, 5.886, 9.122, 12.504, 14.543, 16.908 },
    { 0, 3.344, 6.126, 9.005, 12.583, 14.583, 16.931 },
    { 0, 3.145, 6.048, 9.074, 12.583, 14.614, 16.994 },
    { 0, 3.185, 6.072, 9.054, 12.56,  14.597, 16.988 },
    { 0, 3.091, 5.985, 9.04,  12.541, 14.6,   16.932 },
    { 0, 3.021, 5.925, 9.017, 12.466, 14.527, 16.885 },
    { 0, 2.909, 5.961, 8.955, 12.375, 14.419, 16.843 },
    { 0, 2.762, 5.866, 8.855, 12.287, 14.358, 16.702 },
    { 0, 2.588, 5.774, 8.761, 12.198, 14.25,  16.561 },
};

// Knots of the feedback high-pass component value.
constexpr double FN[3] = { 57.5, 79, 268 };

// Critical (self-oscillation) feedback gain over that value (rows, FN) and
// cutoff (columns, CN).
constexpr double KNC[3][11] = {
    { 27.171, 22.849, 20.567, 19.83,  18.391, 17.921, 17.549, 17.341, 17.225, 17.166, 17.13 },
    { 30.769, 24.833, 21.745, 20.754, 18.835, 18.214, 17.722, 17.448, 17.295, 17.219, 17.172 },
    { 59.998, 45.04,  33.247, 29.64,  22.947, 20.876, 19.28,  18.405, 17.922, 17.681, 17.535 },
};

// Drive knots in dB, and knots of the untapered resonance.
constexpr double DN[6] = { -3, 0, 4.5, 9, 12.5, 16 };
constexpr double RN[4] = { 0, 0.6245, 0.9235, 1.0 };

// Output gains in dB: [implicit ladder][0 low-pass, 1 high-pass][RN row][DN column].
constexpr double DT[2][2][4][6] = {
    {
        {
            { 0, 0.29, -0.25, 1.03, 3.22, 5.94 },
            { 0, 0.05, -1.75, -3.38, -4.21, -3.55 },
            { 0, 0.09, -1.52, -3.16, -4.47, -5.49 },
            { 0, 0.45, -0.29, -1.52, -2.79, -4.03 },
        },
        {
            { 0, 0.35, 0.23, 2.49, 5.24, 7.94 },
            { 0, 0.62, 2.03, 4.24, 5.81, 8.42 },
            { 0, 0.77, 2.79, 5.82, 7.74, 9.58 },
            { 0, 1.25, 3.97, 7.36, 8.72, 9.39 },
        },
    },
    {
        {
            { 0, 0.22, -0.67, 0.61, 3.65, 7.71 },
            { 0, 0.05, -1.77, -3.44, -3.82, -0.22 },
            { 0, 0.09, -1.53, -3.18, -4.34, -1.87 },
            { 0, 0.44, -0.29, -1.52, -2.89, -2.37 },
        },
        {
            { 0, 0.35, 0.23, 2.49, 5.24, 7.94 },
            { 0, 0.61, 2.03, 4.3, 5.65, 8.18 },
            { 0, 0.76, 2.74, 5.7, 7.19, 7.37 },
            { 0, 1.23, 3.9, 7.06, 6.91, 9.43 },
        },
    },
};

// Natural logarithms of the cutoff and component-value knots.
struct KnotLogs
{
    double cn[11];
    double fn[3];
};

inline const KnotLogs kLogs = []
{
    KnotLogs l {};
    for (int i = 0; i < 11; ++i)
        l.cn[i] = std::log (CN[i]);
    for (int i = 0; i < 3; ++i)
        l.fn[i] = std::log (FN[i]);
    return l;
}();

// Shelf factor of the last stage of the feedback chain.
constexpr double kShelf = 93.0 / 77.0;

// Rational approximation of tanh, exact enough over [-9, 9] and clamped there,
// so it stays within about +-1 and never divides by zero.
inline double T9 (double v)
{
    v = v < -9.0 ? -9.0 : (v > 9.0 ? 9.0 : v);
    const double z = v * v;
    const double p = (((1.3626260335743109e-8 * z + 2.0803216419499262e-5) * z + 0.0035073068980147394) * z
                      + 0.13390869692152904) * z + 1.0;
    const double q = (((7.887163556988167e-7 * z + 0.0003304853875046515) * z + 0.025921489787934984) * z
                      + 0.4672418902964882) * z + 1.0;
    return v * p / q;
}

inline double clamp01 (double v)
{
    return v > 0.0 ? std::min (v, 1.0) : 0.0;
}

// One-pole coefficient t / (1 + t) for a corner of w / sampleRate radians,
// prewarped at most at 1.4 radians.
inline double onePole (double w, double sampleRate)
{
    const double t = std::tan (std::min (1.4, w / sampleRate));
    return t / (1.0 + t);
}

} // namespace detail

using namespace detail;

inline DiodeLadderFilter::DiodeLadderFilter()
{
    calculateCoefficients();
    reset();
}

inline void DiodeLadderFilter::setSampleRate (double sr)
{
    if (sr > 0.0)
        sampleRate = sr;
    calculateCoefficients();
}

inline void DiodeLadderFilter::calculateCoefficients()
{
    constexpr double pi = std::numbers::pi;

    const Settings settings { cutoff, resonance, sampleRate, drive, fbHighPassValue, kScale, hiFi };
    if (settings == computedFor)
        return;
    computedFor = settings;

    // The prewarp tangent needs a cutoff below Nyquist; anything outside
    // (including NaN) is held to [1 Hz, 0.49 sampleRate].
    double fc = cutoff >= 1.0 ? cutoff : 1.0;
    fc = std::min (fc, 0.49 * sampleRate);

    c.g = 1.41421356237 * std::tan (pi * fc / sampleRate);

    // Feedback high-pass (63.2 Hz at the stock component value) and the
    // one-poles of the coupling network: they follow the rate and the
    // component value only.
    if (sampleRate != coupledRate || fbHighPassValue != coupledFbValue)
    {
        coupledRate = sampleRate;
        coupledFbValue = fbHighPassValue;
        const double fHp = fbHighPassValue * 92.0074726014247 / 115.0;
        c.v = std::tan (pi * std::min (0.45 * sampleRate, fHp) / sampleRate);
        c.Z = c.v / (c.v + 1.0);
        c.cHp = onePole (fbHighPassValue / 115.0 * 578.1 * 0.5, sampleRate);
        c.cA = onePole (48.75, sampleRate);
        c.cB = onePole (10.0, sampleRate);
        c.cC = onePole (3.705, sampleRate);
        c.cD = onePole (19.25, sampleRate);
    }
    c.x = c.v / c.g;
    c.A = 1.5151515151515151 * c.x;
    updateTapMix (c.x);

    // Elimination of the linear tap ladder's tridiagonal system.
    {
        const double g = c.g, hg = 0.5 * g, a = c.A * (1.0 - c.Z);
        const double b1 = 1.0 + g;
        tap.f2 = -hg / b1;
        const double b2 = (1.0 + g) - tap.f2 * (-g);
        tap.f3 = -hg / b2;
        const double b3 = (1.0 + g) - tap.f3 * (-hg);
        tap.f4 = -hg / b3;
        const double b4 = (1.0 + g + g * a) - tap.f4 * (-hg);
        tap.inv1 = 1.0 / b1;
        tap.inv2 = 1.0 / b2;
        tap.inv3 = 1.0 / b3;
        tap.inv4 = 1.0 / b4;
    }

    // Logarithmic pot taper of the resonance knob: 0 at 0, 1 at 1.
    const double r = clamp01 (resonance);
    const double rp = std::log (1.0 - 0.950213 * r) / -3.0;

    // Position on the cutoff knots.
    const double f = std::clamp (fc, 300.0, 20000.0);
    int i = 0;
    for (int n = 1; n <= 9; ++n)
        i += f > CN[n] ? 1 : 0;
    const double tf = (std::log (f) - kLogs.cn[i]) / (kLogs.cn[i + 1] - kLogs.cn[i]);

    // Position on the tapered-resonance knots.
    int j = 0;
    for (const double threshold : { 0.2, 0.4, 0.6, 0.8, 0.9 })
        j += rp > threshold ? 1 : 0;
    const double tr = clamp01 ((rp - AN[j]) / (AN[j + 1] - AN[j]));

    const auto kc = [&] (int row) { return KNT[row][j] + tr * (KNT[row][j + 1] - KNT[row][j]); };
    const double kTable = kc (i) + tf * (kc (i + 1) - kc (i));

    // Critical gain for the feedback high-pass component value.
    const double fv = std::clamp (fbHighPassValue, 57.5, 268.0);
    const int n = std::log (fv) >= 4.3694478524670215 ? 1 : 0;
    const double tn = (std::log (fv) - kLogs.fn[n]) / (kLogs.fn[n + 1] - kLogs.fn[n]);
    const auto cc = [&] (int row) { return KNC[row][i] + tf * (KNC[row][i + 1] - KNC[row][i]); };
    const double kCrit = cc (n) + tn * (cc (n + 1) - cc (n));

    // The loop never reaches more than 98 percent of the critical gain.
    c.k = std::min (kScale * kTable, 0.98 * std::max (1.0, kScale) * kCrit);

    // Output gains over drive and (untapered) resonance.
    const double rr = clamp01 (resonance);
    if (rr == gainResonance && drive == gainDrive && hiFi == gainHiFi)
        return;
    gainResonance = rr;
    gainDrive = drive;
    gainHiFi = hiFi;
    const double d = drive;
    int col = 0;
    for (const double threshold : { 0.0, 4.5, 9.0, 12.5 })
        col += d > threshold ? 1 : 0;
    const double td = clamp01 ((d - DN[col]) / (DN[col + 1] - DN[col]));
    const int row = rr > 0.9235 ? 2 : (rr > 0.6245 ? 1 : 0);
    const double tq = (rr - RN[row]) / (RN[row + 1] - RN[row]);
    const int table = hiFi ? 1 : 0;
    const auto gainDb = [&] (int set)
    {
        const auto lerpDrive = [&] (int rq)
        {
            const double* t = DT[table][set][rq];
            return t[col] + td * (t[col + 1] - t[col]);
        };
        const double a = lerpDrive (row);
        const double b = lerpDrive (row + 1);
        return a + tq * (b - a);
    };
    c.lpGain = std::pow (10.0, gainDb (0) / 20.0);
    c.hpGain = std::pow (10.0, gainDb (1) / 20.0);
}

inline void DiodeLadderFilter::updateTapMix (double x)
{
    // Weights that turn the linear ladder's input current, its four nodes and
    // its feedback-node output into a fourth-order high-pass (a zero of order
    // four at DC for any coupling A).
    const double A = c.A;
    const double b = 2.0 * A + 2.0;
    const double cc = 2.0 * b + 4.0;
    const double d = 2.0 * cc + 8.0;
    const double e = d + 8.0;
    const double h = -4.0 * A * x + 2.0 * b - 1.0;
    const double l = -4.0 * A * (1.0 - x);
    const double o = 2.0 * (cc + h) - 2.0;
    const double u = 2.0 * h - b + 2.0 * x * l;
    const double C = 2.0 * l * (1.0 - x) + 2.0 * A;
    const double D = x * C + u - h;
    const double xp = (1.0 - x) * C - l;
    const double L1 = (d * e / 64.0 - (d + o - 4.0) / 8.0) / 4.0;
    const double A1 = (-(o + u - cc) / 8.0 + o * e / 64.0 - cc * L1) / 2.0;

    c.tapU = 0.125;
    c.tapM1 = -e / 64.0;
    c.tapM2 = L1;
    c.tapM3 = A1;
    c.tapM4 = -A1 * b - L1 * h + (e / 64.0) * u - D / 8.0;
    c.tapO = -2.0 * A * A1 + l * L1 - C * e / 64.0 + 0.125 * xp;
}

inline void DiodeLadderFilter::reset()
{
    s1 = s2 = s3 = s4 = 0.0;
    w = wOut = 0.0;
    for (int i = 0; i < 4; ++i)
        last[i] = beforeLast[i] = 0.0;
    t1 = t2 = t3 = t4 = q = 0.0;
    hpS = sA = sB = sC = sD = outS = 0.0;
}

inline DiodeLadderFilter::StepResult DiodeLadderFilter::stepHiFi (double xin, double rateFactor)
{
    const double g = c.g * rateFactor;
    const double k = c.k;
    const double cHp = c.cHp;
    const double a = c.A * (1.0 - c.Z);

    // The feedback chain as seen from its input F in this sample:
    // fbOut = G * F + Sfb.
    const double mA = 1.0 - c.cA, mB = 1.0 - c.cB, mC = 1.0 - c.cC;
    const double an = kShelf * c.cD + (1.0 - c.cD);
    const double G = an * mC * mB * mA;
    const double Sfb = an * mC * (mB * (-mA * sA - sB) - sC) + (kShelf - 1.0) * (1.0 - c.cD) * sD;

    // Start from the linear extrapolation of the last two samples.
    double y1 = 2.0 * last[0] - beforeLast[0];
    double y2 = 2.0 * last[1] - beforeLast[1];
    double y3 = 2.0 * last[2] - beforeLast[2];
    double y4 = 2.0 * last[3] - beforeLast[3];
    double u = 0.0;

    for (int step = 0; step < 2; ++step)
    {
        const double hp = (1.0 - cHp) * (y4 - hpS);
        const double tF = T9 (0.5 * hp);
        const double fbOut = G * (2.0 * tF) + Sfb;
        const double tU = T9 (0.5 * (xin - k * fbOut));
        u = 2.0 * tU;

        const double t12 = T9 (0.5 * (y1 - y2));
        const double t23 = T9 (0.5 * (y2 - y3));
        const double t34 = T9 (0.5 * (y3 - y4));
        const double tGround = T9 (0.5 * y4);

        const double R1 = y1 - s1 - g * (u - 2.0 * t12);
        const double R2 = y2 - s2 - g * (t12 - t23);
        const double R3 = y3 - s3 - g * (t23 - t34);
        const double R4 = y4 - s4 - g * (t34 - tGround - a * (y4 - w));

        // Jacobian: tridiagonal, plus the input current's dependence on y4.
        const double d12 = 0.5 * (1.0 - t12 * t12);
        const double d23 = 0.5 * (1.0 - t23 * t23);
        const double d34 = 0.5 * (1.0 - t34 * t34);
        const double d4 = 0.5 * (1.0 - tGround * tGround);
        const double du = 2.0 * (1.0 - tU * tU) * 0.5 * (-k * G) * (1.0 - tF * tF) * (1.0 - cHp);

        const double j00 = 1.0 + 2.0 * g * d12, j01 = -2.0 * g * d12, j03 = -g * du;
        const double j10 = -g * d12, j11 = 1.0 + g * (d12 + d23), j12 = -g * d23;
        const double j21 = -g * d23, j22 = 1.0 + g * (d23 + d34), j23 = -g * d34;
        const double j32 = -g * d34, j33 = 1.0 + g * (d34 + d4 + a);

        // Fraction-free elimination down the diagonal (the corner entry j03
        // fills in the last column), then back substitution with the four
        // pivots inverted side by side. The pivots stay positive: the
        // feedback is negative, so the determinant only grows.
        const double p11 = j00 * j11 - j10 * j01;
        const double p12 = j00 * j12;
        const double p13 = -j10 * j03;
        const double r2 = j00 * R2 - j10 * R1;

        const double p22 = p11 * j22 - j21 * p12;
        const double p23 = p11 * j23 - j21 * p13;
        const double r3 = p11 * R3 - j21 * r2;

        const double p33 = p22 * j33 - j32 * p23;
        const double r4 = p22 * R4 - j32 * r3;

        const double i00 = 1.0 / j00, i11 = 1.0 / p11, i22 = 1.0 / p22, i33 = 1.0 / p33;
        const double dy4 = r4 * i33;
        const double dy3 = (r3 - p23 * dy4) * i22;
        const double dy2 = (r2 - p12 * dy3 - p13 * dy4) * i11;
        const double dy1 = (R1 - j01 * dy2 - j03 * dy4) * i00;

        y1 -= dy1;
        y2 -= dy2;
        y3 -= dy3;
        y4 -= dy4;
    }

    s1 = 2.0 * y1 - s1;
    s2 = 2.0 * y2 - s2;
    s3 = 2.0 * y3 - s3;
    s4 = 2.0 * y4 - s4;

    // Feedback high-pass, saturator and chain, with the final y4.
    const double p = (y4 - hpS) * cHp;
    const double hp = y4 - (hpS + p);
    hpS = hpS + 2.0 * p;
    const double F = 2.0 * T9 (0.5 * hp);
    const double excess = F - hp;

    const double pA = (F - sA) * c.cA;
    const double lA = sA + pA;
    sA = sA + 2.0 * pA;
    const double pB = ((F - lA) - sB) * c.cB;
    const double lB = sB + pB;
    sB = sB + 2.0 * pB;
    const double pC = ((F - lA - lB) - sC) * c.cC;
    const double lC = sC + pC;
    sC = sC + 2.0 * pC;
    const double pD = ((F - lA - lB - lC) - sD) * c.cD;
    sD = sD + 2.0 * pD;

    // Feedback node.
    wOut = c.Z * y4 + (1.0 - c.Z) * w;
    w = 2.0 * wOut - w;

    return { u, y1, y2, y3, y4, excess };
}

inline DiodeLadderFilter::Taps DiodeLadderFilter::stepTapLadder (double u)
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

inline double DiodeLadderFilter::restDeviation() const
{
    const double values[] = { s1, s2, s3, s4, w, wOut, last[0], last[1], last[2], last[3],
                              beforeLast[0], beforeLast[1], beforeLast[2], beforeLast[3],
                              t1, t2, t3, t4, q, hpS, sA, sB, sC, sD, outS };
    double largest = 0.0;
    for (double v : values)
        largest = std::max (largest, std::abs (v));
    return largest;
}

inline double DiodeLadderFilter::getSample (double input)
{
    // A non-finite ladder clears the whole model so that it recovers at once.
    if (! std::isfinite (s1 + s2 + s3 + s4 + w))
        reset();

    const double xin = input * inputGain;
    const StepResult r = stepHiFi (xin, 1.0);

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


} // namespace reference::diode
