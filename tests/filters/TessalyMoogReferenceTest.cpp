// The ladder's fast Process against a straightforward copy of the ladder as it
// was first written. The fast one evaluates a few formulas in another order
// (the secant divisions folded into the Newton steps, the tanh fraction's
// polynomials in Estrin's form), so results may differ in the last bits:
// every sample must come out within one unit in the last place of the float
// output, and every field of the state within 1e-9 of full scale. On the
// library's curve the fast path folds nothing and stays bit for bit the same.

#include "TessalyMoog.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <numbers>
#include <random>
#include <string>
#include <vector>

namespace
{

namespace reference
{
    double ratioNumerator (double z) { return ((36.0 * z + 6930.0) * z + 270270.0) * z + 2027025.0; }
    double ratioDenominator (double z) { return (((z + 630.0) * z + 51975.0) * z + 945945.0) * z + 2027025.0; }

    void tanhParts (double w, double& n, double& m)
    {
        const double a = std::abs (w);
        if (a < 1e-9)
        {
            n = w;
            m = 1.0;
        }
        else if (a < 0.55)
        {
            const double z = w * w;
            n = w * ratioNumerator (z);
            m = ratioDenominator (z);
        }
        else if (a > 22.0)
        {
            n = std::copysign (1.0, w);
            m = 1.0;
        }
        else
        {
            const double e = std::exp (-2.0 * a);
            n = std::copysign (1.0 - e, w);
            m = 1.0 + e;
        }
    }

    struct FastSat
    {
        static double curve (double w)
        {
            double n, m;
            tanhParts (w, n, m);
            return n / m;
        }
        static void curveParts (double w, double& n, double& m) { tanhParts (w, n, m); }
        static double nearOrigin (double a) { return ratioNumerator (a * a) / ratioDenominator (a * a); }
        static double outside (double a, double e) { return a > 22.0 ? 1.0 / a : (1.0 - e) / ((1.0 + e) * a); }
        static double secant (double w)
        {
            const double a = std::abs (w);
            if (a < 1e-8)
                return 1.0;
            return a < 0.55 ? nearOrigin (a) : outside (a, std::exp (-2.0 * a));
        }
        static void secantAndLogCosh (double w, double& sec, double& lc)
        {
            const double a = std::abs (w);
            const double e = std::exp (-2.0 * a);
            lc = (a <= 20.0 ? a + std::log1p (e) : a) - 0.6931471805599453;
            sec = a < 1e-8 ? 1.0 : (a < 0.55 ? nearOrigin (a) : outside (a, e));
        }
    };

    struct LibmSat
    {
        static double curve (double w) { return std::tanh (w); }
        static void curveParts (double w, double& n, double& m) { n = std::tanh (w); m = 1.0; }
        static double secant (double w) { return std::abs (w) < 1e-8 ? 1.0 : std::tanh (w) / w; }
        static void secantAndLogCosh (double w, double& sec, double& lc)
        {
            sec = secant (w);
            double a = std::abs (w);
            if (a <= 20.0)
                a = a + std::log1p (std::exp (-2.0 * a));
            lc = a - 0.6931471805599453;
        }
    };

    // The ladder written out as plainly as possible: coefficients on every
    // setter call, the loop gains, one pass and the commit, sample by sample.
    template <typename Sat>
    struct Ladder
    {
        float sampleRate, cutoff = 1000.0f, resonance = 0.1f;
        double s1 = 0, s2 = 0, s3 = 0, s4 = 0, g = 0, k = 0;
        double lastStageInput = 0, lastY1 = 0, lastY2 = 0, lastY3 = 0;
        double prevU = 0, prevAntideriv = 0, prevY4 = 0;
        double ratio[5] = { 1, 1, 1, 1, 1 };
        double outputMix[5] = { 0, 0, 0, 0, 1 };
        int newtonIterations = 1;
        const double satScale = 0.624, invSatScale = 1.6025641025641026, satScaleSq = 0.389376, adaaEpsilon = 6.24e-5;

