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

template class TessalyMoogT<TessalyTanhSat>;
template class TessalyMoogT<TessalyLibmTanhSat>;
