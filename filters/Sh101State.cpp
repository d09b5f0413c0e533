#include "Sh101State.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace
{

// Rational approximation of tanh, clipped at +-3 where it reaches +-1.
inline float T (float v)
{
    if (v > 3.0f)
        return 1.0f;
    if (v < -3.0f)
        return -1.0f;
    const float v2 = v * v;
    return v * (27.0f + v2) / (27.0f + 9.0f * v2);
}

// Secant gain of T through the origin; exactly 1 near zero.
inline float R (float v)
{
    return std::abs (v) < 0.0001f ? 1.0f : T (v) / v;
}

} // namespace

void Sh101State::clear()
{
    z1 = z2 = z3 = z4 = 0.0f;
    d1 = d2 = d3 = d4 = 0.0f;
    yLast = 0.0f;
}

float Sh101State::restDeviation() const
{
    const float values[] = { u, y1, y2, y3, y4, z1, z2, z3, z4, d1, d2, d3, d4, yLast };
    float largest = 0.0f;
    for (float v : values)
        largest = std::max (largest, std::abs (v));
    return largest;
}

float sh101Step (Sh101State& s, float x, float cutoffHz, float resonance, float sampleRate, bool highPass)
{
    const float F = sampleRate;
    // Cutoffs above 0.45 F (and NaN) sit at 0.45 F; negative ones at 0. A
    // rate that is not positive holds the ladder still.
    const float fc = std::max (0.0f, std::min (0.45f * F, cutoffHz));
    const float g = F > 0.0f ? std::tan (fc * std::numbers::pi_v<float> / F) : 0.0f;

    // Each stage is a trapezoidal one-pole linearised at its last difference:
    // y = Gi * input + Si.
    const float g1 = g * R (s.d1), g2 = g * R (s.d2), g3 = g * R (s.d3), g4 = g * R (s.d4);
    const float G1 = g1 / (1.0f + g1), G2 = g2 / (1.0f + g2), G3 = g3 / (1.0f + g3), G4 = g4 / (1.0f + g4);
    const float S1 = s.z1 / (1.0f + g1), S2 = s.z2 / (1.0f + g2), S3 = s.z3 / (1.0f + g3), S4 = s.z4 / (1.0f + g4);

    const float k = 4.2f * resonance;
    const float kf = k * R (1.6f * s.yLast);

    const float Gp = G1 * G2 * G3 * G4;
    const float Sp = ((S1 * G2 + S2) * G3 + S3) * G4 + S4;

    // Ladder output estimate, then the saturated feedback from it.
    const float e = (Sp + Gp * x) / (1.0f + Gp * kf);
    const float fb = 0.625f * T (1.6f * e);
    const float u = x - k * fb;

    const float y1 = G1 * u + S1;
    const float y2 = G2 * y1 + S2;
    const float y3 = G3 * y2 + S3;
    const float y4 = G4 * y3 + S4;

    s.z1 = 2.0f * y1 - s.z1;
    s.z2 = 2.0f * y2 - s.z2;
    s.z3 = 2.0f * y3 - s.z3;
    s.z4 = 2.0f * y4 - s.z4;

    s.d1 = u - y1;
    s.d2 = y1 - y2;
    s.d3 = y2 - y3;
    s.d4 = y3 - y4;
    s.u = u;
    s.y1 = y1;
    s.y2 = y2;
    s.y3 = y3;
    s.y4 = y4;
    s.yLast = y4;

    if (highPass)
        return (((-4.0f * y1 + u) + 6.0f * y2) + (-4.0f * y3)) + y4;

    // The low-pass lifts its pass band as the resonance rises.
    return y4 + (k * 0.5f) * (0.625f * T (1.6f * y4));
}