        explicit Ladder (float rate) : sampleRate (rate)
        {
            k = 4.0 * (double) resonance;
            cutoff = std::max (10.0f, std::min (0.45f * rate, 1000.0f));
            coefficients (cutoff);
        }
        void SetCutoff (float c) { coefficients (c); }
        void SetResonance (float r)
        {
            resonance = r > 0.0f ? std::min (r, 1.0f) : 0.0f;
            k = 4.0 * (double) resonance;
            coefficients (cutoff);
        }
        void coefficients (float f)
        {
            const float fs = sampleRate;
            float fc = std::min (0.45f * fs, f);
            fc = std::max (fc, 10.0f);
            cutoff = fc;
            const double rho = (double) (fc / fs);
            const double a = std::min (0.2041, rho);
            const double pA = ((-15.779799 * a + 1.493155) * a + 1.92709) * a + 1.0;
            const double b = std::min (0.3628, rho);
            const double pB = ((-8.333518 * b + 4.395003) * b - 0.00476) * b + 1.0;
            double fw = ((pA - pB) * (0.25 * k) + pB) * (double) fc;
            fw = std::min (0.49 * (double) fs, fw);
            const double T = 1.0 / (double) fs;
            g = std::tan (fw * 2.0 * std::numbers::pi * T * 0.5) * (2.0 / T) * T * 0.5;
        }
        double secantGain (double v) const { return Sat::secant (invSatScale * v); }

