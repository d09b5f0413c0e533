#include "TessalyMoog.h"

#include <algorithm>
#include <numbers>
#include <type_traits>

template <typename Sat>
TessalyMoogT<Sat>::TessalyMoogT (float rate) : LadderFilterBase (rate)
{
    resonance = 0.1f;
    k = 4.0 * (double) resonance;
    cutoff = std::max (10.0f, std::min (0.45f * rate, 1000.0f));
    updateCoefficients (cutoff);
}

template <typename Sat>
void TessalyMoogT<Sat>::SetCutoff (float c)
{
    updateCoefficients (c);
}

template <typename Sat>
void TessalyMoogT<Sat>::SetResonance (float r)
{
    // Out-of-range knob values (and NaN) are held to the knob's travel.
    resonance = r > 0.0f ? std::min (r, 1.0f) : 0.0f;
    k = 4.0 * (double) resonance;
    updateCoefficients (cutoff);
}

template <typename Sat>
void TessalyMoogT<Sat>::updateCoefficients (float f)
{
    const float fs = sampleRate;
    float fc = std::min (0.45f * fs, f);   // NaN lands on the upper limit
    fc = std::max (fc, 10.0f);
    cutoff = fc;

    // The coefficients depend on the cutoff, k and the rate alone: the same
    // three give the same values, so the work is skipped (the vintage filter
    // sets cutoff and resonance together, usually with one of them unchanged).
    if (fc == coefficientCutoff && k == coefficientK && fs == coefficientRate)
        return;
    coefficientCutoff = fc;
    coefficientK = k;
    coefficientRate = fs;

    const double rho = (double) (fc / fs);

    // Cubic corrections of the cutoff for full (pA) and zero (pB) resonance,
    // blended by the resonance k / 4.
    const double a = std::min (0.2041, rho);
    const double pA = ((-15.779799 * a + 1.493155) * a + 1.92709) * a + 1.0;
    const double b = std::min (0.3628, rho);
    const double pB = ((-8.333518 * b + 4.395003) * b - 0.00476) * b + 1.0;
    double fw = ((pA - pB) * (0.25 * k) + pB) * (double) fc;
    fw = std::min (0.49 * (double) fs, fw);

    const double T = 1.0 / (double) fs;
    g = std::tan (fw * 2.0 * std::numbers::pi * T * 0.5) * (2.0 / T) * T * 0.5;

    G = g / (1.0 + g);
    const double h = 1.0 / (1.0 + g);
    Gpow4 = G * (G * (G * G));
    c1 = G * G * G * h;
    c2 = G * G * h;
    c3 = G * h;
    c4 = h;
    invDen = 1.0 / (Gpow4 * k + 1.0);
}

template <typename Sat>
typename TessalyMoogT<Sat>::LoopGains TessalyMoogT<Sat>::currentGains() const
{
    LoopGains L;
    if (passes <= 0)
    {
        L.G1 = L.G2 = L.G3 = L.G4 = G;
        L.H1 = L.H2 = L.H3 = L.H4 = 1.0 - G;
        L.C1 = c1; L.C2 = c2; L.C3 = c3; L.C4 = c4;
        L.D = invDen;
        return L;
    }

    const double r4 = secantGain (prevY4);
    L.H1 = 1.0 / (1.0 + g * ratio[1]);
    L.H2 = 1.0 / (1.0 + g * ratio[2]);
    L.H3 = 1.0 / (1.0 + g * ratio[3]);
    L.H4 = 1.0 / (1.0 + g * r4);
    L.G1 = ratio[0] * g * L.H1;
    L.G2 = ratio[1] * g * L.H2;
    L.G3 = ratio[2] * g * L.H3;
    L.G4 = ratio[3] * g * L.H4;
    L.C4 = L.H4;
    L.C3 = L.H3 * L.G4;
    L.C2 = L.G3 * L.G4 * L.H2;
    L.C1 = L.G2 * L.G3 * L.G4 * L.H1;
    L.D = 1.0 / (1.0 + ratio[4] * k * (L.G1 * L.G2 * L.G3 * L.G4));
    return L;
}

