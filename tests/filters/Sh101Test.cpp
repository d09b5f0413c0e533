/*
 * Each test drives sh101Step one sample at a time on a default-constructed Sh101State at 176.4 kHz
 * and checks the result: DC gain, DC rejection, the cutoff limit, the small-signal response,
 * self-oscillation and what clear() resets. The state carries the ladder's memory between calls by
 * reference, so every test starts from its own fresh record.
 */
#include "Sh101State.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>
#include <random>
#include <vector>

namespace
{

// At this rate 88200 samples are half a second, and 1 kHz sits far below the 0.45-of-rate limit.
constexpr float kRate = 176400.0f;

// One state runs through the whole input in order, so two renders compare only when each gets its
// own fresh state.
std::vector<float> render (Sh101State& s, const std::vector<float>& in, float cutoff, float resonance, bool highPass)
{
    std::vector<float> out;
    out.reserve (in.size());
    for (float x : in)
        out.push_back (sh101Step (s, x, cutoff, resonance, kRate, highPass));
    return out;
}

} // namespace

TEST (Sh101, withoutResonanceASmallDcInputPassesTheLowPassUnchanged)
{
    Sh101State s;
    float y = 0.0f;
    for (int n = 0; n < 88200; ++n)
        y = sh101Step (s, 1.0e-3f, 1000.0f, 0.0f, kRate, false);
    // Single precision: the integrators settle within a few ulps divided by g.
    EXPECT_NEAR (y, 1.0e-3f, 1.0e-7f);
}

TEST (Sh101, theHighPassRemovesDcBelowSelfOscillation)
{
    for (float q : { 0.0f, 0.5f })
    {
        Sh101State s;
        float y = 1.0f;
        for (int n = 0; n < 88200; ++n)
            y = sh101Step (s, 0.2f, 1000.0f, q, kRate, true);
        EXPECT_NEAR (y, 0.0f, 1.0e-6f) << "resonance " << q;
    }
}

TEST (Sh101, cutoffsAbove045OfTheRateActAs045OfTheRate)
{
    std::mt19937 rng (11);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    std::vector<float> in (2000);
    for (float& x : in)
        x = noise (rng);
    for (bool hp : { false, true })
    {
        Sh101State a, b, c;
        const auto atLimit = render (a, in, 0.45f * kRate, 0.7f, hp);
        // 90000 Hz lies above 0.45 × 176400 = 79380 Hz, so the output must match the limit bit for
        // bit.
        EXPECT_EQ (render (b, in, 90000.0f, 0.7f, hp), atLimit);
        // A NaN cutoff is expected to give exactly the limit output too.
        EXPECT_EQ (render (c, in, NAN, 0.7f, hp), atLimit);
    }
}

TEST (Sh101, tinyStageDifferencesUseThePlainIntegratorGain)
{
    // From silence every difference is 0: the stages must use g itself (the
    // secant T(v) / v would be 0 / 0), so one tiny step is the linear cascade.
    Sh101State s;
    const float x = 1.0e-6f;
    const float y = sh101Step (s, x, 1000.0f, 0.0f, kRate, false);
    const float g = std::tan (1000.0f * std::numbers::pi_v<float> / kRate);
    // G is one stage's zero-state response to its input; chaining four stages gives the expected
    // output.
    const float G = g / (1.0f + g);
    EXPECT_EQ (y, G * (G * (G * (G * x))));
}

TEST (Sh101, fullResonanceWithSilenceStaysAtZero)
{
    Sh101State s;
    for (int n = 0; n < 44100; ++n)
        ASSERT_EQ (sh101Step (s, 0.0f, 1000.0f, 1.0f, kRate, false), 0.0f);
}

TEST (Sh101, fullResonanceRingsAtTheCutoffAfterAnImpulseAndStaysBounded)
{
    Sh101State s;
    // A 1e-3 impulse starts the ring; silence alone stays at zero, as the previous test requires.
    sh101Step (s, 1.0e-3f, 1000.0f, 1.0f, kRate, false);
    int crossings = 0;
    float previous = 0.0f, peak = 0.0f;
    const int settleSamples = 88200, countSamples = 88200;   // half a second each
    for (int n = 0; n < settleSamples + countSamples; ++n)
    {
        const float y = sh101Step (s, 0.0f, 1000.0f, 1.0f, kRate, false);
        ASSERT_TRUE (std::isfinite (y));
        peak = std::max (peak, std::abs (y));
        if (n >= settleSamples && (y > 0.0f) != (previous > 0.0f))
            ++crossings;
        previous = y;
    }
    // Each cycle crosses zero twice in a 0.5 s window, so 1000 crossings give 1000 Hz.
    const float hz = (float) crossings / 2.0f / 0.5f;
    EXPECT_NEAR (hz, 1000.0f, 100.0f);
    EXPECT_GT (peak, 0.01f);
    EXPECT_LT (peak, 2.0f);
}

TEST (Sh101, clearSilencesTheLadderButLeavesTheLastOutputs)
{
    Sh101State s;
    for (int n = 0; n < 1000; ++n)
        sh101Step (s, 0.5f, 2000.0f, 0.9f, kRate, false);
    const float y4 = s.y4;
    s.clear();
    EXPECT_EQ (s.z1, 0.0f); EXPECT_EQ (s.z2, 0.0f); EXPECT_EQ (s.z3, 0.0f); EXPECT_EQ (s.z4, 0.0f);
    EXPECT_EQ (s.d1, 0.0f); EXPECT_EQ (s.d2, 0.0f); EXPECT_EQ (s.d3, 0.0f); EXPECT_EQ (s.d4, 0.0f);
    EXPECT_EQ (s.yLast, 0.0f);
    // y4 keeps its value through clear(), yet the silent steps after it must still output exactly
    // 0.
    EXPECT_EQ (s.y4, y4);
    for (int n = 0; n < 1000; ++n)
        ASSERT_EQ (sh101Step (s, 0.0f, 2000.0f, 0.9f, kRate, false), 0.0f);
}

TEST (Sh101, theStateRecordIsFourteenZeroedFloats)
{
    // The memcpy check reads the record as raw floats, which holds only while its size stays
    // exactly 14 floats.
    static_assert (sizeof (Sh101State) == 14 * sizeof (float));
    const Sh101State s;
    float f[14];
    std::memcpy (f, &s, sizeof (f));
    for (float v : f)
        EXPECT_EQ (v, 0.0f);
}