        void Process (float* samples, unsigned numSamples)
        {
            for (unsigned n = 0; n < numSamples; ++n)
            {
                const double x = (double) samples[n];

                const double r4 = secantGain (prevY4);
                const double H1 = 1.0 / (1.0 + g * ratio[1]);
                const double H2 = 1.0 / (1.0 + g * ratio[2]);
                const double H3 = 1.0 / (1.0 + g * ratio[3]);
                const double H4 = 1.0 / (1.0 + g * r4);
                const double G1 = ratio[0] * g * H1;
                const double G2 = ratio[1] * g * H2;
                const double G3 = ratio[2] * g * H3;
                const double G4 = ratio[3] * g * H4;
                const double C4 = H4;
                const double C3 = H3 * G4;
                const double C2 = G3 * G4 * H2;
                const double C1 = G2 * G3 * G4 * H1;
                const double D = 1.0 / (1.0 + ratio[4] * k * (G1 * G2 * G3 * G4));

                const double u = ((1.0 + k) * x - k * (((C1 * s1 + C2 * s2) + C3 * s3) + C4 * s4)) * D;
                double newRatio[5], logCoshU;
                Sat::secantAndLogCosh (u * invSatScale, newRatio[4], logCoshU);
                const double F = logCoshU * satScaleSq;
                const double b = std::abs (u - prevU) < adaaEpsilon ? satScale * Sat::curve (0.5 * (u + prevU) * invSatScale)
                                                                    : (F - prevAntideriv) / (u - prevU);
                newRatio[0] = secantGain (b);
                double in = newRatio[0] * b;

                const double gains[4] = { G1, G2, G3, G4 };
                const double holds[4] = { H1, H2, H3, H4 };
                const double states[4] = { s1, s2, s3, s4 };
                double ys[4];
                double linearIn = b;
                for (int i = 0; i < 4; ++i)
                {
                    const double s = states[i];
                    double y = gains[i] * linearIn + holds[i] * s;
                    for (int it = 0; it < newtonIterations; ++it)
                    {
                        double p, q;
                        Sat::curveParts (invSatScale * y, p, q);
                        const double delta = ((in * q - satScale * p) * (-g) + (y - s) * q) * q / ((q * q - p * p) * g + q * q);
                        y = y - delta;
                        if (std::abs (delta) < 1e-10)
                            break;
                    }
                    ys[i] = y;
                    linearIn = y;
                    if (i < 3)
                    {
                        newRatio[i + 1] = secantGain (y);
                        in = newRatio[i + 1] * y;
                    }
                }

                lastStageInput = b;
                lastY1 = ys[0];
                lastY2 = ys[1];
                lastY3 = ys[2];
                std::copy_n (newRatio, 5, ratio);
                s1 = 2.0 * ys[0] - s1;
                s2 = 2.0 * ys[1] - s2;
                s3 = 2.0 * ys[2] - s3;
                s4 = 2.0 * ys[3] - s4;
                prevU = u;
                prevAntideriv = F;
                prevY4 = ys[3];

                const double y = outputMix[0] * b + outputMix[1] * ys[0] + outputMix[2] * ys[1] + outputMix[3] * ys[2] + outputMix[4] * ys[3];
                samples[n] = (float) y;
            }
        }
    };
} // namespace reference

std::uint64_t bits (double v) { return std::bit_cast<std::uint64_t> (v); }
std::uint32_t bits (float v) { return std::bit_cast<std::uint32_t> (v); }

// How far apart two runs may be: zeros ask for the same bits. A float output
// may be a few units in its last place apart where it is tiny and formed by
// cancellation (the high-pass sum of the stages at 1e-6 and below carries the
// states' differences of about 1e-16 as several of its own ulps); it counts
// as close when it is within `ulps` or within `outputFloor` absolute.
struct Tolerance
{
    double state;        // absolute, on every double field of the state (full scale is 1)
    std::uint32_t ulps;  // on the float output
    double outputFloor;  // absolute, on the float output
};

constexpr Tolerance kBitForBit { 0.0, 0, 0.0 };
constexpr Tolerance kLastBits { 1e-9, 1, 1e-11 };

bool close (double a, double b, double tolerance)
{
    return tolerance == 0.0 ? bits (a) == bits (b) : std::abs (a - b) <= tolerance;
}

// Units in the last place between two finite floats of the same sign, or 0 for the same bits.
std::uint32_t ulpsApart (float a, float b)
{
    if (bits (a) == bits (b))
        return 0;
    if (! std::isfinite (a) || ! std::isfinite (b) || std::signbit (a) != std::signbit (b))
        return a == b ? 0 : UINT32_MAX; // +0 and -0 are one value
    const std::uint32_t x = bits (std::abs (a)), y = bits (std::abs (b));
    return x > y ? x - y : y - x;
}

// Every field the next sample reads, compared within the tolerance.
template <typename A, typename B>
bool sameState (const A& a, const B& b, double tolerance)
{
    const double x[] = { a.s1, a.s2, a.s3, a.s4, a.g, a.k, a.lastStageInput, a.lastY1, a.lastY2, a.lastY3,
                         a.prevU, a.prevAntideriv, a.prevY4, a.ratio[0], a.ratio[1], a.ratio[2], a.ratio[3], a.ratio[4] };
    const double y[] = { b.s1, b.s2, b.s3, b.s4, b.g, b.k, b.lastStageInput, b.lastY1, b.lastY2, b.lastY3,
                         b.prevU, b.prevAntideriv, b.prevY4, b.ratio[0], b.ratio[1], b.ratio[2], b.ratio[3], b.ratio[4] };
    for (size_t i = 0; i < std::size (x); ++i)
        if (! close (x[i], y[i], tolerance))
            return false;
    return bits (a.cutoff) == bits (b.cutoff);
}

struct Scenario
{
    std::string name;
    std::function<float (int)> input;
    std::function<float (int)> cutoff;   // Hz, for sample n
    int controlEvery;                    // 1: every sample; 9: as the vintage filter drives it
    unsigned block;                      // samples per Process call
};

// Runs both ladders through the scenario at one resonance and mix; returns the
// first sample at which output or state differ by more than the tolerance, or -1.
template <typename Fast, typename Ref>
int firstDifference (const Scenario& s, float resonance, bool highPass, int newtonIterations, int samples,
                     Tolerance tolerance)
{
    Fast fast (176400.0f);
    Ref ref (176400.0f);
    fast.newtonIterations = ref.newtonIterations = newtonIterations;
    if (highPass)
    {
        const double mix[5] = { 1, -4, 6, -4, 1 };
        std::copy_n (mix, 5, fast.outputMix);
        std::copy_n (mix, 5, ref.outputMix);
    }
    std::vector<float> a (s.block), b (s.block);
    for (int n = 0; n < samples; n += (int) s.block)
    {
        if (n % s.controlEvery == 0)
        {
            fast.SetCutoff (s.cutoff (n));
            fast.SetResonance (resonance);
            ref.SetCutoff (s.cutoff (n));
            ref.SetResonance (resonance);
        }
        for (unsigned i = 0; i < s.block; ++i)
            a[i] = b[i] = s.input (n + (int) i);
        fast.Process (a.data(), s.block);
        ref.Process (b.data(), s.block);
        for (unsigned i = 0; i < s.block; ++i)
            if (ulpsApart (a[i], b[i]) > tolerance.ulps && ! (std::abs ((double) a[i] - (double) b[i]) <= tolerance.outputFloor))
                return n + (int) i;
        if (! sameState (fast, ref, tolerance.state))
            return n;
    }
    return -1;
}

std::vector<Scenario> scenarios()
{
    auto loud = std::make_shared<std::vector<float>> (60000);
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-10.0f, 10.0f);
    for (float& x : *loud)
        x = noise (rng);
    const auto sweep = [] (int n) {
        const double t = (double) (n % 20000) / 20000.0;
        return (float) (20.0 * std::pow (1000.0, t < 0.5 ? 2 * t : 2 - 2 * t));
    };
    const auto sine = [] (double amplitude, double hz) {
        return [=] (int n) { return (float) (amplitude * std::sin (2.0 * std::numbers::pi * hz * n / 176400.0)); };
    };
    const auto fixed = [] (float hz) { return [=] (int) { return hz; }; };
    return {
        { "loud noise, cutoff swept every sample", [=] (int n) { return (*loud)[(size_t) n % loud->size()]; }, sweep, 1, 1 },
        { "loud noise, cutoff swept every ninth sample", [=] (int n) { return (*loud)[(size_t) n % loud->size()]; }, sweep, 9, 1 },
        { "loud chirp in blocks of 64, cutoff swept", [] (int n) {
              const double t = n / 176400.0;
              return (float) (8.0 * std::sin (2.0 * std::numbers::pi * (30.0 + 20000.0 * t) * t)); }, sweep, 64, 64 },
        { "quiet sine, fixed cutoff", sine (1e-3, 1000.0), fixed (1000.0f), 9, 1 },
        { "very quiet sine, cutoff swept every sample", sine (1e-9, 300.0), sweep, 1, 1 },
        { "half-scale sine near the cutoff", sine (0.5, 2000.0), fixed (2000.0f), 9, 1 },
        { "burst then silence", [] (int n) { return n < 3000 ? 5.0f * std::sin ((float) n * 0.01f) : 0.0f; }, fixed (150.0f), 9, 1 },
        { "steps that repeat, the midpoint branch", [] (int n) { return (float) ((n / 500) % 3) * 0.7f - 0.7f; }, fixed (20000.0f), 9, 1 },
    };
}

} // namespace

TEST (TessalyMoogReference, theFastLadderStaysWithinTheLastBitsOfThePlainOne)
{
    for (const Scenario& s : scenarios())
        for (float resonance : { 0.0f, 0.5f, 1.0f })
            for (bool highPass : { false, true })
                EXPECT_EQ ((firstDifference<TessalyMoog, reference::Ladder<reference::FastSat>> (s, resonance, highPass, 1, 30000, kLastBits)), -1)
                    << s.name << ", resonance " << resonance << (highPass ? ", high pass" : ", low pass");
}

TEST (TessalyMoogReference, theLadderOnTheLibraryCurveIsBitIdenticalAndWithMoreNewtonStepsClose)
{
    for (const Scenario& s : scenarios())
    {
        EXPECT_EQ ((firstDifference<TessalyMoogT<TessalyLibmTanhSat>, reference::Ladder<reference::LibmSat>> (s, 0.5f, false, 1, 10000, kBitForBit)), -1)
            << s.name << ", library curve";
        EXPECT_EQ ((firstDifference<TessalyMoog, reference::Ladder<reference::FastSat>> (s, 1.0f, true, 3, 10000, kLastBits)), -1)
            << s.name << ", three Newton steps";
    }
}
