#include "ModelDrive.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <random>
#include <string>

// Sweeps that every model must survive: no NaN or infinity, a bounded output
// and no runaway, in both responses.

namespace
{

using Type = ModelDrive::Type;

struct Stats
{
    float peak = 0.0f;          // over the whole run
    float lastQuarterPeak = 0.0f;
    bool finite = true;
};

// Runs n samples; the source gives input, cutoff and resonance for each.
Stats drive (Type type, bool highPass, int n, const std::function<void (int, float&, float&, float&)>& source)
{
    ModelDrive model (type, highPass);
    Stats s;
    for (int i = 0; i < n; ++i)
    {
        float x, cutoff, resonance;
        source (i, x, cutoff, resonance);
        const float y = model.tick (x, cutoff, resonance);
        if (! std::isfinite (y))
        {
            s.finite = false;
            return s;
        }
        s.peak = std::max (s.peak, std::abs (y));
        if (i >= n - n / 4)
            s.lastQuarterPeak = std::max (s.lastQuarterPeak, std::abs (y));
    }
    return s;
}

class FilterRobustness : public ::testing::TestWithParam<std::tuple<Type, bool>>
{
protected:
    Type type() const { return std::get<0> (GetParam()); }
    bool highPass() const { return std::get<1> (GetParam()); }
    bool circuitModel() const { return type() == FilterModelBank::waspFilter || type() == FilterModelBank::ms20Filter; }

    // What silence gives. The ladders give exact zeros. The circuit models solve
    // node voltages of several volts and give their difference from the operating
    // point, so silence leaves the solver's residue of about 1e-13.
    float silenceFloor() const { return circuitModel() ? 1.0e-12f : 0.0f; }

    // The highest resonance at which silence stays silent: the MS-20 at full
    // resonance oscillates by itself, as the circuit does.
    float quietResonance() const { return type() == FilterModelBank::ms20Filter ? 0.95f : 1.0f; }

    // The largest self-oscillation allowed at the output. The MS-20's high-pass
    // feeds its input in at a point 5.5 times weaker than the low-pass does and is
    // scaled up to a unity pass band, which scales its oscillation up alike.
    float oscillationBound() const { return type() == FilterModelBank::ms20Filter && highPass() ? 11.0f : 2.0f; }
};

constexpr int kOneSecond = 176400;

} // namespace

TEST_P (FilterRobustness, silenceStaysSilentUpToSelfOscillation)
{
    const float q = quietResonance();
    const Stats s = drive (type(), highPass(), kOneSecond / 2,
                           [q] (int, float& x, float& c, float& r) { x = 0.0f; c = 1000.0f; r = q; });
    EXPECT_TRUE (s.finite);
    EXPECT_LE (s.peak, silenceFloor());
}

TEST_P (FilterRobustness, fullResonanceAfterALoudBurstStaysBounded)
{
    for (float cutoff : { 20.0f, 1000.0f, 20000.0f })
    {
        const Stats s = drive (type(), highPass(), kOneSecond,
                               [cutoff] (int i, float& x, float& c, float& r)
                               {
                                   x = i < 2000 ? 10.0f * std::sin (0.05f * (float) i) : 0.0f;
                                   c = cutoff;
                                   r = 1.0f;
                               });
        EXPECT_TRUE (s.finite) << cutoff << " Hz";
        // A burst of +-10 may ring up to twice its size; what is left after
        // half a second is decay or a bounded self-oscillation.
        EXPECT_LT (s.peak, 20.0f) << cutoff << " Hz";
        EXPECT_LT (s.lastQuarterPeak, oscillationBound()) << cutoff << " Hz";
    }
}

TEST_P (FilterRobustness, loudInputsGiveABoundedOutputWithoutRunaway)
{
    std::mt19937 rng (5);
    std::uniform_real_distribution<float> noise (-10.0f, 10.0f);
    const std::function<float (int)> signals[] = {
        [] (int i) { return (i / 441) % 2 ? 10.0f : -10.0f; },   // 200 Hz square
        [&] (int) { return noise (rng); },
        [] (int) { return 10.0f; },
    };
    for (const auto& signal : signals)
        for (float resonance : { 0.0f, 1.0f })
            for (float cutoff : { 50.0f, 2000.0f, 18000.0f })
            {
                const Stats s = drive (type(), highPass(), kOneSecond / 2,
                                       [&] (int i, float& x, float& c, float& r) { x = signal (i); c = cutoff; r = resonance; });
                ASSERT_TRUE (s.finite) << cutoff << " Hz, resonance " << resonance;
                // A high-pass passes the full 20 V step of the square wave.
                EXPECT_LT (s.peak, 40.0f) << cutoff << " Hz, resonance " << resonance;
            }
}

TEST_P (FilterRobustness, aCutoffSweptEverySampleAcrossTheAudioBandStaysBounded)
{
    std::mt19937 rng (9);
    std::uniform_real_distribution<float> noise (-1.0f, 1.0f);
    for (float resonance : { 0.0f, 0.7f, 1.0f })
    {
        // Up and down between 20 Hz and 20 kHz, exponentially, ten times a second.
        const Stats s = drive (type(), highPass(), kOneSecond,
                               [&] (int i, float& x, float& c, float& r)
                               {
                                   const float phase = (float) (i % 17640) / 17640.0f;
                                   const float t = phase < 0.5f ? 2.0f * phase : 2.0f - 2.0f * phase;
                                   c = 20.0f * std::pow (1000.0f, t);
                                   x = noise (rng);
                                   r = resonance;
                               });
        EXPECT_TRUE (s.finite) << "resonance " << resonance;
        EXPECT_LT (s.peak, 10.0f) << "resonance " << resonance;
    }
}

TEST_P (FilterRobustness, denormalRangeInputsStayTinyAndFinite)
{
    std::mt19937 rng (13);
    std::uniform_real_distribution<float> mantissa (-1.0f, 1.0f);
    for (float resonance : { 0.0f, quietResonance() })
    {
        const Stats s = drive (type(), highPass(), kOneSecond / 4,
                               [&] (int, float& x, float& c, float& r) { x = 1.0e-39f * mantissa (rng); c = 1000.0f; r = resonance; });
        EXPECT_TRUE (s.finite) << "resonance " << resonance;
        EXPECT_LT (s.peak, std::max (1.0e-30f, silenceFloor())) << "resonance " << resonance;
    }
}

INSTANTIATE_TEST_SUITE_P (Models, FilterRobustness,
                          ::testing::Combine (::testing::Values (FilterModelBank::moogLadder, FilterModelBank::tb303, FilterModelBank::sh101Filter,
                                                                 FilterModelBank::waspFilter, FilterModelBank::ms20Filter), ::testing::Bool()),
                          [] (const auto& p)
                          {
                              return ModelDrive::name (std::get<0> (p.param)) + (std::get<1> (p.param) ? "_hp" : "_lp");
                          });
