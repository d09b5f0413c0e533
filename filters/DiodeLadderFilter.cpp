#include "DiodeLadderFilter.h"

#include "FilterKernels.h"
#include "ResonanceMap.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace dfl
{

namespace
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

const KnotLogs kLogs = []
{
    KnotLogs l {};
    for (int i = 0; i < 11; ++i)
        l.cn[i] = std::log (CN[i]);
    for (int i = 0; i < 3; ++i)
        l.fn[i] = std::log (FN[i]);
    return l;
}();

double clamp01 (double v)
{
    return v > 0.0 ? std::min (v, 1.0) : 0.0;
}

// One-pole coefficient t / (1 + t) for a corner of w / sampleRate radians,
// prewarped at most at 1.4 radians.
double onePole (double w, double sampleRate)
{
    const double t = std::tan (std::min (1.4, w / sampleRate));
    return t / (1.0 + t);
}

} // namespace

DiodeLadderFilter::DiodeLadderFilter()
{
    calculateCoefficients();
    reset();
}

void DiodeLadderFilter::setSampleRate (double sr)
{
    if (sr > 0.0)
        sampleRate = sr;
    calculateCoefficients();
}

void DiodeLadderFilter::calculateCoefficients()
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
        chainSlope = chainAfter (1.0, 0.0, 0.0, 0.0, 0.0);
        nextChainState = chainState();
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

    // The resonance knob through the pot's logarithmic taper.
    const double rp = resonancePotTaper (resonance);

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

void DiodeLadderFilter::updateTapMix (double x)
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

void DiodeLadderFilter::reset()
{
    s1 = s2 = s3 = s4 = 0.0;
    w = wOut = 0.0;
    for (int i = 0; i < 4; ++i)
        last[i] = beforeLast[i] = 0.0;
    t1 = t2 = t3 = t4 = q = 0.0;
    hpS = sA = sB = sC = sD = outS = 0.0;
    nextChainState = 0.0;
}

DiodeLadderFilter::StepResult DiodeLadderFilter::stepHiFi (double xin, double rateFactor)
{
    return stepLadder<IsaMath> (xin, rateFactor);
}

double DiodeLadderFilter::restDeviation() const
{
    const double values[] = { s1, s2, s3, s4, w, wOut, last[0], last[1], last[2], last[3],
                              beforeLast[0], beforeLast[1], beforeLast[2], beforeLast[3],
                              t1, t2, t3, t4, q, hpS, sA, sB, sC, sD, outS };
    double largest = 0.0;
    for (double v : values)
        largest = std::max (largest, std::abs (v));
    return largest;
}

double DiodeLadderFilter::getSample (double input)
{
    return FilterKernels::current().diodeSample (*this, input);
}

} // namespace dfl
