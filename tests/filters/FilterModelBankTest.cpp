#include "FilterModelBank.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

namespace
{

using Type = FilterModelBank::Type;

constexpr double kRate = 176400.0;

std::vector<float> noise (int n, unsigned seed)
{
    std::mt19937 rng (seed);
    std::uniform_real_distribution<float> d (-0.5f, 0.5f);
    std::vector<float> x ((size_t) n);
    for (auto& v : x)
        v = d (rng);
    return x;
}

// Plays one type for a while, its settings every ninth sample along a sweep,
// then switches to another (a clear, the same mode, and settings on its first
// sample, as the vintage filter switches) and plays that: the output of the
// second. With everyModel set, every update goes to all five
// models, as if each one followed the knobs while idle.
std::vector<float> playThenSwitch (Type first, Type second, bool everyModel)
{
    FilterModelBank bank;
    bank.prepare (kRate);
    bank.setMode (false);
    const auto update = [&] (Type active, float f, float q) {
        if (everyModel)
            for (int t = FilterModelBank::moogLadder; t < FilterModelBank::typeCount; ++t)
                if (t != active)
                    bank.update (t, f, q);
        bank.update (active, f, q);
    };

    const auto x = noise (4000, 3);
    float f = 0.0f;
    for (int i = 0; i < 2000; ++i)
    {
        f = 2000.0f - 0.8f * (float) i;   // down to 400 Hz
        if (i % 9 == 0)
            update (first, f, 0.9f);
        bank.tick (first, x[(size_t) i], f, 0.9f);
    }

    bank.clear();
    bank.setMode (false);
    std::vector<float> y;
    for (int i = 2000; i < 4000; ++i)
    {
        if ((i - 2000) % 9 == 0)
            update (second, f, 0.7f);
        y.push_back (bank.tick (second, x[(size_t) i], f, 0.7f));
    }
    return y;
}

} // namespace

TEST (FilterModelBank, aModelSwitchedInPlaysAsIfItHadFollowedEveryUpdate)
{
    // The Wasp and the MS-20 clear to the operating point of their cutoff, so an
    // idle model that missed the updates would start from the wrong one.
    for (int second = FilterModelBank::moogLadder; second < FilterModelBank::typeCount; ++second)
    {
        const Type first = second == FilterModelBank::tb303 ? FilterModelBank::moogLadder : FilterModelBank::tb303;
        const auto activeOnly = playThenSwitch (first, (Type) second, false);
        const auto everyModel = playThenSwitch (first, (Type) second, true);
        ASSERT_EQ (activeOnly.size(), everyModel.size());
        for (size_t i = 0; i < activeOnly.size(); ++i)
            ASSERT_EQ (activeOnly[i], everyModel[i]) << FilterModelBank::name (second) << " at " << i;
    }
}

TEST (FilterModelBank, anUpdateSetsTheModelOfItsTypeAlone)
{
    for (int type = FilterModelBank::moogLadder; type < FilterModelBank::typeCount; ++type)
    {
        FilterModelBank bank;
        bank.prepare (kRate);
        bank.update (type, 500.0f, 0.5f);

        // The models come with a cutoff of 1 kHz.
        const auto expected = [type] (int model) { return model == type ? 500.0 : 1000.0; };
        EXPECT_EQ (bank.moog().cutoff, expected (FilterModelBank::moogLadder)) << FilterModelBank::name (type);
        EXPECT_EQ (bank.diode().cutoff, expected (FilterModelBank::tb303)) << FilterModelBank::name (type);
        EXPECT_EQ (bank.wasp().cutoff, expected (FilterModelBank::waspFilter)) << FilterModelBank::name (type);
        EXPECT_EQ (bank.ms20().cutoff, expected (FilterModelBank::ms20Filter)) << FilterModelBank::name (type);
    }
}

TEST (FilterModelBank, tb303CoefficientsAreThoseOfItsCutoffAndResonanceSetOneAtATime)
{
    // The reference sets the held cutoff and recomputes, then the resonance and
    // recomputes again; the bank computes once.
    dfl::DiodeLadderFilter reference;
    reference.setSampleRate (kRate);
    FilterModelBank bank;
    bank.prepare (kRate);

    struct Step { float cutoff, resonance; double held; };
    const Step steps[] = {
        { 1000.0f, 0.0f, 1000.0 },
        { 150.0f, 0.3f, 200.0 },     // below the floor
        { 150.0f, 0.6f, 200.0 },
        { 20000.5f, 0.6f, 20000.0 }, // above the ceiling
        { 800.0f, 1.0f, 800.0 },
        { 800.0f, 0.2f, 800.0 },
        { 5000.0f, 0.2f, 5000.0 },
    };
    for (const Step& s : steps)
    {
        reference.cutoff = s.held;
        reference.calculateCoefficients();
        reference.resonance = (double) s.resonance;
        reference.calculateCoefficients();
        bank.update (FilterModelBank::tb303, s.cutoff, s.resonance);

        EXPECT_EQ (bank.diode().cutoff, s.held);
        EXPECT_EQ (std::memcmp (&bank.diode().coefficients(), &reference.coefficients(),
                                sizeof (dfl::DiodeLadderFilter::Coefficients)), 0)
            << s.cutoff << " Hz, resonance " << s.resonance;
    }
}
