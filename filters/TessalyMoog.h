#pragma once

#include "FastTanh.h"
#include "LadderFilterBase.h"

#include <cmath>

// The tanh curve of the ladder's transistor pairs, with the pieces the solver
// needs: the secant gain through the origin and the antiderivative. The curve
// is dfl::fastTanh, within a few units in the last place of the library tanh
// (which TessalyLibmTanhSat keeps as the reference).
struct TessalyTanhSat
{
    static double curve (double w) { return dfl::fastTanh (w); }

    // tanh(w) as the quotient n / m, for callers that can fold the division
    // into one of their own.
    static void curveParts (double w, double& n, double& m) { dfl::tanhParts (w, n, m); }

    // tanh(w) / w, exactly 1 close to the origin.
    static double secant (double w)
    {
        const double a = std::abs (w);
        if (a < 1e-8)
            return 1.0;
        return a < 0.55 ? nearOrigin (a) : outside (a, std::exp (-2.0 * a));
    }

    // secant(w) as the quotient n / d, for callers that can fold the division
    // into one of their own.
    static void secantParts (double w, double& n, double& d)
    {
        const double a = std::abs (w);
        if (a < 1e-8)
        {
            n = d = 1.0;
        }
        else if (a < 0.55)
        {
            const double z = a * a;
            n = dfl::tanhRatioNumerator (z);
            d = dfl::tanhRatioDenominator (z);
        }
        else if (a > 22.0)
        {
            n = 1.0;
            d = a;
        }
        else
        {
            const double e = std::exp (-2.0 * a);
            n = 1.0 - e;
            d = (1.0 + e) * a;
        }
    }

    // log cosh(w) as |w| + log(1 + e^-2|w|) - ln 2; the log1p term is below the
    // resolution of the sum once |w| exceeds 20 and is skipped there.
    static double logCosh (double w)
    {
        double a = std::abs (w);
        if (a <= 20.0)
            a = a + std::log1p (std::exp (-2.0 * a));
        return a - 0.6931471805599453;
    }

    // secant(w) and logCosh(w) together, sharing the one exp.
    static void secantAndLogCosh (double w, double& sec, double& lc)
    {
        const double a = std::abs (w);
        const double e = std::exp (-2.0 * a);
        lc = (a <= 20.0 ? a + std::log1p (e) : a) - 0.6931471805599453;

        // The loop input is noise-like: which form of the secant applies is a
        // coin toss, so it is chosen without a branch (the exp is there anyway).
        sec = secantFrom (a, e);
    }

private:
    static double nearOrigin (double a)
    {
        const double z = a * a;
        return dfl::tanhRatioNumerator (z) / dfl::tanhRatioDenominator (z);
    }

    // secant from a = |w| and e = exp(-2a): both quotients are set up and the
    // one that applies is picked without a branch, then divided once.
    static double secantFrom (double a, double e)
    {
        const double z = a * a;
        const bool near = a < 0.55;
        double num = dfl::selectIf (near, dfl::tanhRatioNumerator (z), 1.0 - e);
        double den = dfl::selectIf (near, dfl::tanhRatioDenominator (z), (1.0 + e) * a);
        const bool far = a > 22.0;
        num = dfl::selectIf (far, 1.0, num);
        den = dfl::selectIf (far, a, den);
        const bool zero = a < 1e-8;
        num = dfl::selectIf (zero, 1.0, num);
        den = dfl::selectIf (zero, 1.0, den);
        return num / den;
    }

    // tanh(a) / a for a >= 0.55 from e = exp(-2a); NaN stays NaN.
    static double outside (double a, double e)
    {
        return a > 22.0 ? 1.0 / a : (1.0 - e) / ((1.0 + e) * a);
    }
};

// The same curve straight from the library's tanh, log1p and exp: the
// reference the fast saturator is measured against.
struct TessalyLibmTanhSat
{
    static double curve (double w) { return std::tanh (w); }
    static void curveParts (double w, double& n, double& m) { n = std::tanh (w); m = 1.0; }
    static double secant (double w) { return std::abs (w) < 1e-8 ? 1.0 : std::tanh (w) / w; }
    static void secantParts (double w, double& n, double& d) { n = secant (w); d = 1.0; }
    static double logCosh (double w) { return TessalyTanhSat::logCosh (w); } // already library exp and log1p
    static void secantAndLogCosh (double w, double& sec, double& lc)
    {
        sec = secant (w);
        lc = logCosh (w);
    }
};

// Four-stage transistor ladder: trapezoidal one-pole stages, each driven by the
// difference of two saturators, global resonance feedback with pass-band gain
// compensation (1 + k), and an input saturator anti-aliased through its
// antiderivative. The loop is solved without delay by linearising every
// saturator at the previous sample's secant gain, then each stage is refined
// with Newton steps. Double precision inside, float buffers outside. The
// working rate never changes after construction.
template <typename Sat>
class TessalyMoogT final : public LadderFilterBase
{
public:
    // The loop with every saturator replaced by its secant line: stage i gives
    // y = Gi * input + Hi * si, the output of stage four is sum Ci si + gains,
    // and D is the inverse of the loop denominator.
    struct LoopGains
    {
        double C1, C2, C3, C4;
        double D;
        double G1, G2, G3, G4;
        double H1, H2, H3, H4;
    };

    // Everything one pass computes; the object itself is left untouched.
    struct PassResult
    {
        double b;          // saturated loop input
        double u;          // loop input before the input saturator
        double F;          // antiderivative of the input saturator at u
        double y1, y2, y3, y4;
        double ratio[5];   // secant gains of b, y1, y2, y3 and u
    };

    explicit TessalyMoogT (float rate);

    void Process (float* samples, unsigned numSamples) override;
    void SetResonance (float r) override;
    void SetCutoff (float c) override;

    PassResult RunPass (double x, const LoopGains& gains) const;
    LoopGains currentGains() const;
    void reset();

    // How far the ladder is from rest: the largest magnitude among its
    // integrator states and the node values it carries to the next sample
    // (all zero at rest, whatever the settings).
    double restDeviation() const;

    double s1 = 0, s2 = 0, s3 = 0, s4 = 0;
    double g = 0;
    double G = 0;
    double Gpow4 = 0;
    double invDen = 1;
    double k = 0;
    double c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    double lastStageInput = 0;
    double lastY1 = 0, lastY2 = 0, lastY3 = 0;
    double prevU = 0;
    double prevAntideriv = 0;
    double prevY4 = 0;
    double ratio[5] = { 1, 1, 1, 1, 1 };
    double satScale = 0.624;
    double invSatScale = 1.6025641025641026;
    double satScaleSq = 0.389376;
    double adaaEpsilon = 6.24e-5;
    bool antiAliasing = true;
    int passes = 1;                                // 0: fixed linear loop gains
    double outputMix[5] = { 0, 0, 0, 0, 1 };       // weights of b, y1, y2, y3, y4
    int newtonIterations = 1;                      // per stage and pass

private:
    double secantGain (double v) const { return Sat::secant (invSatScale * v); }
    void updateCoefficients (float f);
    void processSecantSolve (float* samples, unsigned numSamples);
    void processPasses (float* samples, unsigned numSamples);

    // The cutoff, k and rate the coefficients were last computed for.
    float coefficientCutoff = NAN;
    double coefficientK = NAN;
    float coefficientRate = NAN;
};

extern template class TessalyMoogT<TessalyTanhSat>;
extern template class TessalyMoogT<TessalyLibmTanhSat>;

using TessalyMoog = TessalyMoogT<TessalyTanhSat>;