template <typename Sat>
typename TessalyMoogT<Sat>::PassResult TessalyMoogT<Sat>::RunPass (double x, const LoopGains& L) const
{
    PassResult r;

    // Loop input; (1 + k) keeps the pass band at unity as the resonance rises.
    const double u = ((1.0 + k) * x - k * (((L.C1 * s1 + L.C2 * s2) + L.C3 * s3) + L.C4 * s4)) * L.D;
    r.u = u;

    // Input saturator, anti-aliased through its antiderivative.
    double logCoshU;
    Sat::secantAndLogCosh (u * invSatScale, r.ratio[4], logCoshU);
    r.F = logCoshU * satScaleSq;
    double b;
    if (! antiAliasing)
        b = satScale * Sat::curve (invSatScale * u);
    else if (std::abs (u - prevU) < adaaEpsilon)
        b = satScale * Sat::curve (0.5 * (u + prevU) * invSatScale);
    else
        b = (r.F - prevAntideriv) / (u - prevU);
    r.b = b;

    r.ratio[0] = secantGain (b);
    double in = r.ratio[0] * b;

    const double gains[4] = { L.G1, L.G2, L.G3, L.G4 };
    const double holds[4] = { L.H1, L.H2, L.H3, L.H4 };
    const double states[4] = { s1, s2, s3, s4 };
    double* outs[4] = { &r.y1, &r.y2, &r.y3, &r.y4 };

    double linearIn = b;
    for (int i = 0; i < 4; ++i)
    {
        const double s = states[i];
        double y = gains[i] * linearIn + holds[i] * s;
        for (int n = 0; n < newtonIterations; ++n)
        {
            // A = tanh(invSatScale y) = p / q; the step
            // ((in - satScale A) (-g) + (y - s)) / ((1 - A^2) g + 1) with both
            // sides multiplied by q^2, so that one division remains.
            double p, q;
            Sat::curveParts (invSatScale * y, p, q);
            const double delta = ((in * q - satScale * p) * (-g) + (y - s) * q) * q / ((q * q - p * p) * g + q * q);
            y = y - delta;
            if (std::abs (delta) < 1e-10)
                break;
        }
        *outs[i] = y;
        linearIn = y;
        if (i < 3)
        {
            r.ratio[i + 1] = secantGain (y);
            in = r.ratio[i + 1] * y;
        }
    }
    return r;
}

template <typename Sat>
void TessalyMoogT<Sat>::Process (float* samples, unsigned numSamples)
{
    // The library's curve is the reference the fast ladder is measured against:
    // it keeps the passes as written, operation for operation.
    constexpr bool reference = std::is_same_v<Sat, TessalyLibmTanhSat>;
    if (! reference && passes > 0 && newtonIterations == 1 && antiAliasing)
        processSecantSolve (samples, numSamples);
    else
        processPasses (samples, numSamples);
}

// Process for any settings: the loop gains, one RunPass and the commit.
template <typename Sat>
void TessalyMoogT<Sat>::processPasses (float* samples, unsigned numSamples)
{
    for (unsigned n = 0; n < numSamples; ++n)
    {
        const double x = (double) samples[n];
        const PassResult r = RunPass (x, currentGains());

        lastStageInput = r.b;
        lastY1 = r.y1;
        lastY2 = r.y2;
        lastY3 = r.y3;
        for (int i = 0; i < 5; ++i)
            ratio[i] = r.ratio[i];
        s1 = 2.0 * r.y1 - s1;
        s2 = 2.0 * r.y2 - s2;
        s3 = 2.0 * r.y3 - s3;
        s4 = 2.0 * r.y4 - s4;
        prevU = r.u;
        prevAntideriv = r.F;
        prevY4 = r.y4;

        const double y = outputMix[0] * r.b + outputMix[1] * r.y1 + outputMix[2] * r.y2
                       + outputMix[3] * r.y3 + outputMix[4] * r.y4;
        samples[n] = (float) y;
    }
}

// One Newton step on stage y - s - g (in - satScale tanh(invSatScale y)) = 0
// from the linearised value y, with the stage drive in given as the quotient
// inN / inD (the secant gain's fraction times the stage input). The tanh comes
// as p / q; both sides of the step are multiplied by q^2 and by inD, so the
// two divisions fold into one and the secant's own division leaves the chain
// the next stage waits on.
template <typename Sat>
static inline double newtonStageParts (double y, double s, double inN, double inD, double g, double satScale, double invSatScale)
{
    double p, q;
    Sat::curveParts (invSatScale * y, p, q);
    const double delta = ((inN * q - satScale * p * inD) * (-g) + (y - s) * q * inD) * q / (((q * q - p * p) * g + q * q) * inD);
    return y - delta;
}

