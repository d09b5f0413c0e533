#include "TessalyMoog.h"

#include <algorithm>
#include <numbers>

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
    if (passes > 0 && newtonIterations == 1 && antiAliasing)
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
// the buffer. The equations are the same; the order of a few operations is
// not (each stage's secant division is folded into its Newton step), which
// moves results in the last bits only.
template <typename Sat>
void TessalyMoogT<Sat>::processSecantSolve (float* samples, unsigned numSamples)
{
    double x1 = s1, x2 = s2, x3 = s3, x4 = s4;
    double r0 = ratio[0], r1 = ratio[1], r2 = ratio[2], r3 = ratio[3], rU = ratio[4];
    double uPrev = prevU, fPrev = prevAntideriv, y4Prev = prevY4;
    double b = lastStageInput, y1 = lastY1, y2 = lastY2, y3 = lastY3;

    for (unsigned n = 0; n < numSamples; ++n)
    {
        const double x = (double) samples[n];

        // Loop gains from the previous sample's secant gains.
        const double r4 = Sat::secant (invSatScale * y4Prev);
        const double H1 = 1.0 / (1.0 + g * r1);
        const double H2 = 1.0 / (1.0 + g * r2);
        const double H3 = 1.0 / (1.0 + g * r3);
        const double H4 = 1.0 / (1.0 + g * r4);
        const double G1 = r0 * g * H1;
        const double G2 = r1 * g * H2;
        const double G3 = r2 * g * H3;
        const double G4 = r3 * g * H4;
        const double C4 = H4;
        const double C3 = H3 * G4;
        const double C2 = G3 * G4 * H2;
        const double C1 = G2 * G3 * G4 * H1;
        const double D = 1.0 / (1.0 + rU * k * (G1 * G2 * G3 * G4));

        // Loop input and the anti-aliased input saturator.
        const double u = ((1.0 + k) * x - k * (((C1 * x1 + C2 * x2) + C3 * x3) + C4 * x4)) * D;
        double logCoshU;
        Sat::secantAndLogCosh (u * invSatScale, rU, logCoshU);
        const double F = logCoshU * satScaleSq;
        if (std::abs (u - uPrev) < adaaEpsilon)
            b = satScale * Sat::curve (0.5 * (u + uPrev) * invSatScale);
        else
            b = (F - fPrev) / (u - uPrev);

        // The four stages. Each secant gain is kept for the next sample's loop
        // gains; this sample's stage takes it as its fraction.
        double num, den;
        Sat::secantParts (invSatScale * b, num, den);
        r0 = num / den;
        y1 = newtonStageParts<Sat> (G1 * b + H1 * x1, x1, num * b, den, g, satScale, invSatScale);
        Sat::secantParts (invSatScale * y1, num, den);
        r1 = num / den;
        y2 = newtonStageParts<Sat> (G2 * y1 + H2 * x2, x2, num * y1, den, g, satScale, invSatScale);
        Sat::secantParts (invSatScale * y2, num, den);
        r2 = num / den;
        y3 = newtonStageParts<Sat> (G3 * y2 + H3 * x3, x3, num * y2, den, g, satScale, invSatScale);
        Sat::secantParts (invSatScale * y3, num, den);
        r3 = num / den;
        const double y4 = newtonStageParts<Sat> (G4 * y3 + H4 * x4, x4, num * y3, den, g, satScale, invSatScale);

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
    ratio[0] = r0; ratio[1] = r1; ratio[2] = r2; ratio[3] = r3; ratio[4] = rU;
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