// Process for the settings the ladder always runs with (secant-gain loop, one
// Newton step per stage, anti-aliased input): currentGains, RunPass and the
// commit of Process written out straight, the state held in locals across
// the buffer. The equations are the same; the order of some operations is
// not, which moves results in the last bits only:
// - every secant gain is carried as its fraction n / d, never divided out
//   inside the buffer: a stage's hold 1 / (1 + g n/d) is d / (d + g n), and
//   its gain and hold share one reciprocal;
// - the loop input's two divisions (the last stage's hold and the loop
//   denominator) are one: with W = d3 (d4 + g n4) the sum of Ci si is A / W
//   and u = ((1 + k) x W - k A) / (W + rU k G1 G2 G3 n3 g d4), so the chain
//   from the last stage of one sample to the loop input of the next holds a
//   single division;
// - each stage's Newton division takes in its secant's denominator.
template <typename Sat>
void TessalyMoogT<Sat>::processSecantSolve (float* samples, unsigned numSamples)
{
    double x1 = s1, x2 = s2, x3 = s3, x4 = s4;
    // Secant gains of b, y1, y2, y3 as fractions n / d; the stored gains start the buffer.
    double n0 = ratio[0], n1 = ratio[1], n2 = ratio[2], n3 = ratio[3];
    double d0 = 1.0, d1 = 1.0, d2 = 1.0, d3 = 1.0;
    double rU = ratio[4];
    double uPrev = prevU, fPrev = prevAntideriv, y4Prev = prevY4;
    double b = lastStageInput, y1 = lastY1, y2 = lastY2, y3 = lastY3;

    for (unsigned n = 0; n < numSamples; ++n)
    {
        const double x = (double) samples[n];

        // Loop gains from the previous sample's secant gains: stage i's hold is
        // di / Qi and its gain n(i-1) g di / (d(i-1) Qi), over one reciprocal.
        double n4, d4;
        Sat::secantParts (invSatScale * y4Prev, n4, d4);
        const double R1 = 1.0 / (d0 * (d1 + g * n1));
        const double R2 = 1.0 / (d1 * (d2 + g * n2));
        const double R3 = 1.0 / (d2 * (d3 + g * n3));
        const double H1 = d1 * d0 * R1, G1 = n0 * g * d1 * R1;
        const double H2 = d2 * d1 * R2, G2 = n1 * g * d2 * R2;
        const double H3 = d3 * d2 * R3, G3 = n2 * g * d3 * R3;
        const double W = d3 * (d4 + g * n4);
        const double n3gd4 = n3 * g * d4;
        const double A = n3gd4 * ((G2 * G3 * H1 * x1 + G3 * H2 * x2) + H3 * x3) + d4 * d3 * x4;

        // Loop input and the anti-aliased input saturator.
        const double u = ((1.0 + k) * x * W - k * A) / (W + rU * k * (G1 * G2 * G3) * n3gd4);
        double logCoshU;
        Sat::secantAndLogCosh (u * invSatScale, rU, logCoshU);
        const double F = logCoshU * satScaleSq;
        if (std::abs (u - uPrev) < adaaEpsilon)
            b = satScale * Sat::curve (0.5 * (u + uPrev) * invSatScale);
        else
            b = (F - fPrev) / (u - uPrev);

        // The last stage's gain and hold, off the chain to the loop input.
        const double R4 = 1.0 / W;
        const double G4 = n3gd4 * R4, H4 = d4 * d3 * R4;

        // The four stages, each driven through this sample's secant fraction.
        Sat::secantParts (invSatScale * b, n0, d0);
        y1 = newtonStageParts<Sat> (G1 * b + H1 * x1, x1, n0 * b, d0, g, satScale, invSatScale);
        Sat::secantParts (invSatScale * y1, n1, d1);
        y2 = newtonStageParts<Sat> (G2 * y1 + H2 * x2, x2, n1 * y1, d1, g, satScale, invSatScale);
        Sat::secantParts (invSatScale * y2, n2, d2);
        y3 = newtonStageParts<Sat> (G3 * y2 + H3 * x3, x3, n2 * y2, d2, g, satScale, invSatScale);
        Sat::secantParts (invSatScale * y3, n3, d3);
        const double y4 = newtonStageParts<Sat> (G4 * y3 + H4 * x4, x4, n3 * y3, d3, g, satScale, invSatScale);

        x1 = 2.0 * y1 - x1;
        x2 = 2.0 * y2 - x2;
        x3 = 2.0 * y3 - x3;
        x4 = 2.0 * y4 - x4;
        uPrev = u;
        fPrev = F;
        y4Prev = y4;

        const double y = outputMix[0] * b + outputMix[1] * y1 + outputMix[2] * y2
                       + outputMix[3] * y3 + outputMix[4] * y4;
        samples[n] = (float) y;
    }

    s1 = x1; s2 = x2; s3 = x3; s4 = x4;
    ratio[0] = n0 / d0; ratio[1] = n1 / d1; ratio[2] = n2 / d2; ratio[3] = n3 / d3; ratio[4] = rU;
    prevU = uPrev;
    prevAntideriv = fPrev;
    prevY4 = y4Prev;
    lastStageInput = b;
    lastY1 = y1; lastY2 = y2; lastY3 = y3;
}

template <typename Sat>
void TessalyMoogT<Sat>::reset()
{
    s1 = s2 = s3 = s4 = 0.0;
    lastStageInput = 0.0;
    lastY1 = lastY2 = lastY3 = 0.0;
    prevU = 0.0;
    prevAntideriv = 0.0;
    prevY4 = 0.0;
    for (double& r : ratio)
        r = 1.0;
}

template <typename Sat>
double TessalyMoogT<Sat>::restDeviation() const
{
    const double values[] = { s1, s2, s3, s4, lastStageInput, lastY1, lastY2, lastY3, prevU, prevY4 };
    double largest = 0.0;
    for (double v : values)
        largest = std::max (largest, std::abs (v));
    return largest;
}

template class TessalyMoogT<TessalyTanhSat>;
template class TessalyMoogT<TessalyLibmTanhSat>;
